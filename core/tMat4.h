// The members cMat4 and dMat4 share, written once over the precision traits:
// the translation, rotation, scaling and projection builders, the
// determinant, the inverse and the rotation conversions (product, transpose
// and comparison come from tMatNOps). Both twins derive from this empty base,
// so their layout stays sixteen plain elements. Invert refuses |det| <= 1e-14.
#pragma once

#include "core/tMatN.h"
#include "core/tMathTraits.h"

namespace quorl
{

class cStr;

namespace detail
{

template <class M, class P> class tMat4Ops : public tMatNOps<M, typename P::T, 4>
{
  protected:
    using T = typename P::T;
    using Vec2 = typename P::Vec2;
    using Vec3 = typename P::Vec3;
    using Mat3 = typename P::Mat3;

  public:
    // ---- builders (degrees)
    static M Translation(T x, T y);
    static M Translation(T x, T y, T z);
    static M Translation(const Vec2& t);
    static M Translation(const Vec3& t);
    static M RotationX(T degrees);
    static M RotationY(T degrees);
    static M RotationZ(T degrees);
    static M RotationXYZ(T x, T y, T z);
    static M EulerZYX(T x, T y, T z);
    static M Rotation(const Vec3& axis, T degrees);
    // Rotation about an axis through point.
    static M RotationAt(const Vec3& point, const Vec3& axis, T degrees);
    // Rotation about the Z axis through (point, 0).
    static M RotationAt(const Vec2& point, T degrees);
    static M Scaling(T s);
    static M Scaling(T x, T y);
    static M Scaling(T x, T y, T z);
    static M Scaling(const Vec2& s);
    static M Scaling(const Vec3& s);
    // Scalings about a centre (2D forms keep z).
    static M ScalingAt(T x, T y, T s);
    static M ScalingAt(T x, T y, T sx, T sy);
    static M ScalingAt(const Vec2& c, T s);
    static M ScalingAt(const Vec2& c, T sx, T sy);
    static M ScalingAt(const Vec2& c, const Vec2& s);
    static M ScalingAt(const Vec3& c, T s);
    static M ScalingAt(const Vec3& c, T sx, T sy, T sz);
    static M ScalingAt(const Vec3& c, const Vec3& s);
    // Scaling by k along the unit direction dir, about the plane through point.
    static M ScalingAt(const Vec3& point, const Vec3& dir, T k);
    // Perspective projections, depth -1..1; fovY is the full vertical field in degrees.
    static M Perspective(T fovY, T aspect, T zNear, T zFar);
    static M PerspectiveInf(T fovY, T aspect, T zNear);
    // Orthographic projections, depth 0..1.
    static M Ortho(T width, T height, T zNear, T zFar);
    static M Ortho(T left, T right, T bottom, T top, T zNear, T zFar);
    // The float view-space box (z negative in front of the camera), widened for double.
    static M Ortho(const cBounds& box);
    // View-projection of cube-map face 0..5 (GL or DX face table); identity for another face.
    static M CubeViewProjection(const Vec3& position, int face, T zFar, bool gl);
    static M LookAtViewProjection(const Vec3& eye, const Vec3& target, T fovY, T aspect, T zNear, T zFar);

    // ---- queries
    // The 2x2 sub-determinants in T, the rest in double, rounded to T.
    T Determinant() const;
    // False, out untouched, when |det| <= MatrixInvertEpsilon; m and out may alias.
    static bool Invert(const M& m, M* out);
    // Transpose of the inverse of the upper-left 3x3; identity when that is singular.
    Mat3 ToNormalMatrix() const;
    // Upper-left 3x3 = a.ToMat3() (float precision for both), column 3 =
    // (0, 0, 0, 1); the translation is kept.
    void SetRotation(const cAngles& a);
    cAngles GetRotation() const;

    cStr ToString(int decimals) const;

  private:
    M& Self() { return static_cast<M&>(*this); }
    const M& Self() const { return static_cast<const M&>(*this); }
};

// Row vector times matrix, v·m, for the 4x4 matrices of both precisions.
template <class V, class M> V RowTimes4(const V& v, const M& m)
{
    return V(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
             v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
             v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
             v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]);
}

} // namespace detail
} // namespace quorl
