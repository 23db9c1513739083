// Circular 3D figures against the capturing back end: sector counts, the step
// rounding and its cap, on-screen winding from both sides, circle and disc
// tables, discs with the bound shader, cones at small segment counts and the
// sphere-facing circle's visible pieces; without a viewer only what needs
// none is drawn.
#include <cmath>
#include <limits>

#include "cDrawRecorder.h"
#include "core/cColor.h"
#include "core/cVec4.h"
#include "render/cViewer.h"

namespace quorl
{
namespace
{
using V = cVertex::PositionColored;

// A fixture with an 800 x 600 viewer whose eye sits at (0, 0, 10).
class CirclesTest : public DrawViewerTest
{
  protected:
    CirclesTest() : DrawViewerTest(800, 600, cVec3(0, 0, 10)) {}
    cVec2 Screen(const cVec3& p) const
    {
        // Row vector times WorldToScreen, then divide by w for the pixel position; the winding
        // checks below use it.
        const cVec4 s = cVec4(p.x, p.y, p.z, 1.0f) * Viewer->WorldToScreen;
        return cVec2(s.x / s.w, s.y / s.w);
    }
};

// Component-wise closeness; a tolerance of 0 demands equality.
void ExpectNear(const cVec3& a, const cVec3& b, float tol = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(CirclesTest, SectorStepCountsAndOutline)
{
    struct
    {
        float Step;
        int Steps;
    } cases[] = {{10, 9},        {100, 1}, {200, 1}, {0, 1}, {std::numeric_limits<float>::quiet_NaN(), 1},
                 {1e-9f, 100000}};
    for (const auto& c : cases)
    {
        cDrawRecorder::Forget();
        cRender::DrawSector(cVec3(1, 2, 3), 2, cVec3(1, 0, 0), cVec3(0, 0, 1), cColor::Red, cColor::Blue,
                            c.Step);
        ASSERT_EQ(cDrawRecorder::Draws.size(), 2u) << c.Step;
        const cDrawRecord& fill = cDrawRecorder::Draws[0];
        const cDrawRecord& line = cDrawRecorder::Draws[1];
        EXPECT_EQ(fill.Topology, cTopology::TriangleList);
        // The fill is a fan: the centre plus Steps + 1 rim points, three indices per triangle.
        EXPECT_EQ(fill.VertexCount, c.Steps + 2) << c.Step;
        EXPECT_EQ((int)fill.Indices.size(), 3 * c.Steps) << c.Step;
        EXPECT_EQ(line.Topology, cTopology::LineStrip);
        // The outline is a strip from the centre out along the rim and back to the centre, Steps +
        // 3 points.
        ASSERT_EQ(line.VertexCount, c.Steps + 3) << c.Step;
        ExpectNear(line.Vertex<V>(0).Pos, cVec3(1, 2, 3));
        // The rim starts at centre + 2 * from = (3, 2, 3) and ends at centre + 2 * to = (1, 2, 5).
        ExpectNear(line.Vertex<V>(1).Pos, cVec3(3, 2, 3));
        ExpectNear(line.Vertex<V>(c.Steps + 1).Pos, cVec3(1, 2, 5));
        ExpectNear(line.Vertex<V>(c.Steps + 2).Pos, cVec3(1, 2, 3));
        // The first colour goes to the outline and the second to the fill.
        EXPECT_EQ(line.Vertex<V>(0).Color, 0xFF0000FFu);
        EXPECT_EQ(fill.Vertex<V>(0).Color, 0xFFFF0000u);
        EXPECT_EQ(cDrawRecorder::Shaders[fill.Shader].Name, "Colored");
    }
    // From == to: one degenerate step out to the rim and back.
    cDrawRecorder::Forget();
    cRender::DrawSector(cVec3(0, 0, 0), 1, cVec3(0, 1, 0), cVec3(0, 1, 0), cColor::Red, cColor::Blue, 10);
    ASSERT_EQ(cDrawRecorder::Draws.size(), 2u);
    EXPECT_EQ(cDrawRecorder::Draws[0].VertexCount, 3);
    EXPECT_EQ(cDrawRecorder::Draws[1].VertexCount, 4);
    // The sector forces none of the four states.
    for (const char* state : {"SetDepthState", "SetCullMode", "SetBlendState", "SetWireframe"})
        EXPECT_TRUE(cDrawRecorder::Only(state).empty()) << state;
}

TEST_F(CirclesTest, SectorFanIsCounterClockwiseOnScreenFromBothSides)
{
    for (float z : {10.0f, -10.0f})
    {
        Viewer->State.Pos = cVec3(0, 0, z);
        // At z = -10 the half turn about Y turns the camera back towards the origin.
        Viewer->State.Orient = z > 0 ? cQuat(0, 0, 0, 1) : cQuat(0, 1, 0, 0);
        Viewer->Update();
        cDrawRecorder::Forget();
        cRender::DrawSector(cVec3(0, 0, 0), 3, cVec3(1, 0, 0), cVec3(0, 1, 0), cColor::Red, cColor::Blue, 10);
        ASSERT_FALSE(cDrawRecorder::Draws.empty());
        const cDrawRecord& d = cDrawRecorder::Draws[0];
        // 27 indices: 9 triangles for the quarter turn at step 10.
        ASSERT_EQ(d.Indices.size(), 27u);
        for (size_t t = 0; t < d.Indices.size(); t += 3)
        {
            const cVec2 a = Screen(d.Vertex<V>(d.Indices[t]).Pos),
                        b = Screen(d.Vertex<V>(d.Indices[t + 1]).Pos),
                        c = Screen(d.Vertex<V>(d.Indices[t + 2]).Pos);
            // A positive 2D cross product means counter-clockwise on screen; it must hold from
            // both sides, so the fan's winding depends on where the viewer is.
            EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f)
                << "z " << z << " tri " << t;
        }
    }
}

TEST_F(CirclesTest, CircleAndFacingDiscTables)
{
    cRender::DrawCircle(cVec3(1, 1, 0), 2, cColor::White, nullptr);
    const cDrawRecord& c = OnlyDraw();
    EXPECT_EQ(c.Topology, cTopology::LineList);
    // No normal: the circle faces the viewer as a line list of 720 points, 360 segments, starting
    // at centre + (0, r) = (1, 3, 0) and closing back there.
    ASSERT_EQ(c.VertexCount, 720);
    ExpectNear(c.Vertex<V>(0).Pos, cVec3(1, 3, 0));
    ExpectNear(c.Vertex<V>(719).Pos, cVec3(1, 3, 0));
    // Facing a viewer that looks down -Z keeps the ring in the z = 0 plane.
    for (int i = 0; i < 720; i++)
        EXPECT_NEAR(c.Vertex<V>(i).Pos.z, 0.0f, 1e-5f);
    // Neighbouring segments share their end point exactly.
    ExpectNear(c.Vertex<V>(1).Pos, c.Vertex<V>(2).Pos, 0);

    cDrawRecorder::Forget();
    const cVec3 n(1, 0, 0);
    cRender::DrawCircle(cVec3(0, 0, 0), 1, cColor::White, &n);
    for (int i = 0; i < OnlyDraw().VertexCount; i++)
        EXPECT_NEAR(OnlyDraw().Vertex<V>(i).Pos.x, 0.0f, 1e-5f);

    cDrawRecorder::Forget();
    cRender::FillCircleSolid(cVec3(0, 0, 0), 1, cColor::Green);
    const cDrawRecord& f = OnlyDraw();
    // The disc is its centre plus 361 rim points, the last repeating the first, and 360 triangles
    // (1080 indices).
    EXPECT_EQ(f.VertexCount, 362);
    ASSERT_EQ(f.Indices.size(), 1080u);
    EXPECT_EQ(std::vector<int>(f.Indices.begin(), f.Indices.begin() + 3), (std::vector<int>{0, 1, 2}));
    const cVec2 a = Screen(f.Vertex<V>(0).Pos), b = Screen(f.Vertex<V>(1).Pos),
                d = Screen(f.Vertex<V>(2).Pos);
    // Its first triangle is counter-clockwise on screen.
    EXPECT_GT((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x), 0.0f);
}

TEST_F(CirclesTest, CirclesWithBoundShader)
{
    const cVec3 centres[2] = {cVec3(0, 0, 0), cVec3(5, 0, 0)};
    const float radii[2] = {1, 2};
    cRender::SetShader(cRender::GetShaderID("Plain", cVertex::PositionOnly::FormatID, nullptr, nullptr));
    // Forgets the shader binding so a SetShader made by the fill would show.
    cDrawRecorder::Forget();
    // Two segments draw nothing, nor does a count of 0.
    cRender::FillCirclesCurShader(centres, radii, 2, cVec3(0, 0, 1), 2);
    cRender::FillCirclesCurShader(centres, radii, 0, cVec3(0, 0, 1), 4);
    EXPECT_TRUE(cDrawRecorder::Draws.empty());
    cRender::FillCirclesCurShader(centres, radii, 2, cVec3(0, 0, 1), 4);
    const cDrawRecord& d = OnlyDraw();
    // With 4 segments each disc is its centre and 4 rim points (5 vertices) and 4 triangles (12
    // indices); the second disc's indices are offset by 5, and its last triangle closes back to
    // rim point 6.
    EXPECT_EQ(d.VertexCount, 10);
    ASSERT_EQ(d.Indices.size(), 24u);
    EXPECT_EQ(std::vector<int>(d.Indices.begin() + 12, d.Indices.begin() + 15), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(std::vector<int>(d.Indices.begin() + 21, d.Indices.end()), (std::vector<int>{5, 9, 6}));
    // The bound shader is used as is: the fill never binds one.
    EXPECT_TRUE(cDrawRecorder::Only("SetShader").empty());
    const cVec3 p = d.Vertex<cVertex::PositionOnly>(6).Pos;
    EXPECT_NEAR((p - centres[1]).Length(), 2.0f, 1e-5f);
}

TEST_F(CirclesTest, ConesAtSmallSegmentCounts)
{
    // The base centre (0, 0, 0) lies 2 back from the tip along the direction.
    cRender::DrawConeSolid(cVec3(0, 2, 0), cVec3(0, 1, 0), 1, 2, cColor::Red, 4);
    const cDrawRecord& s = OnlyDraw();
    // Base centre, tip and 4 rim points: 6 vertices and 8 triangles, so each segment gives one
    // base triangle and one side triangle, as the last six indices show.
    EXPECT_EQ(s.VertexCount, 6);
    ASSERT_EQ(s.Indices.size(), 24u);
    EXPECT_EQ(std::vector<int>(s.Indices.end() - 6, s.Indices.end()), (std::vector<int>{0, 2, 5, 5, 2, 1}));
    ExpectNear(s.Vertex<V>(0).Pos, cVec3(0, 0, 0));
    ExpectNear(s.Vertex<V>(1).Pos, cVec3(0, 2, 0));
    // Outward winding: each side triangle's normal points away from the axis.
    for (size_t t = 3; t < 24; t += 6)
    {
        const cVec3 a = s.Vertex<V>(s.Indices[t]).Pos, b = s.Vertex<V>(s.Indices[t + 1]).Pos,
                    c = s.Vertex<V>(s.Indices[t + 2]).Pos;
        const cVec3 mid = (a + b + c) / 3.0f;
        // Side triangles sit at offsets 3, 9, 15, 21; their normals must point along the outward
        // radius (x, 0, z) of their centroid.
        EXPECT_GT((b - a).Cross(c - a).Dot(cVec3(mid.x, 0, mid.z)), 0.0f);
    }

    cDrawRecorder::Forget();
    cRender::DrawConeWire(cVec3(0, 2, 0), cVec3(0, 1, 0), 1, 2, cColor::Red, 4);
    const cDrawRecord& w = OnlyDraw();
    EXPECT_EQ(w.Topology, cTopology::LineList);
    // The wire cone is 5 points and 8 lines.
    EXPECT_EQ(w.VertexCount, 5);
    ASSERT_EQ(w.Indices.size(), 16u);
    EXPECT_EQ(std::vector<int>(w.Indices.end() - 4, w.Indices.end()), (std::vector<int>{4, 0, 4, 1}));

    for (int segs : {0, -3})
    {
        cDrawRecorder::Forget();
        cRender::DrawConeSolid(cVec3(0, 2, 0), cVec3(0, 1, 0), 1, 2, cColor::Red, segs);
        cRender::DrawConeWire(cVec3(0, 2, 0), cVec3(0, 1, 0), 1, 2, cColor::Red, segs);
        // A zero or negative segment count draws neither cone.
        EXPECT_TRUE(cDrawRecorder::Draws.empty()) << segs;
    }
    cDrawRecorder::Forget();
    cRender::DrawConeWire(cVec3(0, 2, 0), cVec3(0, 1, 0), 1, 2, cColor::Red, 1);
    // One segment still draws, as two lines, the second from point 1 to itself.
    EXPECT_EQ(OnlyDraw().Indices, (std::vector<int>{1, 0, 1, 1}));
}

TEST_F(CirclesTest, FacingCircleDrawsViewerHalfOnly)
{
    // Orthographic, ring edge-on (normal along X, viewer along -Z): the front half.
    Viewer->State.IsOrtho = true;
    // Orthographic with the viewer on +Z and the ring edge-on, normal along X.
    Viewer->State.OrthoZoom = 20;
    Viewer->Update();
    cRender::DrawFacingCircle(cVec3(0, 0, 0), 2, cVec3(1, 0, 0), cColor::Red, 36);
    const size_t n = cDrawRecorder::Draws.size();
    // Only the half nearer the viewer is drawn, one draw per piece: about 18 of the 36 segments,
    // with slack for pieces where the ring crosses the cut.
    EXPECT_GE(n, 16u);
    EXPECT_LE(n, 19u);
    for (const cDrawRecord& d : cDrawRecorder::Draws)
        for (int i = 0; i < 2; i++)
            EXPECT_GE(d.Vertex<V>(i).Pos.z, -1e-4f);

    // Perspective, ring facing the viewer: its rim lies outside the sphere's outline.
    Viewer->State.IsOrtho = false;
    Viewer->Update();
    cDrawRecorder::Forget();
    cRender::DrawFacingCircle(cVec3(0, 0, 0), 2, cVec3(0, 0, 1), cColor::Red, 36);
    cRender::DrawFacingCircle(cVec3(0, 0, 0), 2, cVec3(1, 0, 0), cColor::Red, 0);
    // With perspective and the ring facing the viewer, nothing is drawn, nor with 0 segments.
    EXPECT_TRUE(cDrawRecorder::Draws.empty());
}

// Needs a fresh process (ctest runs each case in its own): the renderer keeps
// the last viewer set, and nothing clears it.
TEST_F(DrawTest, FiguresThatFaceTheViewerDrawNothingWithoutOne)
{
    // No viewer has been set in this process.
    ASSERT_EQ(cRender::GetViewer(), nullptr);
    cRender::DrawSector(cVec3(0, 0, 0), 1, cVec3(1, 0, 0), cVec3(0, 1, 0), cColor::Red, cColor::Blue, 10);
    cRender::DrawCircle(cVec3(0, 0, 0), 1, cColor::White, nullptr);
    cRender::FillCircleSolid(cVec3(0, 0, 0), 1, cColor::Green);
    cRender::DrawFacingCircle(cVec3(0, 0, 0), 2, cVec3(1, 0, 0), cColor::Red, 36);
    EXPECT_TRUE(cDrawRecorder::Draws.empty());
    // The figures that face the viewer draw and bind nothing without one.
    EXPECT_TRUE(cDrawRecorder::Only("SetShader").empty());

    // A circle with its own normal needs no viewer.
    const cVec3 n(0, 0, 1);
    cRender::DrawCircle(cVec3(0, 0, 0), 1, cColor::White, &n);
    // With its own normal the circle still draws all 720 points.
    EXPECT_EQ(OnlyDraw().VertexCount, 720);
}

} // namespace
} // namespace quorl
