// Double-precision segment: the operations of cSeg in double. Closest-point
// parameter numerators at or below cMath::dEpsilon (1e-6) in magnitude snap
// to 0, where the float segment uses 0.001.
#include "core/dSeg.h"

#include <cmath>

namespace quorl {

// a = (0, 0, 0), b = (3, 4, 0) gives Length 5, InvLength 0.2, Dir (0.6, 0.8, 0). Below 1e-10, Dir
// keeps the raw difference and InvLength is 1.
void dSeg::SetFromEnds(const dVec3& a, const dVec3& b, double tolerance) {
    Tolerance = tolerance;
    Start = a;
    End = b;
    Dir = b - a;
    Length = Dir.Length();
    if (!(Length < 1e-10)) {
        InvLength = 1.0 / Length;
        Dir *= InvLength;
    } else {
        InvLength = 1.0;
    }
}

// End is origin + dir, so T = 1 lies one dir away: dir (0, 0, 2) gives Length 2, Dir (0, 0, 1).
void dSeg::SetFromRay(const dVec3& origin, const dVec3& dir, double tolerance) {
    Tolerance = tolerance;
    Start = origin;
    End = origin + dir;
    Dir = dir;
    Length = Dir.Length();
    if (!(Length < 1e-10)) {
        InvLength = 1.0 / Length;
        Dir *= InvLength;
    } else {
        InvLength = 1.0;
    }
}

// s is the distance along the unit Dir and T = s / Length, 0 at Start and 1 at End. Flags move
// only Point; T stays unclamped. Start (0,0,0), End (10,0,0), p (15,3,0): T 1.5, Point End with
// ClampEnd, else (15,0,0).
dSeg::Projection dSeg::ProjectPoint(ConsiderAs flags, const dVec3& p) const {
    Projection r;
    if (IsZero()) {
        r.T = 0.0;
        r.Point = Start;
        return r;
    }
    const double s = (p - Start).Dot(Dir);
    r.T = InvLength * s;
    if ((flags & ClampStart) && r.T <= 0.0) r.Point = Start;
    else if ((flags & ClampEnd) && r.T >= 1.0) r.Point = End;
    else r.Point = Start + Dir * s;
    return r;
}

double dSeg::Distance(ConsiderAs flags, const dSeg& seg, const dVec3& p) {
    if (seg.IsZero()) return (p - seg.Start).Length();
    return (p - seg.ProjectPoint(flags, p).Point).Length();
}

// u and v are unnormalised, so s and t run 0..1 over each segment. D is zero for parallel segments
// or a zero-length one; then s is 0 and t projects A.Start onto B.
void dSeg::ClosestPoints(ConsiderAs flags, const dSeg& A, const dSeg& B, dVec3& onA, dVec3& onB) {
    const dVec3 u = A.End - A.Start;
    const dVec3 v = B.End - B.Start;
    const dVec3 w = A.Start - B.Start;
    const double a = u.Dot(u), b = u.Dot(v), c = v.Dot(v), d = u.Dot(w), e = v.Dot(w);
    const double D = a * c - b * b;
    double sN, sD, tN, tD;
    if (D == 0.0) {
        sN = 0.0;
        sD = 1.0;
        tN = e;
        tD = c;
    } else {
        sD = tD = D;
        sN = b * e - c * d;
        tN = a * e - b * d;
        if ((flags & ClampStart) && sN < 0.0) {
            sN = 0.0;
            tN = e;
            tD = c;
        } else if ((flags & ClampEnd) && sN > sD) {
            sN = sD;
            tN = e + b;
            tD = c;
        }
    }
    // Clamping t recomputes s: -d/a projects B.Start onto A, (b - d)/a projects B.End.
    if ((flags & ClampStart2) && tN < 0.0) {
        tN = 0.0;
        if ((flags & ClampStart) && -d < 0.0) {
            sN = 0.0;
        } else if ((flags & ClampEnd) && -d > a) {
            sN = sD;
        } else {
            sN = -d;
            sD = a;
        }
    } else if ((flags & ClampEnd2) && tN > tD) {
        tN = tD;
        const double r = b - d;
        if ((flags & ClampStart) && r < 0.0) {
            sN = 0.0;
        } else if ((flags & ClampEnd) && r > a) {
            sN = sD;
        } else {
            sN = r;
            sD = a;
        }
    }
    // A zero-length B makes e, tN and tD all 0, so the snap gives t = 0 instead of 0/0; a zero A
    // leaves sN at 0 likewise.
    const double s = std::fabs(sN) <= cMath::dEpsilon ? 0.0 : sN / sD;
    const double t = std::fabs(tN) <= cMath::dEpsilon ? 0.0 : tN / tD;
    onA = A.Start + u * s;
    onB = B.Start + v * t;
}

double dSeg::Distance(ConsiderAs flags, const dSeg& a, const dSeg& b) {
    dVec3 onA, onB;
    ClosestPoints(flags, a, b, onA, onB);
    return (onA - onB).Length();
}

} // namespace quorl
