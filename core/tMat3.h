// The members cMat3 and dMat3 share, written once over the precision traits:
// the rotation and scaling builders, the determinant, the inverse and the
// conversions to vectors and float angles (product, transpose and comparison
// come from tMatNOps). Both twins derive from this empty base, so their layout
// stays nine plain elements. Invert refuses |det| <= Mat3InvertEpsilon.
#pragma once

#include <iosfwd>

#include "core/tMatN.h"
#include "core/tMathTraits.h"

namespace quorl
{
namespace detail
{

template <class M, class P> class tMat3Ops : public tMatNOps<M, typename P::T, 3>
{
  protected:
    using T = typename P::T;
    using Vec2 = typename P::Vec2;
    using Vec3 = typename P::Vec3;

  public:
    // ---- builders (degrees)
    static M RotationX(T degrees);
    static M RotationY(T degrees);
    static M RotationZ(T degrees);
    // RotationX(x)·RotationY(y)·RotationZ(z): X acts first.
    static M RotationXYZ(T x, T y, T z);
    // The transpose (inverse) of RotationXYZ(x, y, z).
    static M EulerZYX(T x, T y, T z);
    // Rotation about a unit axis (not normalised here).
    static M Rotation(const Vec3& axis, T degrees);
    static M Scaling(T s);
    static M Scaling(T x, T y);
    static M Scaling(T x, T y, T z);
    static M Scaling(const Vec2& v);
    static M Scaling(const Vec3& v);
    // Rows right, up, -forward, copied as given.
    static M FromVectors(const Vec3& forward, const Vec3& right, const Vec3& up);

    // ---- queries
    T Determinant() const;
    // False, out untouched, when |det| <= the precision's threshold; m and out may alias.
    static bool Invert(const M& m, M* out);
    // forward = -row 2, right = row 0, up = row 1; null pointers skipped.
    void ToVectors(Vec3* forward, Vec3* right, Vec3* up) const;
    // Float angles for which RotationXYZ gives this matrix (computed in T, rounded).
    cAngles ToAngles() const;

  private:
    M& Self() { return static_cast<M&>(*this); }
    const M& Self() const { return static_cast<const M&>(*this); }
};

// Row vector times matrix, v·m, for the 3x3 matrices of both precisions.
template <class V, class M> V RowTimes3(const V& v, const M& m)
{
    return V(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
             v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
             v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

// "[a,b,c, d,e,f, ...]": N rows of N elements with the stream's number format.
template <int N, class T> std::ostream& WriteMatrix(std::ostream& os, const T (*m)[N]);

} // namespace detail
} // namespace quorl
