// Sphere (Center, Radius): distance to a plane, ray and segment tests, and
// spheres around point sets. A ray with zero direction misses; the array forms
// of FromPoints give centre 0 and radius 0 for no points.
#pragma once

#include "core/cMathFwd.h"
#include "core/cVec2.h"
#include "core/cVec3.h"

namespace quorl
{

class cPlane;
class cSeg;

class cSphere
{
  public:
    cVec3 Center;
    float Radius;

    cSphere() = default;
    constexpr cSphere(const cVec3& center, float radius) : Center(center), Radius(radius) {}

    // Gap between sphere and plane, signed by the side; 0 when touching or cutting.
    float SignedDistanceToPlane(const cPlane& plane) const;
    // Both roots of the ray-sphere quadratic (negative behind the origin).
    bool RayIntersection(const cVec3& origin, const cVec3& dir, float& tFar, float& tNear) const;
    // First sphere hit along a unit-direction ray; records are stride bytes
    // apart (below 17 means packed).
    static bool RayIntersection(const cSphere* spheres, int count, unsigned long stride, const cVec3& origin,
                                const cVec3& dir, int& index, cVec3& hit, cVec3& normal);
    // The finite segment a-b passes closer to the centre than the radius.
    bool LineIntersection(const cVec3& a, const cVec3& b) const;
    // Distance from the surface to the infinite line of seg, not below 0.
    float DistanceToSeg(const cSeg& seg) const;

    static cSphere FromPoints(const cVec3& a, const cVec3& b, const cVec3& c, const cVec3& d);
    static cSphere FromPoints(const cVec2* points, int n);
    static cSphere FromPoints(const cVec3* points, int n);
};

} // namespace quorl
