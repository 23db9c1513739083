// 2D circles against the capturing back end: fan vertices and indices, sector
// angles and winding, segment and circle counts of zero, the one-radius list,
// the outline as separate lines, and the bound-layout check of the
// current-shader form.
#include <cmath>

#include "cDrawRecorder.h"

namespace quorl
{
namespace
{
using V = cVertex::PositionColored;

// Asserts the count first so the loop never indexes past the expected list; a failed ASSERT
// returns only from this helper, not from the calling test.
void ExpectPoints(const cDrawRecord& d, const std::vector<cVec2>& expected)
{
    ASSERT_EQ(d.VertexCount, static_cast<int>(expected.size()));
    for (int i = 0; i < d.VertexCount; i++)
    {
        V v = d.Vertex<V>(i);
        EXPECT_NEAR(v.Pos.x, expected[i].x, 1e-4f) << "vertex " << i;
        EXPECT_NEAR(v.Pos.y, expected[i].y, 1e-4f) << "vertex " << i;
        EXPECT_EQ(v.Pos.z, 0.0f);
    }
}

// Returns twice the triangle's signed area, the z of (b - a) x (c - a): positive when a, b, c turn
// the way the x axis turns toward the y axis, negative for the other winding.
float SignedArea(const cDrawRecord& d, int triangle)
{
    V a = d.Vertex<V>(d.Indices[3 * triangle]), b = d.Vertex<V>(d.Indices[3 * triangle + 1]),
      c = d.Vertex<V>(d.Indices[3 * triangle + 2]);
    return (b.Pos.x - a.Pos.x) * (c.Pos.y - a.Pos.y) - (c.Pos.x - a.Pos.x) * (b.Pos.y - a.Pos.y);
}

TEST_F(DrawTest, FullCircleOfFourSegments)
{
    const cVec2 centre(100, 100);
    const float radius = 10;
    // Four segments over 360 degrees give the centre plus five rim points, the last repeating the
    // 0-degree point; 90 degrees lands at (100, 110), so angles grow toward +y. Segment k is the
    // fan triangle 0, k + 1, k + 2.
    cRender::FillCirclesSolid(&centre, &radius, 1, cColor::Red, 0, 360, 4);
    const cDrawRecord& d = OnlyDraw();
    EXPECT_EQ(d.Topology, cTopology::TriangleList);
    ExpectPoints(d, {{100, 100}, {110, 100}, {100, 110}, {90, 100}, {100, 90}, {110, 100}});
    EXPECT_EQ(d.Indices, (std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}));
    // Red packs with alpha in the highest byte and red in the lowest.
    EXPECT_EQ(d.Vertex<V>(3).Color, 0xFF0000FFu);
    EXPECT_EQ(cDrawRecorder::Shaders[d.Shader].Name, "SolidUI");
    for (int t = 0; t < 4; t++)
        EXPECT_GT(SignedArea(d, t), 0.0f);
    // The fill leaves depth, cull and blend state as they were: none of these setters is called.
    EXPECT_TRUE(cDrawRecorder::Only("SetDepthState").empty());
    EXPECT_TRUE(cDrawRecorder::Only("SetCullMode").empty());
    EXPECT_TRUE(cDrawRecorder::Only("SetBlendState").empty());
}

TEST_F(DrawTest, SectorsAndClockwiseSweeps)
{
    // The last two angles are start and sweep, not start and end: 90 plus 180 in two steps of 90
    // gives rim points at 90, 180 and 270 degrees.
    cRender::FillCircleSolid(100.0f, 100.0f, 10.0f, cColor::Red, 90.0f, 180.0f, 2);
    ExpectPoints(OnlyDraw(), {{100, 100}, {100, 110}, {90, 100}, {100, 90}});
    cDrawRecorder::Forget();
    // A negative sweep runs the other way: three steps of -30 end at -90, the point (0, -1), and
    // every triangle's winding flips.
    cRender::FillCircleSolid(0.0f, 0.0f, 1.0f, cColor::Red, 0.0f, -90.0f, 3);
    const cDrawRecord& d = OnlyDraw();
    EXPECT_NEAR(d.Vertex<V>(4).Pos.y, -1.0f, 1e-6f);
    for (int t = 0; t < 3; t++)
        EXPECT_LT(SignedArea(d, t), 0.0f);
}

TEST_F(DrawTest, ZeroSegmentsOrCirclesDrawNothingButBindSolid)
{
    const cVec2 centres[2] = {cVec2(0, 0), cVec2(5, 5)};
    const float radii[2] = {1, 2};
    // A segment count of zero and a circle count of zero each still bind shader 0, but the SolidUI
    // lookup is logged once across both calls.
    cRender::FillCirclesSolid(centres, radii, 2, cColor::Red, 0, 360, 0);
    cRender::FillCirclesSolid(centres, radii, 0, cColor::Red, 0, 360, 12);
    EXPECT_TRUE(cDrawRecorder::Draws.empty());
    EXPECT_EQ(cDrawRecorder::Only("SetShader"), (std::vector<std::string>{"SetShader 0", "SetShader 0"}));
    EXPECT_EQ(cDrawRecorder::Only("GetShaderID"), (std::vector<std::string>{"GetShaderID SolidUI 0"}));
    // The outline with zero segments draws nothing either.
    cRender::DrawCircle(cVec2(0, 0), 5, 0, 360, cColor::Red, 0);
    EXPECT_TRUE(cDrawRecorder::Draws.empty());
}

TEST_F(DrawTest, OneRadiusListIsRefilledForEachBatch)
{
    std::vector<cVec2> centres;
    for (int i = 0; i < 20; i++)
        centres.push_back(cVec2(float(10 * i), 0));
    // With 12 segments each circle takes 14 vertices (centre and 13 rim points) and 36 indices (12
    // triangles). The second, shorter batch must use radius 3 for every circle, not values left
    // from the first.
    cRender::FillCirclesSolid(centres.data(), 5.0f, 20, cColor::Red, 0, 360, 12);
    cRender::FillCirclesSolid(centres.data(), 3.0f, 10, cColor::Red, 0, 360, 12);
    ASSERT_EQ(cDrawRecorder::Draws.size(), 2u);
    const cDrawRecord& d = cDrawRecorder::Draws[1];
    ASSERT_EQ(d.VertexCount, 10 * 14);
    EXPECT_EQ(d.Indices.size(), 10u * 36u);
    for (int k = 0; k < 10; k++)
        for (int j = 1; j < 14; j++)
        {
            // Vertex 14k is circle k's centre; the next 13 are its rim.
            V c = d.Vertex<V>(14 * k), rim = d.Vertex<V>(14 * k + j);
            EXPECT_NEAR(std::hypot(rim.Pos.x - c.Pos.x, rim.Pos.y - c.Pos.y), 3.0f, 1e-4f);
        }
}

TEST_F(DrawTest, IntCircleEqualsFloatCircle)
{
    // The integer overload must produce byte-identical vertices and indices.
    cRender::FillCircleSolid(10, 20, 5, cColor::Red, 0, 360, 8);
    cRender::FillCircleSolid(10.0f, 20.0f, 5.0f, cColor::Red, 0.0f, 360.0f, 8);
    ASSERT_EQ(cDrawRecorder::Draws.size(), 2u);
    EXPECT_EQ(cDrawRecorder::Draws[0].Bytes, cDrawRecorder::Draws[1].Bytes);
    EXPECT_EQ(cDrawRecorder::Draws[0].Indices, cDrawRecorder::Draws[1].Indices);
}

TEST_F(DrawTest, OutlineIsOneLinePerSegment)
{
    // Each of the four segments becomes its own two-vertex line-list draw; the last closes back at
    // (60, 50).
    cRender::DrawCircle(cVec2(50, 50), 10, 0, 360, cColor::Green, 4);
    ASSERT_EQ(cDrawRecorder::Draws.size(), 4u);
    const std::vector<cVec2> rim = {{60, 50}, {50, 60}, {40, 50}, {50, 40}, {60, 50}};
    for (int j = 0; j < 4; j++)
    {
        const cDrawRecord& d = cDrawRecorder::Draws[j];
        EXPECT_EQ(d.Topology, cTopology::LineList);
        EXPECT_EQ(cDrawRecorder::Shaders[d.Shader].Name, "LinesPointsUI");
        ExpectPoints(d, {rim[j], rim[j + 1]});
    }
}

TEST_F(DrawTest, CurrentShaderFormDrawsOnlyWithPositionColoredShaders)
{
    const cVec2 centre(0, 0);
    const float radius = 4;
    // With no shader bound (-1) nothing is drawn.
    cRender::SetShader(-1);
    cRender::FillCirclesColoredCurShader(&centre, &radius, 1, cColor::Red, 0, 360, 6);
    EXPECT_TRUE(cDrawRecorder::Draws.empty());

    // Any shader declared with the position-coloured layout is accepted: six segments give 8
    // vertices.
    cRender::SetShader(cRender::GetShaderID("Own", cVertex::PositionColored::FormatID, nullptr, nullptr));
    cRender::FillCirclesColoredCurShader(&centre, &radius, 1, cColor::Red, 0, 360, 6);
    EXPECT_EQ(OnlyDraw().VertexCount, 8);

    cDrawRecorder::Forget();
    cRender::SetShader(
        cRender::GetShaderID("Wide", cVertex::PositionColoredTextured::FormatID, nullptr, nullptr));
    // A 24-byte layout would read past the 16-byte vertices: refused (and an
    // assertion in debug builds).
    EXPECT_DEBUG_DEATH(cRender::FillCirclesColoredCurShader(&centre, &radius, 1, cColor::Red, 0, 360, 6), "");
    // After the refused call no draw is recorded.
    EXPECT_TRUE(cDrawRecorder::Draws.empty());
}

} // namespace
} // namespace quorl
