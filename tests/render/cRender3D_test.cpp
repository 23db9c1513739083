// 3D line, box edges and cubes against the capturing back end: the vertex and
// index tables, one draw per call with "Colored" and no state set, and the
// bound-layout check of the current-shader cubes.
#include <cmath>

#include "cDrawRecorder.h"
#include "core/cBounds.h"
#include "core/cQuat.h"

namespace quorl
{
namespace
{
using V = cVertex::PositionColored;

// Reads vertex i back from the recorded bytes as a PositionColored vertex. Each position axis must
// match within 1e-5 and the colour must match exactly; the index is printed on failure so a
// mismatch names its vertex.
void ExpectVertex(const cDrawRecord& d, int i, const cVec3& p, unsigned color)
{
    V v = d.Vertex<V>(i);
    EXPECT_NEAR(v.Pos.x, p.x, 1e-5f) << "vertex " << i;
    EXPECT_NEAR(v.Pos.y, p.y, 1e-5f) << "vertex " << i;
    EXPECT_NEAR(v.Pos.z, p.z, 1e-5f) << "vertex " << i;
    EXPECT_EQ(v.Color, color) << "vertex " << i;
}

// Looks up the recorded shader index in the recorder's shader table, which must give the "Colored"
// shader with the PositionColored layout. Each listed state setter must also be absent from the
// recorded calls, so a primitive that changes depth, culling, blending, wireframe or constants
// fails here.
void ExpectColoredShaderAndNoState(const cDrawRecord& d)
{
    EXPECT_EQ(cDrawRecorder::Shaders[d.Shader].Name, "Colored");
    EXPECT_EQ(cDrawRecorder::Shaders[d.Shader].Format, cVertex::PositionColored::FormatID);
    for (const char* state :
         {"SetDepthState", "SetCullMode", "SetBlendState", "SetWireframe", "SetShaderConst"})
        EXPECT_TRUE(cDrawRecorder::Only(state).empty()) << state;
}

// Packed with red in the low byte and alpha in the top byte, so Red is 0xFF0000FF and Blue is
// 0xFFFF0000.
const unsigned Red = 0xFF0000FFu, Green = 0xFF00FF00u, Blue = 0xFFFF0000u, White = 0xFFFFFFFFu;

TEST_F(DrawTest, ColoredCubeFaces)
{
    // An edge of 6 puts the corners at plus or minus 3. There are 24 vertices because each of the
    // 6 faces has its own 4 corners in its own colour.
    cRender::DrawCubeColored(6);
    const cDrawRecord& d = OnlyDraw();
    EXPECT_EQ(d.Topology, cTopology::TriangleList);
    ASSERT_EQ(d.VertexCount, 24);
    ExpectVertex(d, 0, cVec3(-3, -3, -3), Green);
    ExpectVertex(d, 4, cVec3(3, -3, 3), Red);
    ExpectVertex(d, 8, cVec3(3, -3, -3), Blue);
    ExpectVertex(d, 12, cVec3(-3, -3, -3), Red);
    ExpectVertex(d, 16, cVec3(-3, -3, 3), Blue);
    ExpectVertex(d, 23, cVec3(-3, 3, -3), Green);
    // Each face f is a quad of four consecutive vertices split into triangles (0,1,2) and (0,2,3),
    // offset by 4f. Face 2, for example, gives 8, 9, 10, 8, 10, 11.
    std::vector<int> indices;
    for (int f = 0; f < 6; f++)
        for (int k : {0, 1, 2, 0, 2, 3})
            indices.push_back(4 * f + k);
    EXPECT_EQ(d.Indices, indices);
    // Every triangle faces away from the centre: counter-clockwise from outside.
    for (int t = 0; t < 12; t++)
    {
        cVec3 a = d.Vertex<V>(d.Indices[3 * t]).Pos, b = d.Vertex<V>(d.Indices[3 * t + 1]).Pos,
              c = d.Vertex<V>(d.Indices[3 * t + 2]).Pos;
        // The cross product of two edges is the triangle's normal, and a+b+c is three times its
        // centroid measured from the cube's centre at the origin. A positive dot product means the
        // normal points outward.
        EXPECT_GT((b - a).Cross(c - a).Dot(a + b + c), 0.0f) << "triangle " << t;
    }
    ExpectColoredShaderAndNoState(d);
}

TEST_F(DrawTest, SolidCubeTurnsCornersAsRowVectors)
{
    // Quaternions are (x, y, z, w), so (0,0,0,1) leaves the corners unturned. With s = sqrt(0.5)
    // on y and w, the second cube is turned about y.
    const float s = std::sqrt(0.5f);
    cRender::DrawCubeSolid(cVec3(1, 2, 3), 2, cColor::White, cQuat(0, 0, 0, 1));
    cRender::DrawCubeSolid(cVec3(1, 2, 3), 2, cColor::White, cQuat(0, s, 0, s));
    ASSERT_EQ(cDrawRecorder::Draws.size(), 2u);
    const cDrawRecord &plain = cDrawRecorder::Draws[0], &turned = cDrawRecorder::Draws[1];
    // Centre (1,2,3) and edge 2 put corner 0 at the centre minus (1,1,1) and corner 6 at the
    // centre plus (1,1,1).
    ExpectVertex(plain, 0, cVec3(0, 1, 2), White);
    ExpectVertex(plain, 6, cVec3(2, 3, 4), White);
    ExpectVertex(turned, 1, cVec3(0, 1, 2), White); // (h, -h, -h) lands at (-h, -h, -h)
    // The 8 corners are shared, so the 12 triangles are 36 indices into them.
    EXPECT_EQ(plain.Indices, (std::vector<int>{0, 1, 3, 1, 2, 3, 4, 7, 5, 5, 7, 6, 0, 7, 4, 0, 3, 7,
                                               3, 6, 7, 3, 2, 6, 2, 5, 6, 2, 1, 5, 1, 4, 5, 1, 0, 4}));
    for (int t = 0; t < 12; t++)
    {
        // Corners are taken relative to the centre (1,2,3), because the outward test needs the
        // centroid measured from the cube's own centre.
        cVec3 a = plain.Vertex<V>(plain.Indices[3 * t]).Pos - cVec3(1, 2, 3),
              b = plain.Vertex<V>(plain.Indices[3 * t + 1]).Pos - cVec3(1, 2, 3),
              c = plain.Vertex<V>(plain.Indices[3 * t + 2]).Pos - cVec3(1, 2, 3);
        EXPECT_GT((b - a).Cross(c - a).Dot(a + b + c), 0.0f) << "triangle " << t;
    }
    ExpectColoredShaderAndNoState(plain);
}

TEST_F(DrawTest, WireCubeAndBoxEdges)
{
    // Centre (10,0,0) with edge 2 gives x from 9 to 11 and y, z from -1 to 1.
    cRender::DrawCubeWire(cVec3(10, 0, 0), 2, cColor::White);
    const cDrawRecord& wire = OnlyDraw();
    EXPECT_EQ(wire.Topology, cTopology::LineList);
    ExpectVertex(wire, 0, cVec3(9, -1, -1), White);
    ExpectVertex(wire, 6, cVec3(11, 1, 1), White);
    // The 12 edges are the ring 0-3, the ring 4-7, then the four uprights i to i+4.
    const std::vector<int> edges = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    EXPECT_EQ(wire.Indices, edges);

    // Inverted in x or in y (or both) draws nothing; in z alone it draws.
    for (const cBounds& b :
         {cBounds::Empty, cBounds(cVec3(1, 0, 0), cVec3(0, 1, 1)), cBounds(cVec3(0, 1, 0), cVec3(1, 0, 1))})
    {
        // Clears the recorder so each case sees only its own call. The absence of SetShader shows
        // that the early return comes before any shader is bound.
        cDrawRecorder::Forget();
        cRender::DrawBounds(b, cColor::White);
        EXPECT_TRUE(cDrawRecorder::Draws.empty()) << b.Min.x << " " << b.Min.y;
        EXPECT_TRUE(cDrawRecorder::Only("SetShader").empty()) << b.Min.x << " " << b.Min.y;
    }
    // The box is inverted in z only. The vertices below show the first ring at Min.y, in the order
    // (Min.x, Min.z), (Min.x, Max.z), (Max.x, Max.z), (Max.x, Min.z), with the second ring the
    // same at Max.y.
    cRender::DrawBounds(cBounds(cVec3(0, 0, 1), cVec3(1, 1, 0)), cColor::Blue);
    const cDrawRecord& box = OnlyDraw();
    ExpectVertex(box, 0, cVec3(0, 0, 1), Blue);
    ExpectVertex(box, 1, cVec3(0, 0, 0), Blue);
    ExpectVertex(box, 2, cVec3(1, 0, 0), Blue);
    ExpectVertex(box, 3, cVec3(1, 0, 1), Blue);
    ExpectVertex(box, 7, cVec3(1, 1, 1), Blue);
    EXPECT_EQ(box.Indices, edges);
    ExpectColoredShaderAndNoState(box);
}

TEST_F(DrawTest, LineInWorldSpaceUsesColored)
{
    // One line gives two vertices, start then end.
    cRender::DrawLine(cVec3(1, 2, 3), cVec3(4, 5, 6), cColor::Red);
    const cDrawRecord& d = OnlyDraw();
    EXPECT_EQ(d.Topology, cTopology::LineList);
    ExpectVertex(d, 0, cVec3(1, 2, 3), Red);
    ExpectVertex(d, 1, cVec3(4, 5, 6), Red);
    ExpectColoredShaderAndNoState(d);
}

TEST_F(DrawTest, CubesWithTheCurrentShaderTakePositionsOnly)
{
    const cVec3 centres[2] = {cVec3(0, 0, 0), cVec3(10, 0, 0)};
    const float edges[2] = {2, 4};
    // Binds a PositionOnly "Depth" shader. Forget then drops that binding's record, so only the
    // cube call's activity remains.
    cRender::SetShader(cRender::GetShaderID("Depth", cVertex::PositionOnly::FormatID, nullptr, nullptr));
    cDrawRecorder::Forget();
    cRender::DrawCubesCurShader(centres, edges, 2);
    const cDrawRecord& d = OnlyDraw();
    // Two cubes of 8 corners give 16 vertices. Each is three floats, or 12 bytes, so 192 bytes in
    // all; 72 indices are two sets of 36.
    ASSERT_EQ(d.VertexCount, 16);
    ASSERT_EQ(d.Bytes.size(), 16u * 12u);
    cVertex::PositionOnly v = d.Vertex<cVertex::PositionOnly>(8);
    // Vertex 8 is corner 0 of the second cube: centre (10,0,0) minus half its edge of 4 gives
    // (8,-2,-2).
    EXPECT_EQ(v.Pos, cVec3(8, -2, -2));
    ASSERT_EQ(d.Indices.size(), 72u);
    // The second cube's indices are shifted by its 8 vertices, so the first triangle 0,1,3 becomes
    // 8,9,11.
    EXPECT_EQ(std::vector<int>(d.Indices.begin() + 36, d.Indices.begin() + 39), (std::vector<int>{8, 9, 11}));
    EXPECT_TRUE(cDrawRecorder::Only("SetShader").empty());

    cDrawRecorder::Forget();
    // A count of zero records no call of any kind.
    cRender::DrawCubesCurShader(centres, edges, 0);
    EXPECT_TRUE(cDrawRecorder::Calls.empty());
    // The bound Colored shader's layout differs from the positions-only vertices. In debug builds
    // the call must die; in release it runs, and the check after it requires that nothing was
    // drawn.
    cRender::SetShader(cRender::GetShaderID("Colored", cVertex::PositionColored::FormatID, nullptr, nullptr));
    cDrawRecorder::Forget();
    EXPECT_DEBUG_DEATH(cRender::DrawCubesCurShader(centres, edges, 2), "");
    EXPECT_TRUE(cDrawRecorder::Draws.empty());
}

} // namespace
} // namespace quorl
