// 2D lines, outlines, dotted outlines and fills against the capturing back
// end: the exact vertices and indices of each draw, the states forced, and
// the colour packing. The vendor test and the shader IDs are cached for the
// process, so each vendor scenario is its own test (ctest runs each alone).
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "cDrawRecorder.h"
#include "render/cRenderDraw.h"

namespace quorl
{
namespace
{
using V = cVertex::PositionColored;

// Collects each recorded vertex's x and y in draw order, and fails the current test for any vertex
// off the z = 0 plane, so every 2D draw checked through it must lie flat.
std::vector<std::pair<float, float>> Points(const cDrawRecord& d)
{
    std::vector<std::pair<float, float>> out;
    for (int i = 0; i < d.VertexCount; i++)
    {
        V v = d.Vertex<V>(i);
        EXPECT_EQ(v.Pos.z, 0.0f);
        out.push_back({v.Pos.x, v.Pos.y});
    }
    return out;
}

// True only if the recorder logged none of the four state setters; lines, outlines and dotted
// outlines must leave depth, cull, blend and wireframe as the caller left them.
bool NoStateCalls()
{
    return cDrawRecorder::Only("SetDepthState").empty() && cDrawRecorder::Only("SetCullMode").empty() &&
           cDrawRecorder::Only("SetBlendState").empty() && cDrawRecorder::Only("SetWireframe").empty();
}

// Packing puts red in the low byte and alpha in the high byte; each channel is clamped to 0..1,
// scaled by 255 and rounded, so 0.5 gives 127.5 -> 128, 2 clamps to 255, -1 and NaN give 0.
TEST(cRenderPack, ChannelsRoundAndClamp)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        cColor c;
        // In the last case 1/255 -> 1, 254/255 -> 254, 0.002 * 255 = 0.51 -> 1 and 0.998 * 255 =
        // 254.49 -> 254, read from the top byte down as 0xFE01FE01.
        unsigned packed;
    } cases[] = {
        {cColor(0.5f, 0, 0, 0), 128u},     {cColor(1, 0, 0, 0), 0xFFu},
        {cColor(2, 0, 0, 0), 0xFFu},       {cColor(-1, 0, 0, 0), 0u},
        {cColor(nan, nan, nan, nan), 0u},  {cColor(0, 0, 0, 1), 0xFF000000u},
        {cColor(0, 1, 0, 0), 0x0000FF00u}, {cColor(0, 0, 1, 0), 0x00FF0000u},
        {cColor::White, 0xFFFFFFFFu},      {cColor::Gray, 0xFF808080u},
        {cColor::DimGray, 0xFF696969u},    {cColor(1.0f / 255, 254.0f / 255, 0.002f, 0.998f), 0xFE01FE01u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cRender_PackColor(c.c), c.packed) << c.c.r << " " << c.c.g << " " << c.c.b << " " << c.c.a;
}

// The integer form draws one unindexed line list of the two end points as given; red packs as
// 0xFF0000FF, opaque alpha over a low red byte.
TEST_F(DrawTest, LineIntFormTakesEndPointsAndForcesNoState)
{
    cRender::DrawLine(0, 0, 10, 0, cColor::Red);
    const cDrawRecord& d = OnlyDraw();
    EXPECT_EQ(d.Topology, cTopology::LineList);
    EXPECT_FALSE(d.Indexed);
    EXPECT_EQ(Points(d), (std::vector<std::pair<float, float>>{{0, 0}, {10, 0}}));
    EXPECT_EQ(d.Vertex<V>(0).Color, 0xFF0000FFu);
    EXPECT_EQ(cDrawRecorder::Shaders[d.Shader].Name, "LinesPointsUI");
    EXPECT_EQ(cDrawRecorder::Shaders[d.Shader].Format, cVertex::PositionColored::FormatID);
    EXPECT_TRUE(NoStateCalls());
}

TEST_F(DrawTest, LineShaderIsFetchedOnce)
{
    // The float form keeps fractional coordinates unrounded, as the first draw's points show.
    cRender::DrawLine(1.5f, 2.5f, 3.5f, 4.5f, cColor::Black);
    cRender::DrawLine(cVec2(0, 0), cVec2(1, 1), cColor::Black);
    // Two draws but one lookup: the line shader's ID is fetched on first use and reused.
    EXPECT_EQ(cDrawRecorder::Only("GetShaderID").size(), 1u);
    ASSERT_EQ(cDrawRecorder::Draws.size(), 2u);
    EXPECT_EQ(Points(cDrawRecorder::Draws[0]),
              (std::vector<std::pair<float, float>>{{1.5f, 2.5f}, {3.5f, 4.5f}}));
}

// The four outline segments of the rectangle x 10, y 20, w 5, h 4 as end-point pairs: left, top,
// right, bottom; the far pixels are at x + w - 1 = 14 and y + h - 1 = 23, and the bottom line ends
// one past the last pixel at 15.
const std::vector<std::pair<float, float>> OutlineGL = {{10, 20}, {10, 23}, {11, 20}, {14, 20},
                                                        {14, 20}, {14, 23}, {10, 23}, {15, 23}};

TEST_F(DrawTest, OutlineOfTenTwentyFiveFourWithTheGLBackEnd)
{
    cRender::DrawRectangle(10, 20, 5, 4, cColor::White);
    const cDrawRecord& d = OnlyDraw();
    EXPECT_EQ(d.Topology, cTopology::LineList);
    EXPECT_EQ(Points(d), OutlineGL);
    EXPECT_TRUE(NoStateCalls());
}

TEST_F(DrawTest, OutlineRightLineReachesTheTopOnAnotherBackEnd)
{
    // Back-end type 2 with the default vendor makes the right line end at 24, one pixel further
    // than with GL.
    cDrawRecorder::Type = 2;
    cRender::DrawRectangle(10.0f, 20.0f, 5.0f, 4.0f, cColor::White);
    std::vector<std::pair<float, float>> expected = OutlineGL;
    expected[5] = {14, 24};
    EXPECT_EQ(Points(OnlyDraw()), expected);
}

TEST_F(DrawTest, OutlineVendorTestIsCaseSensitive)
{
    cDrawRecorder::Type = 2;
    cDrawRecorder::Vendor = "ATI Radeon";
    // The corner form (left, top, right, bottom) 10, 20, 15, 24 names the same rectangle as 10,
    // 20, 5, 4.
    cRender::DrawRectangle(cRect(10, 20, 15, 24), cColor::White);
    // Mixed-case "Radeon" does not trigger the vendor adjustment, so the right line still ends at
    // 24.
    EXPECT_EQ(Points(OnlyDraw())[5], std::make_pair(14.0f, 24.0f));
}

TEST_F(DrawTest, OutlineRadeonVendorEndsTheRightLineBelowTheTop)
{
    cDrawRecorder::Type = 2;
    cDrawRecorder::Vendor = "AMD RADEON HD";
    cRender::DrawRectangle(cRect(10, 20, 15, 24), cColor::White);
    // All-caps "RADEON" does, pulling the right line's end back to 23.
    EXPECT_EQ(Points(OnlyDraw())[5], std::make_pair(14.0f, 23.0f));
}

TEST_F(DrawTest, InvertedRectangleIsOutlinedButNotDottedOrFilled)
{
    // Right 5 is left of left 10: an inverted rectangle.
    const cRect inverted(10, 10, 5, 20);
    cRender::DrawRectangle(inverted, cColor::White);
    EXPECT_EQ(cDrawRecorder::Draws.size(), 1u);
    // Clears the recorded calls so the check below sees only the dotted and filled attempts.
    cDrawRecorder::Forget();
    cRender::DrawRectangleDot(inverted, cColor::White);
    cRender::FillRectangleSolid(inverted, cColor::White);
    // Not a single call, not even a state setter or shader fetch, is made for the inverted
    // rectangle.
    EXPECT_TRUE(cDrawRecorder::Calls.empty());
}

// ---- dotted outlines

std::set<std::pair<float, float>> DotsOf(const cRect& r)
{
    // Forgets earlier calls so only this rectangle's draws are collected; every draw must be a
    // point list and any position drawn twice, across all draws, fails.
    cDrawRecorder::Forget();
    cRender::DrawRectangleDot(r, cColor::White);
    std::set<std::pair<float, float>> dots;
    for (const cDrawRecord& d : cDrawRecorder::Draws)
    {
        EXPECT_EQ(d.Topology, cTopology::PointList);
        for (auto p : Points(d))
            EXPECT_TRUE(dots.insert(p).second) << "dot twice at " << p.first << "," << p.second;
    }
    return dots;
}

TEST_F(DrawTest, DottedSmallSquares)
{
    using S = std::set<std::pair<float, float>>;
    // A 1 x 1 square gives no dots; 2 x 2 lights two of its four pixels, diagonally apart; 3 x 3
    // lights the four edge midpoints and none of its corners.
    EXPECT_EQ(DotsOf(cRect(5, 7, 6, 8)), S{});
    EXPECT_EQ(DotsOf(cRect(5, 7, 7, 9)), (S{{5, 8}, {6, 7}}));
    EXPECT_EQ(DotsOf(cRect(5, 7, 8, 10)), (S{{6, 9}, {6, 7}, {5, 8}, {7, 8}}));
}

TEST_F(DrawTest, DottedEdgesRoundHalfUp)
{
    // 10.4 -> 10 and 12.5 -> 13: the 3 x 3 square at (10, 10).
    using S = std::set<std::pair<float, float>>;
    EXPECT_EQ(DotsOf(cRect(10.4f, 9.6f, 12.5f, 12.5f)), (S{{11, 12}, {11, 10}, {10, 11}, {12, 11}}));
}

// Every size from 2 x 2 to 9 x 9: the dots are every second pixel of the
// border walked round the rectangle, each pixel once, alternating across corners.
TEST_F(DrawTest, DottedOutlineAlternatesAllRoundTheBorder)
{
    for (int w = 2; w <= 9; w++)
        for (int h = 2; h <= 9; h++)
        {
            // An origin off zero so offsets in the dot positions would show.
            const int x0 = 3, y0 = 4;
            auto dots = DotsOf(cRect(float(x0), float(y0), float(x0 + w), float(y0 + h)));
            // The border walked clockwise: top row left to right, right column down, bottom row
            // right to left, left column up stopping short of the start, so each border pixel
            // appears once and the count 2w + 2h - 4 is always even.
            std::vector<std::pair<float, float>> walk;
            for (int x = x0; x < x0 + w; x++)
                walk.push_back({float(x), float(y0)});
            for (int y = y0 + 1; y < y0 + h; y++)
                walk.push_back({float(x0 + w - 1), float(y)});
            for (int x = x0 + w - 2; x >= x0; x--)
                walk.push_back({float(x), float(y0 + h - 1)});
            for (int y = y0 + h - 2; y > y0; y--)
                walk.push_back({float(x0), float(y)});
            ASSERT_EQ(walk.size() % 2, 0u);
            EXPECT_EQ(dots.size(), walk.size() / 2) << w << "x" << h;
            for (size_t i = 0; i < walk.size(); i++)
            {
                // The modulo wraps the last pixel to the first, so the step that closes the loop
                // must alternate too.
                bool lit = dots.count(walk[i]) != 0, next = dots.count(walk[(i + 1) % walk.size()]) != 0;
                EXPECT_NE(lit, next) << w << "x" << h << " at " << walk[i].first << "," << walk[i].second;
            }
        }
}

TEST_F(DrawTest, DottedSkipsNonFiniteAndEndsBeyondFloatSteps)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const cRect skipped[] = {cRect(-inf, 0, 10, 10), cRect(0, 0, inf, 10), cRect(nan, 0, 10, 10),
                             cRect(0, -inf, 10, inf)};
    // All four rectangles have an infinite or NaN edge, and the batch makes no call at all.
    cRender::DrawRectanglesDot(skipped, 4, cColor::White);
    EXPECT_TRUE(cDrawRecorder::Calls.empty());
    // At 2^25 a float steps by 4: a float loop adding 2 would never end.
    const float big = 33554432.0f;
    const cRect far(big, 0, big + 4, 4);
    // A 4 x 4 square has 12 border pixels, so half of them, 6 dots, are expected even where floats
    // are 4 apart.
    cRender::DrawRectangleDot(far, cColor::White);
    EXPECT_EQ(OnlyDraw().VertexCount, 6);
}

