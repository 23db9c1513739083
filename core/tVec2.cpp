// One body for the 2D vector operations of both precisions, instantiated for
// cVec2 and dVec2. Tolerances are the float cMath values widened to the
// scalar type; a degenerate segment takes the parameter 0.5.
#include "core/tVec2.h"

#include "core/cStr.h"
#include "core/cVec2.h"
#include "core/dVec2.h"

namespace quorl
{
namespace detail
{

template <class V, class P>
typename P::T tVec2Ops<V, P>::DistanceToLineSegSq(const V& a, const V& b, T* t) const
{
    const V& p = Self();
    const V d = b - a;
    const T dd = d.Dot(d);
    const T param = dd < T(cMath::Epsilon) ? T(0.5) : (p - a).Dot(d) / dd;
    if (t) *t = param;
    if (param <= T(0)) return (p - a).LengthSq();
    if (param >= T(1)) return (p - b).LengthSq();
    return (p - (a + d * param)).LengthSq();
}

template <class V, class P>
bool tVec2Ops<V, P>::SegIntersection(const V& a, const V& b, const V& c, const V& d, T* t, T* s)
{
    const V r = b - a, q = d - c;
    const T den = r.x * q.y - r.y * q.x;
    if (den == T(0)) return false;
    const V e = c - a;
    const T T_ = (e.x * q.y - e.y * q.x) / den;
    const T S = (e.x * r.y - e.y * r.x) / den;
    if (T_ < T(0) || T_ > T(1) || S < T(0) || S > T(1)) return false;
    if (t) *t = T_;
    if (s) *s = S;
    return true;
}

template <class V, class P> V tVec2Ops<V, P>::DrawRange1()
{
    const T x = cMath::RandRange1();
    const T y = cMath::RandRange1();
    return V(x, y);
}

template <class V, class P> V tVec2Ops<V, P>::DrawNormal()
{
    V v;
    T q;
    do
    {
        v = DrawRange1();
        q = v.x * v.x + v.y * v.y;
    } while (!(q >= T(cMath::Epsilon) && q <= T(1)));
    return v.Normalize();
}

template <class V, class P> cStr tVec2Ops<V, P>::ToString(int decimals) const
{
    const T v[2] = {Self().x, Self().y};
    return cStr::ToString(v, 2, decimals, " ");
}

template class tVec2Ops<cVec2, FloatMath>;
template class tVec2Ops<dVec2, DoubleMath>;

} // namespace detail
} // namespace quorl
