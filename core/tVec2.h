// The operations cVec2 and dVec2 share, written once over the precision
// traits: point-to-segment distance, segment intersection, the random draws
// and the text form. Both twins derive from this empty base, so their layout
// is two plain fields. The float draws set the vector; the double ones are
// static and return a new vector, so the draws here are protected helpers.
#pragma once

#include "core/tMathTraits.h"

namespace quorl
{

class cStr;

namespace detail
{

// Signed angle in degrees from a to b, in (-180, 180]; NaN for a zero-length argument.
template <class V> auto SignedAngle(const V& a, const V& b) -> decltype(a.x)
{
    using T = decltype(a.x);
    const T c = (a.x * b.x + a.y * b.y) / (a.Length() * b.Length());
    const T angle = ClampedAcos(c) * T(cMath::DegsPerRad);
    const T k = a.x * b.y - a.y * b.x;
    return k < T(0) ? -angle : angle;
}

template <class V, class P> class tVec2Ops
{
  protected:
    using T = typename P::T;

  public:
    // Squared distance from this point to segment a-b; t gets the unclamped parameter.
    T DistanceToLineSegSq(const V& a, const V& b, T* t) const;
    // Whether segments a-b and c-d meet (ends count, parallel never); t and s
    // receive the parameters only on success.
    static bool SegIntersection(const V& a, const V& b, const V& c, const V& d, T* t, T* s);

    cStr ToString(int decimals) const;

  protected:
    // Two draws of cMath::RandRange1, x first.
    static V DrawRange1();
    // A random unit vector, uniform on the circle.
    static V DrawNormal();

  private:
    const V& Self() const { return static_cast<const V&>(*this); }
};

} // namespace detail
} // namespace quorl
