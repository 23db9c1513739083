// Sphere tests and constructions. Records of the many-sphere ray test are
// copied out with memcpy, since a caller's stride need not keep them aligned.
// A ray with zero direction misses one sphere; no points give an empty sphere.
#include "core/cSphere.h"
#include "core/cBounds.h"
#include "core/cPlane.h"
#include "core/cSeg.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace quorl
{

// s is the plane value at the centre. With Radius 2, s=5 gives 3 and s=-5 gives -3; any |s| ≤ 2
// gives 0.
float cSphere::SignedDistanceToPlane(const cPlane& plane) const
{
    const float s = plane.Normal.Dot(Center) + plane.Dist;
    if (s > Radius) return s - Radius;
    if (s < -Radius) return s + Radius;
    return 0.0f;
}

bool cSphere::RayIntersection(const cVec3& origin, const cVec3& dir, float& tFar, float& tNear) const
{
    const cVec3 m = origin - Center;
    const float A = dir.Dot(dir);
    if (A == 0.0f) return false; // no direction: the roots would be 0/0
    const float B = dir.Dot(m);
    // C is pre-scaled by A, so disc = B² - A·C₀. For origin (0,0,-5), dir (0,0,1), centre 0 and
    // radius 1: B=-5, C=24, disc=1, tFar=6, tNear=4.
    const float C = (m.Dot(m) - Radius * Radius) * A;
    const float disc = B * B - C;
    if (disc < 0.0f) return false;
    const float r = std::sqrt(disc);
    tFar = (r - B) / A;
    tNear = (-B - r) / A;
    return true;
}

bool cSphere::RayIntersection(const cSphere* spheres, int count, unsigned long stride, const cVec3& origin,
                              const cVec3& dir, int& index, cVec3& hit, cVec3& normal)
{
    if (count <= 0 || !spheres) return false;
    if (stride < 17) stride = sizeof(cSphere);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(spheres);
    float best = FLT_MAX;
    bool found = false;
    int bestIndex = 0;
    cVec3 bestHit, bestNormal;
    for (int i = 0; i < count; i++)
    {
        cSphere s;
        memcpy(&s, bytes + (size_t)i * stride, sizeof(cSphere));
        // u is the distance along dir to the centre's foot point. A centre at or behind the origin
        // is skipped, and so is one whose foot point lies beyond the best hit so far.
        const float u = (s.Center - origin).Dot(dir);
        if (!(u > 0.0f && best > u)) continue;
        const cVec3 q = origin + dir * u;
        // g is R² minus the squared distance from the ray to the centre; the entry point lies
        // sqrt(g) before q. For origin 0, dir (1,0,0) and centre (5,1,0) with R 2: g=3, so the hit
        // is at x≈3.27.
        const float g = s.Radius * s.Radius - (q - s.Center).LengthSq();
        if (g > 0.0f)
        {
            bestIndex = i;
            bestHit = q - dir * std::sqrt(g);
            bestNormal = bestHit - s.Center;
            best = (bestHit - origin).Length();
            found = true;
        }
    }
    if (!found) return false;
    index = bestIndex;
    hit = bestHit;
    // Only the winning normal is normalised.
    normal = bestNormal.Normalized();
    return true;
}

bool cSphere::LineIntersection(const cVec3& a, const cVec3& b) const
{
    cSeg seg;
    seg.SetFromEnds(a, b, cMath::Epsilon);
    // A zero-length segment misses even when its point lies inside the sphere.
    if (seg.IsZero()) return false;
    return cSeg::Distance((cSeg::ConsiderAs)(cSeg::ClampStart | cSeg::ClampEnd), seg, Center) < Radius;
}

float cSphere::DistanceToSeg(const cSeg& seg) const
{
    // With no clamp bits the segment counts as its infinite line. A line that enters the sphere
    // gives 0.
    const float d = cSeg::Distance((cSeg::ConsiderAs)0, seg, Center) - Radius;
    return d > 0.0f ? d : 0.0f;
}

// The sphere is centred at the centroid, with its radius set by the farthest point. It holds all
// four points but is not the smallest such sphere.
cSphere cSphere::FromPoints(const cVec3& a, const cVec3& b, const cVec3& c, const cVec3& d)
{
    cSphere s;
    s.Center = (a + b + c + d) * 0.25f;
    float best = (a - s.Center).LengthSq();
    const cVec3* rest[3] = {&b, &c, &d};
    for (const cVec3* p : rest)
    {
        const float q = (*p - s.Center).LengthSq();
        if (q > best) best = q;
    }
    s.Radius = std::sqrt(best);
    return s;
}

// The centre is the middle of the bounding rectangle at z=0. For (0,0), (4,0) and (0,2) that is
// (2,1), with radius sqrt(5).
cSphere cSphere::FromPoints(const cVec2* points, int n)
{
    if (n <= 0 || !points) return cSphere(cVec3::Zero, 0.0f);
    cVec2 lo = points[0], hi = points[0];
    for (int i = 1; i < n; i++)
    {
        lo.x = std::fmin(lo.x, points[i].x);
        lo.y = std::fmin(lo.y, points[i].y);
        hi.x = std::fmax(hi.x, points[i].x);
        hi.y = std::fmax(hi.y, points[i].y);
    }
    const cVec2 mid = (lo + hi) * 0.5f;
    float best = 0.0f;
    for (int i = 0; i < n; i++)
    {
        const float q = (points[i] - mid).LengthSq();
        if (q > best) best = q;
    }
    return cSphere(cVec3(mid.x, mid.y, 0.0f), std::sqrt(best));
}

cSphere cSphere::FromPoints(const cVec3* points, int n)
{
    if (n <= 0 || !points) return cSphere(cVec3::Zero, 0.0f);
    const cBounds box = cBounds::FromPoints(points, n);
    const cVec3 mid = (box.Min + box.Max) * 0.5f;
    float best = 0.0f;
    for (int i = 0; i < n; i++)
    {
        const float q = (points[i] - mid).LengthSq();
        if (q > best) best = q;
    }
    return cSphere(mid, std::sqrt(best));
}

} // namespace quorl
