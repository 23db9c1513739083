// One body for the 4x4 matrix builders and queries of both precisions,
// instantiated for cMat4 and dMat4. Degree factors and the projection
// constants are the float cMath values widened. Invert refuses
// |det| <= 1e-14; CubeViewProjection answers the identity for a face outside
// 0..5 instead of reading past its tables.
#include "core/tMat4.h"

#include "core/cAngles.h"
#include "core/cBounds.h"
#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cStr.h"
#include "core/dMat3.h"
#include "core/dMat4.h"

namespace quorl
{
namespace detail
{

// ---- translations, rotations, scalings

template <class M, class P> M tMat4Ops<M, P>::Translation(T x, T y)
{
    // The 2D form fixes z at 0.
    return Translation(x, y, T(0));
}
template <class M, class P> M tMat4Ops<M, P>::Translation(T x, T y, T z)
{
    // Row vectors (x,y,z,1) take their offset from row 3, as ScalingAt and ViewMatrix also show by
    // writing m[3][0..2].
    return M(Mat3::Identity, Vec3(x, y, z));
}
template <class M, class P> M tMat4Ops<M, P>::Translation(const Vec2& t)
{
    return Translation(t.x, t.y, T(0));
}
template <class M, class P> M tMat4Ops<M, P>::Translation(const Vec3& t)
{
    return M(Mat3::Identity, t);
}

template <class M, class P> M tMat4Ops<M, P>::RotationX(T degrees)
{
    // Each rotation reuses the Mat3 builder with a zero translation, so Mat3 and M give the same
    // rotation.
    return M(Mat3::RotationX(degrees), Vec3::Zero);
}
template <class M, class P> M tMat4Ops<M, P>::RotationY(T degrees)
{
    return M(Mat3::RotationY(degrees), Vec3::Zero);
}
template <class M, class P> M tMat4Ops<M, P>::RotationZ(T degrees)
{
    return M(Mat3::RotationZ(degrees), Vec3::Zero);
}
template <class M, class P> M tMat4Ops<M, P>::RotationXYZ(T x, T y, T z)
{
    return M(Mat3::RotationXYZ(x, y, z), Vec3::Zero);
}
template <class M, class P> M tMat4Ops<M, P>::EulerZYX(T x, T y, T z)
{
    return M(Mat3::EulerZYX(x, y, z), Vec3::Zero);
}
template <class M, class P> M tMat4Ops<M, P>::Rotation(const Vec3& axis, T degrees)
{
    return M(Mat3::Rotation(axis, degrees), Vec3::Zero);
}

template <class M, class P> M tMat4Ops<M, P>::RotationAt(const Vec3& point, const Vec3& axis, T degrees)
{
    const Mat3 r = Mat3::Rotation(axis, degrees);
    // v' = (v − point)·r + point = v·r + (point − point·r). With point (1,0,0), axis Z and 90
    // degrees, the offset is (1,−1,0), and the point itself maps to (0,1,0) + (1,−1,0) = (1,0,0),
    // staying fixed.
    return M(r, point - point * r);
}

template <class M, class P> M tMat4Ops<M, P>::RotationAt(const Vec2& point, T degrees)
{
    // Z rotation about the line through (x, y, 0).
    return RotationAt(Vec3(point.x, point.y, T(0)), Vec3::AxisZ, degrees);
}

template <class M, class P> M tMat4Ops<M, P>::Scaling(T s)
{
    return Scaling(s, s, s);
}
template <class M, class P> M tMat4Ops<M, P>::Scaling(T x, T y)
{
    // z keeps scale 1.
    return Scaling(x, y, T(1));
}
template <class M, class P> M tMat4Ops<M, P>::Scaling(T x, T y, T z)
{
    return M(Mat3::Scaling(x, y, z), Vec3::Zero);
}
template <class M, class P> M tMat4Ops<M, P>::Scaling(const Vec2& s)
{
    return Scaling(s.x, s.y, T(1));
}
template <class M, class P> M tMat4Ops<M, P>::Scaling(const Vec3& s)
{
    return Scaling(s.x, s.y, s.z);
}

template <class M, class P> M tMat4Ops<M, P>::ScalingAt(const Vec3& c, const Vec3& s)
{
    // v' = (v − c)·s + c, so the offset per axis is c − c·s. With c = (2,0,0) and s = (3,1,1), x'
    // = 3x − 4, which leaves x = 2 fixed.
    return M(Mat3::Scaling(s), Vec3(c.x - c.x * s.x, c.y - c.y * s.y, c.z - c.z * s.z));
}
template <class M, class P> M tMat4Ops<M, P>::ScalingAt(T x, T y, T s)
{
    return ScalingAt(Vec3(x, y, T(0)), Vec3(s, s, T(1)));
}
template <class M, class P> M tMat4Ops<M, P>::ScalingAt(T x, T y, T sx, T sy)
{
    return ScalingAt(Vec3(x, y, T(0)), Vec3(sx, sy, T(1)));
}
template <class M, class P> M tMat4Ops<M, P>::ScalingAt(const Vec2& c, T s)
{
    return ScalingAt(Vec3(c.x, c.y, T(0)), Vec3(s, s, T(1)));
}
template <class M, class P> M tMat4Ops<M, P>::ScalingAt(const Vec2& c, T sx, T sy)
{
    return ScalingAt(Vec3(c.x, c.y, T(0)), Vec3(sx, sy, T(1)));
}
template <class M, class P> M tMat4Ops<M, P>::ScalingAt(const Vec2& c, const Vec2& s)
{
    return ScalingAt(Vec3(c.x, c.y, T(0)), Vec3(s.x, s.y, T(1)));
}
template <class M, class P> M tMat4Ops<M, P>::ScalingAt(const Vec3& c, T s)
{
    return ScalingAt(c, Vec3(s, s, s));
}
template <class M, class P> M tMat4Ops<M, P>::ScalingAt(const Vec3& c, T sx, T sy, T sz)
{
    return ScalingAt(c, Vec3(sx, sy, sz));
}

// I + (k−1)·dir·dirᵀ is symmetric, so it scales the same way under either vector convention.
template <class M, class P> M tMat4Ops<M, P>::ScalingAt(const Vec3& point, const Vec3& dir, T k)
{
    const T b = k - T(1);
    M r = M::Identity;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.m[i][j] = b * dir[i] * dir[j] + (i == j ? T(1) : T(0));
    // The offset fixes the plane through point normal to dir. With dir = X, point (2,0,0) and k =
    // 3, b = 2 and f = −4, so x' = 3x − 4, which keeps x = 2.
    const T f = -b * point.Dot(dir);
    r.m[3][0] = f * dir.x;
    r.m[3][1] = f * dir.y;
    r.m[3][2] = f * dir.z;
    return r;
}

// ---- projections

template <class M, class P> M tMat4Ops<M, P>::Perspective(T fovY, T aspect, T zNear, T zFar)
{
    // t = tan(fovY/2): fovY 90 gives t = 1, and with aspect 2, m00 = 0.5. Because m23 = −1, clip w
    // = −z, so view z = −zNear maps to depth −1 and z = −zFar to +1. Equal zNear and zFar divide
    // by zero.
    const T t = std::tan(fovY * T(cMath::RadsPerDeg) * T(0.5));
    M r = M::Zero;
    r.m[0][0] = T(1) / (aspect * t);
    r.m[1][1] = T(1) / t;
    r.m[2][2] = (zNear + zFar) / (zNear - zFar);
    r.m[2][3] = T(-1);
    r.m[3][2] = T(2) * zNear * zFar / (zNear - zFar);
    return r;
}

template <class M, class P> M tMat4Ops<M, P>::PerspectiveInf(T fovY, T aspect, T zNear)
{
    const T t = std::tan(fovY * T(cMath::RadsPerDeg) * T(0.5));
    // Perspective with zFar at infinity gives m22 = −1 and m32 = −2·zNear; the e nudge keeps z =
    // −zNear at −1 while depth approaches 1 − e instead of 1 as z goes to −∞.
    const T e = T(cMath::Epsilon); // widened for double: m22 = -0.9989999999525025
    M r = M::Zero;
    r.m[0][0] = T(1) / (aspect * t);
    r.m[1][1] = T(1) / t;
    r.m[2][2] = e - T(1);
    r.m[2][3] = T(-1);
    r.m[3][2] = (e - T(2)) * zNear;
    return r;
}

template <class M, class P> M tMat4Ops<M, P>::Ortho(T width, T height, T zNear, T zFar)
{
    M r = M::Zero;
    r.m[0][0] = T(2) / width;
    r.m[1][1] = T(2) / height;
    // Depth is (z + zNear)/(zNear − zFar): view z = −zNear gives 0 and z = −zFar gives 1. The x
    // and y range is centred on the origin.
    r.m[2][2] = T(1) / (zNear - zFar);
    r.m[3][2] = zNear / (zNear - zFar);
    r.m[3][3] = T(1);
    return r;
}

template <class M, class P> M tMat4Ops<M, P>::Ortho(T left, T right, T bottom, T top, T zNear, T zFar)
{
    M r = M::Zero;
    r.m[0][0] = T(2) / (right - left);
    r.m[1][1] = T(2) / (top - bottom);
    r.m[2][2] = T(1) / (zNear - zFar);
    // These offsets send left and bottom to −1 and right and top to +1; for x, 2l/(r−l) +
    // (l+r)/(l−r) = −1.
    r.m[3][0] = (left + right) / (left - right);
    r.m[3][1] = (bottom + top) / (bottom - top);
    r.m[3][2] = zNear / (zNear - zFar);
    r.m[3][3] = T(1);
    return r;
}

template <class M, class P> M tMat4Ops<M, P>::Ortho(const cBounds& box)
{
    const Vec3 lo(box.Min), hi(box.Max); // the float corners, widened for double
    // The planes are negated because z is negative in front: a box from z −10 to −1 gives zNear 1
    // and zFar 10.
    return Ortho(lo.x, hi.x, lo.y, hi.y, -hi.z, -lo.z);
}

namespace
{

// View matrix from an orientation's right, up and forward at position p: rows
// 0-2 hold the columns R, U, -F and row 3 = (-R·p, -U·p, F·p, 1).
template <class M, class V> M ViewMatrix(const V& r, const V& u, const V& f, const V& p)
{
    // With orthonormal r, u and f, p itself maps to the origin; for example its x is p·r − r·p =
    // 0.
    return M(r.x, u.x, -f.x, 0, //
             r.y, u.y, -f.y, 0, //
             r.z, u.z, -f.z, 0, //
             -r.Dot(p), -u.Dot(p), f.Dot(p), 1);
}

} // namespace

template <class M, class P>
M tMat4Ops<M, P>::CubeViewProjection(const Vec3& position, int face, T zFar, bool gl)
{
    // Rows are read back as right = row 0, up = row 1 and forward = −row 2; GL face 0 thus looks
    // along +X with right −Z and up −Y, while DX face 0 looks along −X.
    static constexpr Mat3 kOrientGL[6] = {
        Mat3(0, 0, -1, 0, -1, 0, -1, 0, 0), Mat3(0, 0, 1, 0, -1, 0, 1, 0, 0),
        Mat3(1, 0, 0, 0, 0, 1, 0, -1, 0),   Mat3(1, 0, 0, 0, 0, -1, 0, 1, 0),
        Mat3(1, 0, 0, 0, -1, 0, 0, 0, -1),  Mat3(-1, 0, 0, 0, -1, 0, 0, 0, 1)};
    static constexpr Mat3 kOrientDX[6] = {
        Mat3(0, 0, 1, 0, -1, 0, 1, 0, 0),  Mat3(0, 0, -1, 0, -1, 0, -1, 0, 0),
        Mat3(-1, 0, 0, 0, 0, 1, 0, 1, 0),  Mat3(-1, 0, 0, 0, 0, -1, 0, -1, 0),
        Mat3(-1, 0, 0, 0, -1, 0, 0, 0, 1), Mat3(1, 0, 0, 0, -1, 0, 0, 0, -1)};
    // Checked before either table is indexed.
    if (face < 0 || face > 5) return M::Identity;
    const Mat3& o = gl ? kOrientGL[face] : kOrientDX[face];
    Vec3 f, r, u;
    o.ToVectors(&f, &r, &u);
    // The near plane is the float 0.01, widened for double.
    return ViewMatrix<M>(r, u, f, position) * Perspective(T(90), T(1), T(0.01f), zFar);
}

template <class M, class P>
M tMat4Ops<M, P>::LookAtViewProjection(const Vec3& eye, const Vec3& target, T fovY, T aspect, T zNear, T zFar)
{
    // r needs f not parallel to AxisY, since the cross product is zero when it is; eye equal to
    // target leaves f zero.
    const Vec3 f = (target - eye).Normalized();
    const Vec3 r = f.Cross(Vec3::AxisY).Normalized();
    // Recomputing u from r and f keeps the three axes at right angles.
    const Vec3 u = r.Cross(f).Normalized();
    return ViewMatrix<M>(r, u, f, eye) * Perspective(fovY, aspect, zNear, zFar);
}

// ---- determinant and inverse

namespace
{

// Cofactors of a 4x4 matrix: 2x2 terms of two rows in the element type (so
// float for cMat4), widened; the 3x3 sums and the determinant in double.
struct Cofactors
{
    double adj[4][4]; // transposed cofactors: adj[j][i] is the cofactor of m[i][j]
    double det;

