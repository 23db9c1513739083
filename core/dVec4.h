// 4D double vector (x, y, z, w), the double twin of cVec4. Its Infinity holds
// the largest float widened, not the largest double. Assigning a dVec3 sets
// w = 1. Default construction leaves the components unset.
#pragma once

#include <cmath>

#include "core/cMath.h"
#include "core/dVec3.h"
#include "core/tMathTraits.h"

namespace quorl
{

// Only the return type of ToString needs cStr, so a forward declaration is enough here.
class cStr;

class dVec4
{
  public:
    double x, y, z, w;

    // Defaulted so the type stays trivial; until it is assigned, reading a component is undefined,
    // so start from Zero when a cleared vector is needed.
    dVec4() = default;
    constexpr dVec4(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr dVec4(const dVec3& v, double w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    // Pairs with dVec3::operator=(const dVec4&) below, which divides by w, so a round trip returns
    // the point unchanged: (2,4,6) becomes (2,4,6,1), then (2/1,4/1,6/1).
    dVec4& operator=(const dVec3& v)
    {
        x = v.x;
        y = v.y;
        z = v.z;
        w = 1.0;
        return *this;
    }

    // ---- inline arithmetic
    constexpr dVec4 operator+(const dVec4& b) const { return dVec4(x + b.x, y + b.y, z + b.z, w + b.w); }
    constexpr dVec4 operator-(const dVec4& b) const { return dVec4(x - b.x, y - b.y, z - b.z, w - b.w); }
    constexpr dVec4 operator-() const { return dVec4(-x, -y, -z, -w); }
    constexpr dVec4 operator*(double s) const { return dVec4(x * s, y * s, z * s, w * s); }
    // Each component is divided by s on its own; s = 0 follows IEEE rules and gives infinities, or
    // NaN where a component is 0.
    constexpr dVec4 operator/(double s) const { return dVec4(x / s, y / s, z / s, w / s); }
    dVec4& operator+=(const dVec4& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        w += b.w;
        return *this;
    }
    dVec4& operator-=(const dVec4& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        w -= b.w;
        return *this;
    }
    dVec4& operator*=(double s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    dVec4& operator/=(double s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
    // Exact comparison with no tolerance; a NaN component makes == false and != true, even against
    // the same vector.
    constexpr bool operator==(const dVec4& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    constexpr bool operator!=(const dVec4& b) const { return !(*this == b); }
    // Indices 0, 1 and 2 select x, y and z; any other index, negative or above 3, selects w.
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    // Dot, LengthSq and Length include w; for example (1,2,2,4) has LengthSq 25 and Length 5.
    constexpr double Dot(const dVec4& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
    constexpr double LengthSq() const { return x * x + y * y + z * z + w * w; }
    double Length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    // Scales by 1/len only when len > 0, so a zero vector stays zero; (0,3,0,4) becomes
    // (0,0.6,0,0.8). Returns *this so calls can be chained.
    dVec4& Normalize() { return detail::NormalizeInPlace(*this); }
    // Drops w without dividing: (2,4,6,2) gives (2,4,6), while assigning it to a dVec3 gives
    // (1,2,3).
    constexpr dVec3 XYZ() const { return dVec3(x, y, z); }

    cStr ToString(int decimals) const;

    static const dVec4 Zero, One, Infinity;
    static const dVec4 AxisX, AxisY, AxisZ, AxisW, AxisNegX, AxisNegY, AxisNegZ, AxisNegW;
};

// Scalar on the left gives the same product as the member v * s.
constexpr dVec4 operator*(double s, const dVec4& v)
{
    return dVec4(v.x * s, v.y * s, v.z * s, v.w * s);
}

// Perspective divide: (2,4,6,2) becomes (1,2,3). A w of 0 follows IEEE rules and gives infinities
// or NaN.
inline dVec3& dVec3::operator=(const dVec4& v)
{
    x = v.x / v.w;
    y = v.y / v.w;
    z = v.z / v.w;
    return *this;
}

// Inline constexpr definitions in the header give one object shared across translation units.
inline constexpr dVec4 dVec4::Zero{0.0, 0.0, 0.0, 0.0};
inline constexpr dVec4 dVec4::One{1.0, 1.0, 1.0, 1.0};
// The largest float widened, not the largest double as in dVec2 and dVec3.
inline constexpr dVec4 dVec4::Infinity{(double)cMath::FloatMaxValue, (double)cMath::FloatMaxValue,
                                       (double)cMath::FloatMaxValue, (double)cMath::FloatMaxValue};
inline constexpr dVec4 dVec4::AxisX{1.0, 0.0, 0.0, 0.0};
inline constexpr dVec4 dVec4::AxisY{0.0, 1.0, 0.0, 0.0};
inline constexpr dVec4 dVec4::AxisZ{0.0, 0.0, 1.0, 0.0};
inline constexpr dVec4 dVec4::AxisW{0.0, 0.0, 0.0, 1.0};
inline constexpr dVec4 dVec4::AxisNegX{-1.0, 0.0, 0.0, 0.0};
inline constexpr dVec4 dVec4::AxisNegY{0.0, -1.0, 0.0, 0.0};
inline constexpr dVec4 dVec4::AxisNegZ{0.0, 0.0, -1.0, 0.0};
inline constexpr dVec4 dVec4::AxisNegW{0.0, 0.0, 0.0, -1.0};

} // namespace quorl
