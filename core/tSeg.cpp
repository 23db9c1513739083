// One body for the segment operations of both precisions, instantiated for
// cSeg and dSeg: set-up, point projection, point distance and the closest
// points of two segments or lines under the clamp bits. Parameter numerators
// at or below SegSnapEpsilon in magnitude snap to 0 (0.001 for float, 1e-6
// for double; an absolute threshold in both).
#include "core/tSeg.h"

#include "core/cSeg.h"
#include "core/dSeg.h"

namespace quorl
{
namespace detail
{

// Length is stored before IsZero reads it. A raw (3, 0, 4) gives Length 5, InvLength 0.2 and Dir
// (0.6, 0, 0.8); a zero segment keeps its raw Dir and InvLength 1.
template <class S, class P> void tSeg<S, P>::CacheLength()
{
    Length = Dir.Length();
    if (!IsZero())
    {
        InvLength = Scalar(1) / Length;
        Dir *= InvLength;
    }
    else
    {
        InvLength = Scalar(1);
    }
}

template <class S, class P> void tSeg<S, P>::SetFromEnds(const Vec3& a, const Vec3& b, Scalar tolerance)
{
    Tolerance = tolerance;
    Start = a;
    End = b;
    Dir = b - a;
    CacheLength();
}

template <class S, class P> void tSeg<S, P>::SetFromRay(const Vec3& origin, const Vec3& dir, Scalar tolerance)
{
    Tolerance = tolerance;
    Start = origin;
    End = origin + dir;
    Dir = dir;
    CacheLength();
}

template <class S, class P>
typename tSeg<S, P>::Projection tSeg<S, P>::ProjectPoint(ConsiderAs flags, const Vec3& p) const
{
    using T = Scalar;
    Projection r;
    if (IsZero())
    {
        r.T = T(0);
        r.Point = Start;
        return r;
    }
    // Dir is unit, so s is the distance along the segment: Start (0,0,0), End (10,0,0) and p
    // (4,3,0) give s 4, T 0.4 and foot (4,0,0).
    const T s = (p - Start).Dot(Dir);
    r.T = InvLength * s;
    if ((flags & ClampStart) && r.T <= T(0))
        r.Point = Start;
    else if ((flags & ClampEnd) && r.T >= T(1))
        r.Point = End;
    else
        r.Point = Start + Dir * s;
    return r;
}

template <class S, class P>
typename tSeg<S, P>::Scalar tSeg<S, P>::Distance(ConsiderAs flags, const S& seg, const Vec3& p)
{
    if (seg.IsZero()) return (p - seg.Start).Length();
    return (p - seg.ProjectPoint(flags, p).Point).Length();
}

template <class S, class P>
void tSeg<S, P>::ClosestPoints(ConsiderAs flags, const S& A, const S& B, Vec3& onA, Vec3& onB)
{
    using T = Scalar;
    // The ends are used, not the cached Dir, so s and t run from 0 to 1 across each segment.
    const Vec3 u = A.End - A.Start;
    const Vec3 v = B.End - B.Start;
    const Vec3 w = A.Start - B.Start;
    const T a = u.Dot(u), b = u.Dot(v), c = v.Dot(v), d = u.Dot(w), e = v.Dot(w);
    const T D = a * c - b * b;
    T sN, sD, tN, tD;
    // D is 0 for parallel lines or a zero-length segment; s stays 0 and t = e / c is B's parameter
    // nearest A.Start.
    if (D == T(0))
    {
        sN = T(0);
        sD = T(1);
        tN = e;
        tD = c;
    }
    else
    {
        sD = tD = D;
        // These are the line-to-line parameters: A (0,0,0)-(2,0,0) and B (1,1,-1)-(1,1,1) give a
        // 4, b 0, c 4, d -2, e 2, D 16 and sN = tN = 8, so s = t = 0.5 at (1,0,0) and (1,1,0).
        sN = b * e - c * d;
        tN = a * e - b * d;
        // Pinning s to an end of A moves t to B's parameter nearest that end, with (e + b) / c for
        // A.End.
        if ((flags & ClampStart) && sN < T(0))
        {
            sN = T(0);
            tN = e;
            tD = c;
        }
        else if ((flags & ClampEnd) && sN > sD)
        {
            sN = sD;
            tN = e + b;
            tD = c;
        }
    }
    // t is clamped after s, and s then becomes the projection of the chosen end of B onto A, -d /
    // a or (b - d) / a, clamped again by A's bits.
    if ((flags & ClampStart2) && tN < T(0))
    {
        tN = T(0);
        if ((flags & ClampStart) && -d < T(0))
        {
            sN = T(0);
        }
        else if ((flags & ClampEnd) && -d > a)
        {
            sN = sD;
        }
        else
        {
            sN = -d;
            sD = a;
        }
    }
    else if ((flags & ClampEnd2) && tN > tD)
    {
        tN = tD;
        const T r = b - d;
        if ((flags & ClampStart) && r < T(0))
        {
            sN = T(0);
        }
        else if ((flags & ClampEnd) && r > a)
        {
            sN = sD;
        }
        else
        {
            sN = r;
            sD = a;
        }
    }
    // 0.001 for float, 1e-6 for double.
    const T s = std::fabs(sN) <= P::SegSnapEpsilon ? T(0) : sN / sD;
    const T t = std::fabs(tN) <= P::SegSnapEpsilon ? T(0) : tN / tD;
    onA = A.Start + u * s;
    onB = B.Start + v * t;
}

template <class S, class P>
typename tSeg<S, P>::Scalar tSeg<S, P>::Distance(ConsiderAs flags, const S& a, const S& b)
{
    Vec3 onA, onB;
    ClosestPoints(flags, a, b, onA, onB);
    return (onA - onB).Length();
}

// The bodies live only in this file, so these two explicit instantiations are what other files
// link against.
template class tSeg<cSeg, FloatMath>;
template class tSeg<dSeg, DoubleMath>;

} // namespace detail
} // namespace quorl
