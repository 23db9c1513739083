// The drawing primitives through the real GL back end (Xvfb, Mesa's software
// GL), checked by reading pixels back where the geometry fixes them: fills
// exactly, outlines and dots pixel by pixel (each hit once, so a half-alpha
// colour blends to 128 everywhere), a disc inside and out, the coloured cube
// from the six axis views, the grid from a camera, and text ink inside the
// rectangle that layout answered.
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "core/cColor.h"
#include "core/cRect.h"
#include "render/cFont.h"
#include "render/cRender.h"
#include "render/cViewer.h"
// The GL kit last: Xlib's macros clash with the framework's names.
#include "cRenderGLTestKit.h"

namespace
{
using namespace quorl;

const int Size = 128;

class DrawGLTest : public glkit::PixelGLTest
{
  protected:
    DrawGLTest() : glkit::PixelGLTest(Size) {}
    void SetUpFiles() override
    {
        for (const char* name : {"LinesPointsUI", "SolidUI", "Colored", "Grid", "Font"})
            glkit::CopyRepoFile(std::string("data/Shaders/") + name + ".glsl");
        glkit::CopyRepoFile("data/Fonts/Calibri B24.cFont");
        glkit::CopyRepoFile("data/Fonts/Calibri B24.png");
    }
    static std::set<std::pair<int, int>> Lit(const std::vector<unsigned>& p)
    {
        std::set<std::pair<int, int>> lit;
        for (int y = 0; y < Size; y++)
            for (int x = 0; x < Size; x++)
                if (p[y * Size + x] & 0xFFFFFF) lit.insert({x, y});
        return lit;
    }
    // Any pixel of the 5 x 5 square around (x, y) has that colour.
    static bool Near(const std::vector<unsigned>& p, float fx, float fy, unsigned color)
    {
        const int cx = static_cast<int>(std::floor(fx)), cy = static_cast<int>(std::floor(fy));
        for (int y = cy - 2; y <= cy + 2; y++)
            for (int x = cx - 2; x <= cx + 2; x++)
                if (x >= 0 && y >= 0 && x < Size && y < Size &&
                    (p[y * Size + x] & 0xFFFFFF) == (color & 0xFFFFFF))
                    return true;
        return false;
    }
    static int Red(unsigned c) { return c & 0xFF; }
};

const unsigned Black = 0xFF000000u;

TEST_F(DrawGLTest, FillIsExact)
{
    cRender::FillRectangleSolid(10, 20, 30, 40, cColor::Red);
    cRender::FillRectangleSolid(cRect(50.0f, 50.0f, 50.0f, 60.0f), cColor::White); // zero width: no pixel
    const std::vector<unsigned> p = Pixels();
    for (int y = 0; y < Size; y++)
        for (int x = 0; x < Size; x++)
        {
            const bool inside = x >= 10 && x < 40 && y >= 20 && y < 60;
            ASSERT_EQ(p[y * Size + x], inside ? 0xFF0000FFu : Black) << x << "," << y;
        }
}

TEST_F(DrawGLTest, OutlineLightsEachBorderPixelOnce)
{
    cRender::SetBlendState(
        cRender::GetBlendStateID(cBlendFactor::SrcAlpha, cBlendFactor::InvSrcAlpha, cBlendMode::Add, 15));
    cRender::DrawRectangle(10, 20, 5, 4, cColor(1, 1, 1, 0.5f));
    const std::vector<unsigned> p = Pixels();
    std::set<std::pair<int, int>> border;
    for (int x = 10; x < 15; x++)
        for (int y = 20; y < 24; y++)
            if (x == 10 || x == 14 || y == 20 || y == 23) border.insert({x, y});
    EXPECT_EQ(Lit(p), border);
    for (auto b : border)
        EXPECT_NEAR(Red(p[b.second * Size + b.first]), 128, 1) << b.first << "," << b.second;
}

TEST_F(DrawGLTest, DottedOutlineAlternatesAndLightsEachDotOnce)
{
    cRender::SetBlendState(
        cRender::GetBlendStateID(cBlendFactor::SrcAlpha, cBlendFactor::InvSrcAlpha, cBlendMode::Add, 15));
    // 6 x 5 and 5 x 6 and 7 x 7: each parity row of the table.
    const cRect rects[] = {cRect(10, 10, 16, 15), cRect(30, 10, 35, 16), cRect(50, 10, 57, 17),
                           cRect(70, 10, 76, 16)};
    cRender::DrawRectanglesDot(rects, 4, cColor(1, 1, 1, 0.5f));
    const std::vector<unsigned> p = Pixels();
    const std::set<std::pair<int, int>> lit = Lit(p);
    size_t expected = 0;
    for (const cRect& r : rects)
    {
        const int x0 = int(r.MinX), y0 = int(r.MinY), x1 = int(r.MaxX), y1 = int(r.MaxY);
        std::vector<std::pair<int, int>> walk;
        for (int x = x0; x < x1; x++)
            walk.push_back({x, y0});
        for (int y = y0 + 1; y < y1; y++)
            walk.push_back({x1 - 1, y});
        for (int x = x1 - 2; x >= x0; x--)
            walk.push_back({x, y1 - 1});
        for (int y = y1 - 2; y > y0; y--)
            walk.push_back({x0, y});
        for (size_t i = 0; i < walk.size(); i++)
            EXPECT_NE(lit.count(walk[i]), lit.count(walk[(i + 1) % walk.size()]))
                << walk[i].first << "," << walk[i].second;
        expected += walk.size() / 2;
    }
    EXPECT_EQ(lit.size(), expected);
    for (auto d : lit)
        EXPECT_NEAR(Red(p[d.second * Size + d.first]), 128, 1) << d.first << "," << d.second;
}

TEST_F(DrawGLTest, DiscInsideAndOutside)
{
    const cVec2 centres[2] = {cVec2(40, 40), cVec2(90, 80)};
    cRender::FillCirclesSolid(centres, 10.0f, 2, cColor::Lime, 0, 360, 32);
    cRender::DrawLine(5, 120, 60, 120, cColor::Red);
    const std::vector<unsigned> p = Pixels();
    const unsigned green = 0xFF00FF00u;
    for (const cVec2& c : centres)
        for (int k = 0; k < 16; k++)
        {
            const float a = k * 22.5f * 3.14159265f / 180;
            const int ix = int(std::floor(c.x + 8.5f * std::cos(a))),
                      iy = int(std::floor(c.y + 8.5f * std::sin(a)));
            const int ox = int(std::floor(c.x + 11.0f * std::cos(a))),
                      oy = int(std::floor(c.y + 11.0f * std::sin(a)));
            EXPECT_EQ(p[iy * Size + ix], green) << ix << "," << iy;
            EXPECT_EQ(p[oy * Size + ox], Black) << ox << "," << oy;
        }
    EXPECT_EQ(p[40 * Size + 40], green);
    // The line lights x = 5..59 on row 120 (the end pixel is left out).
    EXPECT_EQ(p[120 * Size + 5], 0xFF0000FFu);
    EXPECT_EQ(p[120 * Size + 59], 0xFF0000FFu);
    EXPECT_EQ(p[120 * Size + 60], Black);
    EXPECT_EQ(p[121 * Size + 30], Black);
}

TEST_F(DrawGLTest, ColoredCubeShowsTheFacingFaceFromEachAxis)
{
    const struct View
    {
        cVec3 eye;
        unsigned color;
    } views[] = {{cVec3(12, 0, 0), 0xFF0000FFu}, {cVec3(-12, 0, 0), 0xFF0000FFu},
                 {cVec3(0, 12, 0), 0xFF00FF00u}, {cVec3(0, -12, 0), 0xFF00FF00u},
                 {cVec3(0, 0, 12), 0xFFFF0000u}, {cVec3(0, 0, -12), 0xFFFF0000u}};
    cRender::SetCullMode(cCullMode::Back);
    for (const View& v : views)
    {
        ClearTo(0, 0, 0);
        Viewer->SetLookAtViewProjection(v.eye, cVec3(0, 0, 0), 60, cRect(0, 0, Size, Size), 1, 100);
        cRender::SetViewer(Viewer);
        cRender::DrawCubeColored(6);
        const std::vector<unsigned> p = Pixels();
        // The near face (at distance 9) is larger on screen than the far one (15):
        // a point 2.7 units off the axis on the near face is only covered by it.
        const float half = Size / 2.0f, scale = half / std::tan(30.0f * 3.14159265f / 180) / 9;
        EXPECT_EQ(p[64 * Size + 64], v.color) << v.eye.x << " " << v.eye.y << " " << v.eye.z;
        for (float off : {-2.7f, 2.7f})
        {
            EXPECT_EQ(p[64 * Size + int(half + off * scale)], v.color)
                << v.eye.x << " " << v.eye.y << " " << v.eye.z;
            EXPECT_EQ(p[int(half + off * scale) * Size + 64], v.color)
                << v.eye.x << " " << v.eye.y << " " << v.eye.z;
        }
        EXPECT_EQ(p[64 * Size + int(half + 3.3f * scale)], Black);
    }
}

TEST_F(DrawGLTest, GridFromACamera)
{
    Viewer->SetLookAtViewProjection(cVec3(25, 30, 35), cVec3(0, 0, 0), 67.5f, cRect(0, 0, Size, Size), 1,
                                    2000);
    cRender::SetViewer(Viewer);
    ClearTo(0.83f, 0.83f, 0.83f);
    cRender::GridArgs args;
    args.SetDefaults();
    cRender::DrawGrid(args);
    const std::vector<unsigned> p = Pixels();
    auto at = [&](const cVec3& w)
    {
        cVec4 s = cVec4(w, 1) * Viewer->WorldToScreen;
        return cVec2(s.x / s.w, s.y / s.w);
    };
    struct Mark
    {
        cVec3 world;
        unsigned color;
    } marks[] = {{cVec3(12, 0, 0), 0xFF0000FFu},   {cVec3(0, 12, 0), 0xFF00FF00u},
                 {cVec3(0, 0, 12), 0xFFFF0000u},   {cVec3(-12, 0, 0), 0xFF000000u},
                 {cVec3(7, 0, 10), 0xFF696969u},   {cVec3(10, 0, 7), 0xFF696969u},
                 {cVec3(6.5f, 0, 13), 0xFF808080u}};
    for (const Mark& m : marks)
    {
        cVec2 s = at(m.world);
        ASSERT_TRUE(s.x > 2 && s.y > 2 && s.x < Size - 3 && s.y < Size - 3) << m.world.x << " " << m.world.z;
        EXPECT_TRUE(Near(p, s.x, s.y, m.color)) << m.world.x << " " << m.world.y << " " << m.world.z;
    }
    // Beyond the grid's far corner the clear colour shows.
    cVec2 beyond = at(cVec3(-26, 0, -26));
    ASSERT_TRUE(beyond.x > 0 && beyond.y > 0 && beyond.x < Size && beyond.y < Size);
    EXPECT_EQ(p[int(beyond.y) * Size + int(beyond.x)], 0xFFD4D4D4u);
}

TEST_F(DrawGLTest, TextInkLiesInsideItsRectangles)
{
    const int font = cRender::GetFontID("Calibri B24");
    ASSERT_EQ(font, 0);
    EXPECT_EQ(cRender::GetTextureWidth(cRender::GetFontTextureID(font)), 512);
    EXPECT_EQ(cRender::GetTextureHeight(cRender::GetFontTextureID(font)), 256);
    const cRect cell = cRender::DrawString(font, "Hig", 10.3f, 100.0f, cColor::White);
    std::vector<unsigned> p = Pixels();
    std::set<std::pair<int, int>> ink = Lit(p);
    ASSERT_GT(ink.size(), 40u);
    EXPECT_EQ(cell.MinX, 10.0f);
    EXPECT_EQ(cell.MaxY, 100.0f);
    EXPECT_EQ(cell.MaxY - cell.MinY, float(cRender::GetFont(font)->LineHeight));
    const cRect tight = cRender::MeasureStringTightRect(font, "Hig");
    int minX = Size, maxX = -1, minY = Size, maxY = -1;
    for (auto q : ink)
    {
        // Inside the tight rectangle moved to the cell's start, up to the anti-aliased fringe.
        const float left = cell.MinX + tight.MinX, top = cell.MaxY + tight.MaxY;
        EXPECT_TRUE(q.first >= left - 1 && q.first <= left + (tight.MaxX - tight.MinX) &&
                    q.second >= top - (tight.MaxY - tight.MinY) - 1 && q.second <= top)
            << q.first << "," << q.second;
        EXPECT_TRUE(q.second >= cell.MinY && q.second < cell.MaxY) << q.first << "," << q.second;
        minX = std::min(minX, q.first), maxX = std::max(maxX, q.first);
        minY = std::min(minY, q.second), maxY = std::max(maxY, q.second);
    }
    // The ink's bounding box is the tight rectangle, up to the anti-aliased fringe.
    EXPECT_NEAR(maxX + 1 - minX, tight.MaxX - tight.MinX, 1.0f);
    EXPECT_NEAR(maxY + 1 - minY, tight.MaxY - tight.MinY, 1.0f);
    // The 'H' has solid white stems.
    int white = 0;
    for (auto q : ink)
        if (p[q.second * Size + q.first] == 0xFFFFFFFFu) white++;
    EXPECT_GT(white, 20);

    // Drawn with Tight at the same point: its ink fills the answered rectangle.
    ClearTo(0, 0, 0);
    const cRect r = cRender::DrawString(font, "Hig", 10.0f, 100.0f, cRender::TextFlags::Tight, cColor::White);
    ink = Lit(Pixels());
    for (auto q : ink)
        EXPECT_TRUE(q.first >= r.MinX - 1 && q.first <= r.MaxX && q.second >= r.MinY - 1 &&
                    q.second <= r.MaxY)
            << q.first << "," << q.second;
    EXPECT_EQ(r.MinX, 10.0f);
    EXPECT_EQ(r.MaxY, 100.0f);
}

} // namespace
