// 3D double vector (x, y, z), the double twin of cVec3: the same direction
// helpers, bulk transforms by a dMat4 and intersection tests, one body with
// cVec3 in double with the float framework constants widened; FixDenormals
// alone snaps at 1e-6. ToAngles answers the float cAngles. Default
// construction leaves the components unset; a zero vector stays zero.
#pragma once

#include <cmath>
#include <utility>

#include "core/cList.h"
#include "core/cMath.h"
#include "core/cMathFwd.h"
#include "core/cVec3.h"
#include "core/tVec3.h"

namespace quorl
{

class cStr;

class dVec3 : public detail::tVec3Ops<dVec3, detail::DoubleMath>
{
  public:
    double x, y, z;

    dVec3() = default;
    constexpr dVec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    // Each component widened exactly.
    constexpr dVec3(const cVec3& v) : x(v.x), y(v.y), z(v.z) {}
    // x, y, z divided by w (w not tested).
    inline dVec3& operator=(const dVec4& v);

    // ---- inline arithmetic
    constexpr dVec3 operator+(const dVec3& b) const { return dVec3(x + b.x, y + b.y, z + b.z); }
    constexpr dVec3 operator-(const dVec3& b) const { return dVec3(x - b.x, y - b.y, z - b.z); }
    constexpr dVec3 operator-() const { return dVec3(-x, -y, -z); }
    constexpr dVec3 operator*(double s) const { return dVec3(x * s, y * s, z * s); }
    constexpr dVec3 operator/(double s) const { return dVec3(x / s, y / s, z / s); }
    dVec3& operator+=(const dVec3& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    dVec3& operator-=(const dVec3& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    dVec3& operator*=(double s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    dVec3& operator/=(double s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    constexpr bool operator==(const dVec3& b) const { return x == b.x && y == b.y && z == b.z; }
    constexpr bool operator!=(const dVec3& b) const { return !(*this == b); }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr double Dot(const dVec3& b) const { return x * b.x + y * b.y + z * b.z; }
    constexpr dVec3 Cross(const dVec3& b) const
    {
        return dVec3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }
    constexpr dVec3 Mul(const dVec3& b) const { return dVec3(x * b.x, y * b.y, z * b.z); }
    constexpr double LengthSq() const { return x * x + y * y + z * z; }
    double Length() const { return std::sqrt(x * x + y * y + z * z); }
    dVec3& Normalize() { return detail::NormalizeInPlace(*this); }
    dVec3 Normalized() const
    {
        dVec3 r = *this;
        return r.Normalize();
    }

    // The direction helpers, bulk transforms, triangle tests and ToString
    // come from tVec3Ops, shared with cVec3.

    static const dVec3 Zero, One, Infinity;
    static const dVec3 AxisX, AxisY, AxisZ, AxisNegX, AxisNegY, AxisNegZ;
};

constexpr dVec3 operator*(double s, const dVec3& v)
{
    return dVec3(v.x * s, v.y * s, v.z * s);
}

inline constexpr dVec3 dVec3::Zero{0.0, 0.0, 0.0};
inline constexpr dVec3 dVec3::One{1.0, 1.0, 1.0};
inline constexpr dVec3 dVec3::Infinity{cMath::DoubleMaxValue, cMath::DoubleMaxValue, cMath::DoubleMaxValue};
inline constexpr dVec3 dVec3::AxisX{1.0, 0.0, 0.0};
inline constexpr dVec3 dVec3::AxisY{0.0, 1.0, 0.0};
inline constexpr dVec3 dVec3::AxisZ{0.0, 0.0, 1.0};
inline constexpr dVec3 dVec3::AxisNegX{-1.0, 0.0, 0.0};
inline constexpr dVec3 dVec3::AxisNegY{0.0, -1.0, 0.0};
inline constexpr dVec3 dVec3::AxisNegZ{0.0, 0.0, -1.0};

} // namespace quorl

#include "core/dVec4.h"
