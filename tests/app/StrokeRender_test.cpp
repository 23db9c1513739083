// What the stroke test draws, read back from the capturing back end: the dot
// colour, the device word at the last point, the device line, the pressure
// line, the keys line and the coordinates line, during a pen, an eraser and a
// mouse stroke and after each. The font "Calibri B24" is a synthetic one put
// in the font table (each glyph's atlas column gives its character back);
// the pen state is the shell's own tablet record, the held keys the widget's
// key-query seam, the pointer the input queue's.
#include "tests/render/cDrawRecorder.h"

#include <cmath>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/Tests.h"
#include "platform/cInput.h"
#include "platform/cInputEvent.h"
#include "platform/cLinuxMainLocal.h"
#include "render/cFont.h"
#include "render/cRenderDraw.h"

using namespace quorl;

namespace
{
using V = cVertex::PositionColoredTextured;
using P = cVertex::PositionColored;

// Codes 32..126: quads 8 x 12, two pixels below the pen, advancing 10; the
// glyph's left u is its index / 128. Line height 16.
const int Advance = 10, LineHeight = 16;

void AddSyntheticFont()
{
    cRender_FONT entry;
    entry.Name = "Calibri B24";
    entry.TextureID = 3;
    cFont& f = entry.Font;
    f.Ascent = 12;
    f.LineHeight = LineHeight;
    for (int i = 0; i < 95; i++)
    {
        cFont::Glyph g;
        g.Char = static_cast<unsigned short>(32 + i);
        g.UV[0] = i / 128.0f;
        g.UV[1] = 0;
        g.UV[2] = (i + 1) / 128.0f;
        g.UV[3] = 1;
        g.Offset = cVec<int, 2>(1, 2);
        g.Width = 8;
        g.Height = 12;
        g.Advance = cVec<int, 2>(Advance, 0);
        f.Glyphs.Add(g);
    }
    cRender::GetRenderFonts()->Add(entry);
}

// One drawn string: its characters (a gap of whole advances reads as blanks;
// trailing blanks draw nothing and are not seen), colour and ink box.
struct Text
{
    std::string Chars;
    unsigned Color = 0;
    float MinX = 1e9f, MinY = 1e9f, MaxX = -1e9f, MaxY = -1e9f;
    float CentreX() const { return (MinX + MaxX) / 2; }
};

// One fill of circles: its colour and vertex count.
struct Fill
{
    unsigned Color = 0;
    int Vertices = 0;
};

struct Frame
{
    std::vector<Text> Texts;
    std::vector<Fill> Fills;

