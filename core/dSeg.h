// Double-precision twin of cSeg: the same fields, ConsiderAs bits and
// operations in double. Zero below a length of 1e-10, like cSeg; only
// ClosestPoints differs, snapping parameter numerators at 1e-6, not 0.001.
#pragma once

#include "core/cSeg.h"
#include "core/dVec3.h"

namespace quorl {

class dSeg {
public:
    typedef cSeg::ConsiderAs ConsiderAs;
    static constexpr ConsiderAs ClampStart = cSeg::ClampStart;
    static constexpr ConsiderAs ClampEnd = cSeg::ClampEnd;
    static constexpr ConsiderAs ClampStart2 = cSeg::ClampStart2;
    static constexpr ConsiderAs ClampEnd2 = cSeg::ClampEnd2;

    struct Projection {
        double T = 0.0;
        dVec3 Unused = dVec3(0.0, 0.0, 0.0);
        dVec3 Point = dVec3(0.0, 0.0, 0.0);
    };

    dVec3 Start;
    dVec3 End;
    double Tolerance;
    dVec3 Dir;
    double Length;
    double InvLength;

    void SetFromEnds(const dVec3& start, const dVec3& end, double tolerance);
    void SetFromRay(const dVec3& origin, const dVec3& dir, double tolerance);
    bool IsZero() const { return Length < 1e-10; }
    void AssertValid() const {}

    Projection ProjectPoint(ConsiderAs flags, const dVec3& p) const;
    static double Distance(ConsiderAs flags, const dSeg& seg, const dVec3& p);
    static void ClosestPoints(ConsiderAs flags, const dSeg& a, const dSeg& b, dVec3& onA, dVec3& onB);
    static double Distance(ConsiderAs flags, const dSeg& a, const dSeg& b);
};

} // namespace quorl
