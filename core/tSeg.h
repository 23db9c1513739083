// The segment cSeg and dSeg share, written once over the precision traits:
// the fields (Start, End, Tolerance, Dir, Length, InvLength, in that order),
// the clamp bits and every operation. A segment is zero when Length < 1e-10
// in both precisions; ClosestPoints snaps parameter numerators at the traits'
// SegSnapEpsilon (an absolute threshold). Internal; use cSeg or dSeg.
#pragma once

#include "core/tMathTraits.h"

namespace quorl
{
namespace detail
{

// The ConsiderAs bits, one type for both precisions; a fixed int base, so any
// combination a caller makes is a value of the type.
struct SegClampBits
{
    enum ConsiderAs : int
    {
        ClampStart = 0x10,
        ClampEnd = 0x20,
        ClampStart2 = 0x40,
        ClampEnd2 = 0x80,
    };
};

inline SegClampBits::ConsiderAs operator|(SegClampBits::ConsiderAs a, SegClampBits::ConsiderAs b)
{
    return (SegClampBits::ConsiderAs)((int)a | (int)b);
}

template <class S, class P> class tSeg : public SegClampBits
{
  protected:
    using Scalar = typename P::T;
    using Vec3 = typename P::Vec3;

  public:
    // Result of ProjectPoint: parameter, an unused slot (left zero), foot.
    struct Projection
    {
        Scalar T = 0;
        Vec3 Unused = Vec3(0, 0, 0);
        Vec3 Point = Vec3(0, 0, 0);
    };

    Vec3 Start;
    Vec3 End;
    Scalar Tolerance;
    Vec3 Dir;
    Scalar Length;
    Scalar InvLength;

    void SetFromEnds(const Vec3& a, const Vec3& b, Scalar tolerance);
    void SetFromRay(const Vec3& origin, const Vec3& dir, Scalar tolerance);
    bool IsZero() const { return (double)Length < 1e-10; }
    void AssertValid() const {}

    // Parameter (never clamped) and foot of p; the foot clamps by the flags.
    Projection ProjectPoint(ConsiderAs flags, const Vec3& p) const;
    static Scalar Distance(ConsiderAs flags, const S& seg, const Vec3& p);
    // Closest points of two segments or lines; bits 0x10/0x20 clamp a, 0x40/0x80 clamp b.
    static void ClosestPoints(ConsiderAs flags, const S& a, const S& b, Vec3& onA, Vec3& onB);
    static Scalar Distance(ConsiderAs flags, const S& a, const S& b);

  private:
    // Dir, Length and InvLength from Dir holding the raw difference.
    void CacheLength();
};

} // namespace detail
} // namespace quorl