    // The strings that read exactly so.
    std::vector<const Text*> Find(const std::string& chars) const
    {
        std::vector<const Text*> out;
        for (const Text& t : Texts)
            if (t.Chars == chars) out.push_back(&t);
        return out;
    }
    // The one string that starts so (null, and a failure, unless exactly one).
    const Text* Starting(const std::string& prefix) const
    {
        std::vector<const Text*> out;
        for (const Text& t : Texts)
            if (t.Chars.compare(0, prefix.size(), prefix) == 0) out.push_back(&t);
        EXPECT_EQ(out.size(), 1u) << "strings starting with \"" << prefix << "\"";
        return out.size() == 1 ? out[0] : nullptr;
    }
};

Frame Decode()
{
    Frame frame;
    for (const cDrawRecord& d : cDrawRecorder::Draws)
    {
        const std::string& shader = cDrawRecorder::Shaders[d.Shader].Name;
        if (shader == "Font")
        {
            Text t;
            float lastLeft = 0;
            for (int q = 0; q + 3 < d.VertexCount; q += 4)
            {
                const V tl = d.Vertex<V>(q), br = d.Vertex<V>(q + 2);
                if (q > 0)
                    for (int gap = static_cast<int>(std::lround((tl.Pos.x - lastLeft) / Advance)); gap > 1;
                         gap--)
                        t.Chars += ' ';
                lastLeft = tl.Pos.x;
                t.Chars += static_cast<char>(32 + std::lround(tl.TexCoord.x * 128));
                t.Color = tl.Color;
                t.MinX = std::min(t.MinX, tl.Pos.x);
                t.MaxX = std::max(t.MaxX, br.Pos.x);
                t.MinY = std::min(t.MinY, br.Pos.y);
                t.MaxY = std::max(t.MaxY, tl.Pos.y);
            }
            if (!t.Chars.empty()) frame.Texts.push_back(t);
        }
        else if (shader == "SolidUI")
        {
            Fill f;
            f.Vertices = d.VertexCount;
            f.Color = d.VertexCount > 0 ? d.Vertex<P>(0).Color : 0;
            for (int i = 1; i < d.VertexCount; i++)
                EXPECT_EQ(d.Vertex<P>(i).Color, f.Color) << "one colour for all dots";
            frame.Fills.push_back(f);
        }
    }
    return frame;
}

unsigned Packed(const cColor& c)
{
    return cRender_PackColor(c);
}

std::vector<int> s_Held;
bool FakeKeyDown(int code)
{
    for (int held : s_Held)
        if (held == code) return true;
    return false;
}

void PointerAt(float x, float y)
{
    auto* move = new cKeyMouseEvent(cKeyMouseEvent::Move, -1, false);
    move->MousePos = cVec2(x, y);
    cInput::AddEvent(move);
    delete cInput::GetEvent();
}

// The shell's pen record, as its button handler leaves it.
void Tablet(bool pressed, bool eraser, float pressure)
{
    cLinuxMain_Tablet::PenPressed = pressed;
    cLinuxMain_Tablet::EraserUsed = eraser;
    cLinuxMain_Tablet::CurPressure = pressure;
}

class StrokeRender : public DrawViewerTest
{
  protected:
    StrokeRender() : DrawViewerTest(800, 600) {}
    void SetUp() override
    {
        DrawViewerTest::SetUp();
        bool present = false;
        for (int i = 0; i < cRender::GetRenderFonts()->Count(); i++)
            present |= cStr::Compare((*cRender::GetRenderFonts())[i].Name.c_str(), "Calibri B24") == 0;
        if (!present) AddSyntheticFont(); // before the application's font is asked for
        ASSERT_NE(GetFont(), -1);
        StrokeTest::IsKeyDown = FakeKeyDown;
        s_Held.clear();
        StrokeTest::GetInstance()->Clear();
        Tablet(false, false, 0);
        PointerAt(0, 0);
    }
    void TearDown() override
    {
        StrokeTest::IsKeyDown = cInput::IsDown;
        Tablet(false, false, 0);
        DrawViewerTest::TearDown();
    }