TEST_F(DrawTest, DottedBatchIsOneDrawAndNothingWithoutDots)
{
    // A null array with count 0, then rectangles with no dots (1 x 1 and inverted), yield no
    // calls.
    cRender::DrawRectanglesDot(nullptr, 0, cColor::White);
    const cRect none[] = {cRect(0, 0, 1, 1), cRect(5, 5, 4, 4)};
    cRender::DrawRectanglesDot(none, 2, cColor::White);
    EXPECT_TRUE(cDrawRecorder::Calls.empty());
    const cRect two[] = {cRect(0, 0, 2, 2), cRect(10, 10, 13, 13)};
    // The 2 x 2 gives 2 dots and the 3 x 3 gives 4, all in one draw of 6 points; 0.5 grey packs
    // each channel as 0x80 under opaque alpha.
    cRender::DrawRectanglesDot(two, 2, cColor(0.5f, 0.5f, 0.5f, 1));
    const cDrawRecord& d = OnlyDraw();
    EXPECT_EQ(d.VertexCount, 6);
    EXPECT_EQ(d.Vertex<V>(5).Color, 0xFF808080u);
    EXPECT_TRUE(NoStateCalls());
}

// ---- solid fills

TEST_F(DrawTest, FillThreeRectanglesIsOneIndexedDraw)
{
    // The inverted rectangle is dropped but the zero-sized one at 7, 7 is kept, so 3 quads give 12
    // vertices.
    const cRect rects[] = {cRect(0, 0, 10, 5), cRect(3, 3, 2, 2) /* inverted */, cRect(1, 2, 3, 4),
                           cRect(7, 7, 7, 7)};
    // Shader -1 means the default solid shader, named "SolidUI" below.
    cRender::FillRectanglesSolid(rects, 4, cColor::Blue, -1);
    const cDrawRecord& d = OnlyDraw();
    EXPECT_EQ(d.Topology, cTopology::TriangleList);
    EXPECT_EQ(d.VertexCount, 12);
    // Each quad is two triangles 0,1,2 and 0,2,3, offset by 4 per kept rectangle.
    EXPECT_EQ(d.Indices, (std::vector<int>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));
    // Each quad starts at the left-bottom corner and goes left-top, right-top, right-bottom.
    EXPECT_EQ(Points(d), (std::vector<std::pair<float, float>>{{0, 5},
                                                               {0, 0},
                                                               {10, 0},
                                                               {10, 5},
                                                               {1, 4},
                                                               {1, 2},
                                                               {3, 2},
                                                               {3, 4},
                                                               {7, 7},
                                                               {7, 7},
                                                               {7, 7},
                                                               {7, 7}}));
    EXPECT_EQ(d.Vertex<V>(11).Color, 0xFFFF0000u);
    EXPECT_EQ(cDrawRecorder::Shaders[d.Shader].Name, "SolidUI");
}

