// Camera, frustum and marker drawing against the capturing back end: exact
// cross-hair and billboard tables, the nothing-drawn cases (billboards without
// a viewer among them) binding nothing, wire-sphere connectivity and latitudes
// (and its refusals), the camera model's three draws and the frustum tables
// with the bound-layout check.
#include <cmath>
#include <set>

#include "cDrawRecorder.h"
#include "core/cColor.h"
#include "render/cFrustum.h"
#include "render/cViewer.h"

namespace quorl
{
namespace
{
using V = cVertex::PositionColored;
using P = cVertex::PositionOnly;

// The base provides Viewer; here it has a 640 x 480 view.
class ViewerDrawTest : public DrawViewerTest
{
  protected:
    ViewerDrawTest() : DrawViewerTest(640, 480) {}
};

// Component-wise compare with a tolerance (default 1e-5) for positions built with float maths.
void ExpectNear(const cVec3& a, const cVec3& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(ViewerDrawTest, CrossHairAndNormals)
{
    // Size 0.5 puts the arm ends at the centre plus or minus 0.5, as vertex pairs along x, then y,
    // then z.
    cRender::DrawCrossHair(cVec3(1, 2, 3), 0.5f, cColor::Red);
    const cDrawRecord& d = OnlyDraw();
    EXPECT_EQ(d.Topology, cTopology::LineList);
    ASSERT_EQ(d.VertexCount, 6);
    const cVec3 want[6] = {cVec3(0.5f, 2, 3), cVec3(1.5f, 2, 3), cVec3(1, 1.5f, 3),
                           cVec3(1, 2.5f, 3), cVec3(1, 2, 2.5f), cVec3(1, 2, 3.5f)};
    for (int i = 0; i < 6; i++)
    {
        ExpectNear(d.Vertex<V>(i).Pos, want[i]);
        EXPECT_EQ(d.Vertex<V>(i).Color, 0xFF0000FFu);
    }
    // The draw is recorded with the shader named Colored.
    EXPECT_EQ(cDrawRecorder::Shaders[d.Shader].Name, "Colored");

    cList<cVec3> pts, nrm;
    cDrawRecorder::Forget();
    // Empty lists draw nothing.
    cRender::DrawNormals(pts, nrm, cColor::Red, 1);
    pts.Add(cVec3(0, 0, 0));
    pts.Add(cVec3(1, 0, 0));
    pts.Add(cVec3(2, 0, 0));
    nrm.Add(cVec3(0, 1, 0));
    nrm.Add(cVec3(0, 0, 1));
    // Three points with two normals: mismatched counts draw nothing and bind no shader.
    cRender::DrawNormals(pts, nrm, cColor::Red, 1);
    EXPECT_TRUE(cDrawRecorder::Draws.empty());
    EXPECT_TRUE(cDrawRecorder::Only("SetShader").empty());
    nrm.Add(cVec3(1, 0, 0));
    // Length 2 gives each pair as point, then point + normal * 2. For example, (2, 0, 0) + (1, 0,
    // 0) * 2 = (4, 0, 0) at vertex 5.
    cRender::DrawNormals(pts, nrm, cColor::Red, 2);
    const cDrawRecord& n = OnlyDraw();
    ASSERT_EQ(n.VertexCount, 6);
    ExpectNear(n.Vertex<V>(1).Pos, cVec3(0, 2, 0));
    ExpectNear(n.Vertex<V>(3).Pos, cVec3(1, 0, 2));
    ExpectNear(n.Vertex<V>(5).Pos, cVec3(4, 0, 0));
}

TEST_F(ViewerDrawTest, BillboardFacesViewer)
{
    const cVec3 c(0, 0, 0);
    // A count of 0 draws nothing and binds nothing.
    cRender::DrawBillboardQuadsSolid(&c, 0, 2, cColor::Red);
    EXPECT_TRUE(cDrawRecorder::Draws.empty());
    EXPECT_TRUE(cDrawRecorder::Only("SetShader").empty());
    cRender::DrawBillboardQuadsSolid(&c, 1, 2, cColor::Red);
    const cDrawRecord& d = OnlyDraw();
    EXPECT_EQ(d.Topology, cTopology::TriangleList);
    ASSERT_EQ(d.VertexCount, 4);
    // With this viewer, size 2 spans plus or minus 1 along x and y at z = 0. The corners run
    // top-left, bottom-left, top-right, bottom-right and are split into triangles 0 1 3 and 0 3 2.
    const cVec3 want[4] = {cVec3(-1, 1, 0), cVec3(-1, -1, 0), cVec3(1, 1, 0), cVec3(1, -1, 0)};
    for (int i = 0; i < 4; i++)
        ExpectNear(d.Vertex<V>(i).Pos, want[i]);
    EXPECT_EQ(d.Indices, (std::vector<int>{0, 1, 3, 0, 3, 2}));

    // A second centre uses the next base; a turned viewer turns the squares.
    Viewer->State.Orient = cQuat(0, 0.70710678f, 0, 0.70710678f);
    Viewer->Update();
    cDrawRecorder::Forget();
    const cVec3 two[2] = {cVec3(0, 0, 0), cVec3(0, 5, 0)};
    cRender::DrawBillboardQuadsSolid(two, 2, 2, cColor::Red);
    const cDrawRecord& e = OnlyDraw();
    // The second square's indices are the first square's plus 4.
    EXPECT_EQ(std::vector<int>(e.Indices.begin() + 6, e.Indices.end()), (std::vector<int>{4, 5, 7, 4, 7, 6}));
    for (int i = 0; i < 8; i++)
        EXPECT_NEAR((e.Vertex<V>(i).Pos - two[i / 4]).Dot(Viewer->Forward), 0.0f, 1e-5f);
}

// Needs a fresh process (ctest runs each case in its own): the renderer keeps
// the last viewer set, and nothing clears it.
TEST_F(DrawTest, BillboardsWithoutAViewerDrawNothing)
{
    // Holds only in a fresh process, where no viewer has been set yet.
    ASSERT_EQ(cRender::GetViewer(), nullptr);
    const cVec3 c(0, 0, 0);
    cRender::DrawBillboardQuadsSolid(&c, 1, 2, cColor::Red);
    EXPECT_TRUE(cDrawRecorder::Draws.empty());
    EXPECT_TRUE(cDrawRecorder::Only("SetShader").empty());

    cViewer::CtorArgs args;
    args.SetDefaults();
    cViewer viewer(args);
    cRender::SetViewer(&viewer);
    cDrawRecorder::Forget();
    cRender::DrawBillboardQuadsSolid(&c, 1, 2, cColor::Red);
    EXPECT_EQ(OnlyDraw().VertexCount, 4);
}

TEST_F(ViewerDrawTest, SphereWireConnectivityAndLatitudes)
{
    // 4 meridians and 2 divisions give each meridian one inner point, on the equator. Vertices
    // 0..3 form the ring and 4 and 5 are the poles.
    cRender::DrawSphereWire(cVec3(0, 0, 0), 1, cColor::Green, 4, 2, cVec3(0, 1, 0));
    const cDrawRecord& d = OnlyDraw();
    EXPECT_EQ(d.Topology, cTopology::LineList);
    ASSERT_EQ(d.VertexCount, 6);
    // 24 indices make 12 edges: 4 to each pole and 4 around the equator.
    ASSERT_EQ(d.Indices.size(), 24u);
    std::set<std::pair<int, int>> edges;
    for (size_t i = 0; i < 24; i += 2)
        edges.insert({std::min(d.Indices[i], d.Indices[i + 1]), std::max(d.Indices[i], d.Indices[i + 1])});
    for (int k = 0; k < 4; k++)
    {
        EXPECT_NEAR(d.Vertex<V>(k).Pos.y, 0.0f, 1e-5f);
        EXPECT_TRUE(edges.count({k, 4})) << k;
        EXPECT_TRUE(edges.count({k, 5})) << k;
        EXPECT_TRUE(edges.count({std::min(k, (k + 1) % 4), std::max(k, (k + 1) % 4)})) << k;
    }
    ExpectNear(d.Vertex<V>(4).Pos, cVec3(0, 1, 0));
    ExpectNear(d.Vertex<V>(5).Pos, cVec3(0, -1, 0));

    // Six divisions: the first point of a meridian is 30 degrees below +Y, the last 30 above -Y.
    cDrawRecorder::Forget();
    cRender::DrawSphereWire(cVec3(1, 2, 3), 2, cColor::Green, 3, 6, cVec3(0, 1, 0));
    const cDrawRecord& s = OnlyDraw();
    // 3 meridians times 5 inner points each, plus the two poles.
    ASSERT_EQ(s.VertexCount, 3 * 5 + 2);
    // Per meridian there are 6 segments from pole to pole and 5 parallel segments. That is 11
    // segments times 3 meridians times 2 indices, so 66.
    EXPECT_EQ((int)s.Indices.size(), (4 * 6 - 2) * 3);
    for (int k = 0; k < 3; k++)
    {
        // Meridian k's points start at k * 5. The first is at latitude 60 degrees, 2 * sin 60 = 2
        // * cos 30 above the centre's y of 2, and the last the same distance below.
        EXPECT_NEAR(s.Vertex<V>(k * 5).Pos.y - 2, 2 * std::cos(30 * 3.14159265f / 180), 1e-4f);
        EXPECT_NEAR(s.Vertex<V>(k * 5 + 4).Pos.y - 2, -2 * std::cos(30 * 3.14159265f / 180), 1e-4f);
    }
    for (int i : s.Indices)
        EXPECT_LT(i, s.VertexCount);

    // Pairs of (meridians, divisions); each of these draws nothing and binds no shader.
    for (auto md : {std::pair<int, int>{0, 4}, {-2, 4}, {4, 1}, {4, 0}, {4, -3}})
    {
        cDrawRecorder::Forget();
        cRender::DrawSphereWire(cVec3(0, 0, 0), 1, cColor::Green, md.first, md.second, cVec3(0, 1, 0));
        EXPECT_TRUE(cDrawRecorder::Draws.empty()) << md.first << " " << md.second;
        EXPECT_TRUE(cDrawRecorder::Only("SetShader").empty());
    }
}

TEST_F(ViewerDrawTest, CameraModelThreeDraws)
{
    cRender::DrawCamera(cColor::Blue);
    ASSERT_EQ(cDrawRecorder::Draws.size(), 3u);
    const cTopology::Enum tops[3] = {cTopology::LineStrip, cTopology::LineStrip, cTopology::LineList};
    // Two closed strips of the 10-point outline, 11 vertices each with the last repeating the
    // first, then 10 rungs as 20 line vertices.
    const int counts[3] = {11, 11, 20};
    for (int i = 0; i < 3; i++)
    {
        const cDrawRecord& d = cDrawRecorder::Draws[i];
        EXPECT_EQ(d.Topology, tops[i]);
        ASSERT_EQ(d.VertexCount, counts[i]);
        for (int k = 0; k < counts[i]; k++)
            EXPECT_EQ(d.Vertex<V>(k).Color, 0xFFFF0000u);
    }
    ExpectNear(cDrawRecorder::Draws[0].Vertex<V>(0).Pos, cVec3(0.45f, 0.55f, -0.3f));
    ExpectNear(cDrawRecorder::Draws[0].Vertex<V>(10).Pos, cVec3(0.45f, 0.55f, -0.3f));
    // Draw 1 is the x = -0.45 side; its vertex 4 is outline point (1.05, 2).
    ExpectNear(cDrawRecorder::Draws[1].Vertex<V>(4).Pos, cVec3(-0.45f, 1.05f, 2));
    // The last rung ends at x = 0.45 on outline point (-0.55, -0.3).
    ExpectNear(cDrawRecorder::Draws[2].Vertex<V>(19).Pos, cVec3(0.45f, -0.55f, -0.3f));
}

TEST_F(ViewerDrawTest, FrustumTables)
{
    cFrustum f;
    Viewer->CalcFrustum(&f, 1, 10);
    cRender::DrawFrustumWire(f, cColor::White);
    const cDrawRecord& w = OnlyDraw();
    // 12 edges as line pairs; the first 8 vertices trace the near rectangle 0-1-2-3-0.
    ASSERT_EQ(w.VertexCount, 24);
    const int nearRect[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    for (int i = 0; i < 8; i++)
        ExpectNear(w.Vertex<V>(i).Pos, f.Points[nearRect[i]]);

    // The bound shader must take positions only.
    cRender::SetShader(cRender::GetShaderID("Colored", cVertex::PositionColored::FormatID, nullptr, nullptr));
    cDrawRecorder::Forget();
#ifdef NDEBUG
    cRender::DrawFrustumSolidCurShader(f);
    EXPECT_TRUE(cDrawRecorder::Draws.empty());
#endif
    cRender::SetShader(cRender::GetShaderID("Depth", cVertex::PositionOnly::FormatID, nullptr, nullptr));
    cDrawRecorder::Forget();
    cRender::DrawFrustumSolidCurShader(f);
    const cDrawRecord& s = OnlyDraw();
    EXPECT_EQ(s.Topology, cTopology::TriangleList);
    // 12 triangles, two per face, each given as three vertices; the first is corners 0, 1, 2.
    ASSERT_EQ(s.VertexCount, 36);
    for (int i = 0; i < 3; i++)
        ExpectNear(s.Vertex<P>(i).Pos, f.Points[i]);
    // Counter-clockwise from outside: each normal points away from the frustum's centre.
    cVec3 mid(0, 0, 0);
    for (const cVec3& p : f.Points)
        mid += p / 8.0f;
    for (int t = 0; t < 12; t++)
    {
        const cVec3 a = s.Vertex<P>(3 * t).Pos, b = s.Vertex<P>(3 * t + 1).Pos,
                    c = s.Vertex<P>(3 * t + 2).Pos;
        // Each triangle's cross-product normal, dotted with the direction from mid to the
        // triangle's centre, must be positive.
        EXPECT_GT((b - a).Cross(c - a).Dot((a + b + c) / 3.0f - mid), 0.0f) << t;
    }
    cDrawRecorder::Forget();
    cRender::DrawFrustumWireCurShader(f);
    EXPECT_EQ(OnlyDraw().VertexCount, 24);
    // The CurShader wire call draws with the bound shader and sets none itself.
    EXPECT_TRUE(cDrawRecorder::Only("SetShader").empty());
}

} // namespace
} // namespace quorl
