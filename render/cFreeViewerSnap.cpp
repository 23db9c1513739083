// The orbit camera's snapping and framing: axis snapping to the world axes or
// to favoured direction sets, the straight-down top view, and fitting a
// transformed box to a region of a given size. Every operation ends with an
// update; framing refuses an empty box, a rect under 1 pixel and a viewport
// under 1 pixel, and then leaves the camera as it was.
#include <cmath>

#include "core/cBounds.h"
#include "core/cMat3.h"
#include "core/cQuat.h"
#include "core/cSphere.h"
#include "render/cFreeViewer.h"
#include "render/cFrustum.h"

namespace quorl
{

namespace
{

cVec3 UnitOrSame(const cVec3& v)
{
    const float len = v.Length();
    return len > 0.0f ? v / len : v;
}

// Keeps only the strictly largest component; a tie keeps the whole row. Ties
// allow a few ulps, so a 45-degree heading built in float stays a tie.
bool Larger(float a, float b)
{
    return a > b + 1e-6f * b;
}

cVec3 SnapRow(const cVec3& r)
{
    const float ax = std::fabs(r.x), ay = std::fabs(r.y), az = std::fabs(r.z);
    if (Larger(ax, ay) && Larger(ax, az)) return cVec3(r.x, 0.0f, 0.0f);
    if (Larger(ay, ax) && Larger(ay, az)) return cVec3(0.0f, r.y, 0.0f);
    if (Larger(az, ax) && Larger(az, ay)) return cVec3(0.0f, 0.0f, r.z);
    return r;
}

// Nearest candidate of one set; x outer, y middle, z inner, first of equals wins.
void TryCandidates(const cVec3& r, float yMag, cVec3* sel, float* best)
{
    const float xs[3] = {-1.0f, 0.0f, 1.0f};
    const float ys[3] = {-yMag, 0.0f, yMag};
    for (float x : xs)
        for (float y : ys)
            for (float z : xs)
            {
                const cVec3 c = UnitOrSame(cVec3(x, y, z));
                const float e = (r - c).Length();
                if (e < *best)
                {
                    *best = e;
                    *sel = c;
                }
            }
}

} // namespace

// ---- snapping

void cFreeViewer::SnapAxis()
{
    const cMat3 r = State.Orient.ToMat3();
    cMat3 s;
    for (int i = 0; i < 3; i++)
        s.SetRow(i, UnitOrSame(SnapRow(r.Row(i))));
    State.Orient = s.ToQuat();
    Update();
}

void cFreeViewer::SnapAxisEx(bool cube, bool steep, bool steeper)
{
    if (!cube && !steep && !steeper)
    {
        SnapAxis();
        return;
    }
    const cMat3 r = State.Orient.ToMat3();
    cMat3 s;
    for (int i = 0; i < 3; i++)
    {
        const cVec3 row = r.Row(i);
        const cVec3 unit = UnitOrSame(row);
        cVec3 sel = row;
        float best = 2.0f;
        if (steep) TryCandidates(unit, 2.0f, &sel, &best);
        if (steeper) TryCandidates(unit, 2.45f, &sel, &best);
        if (cube) TryCandidates(unit, 1.0f, &sel, &best);
        s.SetRow(i, sel);
    }
    State.Orient = s.ToQuat();
    Update();
}

void cFreeViewer::SnapAxisEx2(bool reset, bool topView, bool northUp)
{
    if (reset)
    {
        Offset = cVec2(0.0f, 0.0f);
        Center = cVec3(0.0f, 0.0f, 0.0f);
        Distance = 0.0f;
        Update();
    }
    if (!topView && !northUp) return;
    const cVec3 u = State.Orient.ToMat3().Row(1);
    const float h = std::sqrt(u.x * u.x + u.z * u.z);
    cVec3 right(1.0f, 0.0f, 0.0f), up(0.0f, 0.0f, -1.0f);
    if (!northUp && !(h < 0.1f))
    {
        up = cVec3(u.x, 0.0f, u.z) / h;
        right = cVec3(-u.z, 0.0f, u.x) / h;
    }
    State.Orient = cMat3(right, up, cVec3(0.0f, 1.0f, 0.0f)).ToQuat();
    IsAiming = false;
    IsOffset = false;
    Offset = cVec2(0.0f, 0.0f);
    Update();
}

// ---- framing

void cFreeViewer::Frame(const cBounds& box, const cMat4& m, const cRect& rect)
{
    if (box.Min.x > box.Max.x || box.Min.y > box.Max.y) return;
    const float rw = rect.MaxX - rect.MinX, rh = rect.MaxY - rect.MinY;
    if (!(rw >= 1.0f) || !(rh >= 1.0f)) return;
    const bool wasOrtho = IsOrtho;
    const float vw = State.Viewport.MaxX - State.Viewport.MinX;
    const float vh = State.Viewport.MaxY - State.Viewport.MinY;
    // The perspective fit divides by the viewport (NaN when degenerate); with
    // nothing on screen there is nothing to frame in either projection.
    if (!(vw >= 1.0f) || !(vh >= 1.0f)) return;
    const cQuat orient = State.Orient;
    Home();

    cVec3 p[8];
    box.ToPoints(p);
    for (cVec3& c : p)
    {
        const float x = c.x, y = c.y, z = c.z;
        const float tx = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
        const float ty = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
        const float tz = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
        const float tw = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
        c = tw == 1.0f ? cVec3(tx, ty, tz) : cVec3(tx / tw, ty / tw, tz / tw);
    }
    Center = cSphere::FromPoints(p, 8).Center;
    State.Orient = orient;

    if (wasOrtho)
    {
        IsOrtho = true;
        Update();
        float eR = 0.0f, eU = 0.0f;
        for (const cVec3& c : p)
        {
            eR = std::fmax(eR, std::fabs((c - Center).Dot(Right)));
            eU = std::fmax(eU, std::fabs((c - Center).Dot(Up)));
        }
        eR = std::fmax(eR, 1.0f);
        eU = std::fmax(eU, 1.0f);
        OrthoZoom = std::fmin(rw / (2.0f * eR), rh / (2.0f * eU));
        Update();
        return;
    }

    Update();
    cFrustum f;
    CalcFrustum(&f, 1000.0f);
    f.Scale(cVec2(rw / vw, rh / vh));
    float dist = 0.0f;
    for (int i = cFrustum::PlaneBottom; i <= cFrustum::PlaneRight; i++)
    {
        const cVec3 n = f.Planes[i].Normal;
        float d = f.Planes[i].Dist;
        for (const cVec3& c : p)
            if (n.Dot(c) + d < 0.0f) d = -n.Dot(c);
        const float t = -(n.Dot(Center) + d) / n.Dot(Forward);
        const cVec3 x = Center + Forward * t;
        dist = std::fmax(dist, (x - Center).Length());
    }
    Distance = dist;
    Update();
}

} // namespace quorl
