// One body for the 3x3 matrix builders and queries of both precisions,
// instantiated for cMat3 and dMat3, and the matrix text writer. Degree factors
// are the float cMath values widened; only Invert's threshold differs by
// precision. Degenerate input gives what the formulas give.
#include "core/tMat3.h"

#include <ostream>

#include "core/cAngles.h"
#include "core/cMat3.h"
#include "core/dMat3.h"

namespace quorl
{
namespace detail
{

// ---- builders

template <class M, class P> M tMat3Ops<M, P>::RotationX(T degrees)
{
    // With row vectors (v·m), row 1 is where Y goes: at 90 degrees c = 0 and s = 1, so Y becomes
    // (0,0,1), that is Z.
    const T r = degrees * T(cMath::RadsPerDeg);
    const T c = std::cos(r), s = std::sin(r);
    return M(1, 0, 0, 0, c, s, 0, -s, c);
}

template <class M, class P> M tMat3Ops<M, P>::RotationY(T degrees)
{
    const T r = degrees * T(cMath::RadsPerDeg);
    const T c = std::cos(r), s = std::sin(r);
    // At 90 degrees, row 2 is (1,0,0), so Z turns into X.
    return M(c, 0, -s, 0, 1, 0, s, 0, c);
}

template <class M, class P> M tMat3Ops<M, P>::RotationZ(T degrees)
{
    const T r = degrees * T(cMath::RadsPerDeg);
    const T c = std::cos(r), s = std::sin(r);
    // At 90 degrees, row 0 is (0,1,0), so X turns into Y.
    return M(c, s, 0, -s, c, 0, 0, 0, 1);
}

template <class M, class P> M tMat3Ops<M, P>::RotationXYZ(T x, T y, T z)
{
    return RotationX(x) * RotationY(y) * RotationZ(z);
}

template <class M, class P> M tMat3Ops<M, P>::EulerZYX(T x, T y, T z)
{
    const T k = T(cMath::RadsPerDeg);
    const T a = x * k, b = y * k, c = z * k;
    const T sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
            cc = std::cos(c);
    // For example, x = y = 0 and z = 90 give rows (0,-1,0), (1,0,0), (0,0,1), which send X to -Y,
    // the reverse of RotationZ(90).
    return M(cb * cc, sa * sb * cc - ca * sc, ca * sb * cc + sa * sc, //
             cb * sc, sa * sb * sc + ca * cc, ca * sb * sc - sa * cc, //
             -sb, sa * cb, ca * cb);
}

template <class M, class P> M tMat3Ops<M, P>::Rotation(const Vec3& axis, T degrees)
{
    // Builds the unit quaternion (axis·sin(θ/2), cos(θ/2)) and expands it to a matrix. Axis Z at
    // 90 degrees gives s = w = z = √½, so m01 = 2wz = 1 and m10 = -1, the same as RotationZ(90).
    const T h = degrees * T(cMath::RadsPerDeg) * T(0.5);
    const T s = std::sin(h), w = std::cos(h);
    const T x = axis.x * s, y = axis.y * s, z = axis.z * s;
    const T one = T(1), two = T(2);
    return M(one - two * (y * y + z * z), two * (x * y + w * z), two * (x * z - w * y), //
             two * (x * y - w * z), one - two * (x * x + z * z), two * (y * z + w * x), //
             two * (x * z + w * y), two * (y * z - w * x), one - two * (x * x + y * y));
}

template <class M, class P> M tMat3Ops<M, P>::Scaling(T s)
{
    return M(s, 0, 0, 0, s, 0, 0, 0, s);
}
template <class M, class P> M tMat3Ops<M, P>::Scaling(T x, T y)
{
    // The two-component form leaves the third axis at 1, a 2D scaling.
    return M(x, 0, 0, 0, y, 0, 0, 0, 1);
}
template <class M, class P> M tMat3Ops<M, P>::Scaling(T x, T y, T z)
{
    return M(x, 0, 0, 0, y, 0, 0, 0, z);
}
template <class M, class P> M tMat3Ops<M, P>::Scaling(const Vec2& v)
{
    return Scaling(v.x, v.y);
}
template <class M, class P> M tMat3Ops<M, P>::Scaling(const Vec3& v)
{
    return Scaling(v.x, v.y, v.z);
}

template <class M, class P>
M tMat3Ops<M, P>::FromVectors(const Vec3& forward, const Vec3& right, const Vec3& up)
{
    // ToVectors reads these rows back as right = row 0, up = row 1 and forward = -row 2, so it
    // returns the vectors given here.
    return M(right, up, -forward);
}

// ---- queries

template <class M, class P> typename P::T tMat3Ops<M, P>::Determinant() const
{
    // Cofactor expansion along row 0; diag(2,3,4) gives 2·(3·4 − 0) = 24.
    const T(*m)[3] = Self().m;
    return m[0][0] * (m[1][1] * m[2][2] - m[2][1] * m[1][2]) -
           m[0][1] * (m[1][0] * m[2][2] - m[2][0] * m[1][2]) +
           m[0][2] * (m[1][0] * m[2][1] - m[2][0] * m[1][1]);
}

template <class M, class P> bool tMat3Ops<M, P>::Invert(const M& src, M* out)
{
    const T(*a)[3] = src.m;
    // c[i][j] is the signed cofactor of a[i][j]. Every element of src is read into c before out is
    // written, which is why src and out may be the same matrix.
    T c[3][3];
    c[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    c[0][1] = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]);
    c[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    c[1][0] = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]);
    c[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    c[1][2] = -(a[0][0] * a[2][1] - a[0][1] * a[2][0]);
    c[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    c[2][1] = -(a[0][0] * a[1][2] - a[0][2] * a[1][0]);
    c[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    // The determinant is row 0 expanded against its cofactors, so no second pass over src is
    // needed.
    const T det = a[0][0] * c[0][0] + a[0][1] * c[0][1] + a[0][2] * c[0][2];
    // 1e-14 for float, the float 1e-24 widened for double.
    if (std::fabs(det) <= P::Mat3InvertEpsilon) return false;
    // out[i][j] = c[j][i]/det, the transposed cofactors scaled once by the reciprocal; diag(2,4,5)
    // has det 40 and c00 = 20, so out00 = 0.5.
    const T r = T(1) / det;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out->m[i][j] = c[j][i] * r;
    return true;
}

template <class M, class P> void tMat3Ops<M, P>::ToVectors(Vec3* forward, Vec3* right, Vec3* up) const
{
    if (forward) *forward = Self().ToForward();
    if (right) *right = Self().ToRight();
    if (up) *up = Self().ToUp();
}

template <class M, class P> cAngles tMat3Ops<M, P>::ToAngles() const
{
    const T(*m)[3] = Self().m;
    const T k = T(cMath::DegsPerRad);
    // The ±90 tests are made on the angle rounded to float.
    const float y = (float)(ClampedAsin(-m[0][2]) * k);
    if (y > -90.0f && y < 90.0f)
        return cAngles((float)(std::atan2(m[1][2], m[2][2]) * k), y,
                       (float)(std::atan2(m[0][1], m[0][0]) * k));
    // At y = +90, m10 = sin(x−z) and m11 = cos(x−z), so only the difference can be recovered; it
    // goes into x and z is set to 0. At −90 the pair gives x+z instead.
    if (y >= 90.0f) return cAngles((float)(std::atan2(m[1][0], m[1][1]) * k), y, 0.0f);
    return cAngles((float)(std::atan2(-m[1][0], m[1][1]) * k), y, 0.0f);
}

// Because the bodies live in this file, only these two pairs are instantiated; any other M/P
// combination fails to link.
template class tMat3Ops<cMat3, FloatMath>;
template class tMat3Ops<dMat3, DoubleMath>;

// ---- text

template <int N, class T> std::ostream& WriteMatrix(std::ostream& os, const T (*m)[N])
{
    // Rows are separated by ", " and elements by ","; the 3x3 identity writes "[1,0,0, 0,1,0,
    // 0,0,1]".
    os << "[";
    for (int r = 0; r < N; r++)
    {
        if (r) os << ", ";
        for (int c = 0; c < N; c++)
        {
            if (c) os << ",";
            os << m[r][c];
        }
    }
    return os << "]";
}

// The 3x3 and 4x4 forms for both element types, the only ones the header's declaration can link
// against.
template std::ostream& WriteMatrix<3, float>(std::ostream&, const float (*)[3]);
template std::ostream& WriteMatrix<3, double>(std::ostream&, const double (*)[3]);
template std::ostream& WriteMatrix<4, float>(std::ostream&, const float (*)[4]);
template std::ostream& WriteMatrix<4, double>(std::ostream&, const double (*)[4]);

} // namespace detail
} // namespace quorl