    template <class T> explicit Cofactors(const T (*a)[4])
    {
        // s0 to s5 are the 2x2 minors of rows 2 and 3 over column pairs (0,1), (0,2), (0,3),
        // (1,2), (1,3) and (2,3); t0 to t5 are the same pairs for rows 0 and 1. Twelve minors
        // serve all sixteen cofactors.
        const double s0 = (double)(a[2][0] * a[3][1] - a[2][1] * a[3][0]);
        const double s1 = (double)(a[2][0] * a[3][2] - a[2][2] * a[3][0]);
        const double s2 = (double)(a[2][0] * a[3][3] - a[2][3] * a[3][0]);
        const double s3 = (double)(a[2][1] * a[3][2] - a[2][2] * a[3][1]);
        const double s4 = (double)(a[2][1] * a[3][3] - a[2][3] * a[3][1]);
        const double s5 = (double)(a[2][2] * a[3][3] - a[2][3] * a[3][2]);
        const double t0 = (double)(a[0][0] * a[1][1] - a[0][1] * a[1][0]);
        const double t1 = (double)(a[0][0] * a[1][2] - a[0][2] * a[1][0]);
        const double t2 = (double)(a[0][0] * a[1][3] - a[0][3] * a[1][0]);
        const double t3 = (double)(a[0][1] * a[1][2] - a[0][2] * a[1][1]);
        const double t4 = (double)(a[0][1] * a[1][3] - a[0][3] * a[1][1]);
        const double t5 = (double)(a[0][2] * a[1][3] - a[0][3] * a[1][2]);
        double m[4][4];
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                m[i][j] = a[i][j];
        // Cofactors of rows 0 and 1 combine the other row's elements with s; those of rows 2 and 3
        // combine rows 3 and 2 with t.
        adj[0][0] = m[1][1] * s5 - m[1][2] * s4 + m[1][3] * s3;
        adj[1][0] = -(m[1][0] * s5 - m[1][2] * s2 + m[1][3] * s1);
        adj[2][0] = m[1][0] * s4 - m[1][1] * s2 + m[1][3] * s0;
        adj[3][0] = -(m[1][0] * s3 - m[1][1] * s1 + m[1][2] * s0);
        adj[0][1] = -(m[0][1] * s5 - m[0][2] * s4 + m[0][3] * s3);
        adj[1][1] = m[0][0] * s5 - m[0][2] * s2 + m[0][3] * s1;
        adj[2][1] = -(m[0][0] * s4 - m[0][1] * s2 + m[0][3] * s0);
        adj[3][1] = m[0][0] * s3 - m[0][1] * s1 + m[0][2] * s0;
        adj[0][2] = m[3][1] * t5 - m[3][2] * t4 + m[3][3] * t3;
        adj[1][2] = -(m[3][0] * t5 - m[3][2] * t2 + m[3][3] * t1);
        adj[2][2] = m[3][0] * t4 - m[3][1] * t2 + m[3][3] * t0;
        adj[3][2] = -(m[3][0] * t3 - m[3][1] * t1 + m[3][2] * t0);
        adj[0][3] = -(m[2][1] * t5 - m[2][2] * t4 + m[2][3] * t3);
        adj[1][3] = m[2][0] * t5 - m[2][2] * t2 + m[2][3] * t1;
        adj[2][3] = -(m[2][0] * t4 - m[2][1] * t2 + m[2][3] * t0);
        adj[3][3] = m[2][0] * t3 - m[2][1] * t1 + m[2][2] * t0;
        // Row 0 expanded against its cofactors; the identity gives s5 = 1, adj00 = 1 and det = 1.
        det = m[0][0] * adj[0][0] + m[0][1] * adj[1][0] + m[0][2] * adj[2][0] + m[0][3] * adj[3][0];
    }
};

} // namespace

// cMat4 rounds the double determinant to float; dMat4 returns it unrounded.
template <class M, class P> typename P::T tMat4Ops<M, P>::Determinant() const
{
    return (T)Cofactors(Self().m).det;
}

template <class M, class P> bool tMat4Ops<M, P>::Invert(const M& src, M* out)
{
    const Cofactors k(src.m); // every element is read before out is written
    // The float threshold for both precisions.
    if (std::fabs(k.det) <= (double)cMath::MatrixInvertEpsilon) return false;
    // Multiplies in double and rounds to T once per element; diag(2,2,2,2) has det 16 and adj00 =
    // 8, so out00 = 0.5.
    const double r = 1.0 / k.det;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            out->m[i][j] = (T)(k.adj[i][j] * r);
    return true;
}

// ---- conversions

template <class M, class P> typename P::Mat3 tMat4Ops<M, P>::ToNormalMatrix() const
{
    // The inverse transpose keeps normals perpendicular to surfaces under non-uniform scale:
    // Scaling(2,1,1) gives diag(0.5,1,1).
    Mat3 inv;
    if (!Mat3::Invert(Self().GetMat3(), &inv)) return Mat3::Identity;
    return inv.Transpose();
}

template <class M, class P> void tMat4Ops<M, P>::SetRotation(const cAngles& a)
{
    // Rows 0 to 2 get the rotation and a 0 in column 3; row 3's first three elements are left as
    // they were.
    T(*m)[4] = Self().m;
    const Mat3 r(a.ToMat3()); // float precision, widened for double
    for (int i = 0; i < 3; i++)
    {
        for (int j = 0; j < 3; j++)
            m[i][j] = r.m[i][j];
        m[i][3] = T(0);
    }
    m[3][3] = T(1);
}

template <class M, class P> cAngles tMat4Ops<M, P>::GetRotation() const
{
    // Scale left in the upper-left 3x3 goes to ToAngles as it is; nothing is divided out.
    return Self().GetMat3().ToAngles();
}

template <class M, class P> cStr tMat4Ops<M, P>::ToString(int decimals) const
{
    // The sixteen elements are contiguous in row order, so the first element's address and a count
    // of 16 cover the whole matrix, joined with single spaces.
    return cStr::ToString(&Self().m[0][0], 16, decimals, " ");
}

// Only these two pairs are instantiated, since the bodies live in this file.
template class tMat4Ops<cMat4, FloatMath>;
template class tMat4Ops<dMat4, DoubleMath>;

} // namespace detail
} // namespace quorl