    static Frame Render()
    {
        cDrawRecorder::Forget();
        StrokeTest::GetInstance()->OnRender();
        return Decode();
    }
};

// What one frame must show.
struct Shows
{
    const char* name;
    cColor dots;
    const char* word; // at the last point; null: none
    cColor wordColor;
    const char *pen, *eraser, *mouse; // the device line's three device words
    const char* pressure;             // null: no pressure line
    cColor pressureColor;
    const char* coords;
};

void ExpectFrame(const Frame& f, const Shows& s, const cVec2& last, int points)
{
    SCOPED_TRACE(s.name);
    // The dots: one fill, in the stroke's colour.
    ASSERT_EQ(f.Fills.size(), 1u);
    EXPECT_EQ(f.Fills[0].Color, Packed(s.dots));

    // The count hangs below the last point, centred; the device word stands above it.
    const std::string count = std::to_string(points) + " points";
    if (const Text* t = f.Starting(count))
    {
        EXPECT_EQ(t->Color, Packed(cColor::White));
        EXPECT_NEAR(t->CentreX(), last.x, Advance);
        EXPECT_LE(t->MaxY, last.y);
    }
    // Each device word shows once in the device line while its stroke lasts,
    // and once more above the last point.
    for (const std::string word : {"PEN", "ERASER", "MOUSE"})
    {
        const bool atPoint = s.word && word == s.word;
        const bool inLine = word == s.pen || word == s.eraser || word == s.mouse;
        const std::vector<const Text*> all = f.Find(word);
        EXPECT_EQ(all.size(), static_cast<size_t>(atPoint + inLine)) << word;
        if (!atPoint) continue;
        const Text* nearest = nullptr;
        for (const Text* t : all)
            if (!nearest || std::fabs(t->CentreX() - last.x) < std::fabs(nearest->CentreX() - last.x))
                nearest = t;
        ASSERT_NE(nearest, nullptr) << word;
        EXPECT_EQ(nearest->Color, Packed(s.wordColor)) << word;
        EXPECT_NEAR(nearest->CentreX(), last.x, Advance) << word;
        EXPECT_GE(nearest->MinY, last.y) << word << " stands above the last point";
    }

    // The device line at (40, 70), standing on it, its parts left to right.
    struct Part
    {
        std::string chars;
        cColor color;
    };
    const Part parts[] = {{"Make strokes with", cColor::White},
                          {s.pen, cColor::Blue},
                          {",", cColor::White},
                          {s.eraser, cColor::Red},
                          {", or", cColor::White},
                          {s.mouse, cColor::White}};
    float right = 0;
    for (const Part& p : parts)
    {
        const Text* t = nullptr;
        for (const Text& c : f.Texts)
            if (c.Chars == p.chars && c.MinY >= 70 && c.MinY < 70 + LineHeight) t = &c;
        ASSERT_NE(t, nullptr) << "device line part \"" << p.chars << "\"";
        EXPECT_EQ(t->Color, Packed(p.color)) << p.chars;
        EXPECT_GE(t->MinX, right) << p.chars;
        right = t->MaxX;
    }
    EXPECT_GE(f.Starting("Make strokes")->MinX, 40);

    // The pressure line, centred, hanging below 600 - 70, only while pressed.
    const std::vector<const Text*> pressure = [&]
    {
        std::vector<const Text*> out;
        for (const Text& t : f.Texts)
            if (t.Chars.compare(0, 8, "Pressure") == 0) out.push_back(&t);
        return out;
    }();
    if (!s.pressure)
        EXPECT_TRUE(pressure.empty()) << pressure[0]->Chars;
    else
    {
        ASSERT_EQ(pressure.size(), 1u);
        EXPECT_EQ(pressure[0]->Chars, s.pressure);
        EXPECT_EQ(pressure[0]->Color, Packed(s.pressureColor));
        EXPECT_NEAR(pressure[0]->CentreX(), 400, Advance);
        EXPECT_LE(pressure[0]->MaxY, 530);
        EXPECT_GE(pressure[0]->MinY, 530 - LineHeight);
    }

    // The coordinates line, centred on (400, 35).
    if (const Text* t = f.Starting("Pen coords"))
    {
        EXPECT_EQ(t->Chars, s.coords);
        EXPECT_EQ(t->Color, Packed(cColor::White));
        EXPECT_NEAR(t->CentreX(), 400, Advance);
        EXPECT_LT(t->MinY, 35);
        EXPECT_GT(t->MaxY, 35);
    }
}
} // namespace

