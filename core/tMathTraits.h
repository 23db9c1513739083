// Precision traits for the maths types whose float and double forms share one
// body: the type family of each precision and the few constants where the
// double twin keeps its own value. Everything else reads the float cMath
// constants widened to the scalar type, T(cMath::Epsilon), never a double
// literal or a numeric_limits value. Internal; nothing here is public API.
#pragma once

#include <cmath>

#include "core/cMath.h"
#include "core/cMathFwd.h"

namespace quorl
{
namespace detail
{

struct FloatMath
{
    using T = float;
    using Vec2 = cVec2;
    using Vec3 = cVec3;
    using Vec4 = cVec4;
    using Mat3 = cMat3;
    using Mat4 = cMat4;
    // FixDenormals snaps components within this of 0 and of 1.
    static constexpr float DenormalEpsilon = cMath::Epsilon;
    // Segment ClosestPoints snaps parameter numerators at or below this to 0.
    static constexpr float SegSnapEpsilon = cMath::Epsilon;
    // Mat3 Invert refuses |det| at or below this.
    static constexpr float Mat3InvertEpsilon = cMath::MatrixInvertEpsilon;
};

struct DoubleMath
{
    using T = double;
    using Vec2 = dVec2;
    using Vec3 = dVec3;
    using Vec4 = dVec4;
    using Mat3 = dMat3;
    using Mat4 = dMat4;
    // The double twins depart from the widened float value in these three.
    static constexpr double DenormalEpsilon = cMath::dEpsilon; // 1e-6, not 0.001
    static constexpr double SegSnapEpsilon = cMath::dEpsilon;  // 1e-6, not 0.001
    static constexpr double Mat3InvertEpsilon =
        cMath::dMatrixInvertEpsilon; // the float 1e-24 widened, not 1e-14
};

// Arcsine and arccosine clamped by testing the argument (radians): at or
// beyond the ends they give -pi/2 / +pi/2 and pi / 0, the float constants
// widened for double.
template <class T> T ClampedAsin(T s)
{
    return s <= T(-1) ? -T(cMath::HalfPi) : (s >= T(1) ? T(cMath::HalfPi) : std::asin(s));
}
template <class T> T ClampedAcos(T c)
{
    return c <= T(-1) ? T(cMath::Pi) : (c >= T(1) ? T(0) : std::acos(c));
}

// The normalisation rule of every vector and quaternion: a length above 0 is
// divided out as a product with its reciprocal; a zero vector stays zero.
template <class V> V& NormalizeInPlace(V& v)
{
    const auto len = v.Length();
    if (len > 0) v *= decltype(len)(1) / len;
    return v;
}

} // namespace detail
} // namespace quorl