TEST_F(DrawTest, FillForcesDepthOffAndCullNoneButKeepsBlend)
{
    cRender::SetDepthState(5);
    cRender::SetCullMode(cCullMode::Back);
    cRender::SetBlendState(1);
    // Forgets the setup calls so the log holds only what the fill does.
    cDrawRecorder::Forget();
    cRender::FillRectangleSolid(1, 2, 3, 4, cColor::White);
    // The four-number form is x, y, w, h: right 1 + 3 = 4, bottom 2 + 4 = 6.
    EXPECT_EQ(Points(OnlyDraw()), (std::vector<std::pair<float, float>>{{1, 6}, {1, 2}, {4, 2}, {4, 6}}));
    // Depth -1 and cull 0 are forced before the shader is fetched and bound, and blend is left
    // alone.
    EXPECT_EQ(cDrawRecorder::Calls,
              (std::vector<std::string>{"SetDepthState -1", "SetCullMode 0", "GetShaderID SolidUI 0",
                                        "SetShader 0", "DrawIndexed 3 4 6"}));
    EXPECT_TRUE(cDrawRecorder::Only("SetBlendState").empty());
}

TEST_F(DrawTest, FillWithNothingKeptTouchesNoState)
{
    cRender::SetDepthState(5);
    cRender::SetCullMode(cCullMode::Back);
    cDrawRecorder::Forget();
    cRender::FillRectanglesSolid(nullptr, 0, cColor::White, -1);
    const cRect inverted(1, 1, 0, 0);
    cRender::FillRectanglesSolid(&inverted, 1, cColor::White, -1);
    // States are forced only when there is something to draw: an empty batch or only inverted
    // rectangles touch nothing.
    EXPECT_TRUE(cDrawRecorder::Calls.empty());
}

TEST_F(DrawTest, FillWithTheCallersShaderStillFetchesSolidOnce)
{
    // Fetched before Forget, so this lookup is not in the log checked below.
    const int own = cRender::GetShaderID("Own", cVertex::PositionColored::FormatID, nullptr, nullptr);
    cDrawRecorder::Forget();
    const cRect r(0, 0, 1, 1);
    cRender::FillRectanglesSolid(&r, 1, cColor::White, own);
    cRender::FillRectanglesSolid(&r, 1, cColor::White, -1);
    // Across both fills "SolidUI" is looked up exactly once, even though the first fill used the
    // caller's shader.
    EXPECT_EQ(cDrawRecorder::Only("GetShaderID"), (std::vector<std::string>{"GetShaderID SolidUI 0"}));
    ASSERT_EQ(cDrawRecorder::Draws.size(), 2u);
    EXPECT_EQ(cDrawRecorder::Draws[0].Shader, own);
    EXPECT_EQ(cDrawRecorder::Shaders[cDrawRecorder::Draws[1].Shader].Name, "SolidUI");
}

} // namespace
} // namespace quorl