TEST_F(StrokeRender, PenEraserAndMouseStrokesWhileDrawnAndOnceFinished)
{
    StrokeTest& t = *StrokeTest::GetInstance();

    // A pen stroke: the pointer is read while it is drawn.
    t.OnPenDown(false, cVec2(100, 200), 0.5f);
    t.OnPenMove(cVec2(110, 210), cVec2(10, 10), 1.0f);
    Tablet(true, false, 0.5f);
    PointerAt(50, 60);
    ExpectFrame(Render(),
                {"pen stroke", cColor::Blue, "PEN", cColor::Blue, "PEN", "eraser", "mouse",
                 "Pressure = 325.00", cColor::White, "Pen coords (110 210) - Mouse coords (50 60) = 60 150"},
                cVec2(110, 210), 2);

    // Lifted: grey dots, no word, no pressure line, the pointer as last read.
    t.OnPenUp();
    Tablet(false, false, 0.5f);
    PointerAt(5, 5);
    ExpectFrame(Render(),
                {"pen stroke finished", cColor::Gray, nullptr, cColor::White, "pen", "eraser", "mouse",
                 nullptr, cColor::White, "Pen coords (110 210) - Mouse coords (50 60) = 60 150"},
                cVec2(110, 210), 2);

    // An eraser stroke: red dots, word and pressure line.
    t.OnPenDown(true, cVec2(300, 400), 0.25f);
    Tablet(true, true, 0.25f);
    ExpectFrame(Render(),
                {"eraser stroke", cColor::Red, "ERASER", cColor::Red, "pen", "ERASER", "mouse",
                 "Pressure = 162.50", cColor::Red, "Pen coords (300 400) - Mouse coords (5 5) = 295 395"},
                cVec2(300, 400), 1);

    t.OnPenUp();
    Tablet(false, false, 0.25f);
    PointerAt(7, 8);
    ExpectFrame(Render(),
                {"eraser stroke finished", cColor::Gray, nullptr, cColor::White, "pen", "eraser", "mouse",
                 nullptr, cColor::White, "Pen coords (300 400) - Mouse coords (5 5) = 295 395"},
                cVec2(300, 400), 1);

    // A mouse stroke: white dots and word; no pen is pressed.
    PointerAt(20, 30);
    ASSERT_TRUE(t.OnButtonDown(93));
    PointerAt(25, 33);
    ASSERT_TRUE(t.OnMouseMove());
    ExpectFrame(Render(),
                {"mouse stroke", cColor::White, "MOUSE", cColor::White, "pen", "eraser", "MOUSE", nullptr,
                 cColor::White, "Pen coords (25 33) - Mouse coords (25 33) = 0 0"},
                cVec2(25, 33), 2);
}

TEST_F(StrokeRender, TheKeysLineNamesTheHeldKeysInCodeOrder)
{
    struct Case
    {
        std::vector<int> held;
        const char* line; // null: nothing drawn
    } cases[] = {
        {{}, nullptr},
        {{52, 47}, "Shift A"},
        {{93, 49, 14}, "1 Alt LeftButton"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line ? c.line : "no keys");
        s_Held = c.held;
        const Frame f = Render();
        std::vector<const Text*> below;
        for (const Text& t : f.Texts)
            if (t.MaxY <= 565 && t.MinY >= 565 - LineHeight) below.push_back(&t);
        if (!c.line)
        {
            EXPECT_TRUE(below.empty());
            continue;
        }
        ASSERT_EQ(below.size(), 1u);
        EXPECT_EQ(below[0]->Chars, c.line);
        EXPECT_EQ(below[0]->Color, Packed(cColor::Red));
        EXPECT_NEAR(below[0]->CentreX(), 400, Advance);
    }
}

TEST_F(StrokeRender, WithoutPointsOnlyTheDeviceKeysAndPressureLinesShow)
{
    Tablet(true, false, 1.0f); // a pen pressed outside any stroke of this widget
    s_Held = {47};
    const Frame f = Render();
    EXPECT_TRUE(f.Fills.empty());
    std::vector<std::string> seen;
    for (const Text& t : f.Texts)
        seen.push_back(t.Chars);
    EXPECT_EQ(seen, (std::vector<std::string>{"Make strokes with", "pen", ",", "eraser", ", or", "mouse",
                                              "Shift", "Pressure = 650.00"}));
}
