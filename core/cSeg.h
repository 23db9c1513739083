// 3D segment with a cached unit direction and length. A segment is zero when
// Length < 1e-10 (then Dir is the raw difference and InvLength 1). The
// ConsiderAs bits say which ends clamp; without them a segment is a line.
// The derived fields are valid only after SetFromEnds or SetFromRay.
#pragma once

#include "core/cVec3.h"

namespace quorl {

class cSeg {
public:
    enum ConsiderAs {
        ClampStart = 0x10,
        ClampEnd = 0x20,
        ClampStart2 = 0x40,
        ClampEnd2 = 0x80,
    };

    // Result of ProjectPoint: parameter, an unused slot (left zero), foot.
    struct Projection {
        float T = 0.0f;
        cVec3 Unused = cVec3(0.0f, 0.0f, 0.0f);
        cVec3 Point = cVec3(0.0f, 0.0f, 0.0f);
    };

    cVec3 Start;
    cVec3 End;
    float Tolerance;
    cVec3 Dir;
    float Length;
    float InvLength;

    void SetFromEnds(const cVec3& a, const cVec3& b, float tolerance);
    void SetFromRay(const cVec3& origin, const cVec3& dir, float tolerance);
    bool IsZero() const { return (double)Length < 1e-10; }
    void AssertValid() const {}

    // Parameter (never clamped) and foot of p; the foot clamps by the flags.
    Projection ProjectPoint(ConsiderAs flags, const cVec3& p) const;
    static float Distance(ConsiderAs flags, const cSeg& seg, const cVec3& p);
    // Closest points of two segments or lines; bits 0x10/0x20 clamp a, 0x40/0x80 clamp b.
    static void ClosestPoints(ConsiderAs flags, const cSeg& a, const cSeg& b, cVec3& onA, cVec3& onB);
    static float Distance(ConsiderAs flags, const cSeg& a, const cSeg& b);
};

inline cSeg::ConsiderAs operator|(cSeg::ConsiderAs a, cSeg::ConsiderAs b) {
    return (cSeg::ConsiderAs)((int)a | (int)b);
}

} // namespace quorl
