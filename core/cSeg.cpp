// Segment set-up, point projection, point distance and the closest points of
// two segments or lines under the clamp bits. Parameter numerators at or below
// cMath::Epsilon in magnitude snap to 0 (an absolute threshold).
#include "core/cSeg.h"

#include <cmath>

namespace quorl {

// A length below 1e-10 leaves Dir as the raw difference and InvLength at 1, so ProjectPoint never
// divides by zero. For example a=(0,0,0), b=(3,4,0) gives Length 5, InvLength 0.2 and Dir
// (0.6,0.8,0).
void cSeg::SetFromEnds(const cVec3& a, const cVec3& b, float tolerance) {
    Tolerance = tolerance;
    Start = a;
    End = b;
    Dir = b - a;
    Length = Dir.Length();
    if (!((double)Length < 1e-10)) {
        InvLength = 1.0f / Length;
        Dir *= InvLength;
    } else {
        InvLength = 1.0f;
    }
}

// End is origin + dir, so parameter 1 lies one dir beyond the origin and Length is |dir|.
void cSeg::SetFromRay(const cVec3& origin, const cVec3& dir, float tolerance) {
    Tolerance = tolerance;
    Start = origin;
    End = origin + dir;
    Dir = dir;
    Length = Dir.Length();
    if (!((double)Length < 1e-10)) {
        InvLength = 1.0f / Length;
        Dir *= InvLength;
    } else {
        InvLength = 1.0f;
    }
}

cSeg::Projection cSeg::ProjectPoint(ConsiderAs flags, const cVec3& p) const {
    Projection r;
    if (IsZero()) {
        r.T = 0.0f;
        r.Point = Start;
        return r;
    }
    // s is the distance along the unit Dir, and T scales it so Start is 0 and End is 1. On a
    // length-5 segment, s=10 gives T=2: with ClampEnd the point is End, otherwise Start + Dir*10.
    const float s = (p - Start).Dot(Dir);
    r.T = InvLength * s;
    if ((flags & ClampStart) && r.T <= 0.0f) r.Point = Start;
    else if ((flags & ClampEnd) && r.T >= 1.0f) r.Point = End;
    else r.Point = Start + Dir * s;
    return r;
}

float cSeg::Distance(ConsiderAs flags, const cSeg& seg, const cVec3& p) {
    if (seg.IsZero()) return (p - seg.Start).Length();
    return (p - seg.ProjectPoint(flags, p).Point).Length();
}

// Minimises |w + s·u - t·v|² with s and t kept as numerator/denominator pairs. D is 0 for parallel
// or zero-length input: then s is fixed at 0 and t = e/c projects A.Start onto B.
void cSeg::ClosestPoints(ConsiderAs flags, const cSeg& A, const cSeg& B, cVec3& onA, cVec3& onB) {
    const cVec3 u = A.End - A.Start;
    const cVec3 v = B.End - B.Start;
    const cVec3 w = A.Start - B.Start;
    const float a = u.Dot(u), b = u.Dot(v), c = v.Dot(v), d = u.Dot(w), e = v.Dot(w);
    const float D = a * c - b * b;
    float sN, sD, tN, tD;
    if (D == 0.0f) {
        sN = 0.0f;
        sD = 1.0f;
        tN = e;
        tD = c;
    } else {
        sD = tD = D;
        sN = b * e - c * d;
        tN = a * e - b * d;
        // Clamping s to 0 or 1 moves t to the point on B closest to A.Start (e/c) or A.End
        // ((e+b)/c).
        if ((flags & ClampStart) && sN < 0.0f) {
            sN = 0.0f;
            tN = e;
            tD = c;
        } else if ((flags & ClampEnd) && sN > sD) {
            sN = sD;
            tN = e + b;
            tD = c;
        }
    }
    // Once t is clamped to B.Start or B.End, s is recomputed as the projection of that end onto A,
    // (-d)/a or (b-d)/a, and clamped again by A's bits.
    if ((flags & ClampStart2) && tN < 0.0f) {
        tN = 0.0f;
        if ((flags & ClampStart) && -d < 0.0f) {
            sN = 0.0f;
        } else if ((flags & ClampEnd) && -d > a) {
            sN = sD;
        } else {
            sN = -d;
            sD = a;
        }
    } else if ((flags & ClampEnd2) && tN > tD) {
        tN = tD;
        const float r = b - d;
        if ((flags & ClampStart) && r < 0.0f) {
            sN = 0.0f;
        } else if ((flags & ClampEnd) && r > a) {
            sN = sD;
        } else {
            sN = r;
            sD = a;
        }
    }
    // When B has zero length, e is exactly 0, so the snap turns t = 0/0 into 0.
    const float s = std::fabs(sN) <= cMath::Epsilon ? 0.0f : sN / sD;
    const float t = std::fabs(tN) <= cMath::Epsilon ? 0.0f : tN / tD;
    onA = A.Start + u * s;
    onB = B.Start + v * t;
}

float cSeg::Distance(ConsiderAs flags, const cSeg& a, const cSeg& b) {
    cVec3 onA, onB;
    ClosestPoints(flags, a, b, onA, onB);
    return (onA - onB).Length();
}

} // namespace quorl
