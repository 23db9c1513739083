// 4D float vector (x, y, z, w): homogeneous points and plain four-component
// values. Assigning a cVec3 sets w = 1; assigning a cVec4 to a cVec3 divides
// by w without testing it. Default construction leaves the components unset.
#pragma once

#include <cmath>
#include <string>

#include "core/cMath.h"
#include "core/cMathFwd.h"
#include "core/cVec3.h"
#include "core/tMathTraits.h"

namespace quorl
{

// Forward declaration only: ToString returns a cStr by value and is defined in cVec4.cpp.
class cStr;

class cVec4
{
  public:
    // Plain public components with no invariant between them; arithmetic treats all four alike.
    float x, y, z, w;

    cVec4() = default;
    constexpr cVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Unlike assignment from a cVec3, the caller picks w, so (v, 0) gives a direction and (v, 1) a
    // point.
    constexpr cVec4(const cVec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    // Round trip: (2, 4, 6) becomes (2, 4, 6, 1), and assigning that back to a cVec3 divides by 1
    // and gives (2, 4, 6) again.
    cVec4& operator=(const cVec3& v)
    {
        x = v.x;
        y = v.y;
        z = v.z;
        w = 1.0f;
        return *this;
    }

    // ---- inline arithmetic
    constexpr cVec4 operator+(const cVec4& b) const { return cVec4(x + b.x, y + b.y, z + b.z, w + b.w); }
    constexpr cVec4 operator-(const cVec4& b) const { return cVec4(x - b.x, y - b.y, z - b.z, w - b.w); }
    constexpr cVec4 operator-() const { return cVec4(-x, -y, -z, -w); }
    constexpr cVec4 operator*(float s) const { return cVec4(x * s, y * s, z * s, w * s); }
    constexpr cVec4 operator/(float s) const { return cVec4(x / s, y / s, z / s, w / s); }
    cVec4& operator+=(const cVec4& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        w += b.w;
        return *this;
    }
    cVec4& operator-=(const cVec4& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        w -= b.w;
        return *this;
    }
    cVec4& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    cVec4& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
    // Exact comparison with no tolerance; by IEEE rules -0 equals 0 and a NaN component never
    // compares equal.
    constexpr bool operator==(const cVec4& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    constexpr bool operator!=(const cVec4& b) const { return !(*this == b); }
    // Indices 0, 1 and 2 pick x, y and z; every other index picks w, so [3], [7] and [-1] all
    // reach w.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    // w takes part too: two points (1, 0, 0, 1) give a dot product of 2, not 1.
    constexpr float Dot(const cVec4& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
    constexpr float LengthSq() const { return x * x + y * y + z * z + w * w; }
    // Counts w, so the point (3, 4, 0, 1) has length sqrt(26), not 5.
    float Length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    // Unit length when the length is above 0; a zero vector stays zero.
    cVec4& Normalize() { return detail::NormalizeInPlace(*this); }
    // The first three components, without a division.
    constexpr cVec3 XYZ() const { return cVec3(x, y, z); }

    cStr ToString(int decimals) const;
    std::string __repr__() const;

    static const cVec4 Zero, One, Infinity;
    static const cVec4 AxisX, AxisY, AxisZ, AxisW, AxisNegX, AxisNegY, AxisNegZ, AxisNegW;
};

constexpr cVec4 operator*(float s, const cVec4& v)
{
    return cVec4(v.x * s, v.y * s, v.z * s, v.w * s);
}

// Defined here because it needs the complete cVec4; (2, 4, 6, 2) gives (1, 2, 3).
inline cVec3& cVec3::operator=(const cVec4& v)
{
    x = v.x / v.w;
    y = v.y / v.w;
    z = v.z / v.w;
    return *this;
}

// Declared in the class, defined here as inline constexpr once the class is complete.
inline constexpr cVec4 cVec4::Zero{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr cVec4 cVec4::One{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr cVec4 cVec4::Infinity{cMath::FloatMaxValue, cMath::FloatMaxValue, cMath::FloatMaxValue,
                                       cMath::FloatMaxValue};
// AxisX, AxisY and AxisZ carry w = 0, so adding one to a point keeps its w; AxisW is (0, 0, 0, 1).
inline constexpr cVec4 cVec4::AxisX{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr cVec4 cVec4::AxisY{0.0f, 1.0f, 0.0f, 0.0f};
inline constexpr cVec4 cVec4::AxisZ{0.0f, 0.0f, 1.0f, 0.0f};
inline constexpr cVec4 cVec4::AxisW{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr cVec4 cVec4::AxisNegX{-1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr cVec4 cVec4::AxisNegY{0.0f, -1.0f, 0.0f, 0.0f};
inline constexpr cVec4 cVec4::AxisNegZ{0.0f, 0.0f, -1.0f, 0.0f};
inline constexpr cVec4 cVec4::AxisNegW{0.0f, 0.0f, 0.0f, -1.0f};

} // namespace quorl
