// 2D vector operations: signed angle, point-to-segment distance, segment
// intersection, random vectors and the text forms. Degenerate input gives the
// documented values (a zero-length argument to Angle gives NaN).
#include "core/cVec2.h"

#include "core/cStr.h"

namespace quorl {

float cVec2::Angle(const cVec2& a, const cVec2& b) {
    float c = (a.x * b.x + a.y * b.y) / (a.Length() * b.Length());
    float angle = cMath::ClampedAcos(c) * cMath::DegsPerRad;
    float k = a.x * b.y - a.y * b.x;
    return k < 0.0f ? -angle : angle;
}

float cVec2::DistanceToLineSegSq(const cVec2& a, const cVec2& b, float* t) const {
    cVec2 d = b - a;
    float dd = d.Dot(d);
    float param = dd < cMath::Epsilon ? 0.5f : (*this - a).Dot(d) / dd;
    if (t) *t = param;
    if (param <= 0.0f) return (*this - a).LengthSq();
    if (param >= 1.0f) return (*this - b).LengthSq();
    return (*this - (a + d * param)).LengthSq();
}

bool cVec2::SegIntersection(const cVec2& a, const cVec2& b, const cVec2& c, const cVec2& d, float* t, float* s) {
    cVec2 r = b - a, q = d - c;
    float den = r.x * q.y - r.y * q.x;
    if (den == 0.0f) return false;
    cVec2 e = c - a;
    float T = (e.x * q.y - e.y * q.x) / den;
    float S = (e.x * r.y - e.y * r.x) / den;
    if (T < 0.0f || T > 1.0f || S < 0.0f || S > 1.0f) return false;
    if (t) *t = T;
    if (s) *s = S;
    return true;
}

cVec2& cVec2::RandRange1() {
    x = cMath::RandRange1();
    y = cMath::RandRange1();
    return *this;
}

cVec2& cVec2::RandNormal() {
    float q;
    do {
        RandRange1();
        q = x * x + y * y;
    } while (!(q >= cMath::Epsilon && q <= 1.0f));
    return Normalize();
}

cStr cVec2::ToString(int decimals) const {
    const float v[2] = {x, y};
    return cStr::ToString(v, 2, decimals, " ");
}

std::string cVec2::__repr__() const { return std::string(ToString(4).c_str()); }

cStr& operator<<(cStr& s, const cVec2& v) {
    s.Append(v.ToString(2));
    return s;
}

} // namespace quorl
