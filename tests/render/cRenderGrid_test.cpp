// The reference grid against the capturing back end: the line list for a
// table of argument records (counts, order, colours, validation), the matrix
// constant, and the shader fetched only once there is something to draw.
#include <cmath>
#include <limits>

#include "cDrawRecorder.h"
#include "render/cViewer.h"

namespace quorl
{
namespace
{
using V = cVertex::PositionColored;

// Packed colours as the vertices carry them: minor lines, major lines and the negative half of
// each axis.
const unsigned Minor = 0xFF808080u, Major = 0xFF696969u, Black = 0xFF000000u;

// Starts from SetDefaults, so each case changes only the fields it sets.
cRender::GridArgs Defaults()
{
    cRender::GridArgs a;
    a.SetDefaults();
    return a;
}

void ExpectVertex(const cDrawRecord& d, int i, const cVec3& p, unsigned color)
{
    // The positions here are whole numbers, so they are compared exactly.
    V v = d.Vertex<V>(i);
    EXPECT_EQ(v.Pos, p) << "vertex " << i << ": " << v.Pos.x << " " << v.Pos.y << " " << v.Pos.z;
    EXPECT_EQ(v.Color, color) << "vertex " << i;
}

TEST(cRenderGridArgs, DefaultsAndValidation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Validation replaces values out of range. An extent below 1, or NaN, becomes 20. An axis
    // length below 0.001, or NaN, becomes 20. A major step of 0, below 0, or NaN becomes 5.
    // Subdivisions below 1 become 1. Values of 1, 0.001 and 7 are kept as given.
    struct Case
    {
        float extent, axis, major;
        int subdivisions;
        float wantExtent, wantAxis, wantMajor;
        int wantSubdivisions;
    } cases[] = {
        {20, 20, 5, 5, 20, 20, 5, 5},
        {0.5f, 0, 0, 0, 20, 20, 5, 1},
        {1, 0.001f, 0.001f, -3, 1, 0.001f, 0.001f, 1},
        {0.999f, 0.0009f, -5, 1, 20, 20, 5, 1},
        {nan, nan, nan, 7, 20, 20, 5, 7},
    };
    for (const Case& c : cases)
    {
        cRender::GridArgs a = Defaults();
        a.Extent = c.extent;
        a.AxisYLength = c.axis;
        a.MajorStep = c.major;
        a.Subdivisions = c.subdivisions;
        a.Validate();
        EXPECT_EQ(a.Extent, c.wantExtent) << c.extent;
        EXPECT_EQ(a.AxisYLength, c.wantAxis) << c.axis;
        EXPECT_EQ(a.MajorStep, c.wantMajor) << c.major;
        EXPECT_EQ(a.Subdivisions, c.wantSubdivisions) << c.subdivisions;
    }
    cRender::GridArgs a = Defaults();
    EXPECT_TRUE(a.ShowAxes && a.ShowMajor && a.ShowMinor);
    EXPECT_FALSE(a.UseOwnMatrix);
    EXPECT_EQ(a.Matrix, cMat4::Identity);
}

class GridTest : public DrawViewerTest
{
  protected:
    GridTest() : DrawViewerTest(200, 100, cVec3(10, 20, 30)) {}
};

TEST_F(GridTest, DefaultsGiveEightyFiveLinesInOrder)
{
    cRender::DrawGrid(Defaults());
    const cDrawRecord& d = OnlyDraw();
    EXPECT_EQ(d.Topology, cTopology::LineList);
    EXPECT_FALSE(d.Indexed);
    // 170 vertices come from three parts. There are 16 minor positions per side (1 to 20 less the
    // multiples of 5), at 8 vertices each: 128. The axes add 10, and the majors at 5, 10, 15 and
    // 20 add another 32.
    ASSERT_EQ(d.VertexCount, 170);
    // Each minor position gives a line along x at +z and at -z, then a line along z at +x and at
    // -x.
    ExpectVertex(d, 0, cVec3(-20, 0, 1), Minor);
    ExpectVertex(d, 1, cVec3(20, 0, 1), Minor);
    ExpectVertex(d, 2, cVec3(-20, 0, -1), Minor);
    ExpectVertex(d, 3, cVec3(20, 0, -1), Minor);
    ExpectVertex(d, 4, cVec3(1, 0, -20), Minor);
    ExpectVertex(d, 7, cVec3(-1, 0, 20), Minor);
    // The axes follow the minor lines: two black half-axes from the origin toward -x and -z, then
    // x, y and z in their own colours, with y as long as AxisYLength.
    ExpectVertex(d, 128, cVec3(0, 0, 0), Black);
    ExpectVertex(d, 129, cVec3(-20, 0, 0), Black);
    ExpectVertex(d, 131, cVec3(0, 0, -20), Black);
    ExpectVertex(d, 133, cVec3(20, 0, 0), 0xFF0000FFu);
    ExpectVertex(d, 135, cVec3(0, 20, 0), 0xFF00FF00u);
    ExpectVertex(d, 137, cVec3(0, 0, 20), 0xFFFF0000u);
    // The major lines close the list.
    ExpectVertex(d, 138, cVec3(-20, 0, 5), Major);
    ExpectVertex(d, 168, cVec3(-20, 0, -20), Major);
    ExpectVertex(d, 169, cVec3(-20, 0, 20), Major);
    EXPECT_EQ(cDrawRecorder::Shaders[d.Shader].Name, "Grid");
    // One constant lookup and one matrix upload, which is the viewer's ViewProj.
    EXPECT_EQ(cDrawRecorder::Only("GetShaderConstID"),
              (std::vector<std::string>{"GetShaderConstID 0 c_WorldViewProjectionMatrix"}));
    ASSERT_EQ(cDrawRecorder::Matrices.size(), 1u);
    EXPECT_EQ(cDrawRecorder::Matrices[0], Viewer->ViewProj);
    // The grid sets none of these states.
    for (const char* state : {"SetDepthState", "SetCullMode", "SetBlendState", "SetWireframe"})
        EXPECT_TRUE(cDrawRecorder::Only(state).empty()) << state;
}

TEST_F(GridTest, CountsFollowExtentStepsAndFlags)
{
    // Vertices come to 8 per minor position, 10 for the axes and 8 per major position. The minor
    // step is MajorStep / Subdivisions, and a minor position that is also a major one is drawn
    // once, as a major line. At extent 1e9 with step 1 the count of major positions is held at
    // 100000.
    struct Case
    {
        float extent, major;
        int subdivisions;
        bool axes, majorLines, minorLines;
        int vertices;
    } cases[] = {
        {20, 5, 1, true, true, true, 10 + 4 * 8},          // every minor position is a major one
        {20, 5, 0, true, true, true, 10 + 4 * 8},          // validates to 1
        {1, 5, 5, true, true, true, 8 + 10},               // N = 1, M = 0
        {0.5f, 0, 5, true, true, true, 170},               // both validate to the defaults
        {22, 5, 5, true, true, true, 18 * 8 + 10 + 4 * 8}, // minor 1..22 less 5, 10, 15, 20
        {20, 5, 7, false, false, true, 24 * 8},            // step 5/7: 28 positions less 4 multiples of 7
        {20, 5, 5, true, false, false, 10},
        {1e9f, 1, 1, false, true, false, 100000 * 8}, // capped
    };
    for (const Case& c : cases)
    {
        cDrawRecorder::Forget();
        cRender::GridArgs a = Defaults();
        a.Extent = c.extent;
        a.MajorStep = c.major;
        a.Subdivisions = c.subdivisions;
        a.ShowAxes = c.axes;
        a.ShowMajor = c.majorLines;
        a.ShowMinor = c.minorLines;
        cRender::DrawGrid(a);
        ASSERT_EQ(cDrawRecorder::Draws.size(), 1u) << c.extent << " " << c.subdivisions;
        EXPECT_EQ(cDrawRecorder::Draws[0].VertexCount, c.vertices) << c.extent << " " << c.subdivisions;
    }
}

TEST_F(GridTest, ExtentTwentyTwoRunsEveryLineFullLength)
{
    cRender::GridArgs a = Defaults();
    a.Extent = 22;
    cRender::DrawGrid(a);
    const cDrawRecord& d = OnlyDraw();
    ExpectVertex(d, 0, cVec3(-22, 0, 1), Minor);
    ExpectVertex(d, 18 * 8 - 1, cVec3(-22, 0, 22), Minor); // last minor position is 22
    // Extent 22 is not a multiple of 5, yet the last major line, along z at x = -20, still runs
    // from -22 to 22.
    ExpectVertex(d, d.VertexCount - 2, cVec3(-20, 0, -22), Major);
}

TEST_F(GridTest, NothingShownAsksForNoShader)
{
    cRender::GridArgs a = Defaults();
    a.ShowAxes = a.ShowMajor = a.ShowMinor = false;
    cRender::DrawGrid(a);
    // With nothing to draw there is no shader lookup and no draw call at all.
    EXPECT_TRUE(cDrawRecorder::Calls.empty());
}

// No viewer is set in this fixture: the grid must not need one.
TEST_F(DrawTest, GridOwnMatrixFollowsTheWorldMatrixAndNeedsNoViewer)
{
    // The uploaded matrix is the world matrix times the grid's own matrix, in that order, and no
    // viewer is involved.
    const cMat4 world = cMat4::Translation(1, 2, 3), own = cMat4::Scaling(2, 3, 4);
    cRender::SetWorldMatrix(world);
    cDrawRecorder::Forget();
    cRender::GridArgs a = Defaults();
    a.UseOwnMatrix = true;
    a.Matrix = own;
    cRender::DrawGrid(a);
    EXPECT_EQ(OnlyDraw().VertexCount, 170);
    ASSERT_EQ(cDrawRecorder::Matrices.size(), 1u);
    EXPECT_EQ(cDrawRecorder::Matrices[0], world * own);
    EXPECT_EQ(a.Extent, 20.0f);
}

} // namespace
} // namespace quorl
