// The operations cVec3 and dVec3 share, written once over the precision
// traits: direction helpers, normal clean-up, random vectors, perpendicular
// frames, bulk transforms and the triangle tests. Both twins derive from this
// empty base, so their layout stays three plain fields. ToAngles answers the
// float cAngles for both; FixDenormals snaps at the traits' DenormalEpsilon.
#pragma once

#include <utility>

#include "core/cList.h"
#include "core/tMathTraits.h"

namespace quorl
{

class cStr;

namespace detail
{

template <class V, class P> class tVec3Ops
{
  protected:
    using T = typename P::T;
    using Mat4 = typename P::Mat4;

  public:
    // ---- directions
    // Euler angles of the orientation looking along this unit direction
    // (computed in T, rounded to float; the ±90 tests use the rounded pitch).
    cAngles ToAngles() const;
    // A unit vector perpendicular to this one.
    V GetOrthonormal() const;
    // first = GetOrthonormal(), second = first x (this normalised).
    std::pair<V, V> GetOrthonormalPair() const;
    // Removes the component along other, then normalises.
    void MakeOrthonormalTo(const V& other);
    // Spherical interpolation of unit vectors a and b; a or b may be this vector.
    V& Slerp(const V& a, const V& b, T t);
    // Snaps a normal lying on an axis to the exact unit axis; true when changed.
    bool FixDegenerateNormal();
    // Zeroes components near 0, snaps those near 1; true when any met a test.
    bool FixDenormals();
    V& RandRange1();
    // Random unit vector, uniform on the sphere.
    V& RandNormal();
    // Two unit vectors perpendicular to this one and to each other.
    void ToPerps(V& first, V& second) const;
    V ToPerp() const;

    // ---- bulk transforms, in place
    // Points as (x, y, z, 1)·m, divided by w when w is not exactly 1.
    static void TransformCoordinate(V* points, int n, const Mat4& m);
    static void TransformCoordinate(cList<V>* points, const Mat4& m);
    // Directions times the upper-left 3x3 of m (no inverse-transpose).
    static void TransformNormal(V* vectors, int n, const Mat4& m);
    static void TransformNormal(cList<V>* vectors, const Mat4& m);

    // ---- intersection tests
    static bool RayTri(const V& origin, const V& dir, const V& a, const V& b, const V& c, T& u, T& v, T& t,
                       bool cullBackFaces);
    static bool PointInTriangle(const V& p, const V& a, const V& b, const V& c);

    cStr ToString(int decimals) const;

  private:
    V& Self() { return static_cast<V&>(*this); }
    const V& Self() const { return static_cast<const V&>(*this); }
};

} // namespace detail
} // namespace quorl
