// Questions asked of an up-to-date camera: point culling against its planes,
// the pick ray under a pixel, the pixel of a point pulled into the view volume,
// and the world-space frustum between two distances. Read-only; nothing here
// updates the camera.
#include "render/cFrustum.h"
#include "render/cViewer.h"

#include <cmath>

#include "core/cMath.h"
#include "core/cVec4.h"

namespace quorl
{

namespace
{

// (p, 1)·m with x, y, z divided by w unless w is exactly 1.
cVec3 Project(const cVec3& p, const cMat4& m)
{
    const cVec4 r = cVec4(p.x, p.y, p.z, 1.0f) * m;
    if (r.w == 1.0f) return cVec3(r.x, r.y, r.z);
    return cVec3(r.x / r.w, r.y / r.w, r.z / r.w);
}

float Distance(const cPlane& plane, const cVec3& p)
{
    return plane.Normal.Dot(p) + plane.Dist;
}

} // namespace

bool cViewer::CullPoint(const cVec3& p) const
{
    for (const cPlane& plane : Planes)
        if (Distance(plane, p) < 0.0f) return true;
    return false;
}

cSeg cViewer::GetPickRay(const cVec2& screenPoint) const
{
    const cVec3 start = Project(cVec3(screenPoint.x, screenPoint.y, 0.0f), ScreenToWorld);
    const cVec3 dir = State.IsOrtho ? Forward : start - State.Pos;
    cSeg ray;
    ray.SetFromRay(start, dir, cMath::Epsilon);
    return ray;
}

bool cViewer::WorldToClosestScreenPoint(const cVec3& p, cVec2* screen, cVec2* unclamped) const
{
    cFrustum f;
    CalcFrustum(&f, State.ZNear, State.ZFar);
    bool inside = true;

    const cVec3 m = f.Planes[cFrustum::PlaneNear].Normal;
    const float d = Distance(f.Planes[cFrustum::PlaneNear], p);
    cVec3 q = p;
    if (d > 0.0f)
    {
        q = p - m * d;
        inside = false;
    }
    if (unclamped)
    {
        const cVec3 s = Project(q, WorldToScreen);
        *unclamped = cVec2(s.x, s.y);
    }

    // The far plane is not tested: a distant point still has a direction.
    static const int sides[4] = {cFrustum::PlaneBottom, cFrustum::PlaneTop, cFrustum::PlaneLeft,
                                 cFrustum::PlaneRight};
    for (int i : sides)
    {
        const float e = Distance(f.Planes[i], q);
        if (!(e > 0.0f)) continue;
        const cVec3& n = f.Planes[i].Normal;
        const float a = n.Dot(m);
        cVec3 along = n - m * a; // the part of n within the near plane
        const float len = along.Length();
        if (len > 0.0f) along = along / len;
        const float j = n.Dot(along);
        if (j != 0.0f) q = q + along * (-e / j);
        inside = false;
    }
    if (screen)
    {
        const cVec3 s = Project(q, WorldToScreen);
        *screen = cVec2(s.x, s.y);
    }
    return inside;
}

void cViewer::CalcFrustum(cFrustum* frustum, float zNear, float zFar) const
{
    *frustum = cFrustum::Zero;
    const float hn = std::tan(State.Fov * cMath::RadsPerDeg * 0.5f) * zNear;
    const float wn = CurAspect * hn;
    const float hf = hn * zFar / zNear;
    const float wf = wn * zFar / zNear;
    cVec3* c = frustum->Points;
    c[0] = cVec3(-wn, -hn, -zNear);
    c[1] = cVec3(wn, -hn, -zNear);
    c[2] = cVec3(wn, hn, -zNear);
    c[3] = cVec3(-wn, hn, -zNear);
    c[4] = cVec3(-wf, -hf, -zFar);
    c[5] = cVec3(wf, -hf, -zFar);
    c[6] = cVec3(wf, hf, -zFar);
    c[7] = cVec3(-wf, hf, -zFar);
    cVec3::TransformCoordinate(c, 8, ViewInverse);
    frustum->CalcPlanes();
}

void cViewer::CalcFrustum(cFrustum* frustum, float zFar) const
{
    CalcFrustum(frustum, State.ZNear, zFar);
}

} // namespace quorl
