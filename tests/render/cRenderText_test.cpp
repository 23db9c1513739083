// Text layout against the capturing back end with a synthetic font put
// straight into the font table: start rounding, cell and ink rectangles, the
// alignment flags, quads and their texture coordinates, the fallback glyph,
// the states and calls of a drawn string, and the 3D forms. The IDs are fetched
// at the first drawn string and kept, so each test runs in its own process.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cDrawRecorder.h"
#include "core/cFile.h"
#include "render/cFont.h"
#include "render/cViewer.h"

namespace quorl
{
namespace
{
using V = cVertex::PositionColoredTextured;

// Codes 32..79 (so index 31 is '?'), each quad 8 x 12 at offset (1, 3),
// advancing 10; '@' advances 31. Line height 16, ascent 12, padding 1.
cRender_FONT SyntheticFont(int glyphs)
{
    cRender_FONT entry;
    entry.Name = "Synthetic";
    entry.TextureID = 7;
    cFont& f = entry.Font;
    f.Ascent = 12;
    f.LineHeight = 16;
    f.Padding = 1;
    for (int i = 0; i < glyphs; i++)
    {
        cFont::Glyph g;
        g.Char = static_cast<unsigned short>(32 + i);
        g.UV[0] = i / 64.0f;
        g.UV[1] = 0.25f;
        g.UV[2] = (i + 1) / 64.0f;
        g.UV[3] = 0.75f;
        g.Offset = cVec<int, 2>(1, 3);
        g.Width = 8;
        g.Height = 12;
        g.Advance = cVec<int, 2>(g.Char == '@' ? 31 : 10, 0);
        f.Glyphs.Add(g);
    }
    return entry;
}

class TextTest : public DrawTest
{
  protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        cRender::GetRenderFonts()->Add(SyntheticFont(48));
        cRender::GetRenderFonts()->Add(SyntheticFont(20)); // no index 31
    }
    static const int Font = 0, SmallFont = 1;
};

void ExpectRect(const cRect& r, float minX, float minY, float maxX, float maxY)
{
    EXPECT_EQ(r.MinX, minX);
    EXPECT_EQ(r.MinY, minY);
    EXPECT_EQ(r.MaxX, maxX);
    EXPECT_EQ(r.MaxY, maxY);
}

TEST_F(TextTest, StartIsRoundedAndTheCellHangsBelow)
{
    ExpectRect(cRender::DrawString(Font, "ABC", 10.4f, 20.6f), 10, 5, 40, 21);
    const cDrawRecord& d = OnlyDraw();
    ASSERT_EQ(d.VertexCount, 12);
    EXPECT_EQ(d.Indices, (std::vector<int>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));
    // 'A' (index 33): top-left, bottom-left, bottom-right, top-right.
    const V v[4] = {d.Vertex<V>(0), d.Vertex<V>(1), d.Vertex<V>(2), d.Vertex<V>(3)};
    EXPECT_EQ(v[0].Pos, cVec3(11, 18, 0));
    EXPECT_EQ(v[1].Pos, cVec3(11, 6, 0));
    EXPECT_EQ(v[2].Pos, cVec3(19, 6, 0));
    EXPECT_EQ(v[3].Pos, cVec3(19, 18, 0));
    EXPECT_EQ(v[0].TexCoord, cVec2(33 / 64.0f, 0.75f));
    EXPECT_EQ(v[1].TexCoord, cVec2(33 / 64.0f, 0.25f));
    EXPECT_EQ(v[2].TexCoord, cVec2(34 / 64.0f, 0.25f));
    EXPECT_EQ(v[3].TexCoord, cVec2(34 / 64.0f, 0.75f));
    EXPECT_EQ(v[0].Color, 0xFF000000u); // black without a colour
    EXPECT_EQ(d.Vertex<V>(8).Pos, cVec3(31, 18, 0));
}

TEST_F(TextTest, AlignmentFlags)
{
    using F = cRender::TextFlags;
    struct Case
    {
        const char* text;
        float x, y;
        int flags;
        cRect rect;
        float firstX, firstY; // top-left of the first quad
    } cases[] = {
        {"ABC", 100, 0, F::Right, cRect(70, -16, 100, 0), 71, -3},
        {"@", 0, 0, F::CenterX, cRect(-15, -16, 16, 0), -14, -3},
        {"@", 0, 0, F::CenterX | F::Right, cRect(-15, -16, 16, 0), -14, -3},
        {"A", 0, 0, F::Baseline, cRect(0, -4, 10, 12), 1, 9},
        {"A", 0, 0, F::Bottom, cRect(0, 0, 10, 16), 1, 13},
        {"A", 0, 0, F::CenterY, cRect(0, -8, 10, 8), 1, 5},
        {"A", 0, 0, F::CenterY | F::Baseline | F::Bottom, cRect(0, -8, 10, 8), 1, 5},
        {"A", 0, 0, F::Baseline | F::Bottom, cRect(0, -4, 10, 12), 1, 9},
        // Tight: the quad (1, -15, 9, -3) less the padding is the ink (2, -14, 8, -4),
        // moved so its top-left is at the start point.
        {"A", 0, 0, F::Tight, cRect(0, -10, 6, 0), -1, 1},
        {"A", 5, 5, F::Tight | F::Right, cRect(-1, -5, 5, 5), -2, 6},
    };
    for (const Case& c : cases)
    {
        cDrawRecorder::Forget();
        cRect r = cRender::DrawString(Font, c.text, c.x, c.y, c.flags);
        ExpectRect(r, c.rect.MinX, c.rect.MinY, c.rect.MaxX, c.rect.MaxY);
        const cDrawRecord& d = OnlyDraw();
        EXPECT_EQ(d.Vertex<V>(0).Pos, cVec3(c.firstX, c.firstY, 0)) << c.text << " flags " << c.flags;
    }
}

TEST_F(TextTest, SpacesOnlyAdvance)
{
    ExpectRect(cRender::DrawString(Font, "   ", 0, 0), 0, -16, 30, 0);
    EXPECT_TRUE(cDrawRecorder::Calls.empty());
    cRender::DrawString(Font, "A A", 0, 0);
    EXPECT_EQ(OnlyDraw().Vertex<V>(4).Pos.x, 21.0f);
    // Nothing inked: an empty box at the start point.
    ExpectRect(cRender::DrawString(Font, "  ", 3, 4, cRender::TextFlags::Tight), 3, 4, 3, 4);
}

TEST_F(TextTest, MeasuringDrawsNothingAndFetchesNothing)
{
    cRender::SetDepthState(5);
    cDrawRecorder::Forget();
    ExpectRect(cRender::MeasureStringCells(Font, "ABCD"), 0, -16, 40, 0);
    ExpectRect(cRender::MeasureStringTightRect(Font, "A"), 0, -10, 6, 0);
    ExpectRect(cRender::MeasureStringTightRect(Font, "AB"), 0, -10, 16, 0);
    ExpectRect(
        cRender::DrawString(Font, "AB", 0, 0, cRender::TextFlags::MeasureOnly | cRender::TextFlags::Tight), 0,
        -10, 16, 0);
    EXPECT_TRUE(cDrawRecorder::Calls.empty());
}

TEST_F(TextTest, DrawnStringSetsItsStatesAndTalksToTheBackEnd)
{
    cRender::SetDepthState(5);
    cRender::SetCullMode(cCullMode::Back);
    cRender::SetWireframe(true);
    cDrawRecorder::Forget();
    cRender::DrawString(Font, "AB", 0, 0, cColor::Red);
    const std::string font = "GetShaderID Font " + std::to_string(cVertex::PositionColoredTextured::FormatID);
    EXPECT_EQ(cDrawRecorder::Calls,
              (std::vector<std::string>{"SetWireframe 0", "GetBlendStateID 4 5 0 15", "SetBlendState 1",
                                        "SetDepthState -1", "SetCullMode 0", font, "GetSamplerID 0 s_Glyphs",
                                        "GetSamplerStateID 1 1 1 1", "SetShader 0", "SetSamplerState 7 2",
                                        "SetTexture 0 7", "DrawIndexed 3 8 12", "SetWireframe 1"}));
    EXPECT_EQ(OnlyDraw().Vertex<V>(0).Color, 0xFF0000FFu);
    EXPECT_TRUE(cRender::GetWireframe());
    cDrawRecorder::Forget();
    cRender::DrawString(Font, "C", 0, 0);
    // IDs kept; the states already hold; only wireframe goes off and on again.
    EXPECT_EQ(cDrawRecorder::Calls,
              (std::vector<std::string>{"SetWireframe 0", "SetShader 0", "SetSamplerState 7 2",
                                        "SetTexture 0 7", "DrawIndexed 3 4 6", "SetWireframe 1"}));
}

TEST_F(TextTest, MissingGlyphsFallBackToIndex31OrAreSkipped)
{
    // A code outside the basic plane is two units, each drawn with '?'.
    ExpectRect(cRender::DrawString(Font, "A\xF0\x9F\x98\x80", 0, 0), 0, -16, 30, 0);
    const cDrawRecord& d = OnlyDraw();
    ASSERT_EQ(d.VertexCount, 12);
    EXPECT_EQ(d.Vertex<V>(4).TexCoord.x, 31 / 64.0f);
    EXPECT_EQ(d.Vertex<V>(8).TexCoord.x, 31 / 64.0f);
    cDrawRecorder::Forget();
    // Without an index 31 the code is dropped: no quad, no advance.
    ExpectRect(cRender::DrawString(SmallFont, "!z!", 0, 0), 0, -16, 20, 0);
    EXPECT_EQ(OnlyDraw().VertexCount, 8);
}

// A font of scattered codes up to 0x2122, every glyph with its own metrics, so
// that a wrong glyph shows in the quads.
cFont ScatteredFont()
{
    cFont f;
    f.Ascent = 19;
    f.LineHeight = 24;
    f.Padding = 2;
    std::vector<int> codes;
    for (int c = 32; c < 127; c++)
        codes.push_back(c);
    for (int c : {0xA0, 0xE9, 0xFC, 0x152, 0x3A9, 0x2013, 0x20AC, 0x2122})
        codes.push_back(c);
    for (size_t i = 0; i < codes.size(); i++)
    {
        const int k = static_cast<int>(i);
        cFont::Glyph g;
        g.Char = static_cast<unsigned short>(codes[i]);
        g.UV[0] = k / 128.0f;
        g.UV[1] = (k % 7) / 8.0f;
        g.UV[2] = (k + 1) / 128.0f;
        g.UV[3] = (k % 7 + 1) / 8.0f;
        g.Offset = cVec<int, 2>(k % 5 - 2, 3 + k % 11);
        g.Width = 4 + k % 9;
        g.Height = 6 + k % 13;
        g.Advance = cVec<int, 2>(5 + k % 17, k % 3 - 1);
        f.Glyphs.Add(g);
    }
    return f;
}

// Every UTF-16 unit, surrogates included, through the font as the reader
// gives it (with its code table) and through the same glyphs without one
// (the bisection): the same quads, indices and rectangles for every flag.
TEST_F(TextTest, CodeTableLaysOutAsTheBisection)
{
    cRender_FONT searched;
    searched.TextureID = 7;
    searched.Font = ScatteredFont();
    cFile file;
    searched.Font.Write(&file);
    file.Pos = 0;
    cRender_FONT tabled = searched;
    ASSERT_TRUE(tabled.Font.Read(file));
    cList<cRender_FONT>* fonts = cRender::GetRenderFonts();
    const int withTable = fonts->Add(tabled), withSearch = fonts->Add(searched);

    std::string text;
    auto append = [&text](unsigned cp)
    {
        if (cp < 0x80)
            text += static_cast<char>(cp);
        else if (cp < 0x800)
            text += {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
        else if (cp < 0x10000)
            text += {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (cp & 0x3F))};
        else
            text += {static_cast<char>(0xF0 | cp >> 18), static_cast<char>(0x80 | (cp >> 12 & 0x3F)),
                     static_cast<char>(0x80 | (cp >> 6 & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    };
    for (unsigned cp = 1; cp <= 0xFFFF; cp++)
        if (cp < 0xD800 || cp > 0xDFFF) append(cp);
    for (unsigned k = 0; k < 1024; k++) // every high and every low surrogate once
        append(0x10000 + (k << 10) + k);

    using F = cRender::TextFlags;
    const int flagSets[] = {0,
                            F::Tight,
                            F::MeasureOnly,
                            F::MeasureOnly | F::Tight,
                            F::CenterX | F::Baseline,
                            F::Right | F::Bottom | F::Tight};
    for (int flags : flagSets)
    {
        cDrawRecorder::Forget();
        const cRect a = cRender::DrawString(withTable, text.c_str(), 3.4f, 7.6f, flags, cColor::Red);
        const cRect b = cRender::DrawString(withSearch, text.c_str(), 3.4f, 7.6f, flags, cColor::Red);
        EXPECT_EQ(memcmp(&a, &b, sizeof a), 0) << flags;
        if (flags & F::MeasureOnly)
        {
            EXPECT_TRUE(cDrawRecorder::Draws.empty()) << flags;
            continue;
        }
        ASSERT_EQ(cDrawRecorder::Draws.size(), 2u) << flags;
        const cDrawRecord &x = cDrawRecorder::Draws[0], &y = cDrawRecorder::Draws[1];
        EXPECT_GT(x.VertexCount, 4 * 65000) << flags;
        EXPECT_EQ(x.VertexCount, y.VertexCount) << flags;
        EXPECT_TRUE(x.Bytes == y.Bytes) << flags;
        EXPECT_TRUE(x.Indices == y.Indices) << flags;
    }
}

TEST_F(TextTest, BadFontOrTextAnswersZero)
{
    ExpectRect(cRender::DrawString(5, "A", 1, 1), 0, 0, 0, 0);
    ExpectRect(cRender::DrawString(-1, "A", 1, 1), 0, 0, 0, 0);
    ExpectRect(cRender::DrawString(Font, "", 1, 1), 0, 0, 0, 0);
    ExpectRect(cRender::DrawString(Font, nullptr, 1, 1), 0, 0, 0, 0);
    EXPECT_TRUE(cDrawRecorder::Calls.empty());
}

TEST_F(TextTest, ThreeDFormsProjectThroughTheCamera)
{
    cViewer::CtorArgs args;
    args.SetDefaults();
    cViewer viewer(args);
    viewer.State.Viewport = cRect(0, 0, 200, 100);
    viewer.Update();
    cRender::SetViewer(&viewer);
    cRender::SetWorldMatrix(cMat4::Translation(1.3f, 0, 0));
    cDrawRecorder::Forget();

    const cVec3 p(0, 0, -10);
    auto pixel = [&](const cVec3& world)
    {
        cVec4 s = cVec4(world, 1) * viewer.WorldToScreen;
        return cVec2(s.x / s.w, s.y / s.w);
    };
    const cVec2 moved = pixel(cVec3(1.3f, 0, -10)), plain = pixel(p);
    EXPECT_NEAR(plain.x, 100, 1e-3);
    cRect r = cRender::DrawString(Font, "A", p);
    EXPECT_EQ(r.MinX, std::floor(moved.x + 0.5f));
    EXPECT_EQ(r.MaxY, std::floor(moved.y + 0.5f));
    EXPECT_EQ(OnlyDraw().Vertex<V>(0).Color, 0xFF000000u);
    cDrawRecorder::Forget();
    r = cRender::DrawString(Font, "A", p, cColor::Blue);
    EXPECT_EQ(r.MinX, std::floor(plain.x + 0.5f));
    EXPECT_EQ(OnlyDraw().Vertex<V>(0).Color, 0xFFFF0000u);
    cDrawRecorder::Forget();
    ExpectRect(cRender::DrawString(Font, "A", cVec3(0, 0, 10)), 0, 0, 0, 0);
    ExpectRect(cRender::DrawString(Font, "A", cVec3(0, 0, 10), cColor::Blue), 0, 0, 0, 0);
    EXPECT_TRUE(cDrawRecorder::Draws.empty());
}

} // namespace
} // namespace quorl
