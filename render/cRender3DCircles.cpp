// Circular 3D drawing aids: sectors, circle outlines, facing discs, discs with
// the caller's shader, circles clipped to the viewer's half of a sphere, and
// solid and wire cones. Rim points are swept from a start point by the total
// angle each time. No state is set; segment counts below the limits draw
// nothing, a sector's step count is capped and never undefined, and what
// needs the viewer (sectors, facing shapes) draws nothing without one.
#include <cmath>

#include "core/cColor.h"
#include "core/cList.h"
#include "core/cMat3.h"
#include "core/cMath.h"
#include "core/cRotation.h"
#include "core/cVec4.h"
#include "render/cRender.h"
#include "render/cRenderDraw.h"
#include "render/cViewer.h"

namespace quorl
{

namespace
{

// Upper bound on a sector's steps, so a tiny stepDeg cannot ask for a huge or overflowing triangle
// count.
const int MaxSectorSteps = 100000;

cVec3 UnitOrSame(const cVec3& v)
{
    const float len = v.Length();
    // A zero-length vector comes back unchanged instead of being divided by zero.
    return len > 0.0f ? v / len : v;
}

// A start point swept about an axis through a centre.
struct cSweep
{
    cRotation Rot;
    cVec3 P0;

    // The radius scales start, so start is taken as a unit direction. With a zero angle and an
    // invalid matrix flag, the first At builds its own rotation.
    cSweep(const cVec3& centre, const cVec3& axis, const cVec3& start, float r)
    {
        Rot.Center = centre;
        Rot.Axis = axis;
        Rot.Angle = 0.0f;
        Rot.MatrixValid = false;
        P0 = centre + start * r;
    }
    // From the normalised axis and its perpendicular.
    static cSweep FromNormal(const cVec3& centre, const cVec3& normal, float r)
    {
        const cVec3 axis = UnitOrSame(normal);
        // The start direction is perpendicular to the normalised axis, so every swept point stays
        // in the plane through centre whose normal is that axis.
        return cSweep(centre, axis, UnitOrSame(axis.ToPerp()), r);
    }
    cVec3 At(float degrees)
    {
        Rot.Angle = degrees;
        Rot.MatrixValid = false;
        return Rot.Center + (P0 - Rot.Center) * Rot.ToMat3();
    }
};

cVec2 Project(const cMat4& m, const cVec3& p)
{
    const cVec4 s = cVec4(p.x, p.y, p.z, 1.0f) * m;
    // The point is made homogeneous, multiplied by the matrix and divided by w. The division is
    // skipped when w is exactly 1.
    return s.w == 1.0f ? cVec2(s.x, s.y) : cVec2(s.x / s.w, s.y / s.w);
}

// The figures' list statics (one member each).
cList<cVertex::PositionColored> cRender_FillCircle_VB;
cList<int> cRender_FillCircle_IB;
cList<cVertex::PositionOnly> cRender_CircleVB;
cList<int> cRender_CircleIB;

} // namespace

void cRender::DrawSector(const cVec3& centre, float r, const cVec3& from, const cVec3& to,
                         const cColor& lineColor, const cColor& fillColor, float stepDeg)
{
    static const int Sh = cRender_ColoredShader();
    static cList<cVertex::PositionColored> vb, Lines;
    static cList<int> ib;
    const cViewer* viewer = GetViewer();
    if (!viewer) return; // the fill's winding follows the viewer
    const cVec3 f = UnitOrSame(from), t = UnitOrSame(to);
    // This is the cosine of the angle between the directions. The clamp below keeps a value that
    // rounding pushed just past +-1 away from acos.
    const float c = f.Dot(t) / (f.Length() * t.Length());
    const float angle = c <= -1.0f ? cMath::Pi : (c >= 1.0f ? 0.0f : std::acos(c));
    // Rounded to the nearest whole step. For example, from (1, 0, 0) to (0, 1, 0) with stepDeg 10
    // gives floor(9 + 0.5) = 9 steps.
    const float q = std::floor(angle * cMath::DegsPerRad / stepDeg + 0.5f);
    // A zero or NaN step or direction would make the conversion undefined.
    int steps = std::isfinite(q) ? (q > MaxSectorSteps ? MaxSectorSteps : (int)q) : 1;
    if (steps < 1) steps = 1;

    vb.Clear();
    Lines.Clear();
    ib.Clear();
    const unsigned lc = cRender_PackColor(lineColor), fc = cRender_PackColor(fillColor);
    // vb and Lines hold the same points, one in the fill colour and one in the line colour. Index
    // 0 is the centre, 1 the start on from, and 2 to steps + 1 the arc.
    vb.Add(cRender_ColoredVertex(centre, fc));
    Lines.Add(cRender_ColoredVertex(centre, lc));
    vb.Add(cRender_ColoredVertex(centre + f * r, fc));
    Lines.Add(cRender_ColoredVertex(centre + f * r, lc));
    for (int j = 1; j <= steps; j++)
    {
        cVec3 d;
        // Slerp spreads the arc points evenly by angle, and the result is renormalised before it
        // is scaled by r.
        d.Slerp(f, t, (float)j / (float)steps);
        const cVec3 p = centre + UnitOrSame(d) * r;
        vb.Add(cRender_ColoredVertex(p, fc));
        Lines.Add(cRender_ColoredVertex(p, lc));
    }
    Lines.Add(cRender_ColoredVertex(centre, lc));
    const float s = f.Cross(t).Dot(viewer->Forward);
    for (int k = 1; k <= steps; k++)
    {
        // Triangle k fans from the centre over arc points k and k + 1. The pair is swapped when f
        // x t points along the viewer's forward direction, so the winding follows the side the
        // viewer sees.
        const int tri[3] = {0, s > 0.0f ? k + 1 : k, s > 0.0f ? k : k + 1};
        ib.InsertRange(ib.Count(), tri, 3);
    }
    if (ib.Count() < 3) return;
    SetShader(Sh);
    DrawIndexed(cTopology::TriangleList, vb.Data(), vb.Count(), ib.Data(), ib.Count(), 4);
    DrawArrays(cTopology::LineStrip, Lines.Data(), Lines.Count());
}

void cRender::DrawCircle(const cVec3& centre, float r, const cColor& color, const cVec3* normal)
{
    static const int Sh = cRender_ColoredShader();
    static cList<cVertex::PositionColored> VB;
    const cViewer* v = GetViewer();
    if (!normal && !v) return; // nothing to face
    VB.Clear();
    // With a normal, the circle lies in the plane perpendicular to it. Otherwise it is swept about
    // the viewer's forward axis from Up, so it lies across the view.
    cSweep w = normal ? cSweep::FromNormal(centre, *normal, r) : cSweep(centre, v->Forward, v->Up, r);
    const unsigned c = cRender_PackColor(color);
    cVec3 prev = w.At(0.0f);
    // Each one-degree step adds both of its end points: 360 separate segments and 720 line-list
    // vertices.
    for (int i = 1; i <= 360; i++)
    {
        const cVec3 p = w.At((float)i);
        VB.Add(cRender_ColoredVertex(prev, c));
        VB.Add(cRender_ColoredVertex(p, c));
        prev = p;
    }
    SetShader(Sh);
    DrawArrays(cTopology::LineList, VB.Data(), VB.Count());
}

void cRender::FillCircleSolid(const cVec3& centre, float r, const cColor& color)
{
    static const int Sh = cRender_ColoredShader();
    const cViewer* v = GetViewer();
    if (!v) return; // nothing to face
    cRender_FillCircle_VB.Clear();
    cRender_FillCircle_IB.Clear();
    // Swept about -Forward from Up, so the disc lies across the view. The rim runs from 0 to 360
    // inclusive, which repeats the first point: 362 vertices with the centre.
    cSweep w(centre, -v->Forward, v->Up, r);
    const unsigned c = cRender_PackColor(color);
    cRender_FillCircle_VB.Add(cRender_ColoredVertex(centre, c));
    for (int i = 0; i <= 360; i++)
        cRender_FillCircle_VB.Add(cRender_ColoredVertex(w.At((float)i), c));
    for (int n = 0; n < 360; n++)
    {
        // Fan triangle n joins the centre to rim points n and n + 1. The last triangle, (0, 360,
        // 361), closes the disc on the repeated start point.
        const int tri[3] = {0, n + 1, n + 2};
        cRender_FillCircle_IB.InsertRange(cRender_FillCircle_IB.Count(), tri, 3);
    }
    SetShader(Sh);
    DrawIndexed(cTopology::TriangleList, cRender_FillCircle_VB.Data(), cRender_FillCircle_VB.Count(),
                cRender_FillCircle_IB.Data(), cRender_FillCircle_IB.Count(), 4);
}

void cRender::FillCirclesCurShader(const cVec3* centres, const float* radii, int count, const cVec3& normal,
                                   int segments)
{
    if (count < 1 || segments < 3) return;
    cRender_CircleVB.Clear();
    cRender_CircleIB.Clear();
    const float step = 360.0f / (float)segments;
    for (int j = 0; j < count; j++)
    {
        cSweep w = cSweep::FromNormal(centres[j], normal, radii[j]);
        // For each circle, vertex b is its centre, b + 1 its start point P0, and then come
        // segments - 1 rim points, so each circle takes segments + 1 vertices.
        const int b = cRender_CircleVB.Count();
        cVertex::PositionOnly p;
        p.Pos = centres[j];
        cRender_CircleVB.Add(p);
        p.Pos = w.P0;
        cRender_CircleVB.Add(p);
        for (int l = 1; l < segments; l++)
        {
            p.Pos = w.At((float)l * step);
            cRender_CircleVB.Add(p);
        }
        for (int k = 0; k < segments; k++)
        {
            // The modulo wraps the last triangle back to P0. For example, with 4 segments the
            // triangles are (b, b+1, b+2), (b, b+2, b+3), (b, b+3, b+4) and (b, b+4, b+1).
            const int tri[3] = {b, b + 1 + k, b + 1 + (k + 1) % segments};
            cRender_CircleIB.InsertRange(cRender_CircleIB.Count(), tri, 3);
        }
    }
    if (!cRender_CurShaderTakes(cVertex::PositionOnly::FormatID)) return;
    DrawIndexed(cTopology::TriangleList, cRender_CircleVB.Data(), cRender_CircleVB.Count(),
                cRender_CircleIB.Data(), cRender_CircleIB.Count(), 4);
}

void cRender::DrawFacingCircle(const cVec3& centre, float r, const cVec3& normal, const cColor& color,
                               int segments)
{
    const cViewer* v = GetViewer();
    if (!v) return; // which side faces the viewer is unknown
    const cVec2 sc = Project(v->WorldToScreen, centre);
    // R is the on-screen length of a radius r laid along the viewer's up direction. Midpoints that
    // project farther than R from the centre are skipped.
    const float R = (Project(v->WorldToScreen, centre + v->Up * r) - sc).Length();
    cSweep w = cSweep::FromNormal(centre, normal, r);
    if (segments <= 0) return;
    const float step = 360.0f / (float)segments;
    cVec3 prev = w.P0;
    for (int i = 1; i <= segments; i++)
    {
        const cVec3 p = w.At((float)i * step);
        const cVec3 m = (prev + p) * 0.5f;
        // An orthographic view looks along Forward everywhere. In perspective the view direction
        // runs from the camera position to the segment's midpoint.
        const cVec3 dir = v->State.IsOrtho ? v->Forward : UnitOrSame(m - v->State.Pos);
        // NaN from a point on the camera plane fails both tests: not drawn.
        if ((m - centre).Dot(dir) <= 0.0f && (Project(v->WorldToScreen, m) - sc).Length() <= R)
            DrawLine(prev, p, color);
        prev = p;
    }
}

namespace
{
// B, tip or P0 first as the caller lays out; the rim points k = 1..segments-1.
void AddRim(cSweep& w, int segments, unsigned c, cList<cVertex::PositionColored>& vb)
{
    if (segments < 2) return;
    const float step = 360.0f / (float)segments;
    for (int k = 1; k < segments; k++)
        vb.Add(cRender_ColoredVertex(w.At((float)k * step), c));
}
} // namespace

void cRender::DrawConeSolid(const cVec3& tip, const cVec3& dir, float r, float h, const cColor& color,
                            int segments)
{
    static const int Sh = cRender_ColoredShader();
    static cList<cVertex::PositionColored> vb;
    static cList<int> ib;
    vb.Clear();
    ib.Clear();
    const cVec3 axis = UnitOrSame(dir);
    // The base centre lies h back from the tip along the normalised dir, so the cone opens away
    // from the way it points.
    const cVec3 base = tip - axis * h;
    cSweep w(base, axis, UnitOrSame(axis.ToPerp()), r);
    const unsigned c = cRender_PackColor(color);
    vb.Add(cRender_ColoredVertex(base, c));
    vb.Add(cRender_ColoredVertex(tip, c));
    vb.Add(cRender_ColoredVertex(w.P0, c));
    AddRim(w, segments, c, vb);
    // Vertices are the base centre (0), the tip (1), P0 (2), then the rim. m counts the rim points
    // including P0, which equals segments once segments is at least 2.
    const int m = vb.Count() - 2;
    for (int i = 0; i < segments; i++)
    {
        // Per rim pair i, i + 1 (wrapping through m), one triangle caps the base and one reaches
        // the tip, listing the pair in opposite orders. With 3 segments the last two triangles are
        // (0, 2, 4) and (4, 2, 1).
        const int tri[6] = {0, 2 + (i + 1) % m, 2 + i, 2 + i, 2 + (i + 1) % m, 1};
        ib.InsertRange(ib.Count(), tri, 6);
    }
    if (ib.Count() < 3) return;
    SetShader(Sh);
    DrawIndexed(cTopology::TriangleList, vb.Data(), vb.Count(), ib.Data(), ib.Count(), 4);
}

void cRender::DrawConeWire(const cVec3& tip, const cVec3& dir, float r, float h, const cColor& color,
                           int segments)
{
    static const int Sh = cRender_ColoredShader();
    static cList<cVertex::PositionColored> vb;
    static cList<int> ib;
    vb.Clear();
    ib.Clear();
    const cVec3 axis = UnitOrSame(dir);
    const cVec3 base = tip - axis * h;
    cSweep w(base, axis, UnitOrSame(axis.ToPerp()), r);
    const unsigned c = cRender_PackColor(color);
    vb.Add(cRender_ColoredVertex(tip, c));
    vb.Add(cRender_ColoredVertex(w.P0, c));
    AddRim(w, segments, c, vb);
    const int m = vb.Count() - 1;
    for (int i = 1; i <= segments; i++)
    {
        // Vertices are the tip (0), P0 (1), then the rim. Each rim point gets a line to the tip
        // and a line to the next rim point, wrapping to P0 at i = m. With 4 segments the last two
        // lines are (4, 0) and (4, 1).
        const int lines[4] = {i, 0, i, 1 + i % m};
        ib.InsertRange(ib.Count(), lines, 4);
    }
    if (ib.Count() < 1) return;
    SetShader(Sh);
    DrawIndexed(cTopology::LineList, vb.Data(), vb.Count(), ib.Data(), ib.Count(), 4);
}

} // namespace quorl
