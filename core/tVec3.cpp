// One body for the 3D vector operations of both precisions, instantiated for
// cVec3 and dVec3. Tolerances and degree factors are the float cMath values
// widened to the scalar type. A zero vector gives the perpendicular frame of
// elevation 0 instead of NaN; bulk transforms divide by w = 0 without a test.
#include "core/tVec3.h"

#include "core/cAngles.h"
#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cStr.h"
#include "core/cVec2.h"
#include "core/cVec3.h"
#include "core/dMat3.h"
#include "core/dMat4.h"
#include "core/dVec2.h"
#include "core/dVec3.h"

namespace quorl
{
namespace detail
{

namespace
{

// Sets c to +1 or -1 by its sign; true when that changed it.
template <class T> bool SnapUnit(T& c)
{
    // Zero is not positive, so it becomes -1; 0.9999 becomes 1 and returns true, while -1 stays
    // and returns false.
    const T s = c > T(0) ? T(1) : T(-1);
    const bool changed = c != s;
    c = s;
    return changed;
}

// Zeroes a and b; true unless both were already 0.
template <class T> bool ZeroPair(T& a, T& b)
{
    const bool changed = !(a == T(0) && b == T(0));
    a = T(0);
    b = T(0);
    return changed;
}

} // namespace

// ---- directions

template <class V, class P> cAngles tVec3Ops<V, P>::ToAngles() const
{
    const V& d = Self();
    // Pitch uses y alone, so it holds only for a unit d; (1, 0, 0) gives pitch 0 and heading
    // atan2(-1, -0) = -90.
    const float pitch = (float)(ClampedAsin(d.y) * T(cMath::DegsPerRad));
    // Unary minus on purpose: (0, 0, 1) must pass -0.0 and give -180.
    const float heading =
        (pitch > -90.0f && pitch < 90.0f) ? (float)(std::atan2(-d.x, -d.z) * T(cMath::DegsPerRad)) : 0.0f;
    return cAngles(pitch, heading, 0.0f);
}

template <class V, class P> V tVec3Ops<V, P>::GetOrthonormal() const
{
    const V n = Self().Normalized();
    V w = n.Cross(V::AxisX);
    // A length under 0.1 means n lies within about 5.7 degrees of the X axis, where the cross
    // product shrinks toward zero; n = (1, 0, 0) falls back to Z and gives (0, -1, 0).
    if ((double)w.Length() < 0.1) w = n.Cross(V::AxisZ);
    return w.Normalize();
}

template <class V, class P> std::pair<V, V> tVec3Ops<V, P>::GetOrthonormalPair() const
{
    const V first = GetOrthonormal();
    // first is unit and perpendicular to n, so their cross is unit too: n = (1, 0, 0) gives (0,
    // -1, 0) and (0, 0, 1).
    return std::pair<V, V>(first, first.Cross(Self().Normalized()));
}

template <class V, class P> void tVec3Ops<V, P>::MakeOrthonormalTo(const V& other)
{
    V& self = Self();
    const V m = other.Normalized();
    self = self - m * self.Dot(m);
    self.Normalize();
}

template <class V, class P> V& tVec3Ops<V, P>::Slerp(const V& a, const V& b, T t)
{
    V& self = Self();
    const V va = a, vb = b; // a or b may be this vector
    if (t <= T(0)) return self = va;
    if (t >= T(1)) return self = vb;
    const T c = va.Dot(vb);
    // Near-equal vectors make sin(theta) tiny, so they take the linear blend; a (1,0,0), b (0,1,0)
    // and t 0.5 give theta 90 degrees, both weights 0.7071 and (0.7071, 0.7071, 0).
    if (T(1) - c > T(cMath::Epsilon))
    {
        const T theta = ClampedAcos(c);
        const T s = std::sin(theta);
        const T wa = std::sin((T(1) - t) * theta) / s;
        const T wb = std::sin(t * theta) / s;
        self = va * wa + vb * wb;
    }
    else
    {
        self = va * (T(1) - t) + vb * t;
    }
    return self;
}

template <class V, class P> bool tVec3Ops<V, P>::FixDegenerateNormal()
{
    T& x = Self().x;
    T& y = Self().y;
    T& z = Self().z;
    // Two zero components pick the axis first, so (0, 0, 0.5) becomes (0, 0, 1); after that a
    // component of exactly ±1 zeroes the others, so (1, 0.2, 0.1) becomes (1, 0, 0).
    if (x == T(0) && y == T(0)) return SnapUnit(z);
    if (x == T(0) && z == T(0)) return SnapUnit(y);
    if (y == T(0) && z == T(0)) return SnapUnit(x);
    if (std::fabs(x) == T(1)) return ZeroPair(y, z);
    if (std::fabs(y) == T(1)) return ZeroPair(x, z);
    if (std::fabs(z) == T(1)) return ZeroPair(x, y);
    return false;
}

template <class V, class P> bool tVec3Ops<V, P>::FixDenormals()
{
    bool any = false;
    T* c[3] = {&Self().x, &Self().y, &Self().z};
    // Zeroing runs before the snap to 1, and only +1 is snapped; an exact 0 or 1 also counts, so
    // (0, 0.5, 0.5) returns true unchanged.
    for (T* p : c)
        if (std::fabs(*p) <= P::DenormalEpsilon)
        {
            *p = T(0);
            any = true;
        }
    for (T* p : c)
        if (std::fabs(*p - T(1)) <= P::DenormalEpsilon)
        {
            *p = T(1);
            any = true;
        }
    return any;
}

template <class V, class P> V& tVec3Ops<V, P>::RandRange1()
{
    V& self = Self();
    self.x = cMath::RandRange1();
    self.y = cMath::RandRange1();
    self.z = cMath::RandRange1();
    return self;
}

template <class V, class P> V& tVec3Ops<V, P>::RandNormal()
{
    V& self = Self();
    T q;
    // Draws with squared length above 1 or below cMath::Epsilon are repeated, so Normalize never
    // gets a near-zero vector.
    do
    {
        RandRange1();
        q = self.x * self.x + self.y * self.y + self.z * self.z;
    } while (!(q >= T(cMath::Epsilon) && q <= T(1)));
    return self.Normalize();
}

template <class V, class P> void tVec3Ops<V, P>::ToPerps(V& first, V& second) const
{
    using Vec2 = typename P::Vec2;
    using Mat3 = typename P::Mat3;
    const V& d = Self();
    // The heading through the shared signed angle (dVec2 has no Angle member).
    const T h = d.x * d.x + d.z * d.z != T(0) ? SignedAngle(Vec2(d.x, d.z), Vec2::AxisY) : T(0);
    const T len = d.Length();
    // A zero vector has no elevation: take 0 rather than asin(0/0).
    const T e = len != T(0) ? ClampedAsin(d.y / len) * T(cMath::DegsPerRad) : T(0);
    const Mat3 r = Mat3::RotationY(-h) * Mat3::RotationX(e);
    first = r.Column(0);
    second = r.Column(1);
}

template <class V, class P> V tVec3Ops<V, P>::ToPerp() const
{
    V first, second;
    ToPerps(first, second);
    return first;
}

// ---- bulk transforms

template <class V, class P> void tVec3Ops<V, P>::TransformCoordinate(V* points, int n, const Mat4& m)
{
    // The matrix in locals: a store to a point could alias it, so reading it
    // through the reference reloads all sixteen elements for every point.
    const T a00 = m.m[0][0], a01 = m.m[0][1], a02 = m.m[0][2], a03 = m.m[0][3];
    const T a10 = m.m[1][0], a11 = m.m[1][1], a12 = m.m[1][2], a13 = m.m[1][3];
    const T a20 = m.m[2][0], a21 = m.m[2][1], a22 = m.m[2][2], a23 = m.m[2][3];
    const T a30 = m.m[3][0], a31 = m.m[3][1], a32 = m.m[3][2], a33 = m.m[3][3];
    for (int i = 0; i < n; i++)
    {
        V& p = points[i];
        // This is row-vector form with translation in row 3: the identity with m[3] = (5, 0, 0, 1)
        // turns (1, 2, 3) into (6, 2, 3) with w 1.
        T x = p.x * a00 + p.y * a10 + p.z * a20 + a30;
        T y = p.x * a01 + p.y * a11 + p.z * a21 + a31;
        T z = p.x * a02 + p.y * a12 + p.z * a22 + a32;
        const T w = p.x * a03 + p.y * a13 + p.z * a23 + a33;
        // A w of exactly 1 skips the divide; a projective m giving w = 2 halves x, y and z.
        if (w != T(1))
        {
            const T inv = T(1) / w;
            x *= inv;
            y *= inv;
            z *= inv;
        }
        // p is written only after all four sums have read its old x, y and z.
        p = V(x, y, z);
    }
}

template <class V, class P> void tVec3Ops<V, P>::TransformCoordinate(cList<V>* points, const Mat4& m)
{
    // Element 0 must exist to take its address, so a null or empty list returns first.
    if (!points || points->Count() == 0) return;
    TransformCoordinate(&(*points)[0], points->Count(), m);
}

template <class V, class P> void tVec3Ops<V, P>::TransformNormal(V* vectors, int n, const Mat4& m)
{
    const T(*a)[4] = m.m;
    for (int i = 0; i < n; i++)
    {
        V& v = vectors[i];
        // Every sum reads the old components before the assignment, and row 3 and column 3 of m
        // are ignored.
        v = V(v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0], v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1],
              v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2]);
    }
}

