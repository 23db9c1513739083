// Oriented plane: Normal and Dist, the signed distance of p being
// Normal·p + Dist (positive on the normal's side). Mirroring an orientation,
// the box-below-plane test and a double-precision least-squares fit.
// Default construction leaves the fields unset.
#pragma once

#include "core/cList.h"
#include "core/cMathFwd.h"
#include "core/cVec3.h"

namespace quorl
{

class cPlane
{
  public:
    cVec3 Normal;
    float Dist;

    cPlane() = default;
    constexpr cPlane(const cVec3& normal, float dist) : Normal(normal), Dist(dist) {}

    // The orientation reflected in the plane (kept right-handed).
    cQuat MirrorOrient(const cQuat& orient) const;
    // True when all eight corners of box, transformed by m, lie on or below the plane.
    bool BelowPlane(const cBounds& box, const cMat4& m) const;
    // Least-squares plane through the points; an empty list leaves the plane alone.
    void FitToPoints(const cList<cVec3>& points);
};

} // namespace quorl
