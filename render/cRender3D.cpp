// 3D drawing aids in world coordinates under the current world matrix and
// camera: a line, box edges, a solid cube with an orientation, the coloured
// cube, a wire cube and position-only cubes with the caller's shader. Each
// member is one draw; none sets a render state. Box edges skip an x or y
// inversion only (z is not tested).
#include "core/cBounds.h"
#include "core/cColor.h"
#include "core/cMat3.h"
#include "core/cQuat.h"
#include "render/cRender.h"
#include "render/cRenderDraw.h"

namespace quorl
{

namespace
{
// Corners of a cube of half edge h about the origin.
cVec3 Corner(int i, float h)
{
    // Row i holds the signs of x, y and z. Corners 0-3 lie at y = -h and 4-7 at y = +h, each group
    // in order around its face, and corner i + 4 sits straight above corner i. SolidIndices and
    // WireIndices both depend on this numbering.
    static const signed char Signs[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1},
                                            {-1, 1, -1},  {1, 1, -1},  {1, 1, 1},  {-1, 1, 1}};
    return cVec3(Signs[i][0] * h, Signs[i][1] * h, Signs[i][2] * h);
}

// Twelve triangles, counter-clockwise from outside.
const int SolidIndices[36] = {0, 1, 3, 1, 2, 3, 4, 7, 5, 5, 7, 6, 0, 7, 4, 0, 3, 7,
                              3, 6, 7, 3, 2, 6, 2, 5, 6, 2, 1, 5, 1, 4, 5, 1, 0, 4};
// Pairs of corner indices: the four-edge loop of the y = -h face, then that of the y = +h face,
// then the four vertical edges from i to i + 4.
const int WireIndices[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
} // namespace

int cRender_ColoredShader()
{
    return cRender::GetShaderID("Colored", cVertex::PositionColored::FormatID, nullptr, nullptr);
}

void cRender::DrawLine(const cVec3& a, const cVec3& b, const cColor& color)
{
    // Looked up on the first call only; every later call binds that same ID.
    static const int Sh = cRender_ColoredShader();
    unsigned c = cRender_PackColor(color);
    cVertex::PositionColored v[2] = {cRender_ColoredVertex(a, c), cRender_ColoredVertex(b, c)};
    SetShader(Sh);
    DrawArrays(cTopology::LineList, v, 2);
}

void cRender::DrawBounds(const cBounds& box, const cColor& color)
{
    static const int Sh = cRender_ColoredShader();
    static cList<cVertex::PositionColored> vb;
    static cList<int> ib;
    if (box.Min.x > box.Max.x || box.Min.y > box.Max.y) return;
    // The static lists keep their storage between calls, and clearing them here drops the previous
    // call's corners and indices.
    vb.Clear();
    ib.Clear();
    unsigned c = cRender_PackColor(color);
    const cVec3 &lo = box.Min, &hi = box.Max;
    // Each y level adds four corners walked around the x-z rectangle. Consecutive corners
    // therefore share an edge, and corner i sits under corner i + 4, as WireIndices expects.
    for (float y : {lo.y, hi.y})
    {
        vb.Add(cRender_ColoredVertex(cVec3(lo.x, y, lo.z), c));
        vb.Add(cRender_ColoredVertex(cVec3(lo.x, y, hi.z), c));
        vb.Add(cRender_ColoredVertex(cVec3(hi.x, y, hi.z), c));
        vb.Add(cRender_ColoredVertex(cVec3(hi.x, y, lo.z), c));
    }
    ib.InsertRange(0, WireIndices, 24);
    SetShader(Sh);
    DrawIndexed(cTopology::LineList, vb.Data(), vb.Count(), ib.Data(), ib.Count(), 4);
}

void cRender::DrawCubeSolid(const cVec3& centre, float edge, const cColor& color, const cQuat& orientation)
{
    static const int ShaderID = cRender_ColoredShader();
    const float h = edge * 0.5f;
    // Corners are rotated about the cube's own centre and only then moved to centre, so the
    // orientation never swings the cube around the world origin.
    const cMat3 turn = orientation.ToMat3();
    unsigned c = cRender_PackColor(color);
    cVertex::PositionColored v[8];
    for (int i = 0; i < 8; i++)
        v[i] = cRender_ColoredVertex(Corner(i, h) * turn + centre, c);
    SetShader(ShaderID);
    DrawIndexed(cTopology::TriangleList, v, 8, SolidIndices, 36, 4);
}

void cRender::DrawCubeColored(float edge)
{
    static const int ShaderID = cRender_ColoredShader();
    const float h = edge * 0.5f;
    const unsigned red = cRender_PackColor(cColor::Red), green = cRender_PackColor(cColor::Green),
                   blue = cRender_PackColor(cColor::Blue);
    // Four corners per face: -Y, +X, -Z, -X, +Z, +Y.
    const cVertex::PositionColored v[24] = {
        cRender_ColoredVertex(cVec3(-h, -h, -h), green), cRender_ColoredVertex(cVec3(h, -h, -h), green),
        cRender_ColoredVertex(cVec3(h, -h, h), green),   cRender_ColoredVertex(cVec3(-h, -h, h), green),
        cRender_ColoredVertex(cVec3(h, -h, h), red),     cRender_ColoredVertex(cVec3(h, -h, -h), red),
        cRender_ColoredVertex(cVec3(h, h, -h), red),     cRender_ColoredVertex(cVec3(h, h, h), red),
        cRender_ColoredVertex(cVec3(h, -h, -h), blue),   cRender_ColoredVertex(cVec3(-h, -h, -h), blue),
        cRender_ColoredVertex(cVec3(-h, h, -h), blue),   cRender_ColoredVertex(cVec3(h, h, -h), blue),
        cRender_ColoredVertex(cVec3(-h, -h, -h), red),   cRender_ColoredVertex(cVec3(-h, -h, h), red),
        cRender_ColoredVertex(cVec3(-h, h, h), red),     cRender_ColoredVertex(cVec3(-h, h, -h), red),
        cRender_ColoredVertex(cVec3(-h, -h, h), blue),   cRender_ColoredVertex(cVec3(h, -h, h), blue),
        cRender_ColoredVertex(cVec3(h, h, h), blue),     cRender_ColoredVertex(cVec3(-h, h, h), blue),
        cRender_ColoredVertex(cVec3(-h, h, h), green),   cRender_ColoredVertex(cVec3(h, h, h), green),
        cRender_ColoredVertex(cVec3(h, h, -h), green),   cRender_ColoredVertex(cVec3(-h, h, -h), green),
    };
    // Each face owns four vertices, so each face keeps one flat colour. Opposite faces share a
    // colour: -Y and +Y are green, +X and -X red, -Z and +Z blue.
    int indices[36];
    for (int f = 0; f < 6; f++)
    {
        // Two triangles per face, (0, 1, 2) and (0, 2, 3) counted from 4f. For example, face 2
        // gives 8, 9, 10, 8, 10, 11.
        const int q[6] = {4 * f, 4 * f + 1, 4 * f + 2, 4 * f, 4 * f + 2, 4 * f + 3};
        for (int k = 0; k < 6; k++)
            indices[6 * f + k] = q[k];
    }
    SetShader(ShaderID);
    DrawIndexed(cTopology::TriangleList, v, 24, indices, 36, 4);
}

void cRender::DrawCubeWire(const cVec3& centre, float edge, const cColor& color)
{
    static const int Sh = cRender_ColoredShader();
    const float h = edge * 0.5f;
    unsigned c = cRender_PackColor(color);
    cVertex::PositionColored v[8];
    for (int i = 0; i < 8; i++)
        v[i] = cRender_ColoredVertex(centre + Corner(i, h), c);
    SetShader(Sh);
    DrawIndexed(cTopology::LineList, v, 8, WireIndices, 24, 4);
}

void cRender::DrawCubesCurShader(const cVec3* centres, const float* edges, int count)
{
    static cList<cVertex::PositionOnly> vb;
    static cList<int> ib;
    vb.Clear();
    ib.Clear();
    for (int j = 0; j < count; j++)
    {
        const float h = edges[j] * 0.5f;
        // b is this cube's first vertex, at eight vertices per cube, and SolidIndices are shifted
        // by it. For example, cube 2 uses vertices 16 to 23.
        const int b = vb.Count();
        cVertex::PositionOnly v;
        for (int i = 0; i < 8; i++)
        {
            v.Pos = centres[j] + Corner(i, h);
            vb.Add(v);
        }
        int indices[36];
        for (int k = 0; k < 36; k++)
            indices[k] = SolidIndices[k] + b;
        ib.InsertRange(ib.Count(), indices, 36);
    }
    // A count of zero or less leaves the index list empty, so nothing is drawn.
    if (ib.Count() == 0) return;
    // No shader is bound here. If the caller's current shader does not accept position-only
    // vertices, the built lists are left undrawn.
    if (!cRender_CurShaderTakes(cVertex::PositionOnly::FormatID)) return;
    DrawIndexed(cTopology::TriangleList, vb.Data(), vb.Count(), ib.Data(), ib.Count(), 4);
}

} // namespace quorl
