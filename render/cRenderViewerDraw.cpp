// Camera, frustum and marker drawing aids in world coordinates: a three-axis
// cross, normals, camera-facing squares, a wire sphere, the camera model and a
// frustum as wire or solid. No state is set. A sphere with fewer than one
// meridian or two divisions draws nothing, camera-facing squares need a
// current viewer; the CurShader members draw only when the bound shader takes
// PositionOnly vertices.
#include "core/cColor.h"
#include "core/cList.h"
#include "core/cMat3.h"
#include "core/cRotation.h"
#include "render/cFrustum.h"
#include "render/cRender.h"
#include "render/cRenderDraw.h"
#include "render/cViewer.h"

namespace quorl
{

namespace
{

// v turned about axis through the origin by degrees.
cVec3 Turn(const cVec3& v, const cVec3& axis, float degrees)
{
    const cRotation r(cVec3(0, 0, 0), axis, degrees);
    return v * r.ToMat3();
}

// The camera model's outline (y, z), extruded to x = +-0.45.
const float CameraOutline[10][2] = {{0.55f, -0.3f}, {0.45f, 0.0f},  {0.75f, 0.0f},  {1.05f, 0.3f},
                                    {1.05f, 2.0f},  {-0.45f, 2.0f}, {-0.75f, 1.7f}, {-0.75f, 0.0f},
                                    {-0.45f, 0.0f}, {-0.55f, -0.3f}};

} // namespace

void cRender::DrawCrossHair(const cVec3& centre, float size, const cColor& color)
{
    // The shader ID is looked up on the first call only and reused by every later call.
    static const int Sh = cRender_ColoredShader();
    const unsigned c = cRender_PackColor(color);
    const cVertex::PositionColored v[6] = {cRender_ColoredVertex(centre - cVec3(size, 0, 0), c),
                                           cRender_ColoredVertex(centre + cVec3(size, 0, 0), c),
                                           cRender_ColoredVertex(centre - cVec3(0, size, 0), c),
                                           cRender_ColoredVertex(centre + cVec3(0, size, 0), c),
                                           cRender_ColoredVertex(centre - cVec3(0, 0, size), c),
                                           cRender_ColoredVertex(centre + cVec3(0, 0, size), c)};
    SetShader(Sh);
    // Three segments, each 2 × size long: centre (1,2,3) with size 0.5 gives the x segment from
    // (0.5,2,3) to (1.5,2,3).
    DrawArrays(cTopology::LineList, v, 6);
}

void cRender::DrawNormals(const cList<cVec3>& points, const cList<cVec3>& normals, const cColor& color,
                          float length)
{
    static const int Sh = cRender_ColoredShader();
    static cList<cVertex::PositionColored> vb;
    // Lists of unequal length, or empty ones, draw nothing.
    if (points.Count() != normals.Count() || points.Count() == 0) return;
    vb.Clear();
    const unsigned c = cRender_PackColor(color);
    for (int i = 0; i < points.Count(); i++)
    {
        vb.Add(cRender_ColoredVertex(points[i], c));
        // Normals are not rescaled: a normal of length 2 with length 0.5 draws a unit segment.
        vb.Add(cRender_ColoredVertex(points[i] + normals[i] * length, c));
    }
    SetShader(Sh);
    DrawArrays(cTopology::LineList, vb.Data(), vb.Count());
}

void cRender::DrawBillboardQuadsSolid(const cVec3* centres, int count, float size, const cColor& color)
{
    static const int ShaderID = cRender_ColoredShader();
    static cList<cVertex::PositionColored> vb;
    static cList<int> ib;
    const cViewer* viewer = GetViewer();
    if (!viewer) return; // no camera to face
    // Taking the camera's right and up axes keeps every quad in a plane parallel to the screen.
    const cVec3 R = viewer->Right, U = viewer->Up;
    vb.Clear();
    ib.Clear();
    const unsigned c = cRender_PackColor(color);
    for (int i = 0; i < count; i++)
    {
        const int b = vb.Count();
        // Vertices b..b+3 are top-left, bottom-left, top-right and bottom-right, so the two
        // triangles share the top-left to bottom-right diagonal.
        const int q[6] = {b, b + 1, b + 3, b, b + 3, b + 2};
        ib.InsertRange(ib.Count(), q, 6);
        // p0 is the top-left corner: centre at the origin, size 2, Right (1,0,0) and Up (0,1,0)
        // give (-1,1,0), then (-1,-1,0), (1,1,0) and (1,-1,0).
        const cVec3 p0 = centres[i] - R * (size / 2) + U * (size / 2);
        vb.Add(cRender_ColoredVertex(p0, c));
        vb.Add(cRender_ColoredVertex(p0 - U * size, c));
        vb.Add(cRender_ColoredVertex(p0 + R * size, c));
        vb.Add(cRender_ColoredVertex(p0 + R * size - U * size, c));
    }
    if (ib.Count() == 0) return;
    SetShader(ShaderID);
    DrawIndexed(cTopology::TriangleList, vb.Data(), vb.Count(), ib.Data(), ib.Count(), 4);
}

void cRender::DrawSphereWire(const cVec3& centre, float radius, const cColor& color, int meridians,
                             int divisions, const cVec3& axis)
{
    static const int Sh = cRender_ColoredShader();
    static cList<cVertex::PositionColored> vb;
    static cList<int> ib;
    const int a = meridians, b = divisions;
    // Fewer would give negative list sizes or an index of -1.
    if (a < 1 || b < 2) return;
    vb.Clear();
    ib.Clear();
    const unsigned c = cRender_PackColor(color);
    // The poles sit at plus and minus axis × radius, so their distance follows the length of axis,
    // while ring points are normalised to radius.
    const cVec3 A = axis * radius;
    cVec3 s = axis.ToPerp();
    // If the perpendicular has length 0, s stays zero and every ring point falls on the centre.
    if (s.Length() > 0.0f) s = s / s.Length();
    s = s * radius;
    for (int k = 0; k < a; k++)
    {
        // Meridian k starts at s turned about the axis by k × 360 / a degrees: a = 4 gives 0, 90,
        // 180 and 270.
        const cVec3 vk = k == 0 ? s : Turn(s, axis, 360.0f / (float)a * (float)k);
        // w, perpendicular to both the axis and vk, is the hinge that tilts vk along its meridian.
        cVec3 w = A.Cross(vk);
        if (w.Length() > 0.0f) w = w / w.Length();
        for (int l = 1; l < b; l++)
            vb.Add(cRender_ColoredVertex(Turn(vk, w, (float)l * (180.0f / (float)b) - 90.0f), c));
    }
    // Ring points take indices 0 .. P - 1, pole A takes P and -A takes P + 1; a = 4, b = 4 gives P
    // = 12.
    const int P = a * (b - 1);
    vb.Add(cRender_ColoredVertex(A, c));
    vb.Add(cRender_ColoredVertex(-A, c));
    for (int i = 0; i < vb.Count(); i++)
        vb[i].Pos += centre;
    for (int k = 0; k < a; k++)
    {
        // f starts meridian k and g the next one, the last meridian wrapping to meridian 0 to
        // close each ring.
        const int f = k * (b - 1), g = k + 1 < a ? (k + 1) * (b - 1) : 0;
        const int head[2] = {P, f};
        ib.InsertRange(ib.Count(), head, 2);
        for (int i = 0; i <= b - 3; i++)
        {
            // One segment along the meridian and one across to the next meridian at the same
            // height; the loop is skipped when b = 2.
            const int q[4] = {f + i, f + i + 1, f + i, g + i};
            ib.InsertRange(ib.Count(), q, 4);
        }
        // The last point joins the other pole and the next meridian, so each meridian adds 4b - 2
        // indices: 56 for a = 4, b = 4.
        const int tail[4] = {P + 1, f + b - 2, f + b - 2, g + b - 2};
        ib.InsertRange(ib.Count(), tail, 4);
    }
    if (ib.Count() == 0) return;
    SetShader(Sh);
    DrawIndexed(cTopology::LineList, vb.Data(), vb.Count(), ib.Data(), ib.Count(), 4);
}

void cRender::DrawCamera(const cColor& color)
{
    static const int Sh = cRender_ColoredShader();
    static cList<cVertex::PositionColored> vb;
    vb.Clear();
    SetShader(Sh);
    const unsigned c = cRender_PackColor(color);
    for (float x : {0.45f, -0.45f})
    {
        vb.Clear();
        for (int k = 0; k <= 10; k++)
            vb.Add(cRender_ColoredVertex(cVec3(x, CameraOutline[k % 10][0], CameraOutline[k % 10][1]), c));
        DrawArrays(cTopology::LineStrip, vb.Data(), vb.Count());
    }
    vb.Clear();
    for (int k = 0; k < 10; k++)
    {
        vb.Add(cRender_ColoredVertex(cVec3(-0.45f, CameraOutline[k][0], CameraOutline[k][1]), c));
        vb.Add(cRender_ColoredVertex(cVec3(0.45f, CameraOutline[k][0], CameraOutline[k][1]), c));
    }
    DrawArrays(cTopology::LineList, vb.Data(), vb.Count());
}

void cRender::DrawFrustumWire(const cFrustum& f, const cColor& color)
{
    static const int Sh = cRender_ColoredShader();
    const unsigned c = cRender_PackColor(color);
    cVertex::PositionColored v[24];
    for (int i = 0; i < 12; i++)
    {
        v[2 * i] = cRender_ColoredVertex(f.Points[cFrustum::Segments[i][0]], c);
        v[2 * i + 1] = cRender_ColoredVertex(f.Points[cFrustum::Segments[i][1]], c);
    }
    SetShader(Sh);
    DrawArrays(cTopology::LineList, v, 24);
}

void cRender::DrawFrustumWireCurShader(const cFrustum& f)
{
    cVertex::PositionOnly v[24];
    for (int i = 0; i < 12; i++)
    {
        v[2 * i].Pos = f.Points[cFrustum::Segments[i][0]];
        v[2 * i + 1].Pos = f.Points[cFrustum::Segments[i][1]];
    }
    // No SetShader here: the bound shader is used, and if it does not take PositionOnly vertices
    // nothing is drawn.
    if (!cRender_CurShaderTakes(cVertex::PositionOnly::FormatID)) return;
    DrawArrays(cTopology::LineList, v, 24);
}

void cRender::DrawFrustumSolidCurShader(const cFrustum& f)
{
    cVertex::PositionOnly v[36];
    for (int i = 0; i < 36; i++)
        v[i].Pos = f.Points[cFrustum::Triangles[i / 3][i % 3]];
    if (!cRender_CurShaderTakes(cVertex::PositionOnly::FormatID)) return;
    DrawArrays(cTopology::TriangleList, v, 36);
}

} // namespace quorl
