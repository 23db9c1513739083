// Double 2D vector operations: point-to-segment distance, segment
// intersection and the static random draws (widened float draws of the
// process-wide generator; no object is changed).
#include "core/dVec2.h"
#include "core/cStr.h"

namespace quorl {

namespace {
constexpr double kEpsilon = (double)cMath::Epsilon;
} // namespace

double dVec2::DistanceToLineSegSq(const dVec2& a, const dVec2& b, double* t) const {
    const dVec2 d = b - a;
    const double dd = d.Dot(d);
    const double param = dd < kEpsilon ? 0.5 : (*this - a).Dot(d) / dd;
    if (t) *t = param;
    if (param <= 0.0) return (*this - a).LengthSq();
    if (param >= 1.0) return (*this - b).LengthSq();
    return (*this - (a + d * param)).LengthSq();
}

bool dVec2::SegIntersection(const dVec2& a, const dVec2& b, const dVec2& c, const dVec2& d, double* t,
                            double* s) {
    const dVec2 r = b - a, q = d - c;
    const double den = r.x * q.y - r.y * q.x;
    if (den == 0.0) return false;
    const dVec2 e = c - a;
    const double T = (e.x * q.y - e.y * q.x) / den;
    const double S = (e.x * r.y - e.y * r.x) / den;
    if (T < 0.0 || T > 1.0 || S < 0.0 || S > 1.0) return false;
    if (t) *t = T;
    if (s) *s = S;
    return true;
}

dVec2 dVec2::RandRange1() {
    const double x = cMath::RandRange1();
    const double y = cMath::RandRange1();
    return dVec2(x, y);
}

dVec2 dVec2::RandNormal() {
    dVec2 v;
    double q;
    do {
        v = RandRange1();
        q = v.LengthSq();
    } while (!(q >= kEpsilon && q <= 1.0));
    return v.Normalize();
}

cStr dVec2::ToString(int decimals) const {
    const double values[2] = {x, y};
    return cStr::ToString(values, 2, decimals, " ");
}

cStr& operator<<(cStr& s, const dVec2& v) {
    s.Append(v.ToString(2));
    return s;
}

} // namespace quorl
