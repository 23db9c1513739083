// 2D double vector (x, y), the double twin of cVec2: same operations in double
// with the float framework constants widened. Unlike cVec2, RandRange1 and
// RandNormal are static and return a new vector. Default construction leaves
// the components unset; a zero vector stays zero when normalised.
#pragma once

#include <cmath>

#include "core/cMath.h"
#include "core/cMathFwd.h"
#include "core/tVec2.h"

namespace quorl
{

class cStr;

class dVec2 : public detail::tVec2Ops<dVec2, detail::DoubleMath>
{
  public:
    double x, y;

    dVec2() = default;
    constexpr dVec2(double x_, double y_) : x(x_), y(y_) {}

    // ---- inline arithmetic
    constexpr dVec2 operator+(const dVec2& b) const { return dVec2(x + b.x, y + b.y); }
    constexpr dVec2 operator-(const dVec2& b) const { return dVec2(x - b.x, y - b.y); }
    constexpr dVec2 operator-() const { return dVec2(-x, -y); }
    constexpr dVec2 operator*(double s) const { return dVec2(x * s, y * s); }
    constexpr dVec2 operator/(double s) const { return dVec2(x / s, y / s); }
    dVec2& operator+=(const dVec2& b)
    {
        x += b.x;
        y += b.y;
        return *this;
    }
    dVec2& operator-=(const dVec2& b)
    {
        x -= b.x;
        y -= b.y;
        return *this;
    }
    dVec2& operator*=(double s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    dVec2& operator/=(double s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    constexpr bool operator==(const dVec2& b) const { return x == b.x && y == b.y; }
    constexpr bool operator!=(const dVec2& b) const { return !(*this == b); }
    double& operator[](int i) { return i == 0 ? x : y; }
    double operator[](int i) const { return i == 0 ? x : y; }

    constexpr double Dot(const dVec2& b) const { return x * b.x + y * b.y; }
    constexpr double Cross(const dVec2& b) const { return x * b.y - y * b.x; }
    constexpr double LengthSq() const { return x * x + y * y; }
    double Length() const { return std::sqrt(x * x + y * y); }
    dVec2& Normalize() { return detail::NormalizeInPlace(*this); }
    dVec2 Normalized() const
    {
        dVec2 r = *this;
        return r.Normalize();
    }

    // ---- operations
    // DistanceToLineSegSq, SegIntersection and ToString come from tVec2Ops.
    // Static, unlike cVec2's: a new vector of two widened cMath::RandRange1 draws.
    static dVec2 RandRange1() { return DrawRange1(); }
    // Static, unlike cVec2's: a new random unit vector; no object changes.
    static dVec2 RandNormal() { return DrawNormal(); }

    static const dVec2 Zero, One, Infinity;
    static const dVec2 AxisX, AxisY, AxisNegX, AxisNegY;
};

constexpr dVec2 operator*(double s, const dVec2& v)
{
    return dVec2(v.x * s, v.y * s);
}

// Appends v.ToString(2).
cStr& operator<<(cStr& s, const dVec2& v);

inline constexpr dVec2 dVec2::Zero{0.0, 0.0};
inline constexpr dVec2 dVec2::One{1.0, 1.0};
inline constexpr dVec2 dVec2::Infinity{cMath::DoubleMaxValue, cMath::DoubleMaxValue};
inline constexpr dVec2 dVec2::AxisX{1.0, 0.0};
inline constexpr dVec2 dVec2::AxisY{0.0, 1.0};
inline constexpr dVec2 dVec2::AxisNegX{-1.0, 0.0};
inline constexpr dVec2 dVec2::AxisNegY{0.0, -1.0};

} // namespace quorl