template <class V, class P> void tVec3Ops<V, P>::TransformNormal(cList<V>* vectors, const Mat4& m)
{
    if (!vectors || vectors->Count() == 0) return;
    TransformNormal(&(*vectors)[0], vectors->Count(), m);
}

// ---- intersection tests

template <class V, class P>
bool tVec3Ops<V, P>::RayTri(const V& origin, const V& dir, const V& a, const V& b, const V& c, T& u, T& v,
                            T& t, bool cullBackFaces)
{
    const T kDet = T(1e-6f); // the float threshold, widened for double
    const V e1 = b - a, e2 = c - a;
    const V p = dir.Cross(e2);
    // A det within 1e-6 of zero means dir lies nearly in the plane, so the ray misses. u and v
    // stay scaled by det, so the bounds compare with det and the divide waits for a hit.
    const T det = e1.Dot(p);
    const V tv = origin - a;
    const V q = tv.Cross(e1);
    if (det > kDet)
    {
        u = tv.Dot(p);
        if (u < T(0) || u > det) return false;
        v = dir.Dot(q);
        if (v < T(0) || u + v > det) return false;
    }
    else if (det < -kDet && !cullBackFaces)
    {
        // Origin (0.2, 0.2, -1), dir (0, 0, 1) and triangle (0,0,0), (1,0,0), (0,1,0) land here
        // with det -1 and u = v = -0.2, so cullBackFaces rejects the hit; without it, t is 1 and u
        // = v = 0.2.
        u = tv.Dot(p);
        if (u > T(0) || u < det) return false;
        v = dir.Dot(q);
        if (v > T(0) || u + v < det) return false;
    }
    else
    {
        return false;
    }
    const T inv = T(1) / det;
    t = e2.Dot(q) * inv;
    u *= inv;
    v *= inv;
    return true;
}

template <class V, class P>
bool tVec3Ops<V, P>::PointInTriangle(const V& p, const V& a, const V& b, const V& c)
{
    const V e0 = b - a, e1 = c - a, w = p - a;
    const T d00 = e0.Dot(e0), d11 = e1.Dot(e1), d01 = e0.Dot(e1);
    const T w0 = w.Dot(e0), w1 = w.Dot(e1);
    // U and V_ are barycentric weights times den, so edges a-b and a-c count as inside while b-c
    // does not. The part of p off the plane drops out, so (0.25, 0.25, 5) over triangle (0,0,0),
    // (1,0,0), (0,1,0) is inside.
    const T U = w0 * d11 - d01 * w1;
    const T V_ = w1 * d00 - d01 * w0;
    const T den = d00 * d11 - d01 * d01;
    return U >= T(0) && V_ >= T(0) && U + V_ - den < T(0);
}

template <class V, class P> cStr tVec3Ops<V, P>::ToString(int decimals) const
{
    const T v[3] = {Self().x, Self().y, Self().z};
    return cStr::ToString(v, 3, decimals, " ");
}

template class tVec3Ops<cVec3, FloatMath>;
template class tVec3Ops<dVec3, DoubleMath>;

} // namespace detail
} // namespace quorl
