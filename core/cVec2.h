// 2D float vector (x, y) in the y-up frame: inline arithmetic, the signed
// angle between two vectors, point-to-segment distance, segment intersection
// and random vectors. Default construction leaves the components unset; a zero
// vector stays zero when normalised. Nothing here allocates or fails loudly.
#pragma once

#include <cmath>
#include <string>

#include "core/cMath.h"
#include "core/cMathFwd.h"
#include "core/tVec2.h"

namespace quorl
{

class cStr;

class cVec2 : public detail::tVec2Ops<cVec2, detail::FloatMath>
{
  public:
    float x, y;

    cVec2() = default;
    constexpr cVec2(float x_, float y_) : x(x_), y(y_) {}

    // ---- inline arithmetic
    constexpr cVec2 operator+(const cVec2& b) const { return cVec2(x + b.x, y + b.y); }
    constexpr cVec2 operator-(const cVec2& b) const { return cVec2(x - b.x, y - b.y); }
    constexpr cVec2 operator-() const { return cVec2(-x, -y); }
    constexpr cVec2 operator*(float s) const { return cVec2(x * s, y * s); }
    constexpr cVec2 operator/(float s) const { return cVec2(x / s, y / s); }
    cVec2& operator+=(const cVec2& b)
    {
        x += b.x;
        y += b.y;
        return *this;
    }
    cVec2& operator-=(const cVec2& b)
    {
        x -= b.x;
        y -= b.y;
        return *this;
    }
    cVec2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    cVec2& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    constexpr bool operator==(const cVec2& b) const { return x == b.x && y == b.y; }
    constexpr bool operator!=(const cVec2& b) const { return !(*this == b); }
    float& operator[](int i) { return i == 0 ? x : y; }
    float operator[](int i) const { return i == 0 ? x : y; }

    constexpr float Dot(const cVec2& b) const { return x * b.x + y * b.y; }
    // z of the 3D cross product: positive when b lies counter-clockwise of this.
    constexpr float Cross(const cVec2& b) const { return x * b.y - y * b.x; }
    constexpr float LengthSq() const { return x * x + y * y; }
    float Length() const { return std::sqrt(x * x + y * y); }
    // Unit length when the length is above 0; a zero vector stays zero.
    cVec2& Normalize() { return detail::NormalizeInPlace(*this); }
    cVec2 Normalized() const
    {
        cVec2 r = *this;
        return r.Normalize();
    }

    // ---- operations
    // Signed angle in degrees from a to b, in (-180, 180]; NaN for a zero-length argument.
    static float Angle(const cVec2& a, const cVec2& b);
    // DistanceToLineSegSq, SegIntersection and ToString come from tVec2Ops.
    // The random draws set this vector (dVec2's return a new one).
    cVec2& RandRange1() { return *this = DrawRange1(); }
    // Random unit vector, uniform on the circle.
    cVec2& RandNormal() { return *this = DrawNormal(); }

    std::string __repr__() const;

    static const cVec2 Zero, One, Infinity;
    static const cVec2 AxisX, AxisY, AxisNegX, AxisNegY;
};

constexpr cVec2 operator*(float s, const cVec2& v)
{
    return cVec2(v.x * s, v.y * s);
}

// Appends v.ToString(2).
cStr& operator<<(cStr& s, const cVec2& v);

inline constexpr cVec2 cVec2::Zero{0.0f, 0.0f};
inline constexpr cVec2 cVec2::One{1.0f, 1.0f};
inline constexpr cVec2 cVec2::Infinity{cMath::FloatMaxValue, cMath::FloatMaxValue};
inline constexpr cVec2 cVec2::AxisX{1.0f, 0.0f};
inline constexpr cVec2 cVec2::AxisY{0.0f, 1.0f};
inline constexpr cVec2 cVec2::AxisNegX{-1.0f, 0.0f};
inline constexpr cVec2 cVec2::AxisNegY{0.0f, -1.0f};

} // namespace quorl
