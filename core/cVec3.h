// 3D float vector (x, y, z) in the right-handed frame: inline arithmetic and
// the direction helpers (angles, orthonormal bases, slerp, normal clean-up,
// perpendicular frames), bulk point and normal transforms by a cMat4, the
// ray-triangle and point-in-triangle tests. Default construction leaves the
// components unset; a zero vector stays zero when normalised.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "core/cList.h"
#include "core/cMath.h"
#include "core/cMathFwd.h"
#include "core/tVec3.h"

namespace quorl
{

class cStr;

class cVec3 : public detail::tVec3Ops<cVec3, detail::FloatMath>
{
  public:
    float x, y, z;

    cVec3() = default;
    constexpr cVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    // Each double component rounded to the nearest float.
    cVec3(const dVec3& v);
    // x, y, z divided by w (three divisions, w not tested).
    inline cVec3& operator=(const cVec4& v);

    // ---- inline arithmetic
    constexpr cVec3 operator+(const cVec3& b) const { return cVec3(x + b.x, y + b.y, z + b.z); }
    constexpr cVec3 operator-(const cVec3& b) const { return cVec3(x - b.x, y - b.y, z - b.z); }
    constexpr cVec3 operator-() const { return cVec3(-x, -y, -z); }
    constexpr cVec3 operator*(float s) const { return cVec3(x * s, y * s, z * s); }
    constexpr cVec3 operator/(float s) const { return cVec3(x / s, y / s, z / s); }
    cVec3& operator+=(const cVec3& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    cVec3& operator-=(const cVec3& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    cVec3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    cVec3& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    constexpr bool operator==(const cVec3& b) const { return x == b.x && y == b.y && z == b.z; }
    constexpr bool operator!=(const cVec3& b) const { return !(*this == b); }
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr float Dot(const cVec3& b) const { return x * b.x + y * b.y + z * b.z; }
    constexpr cVec3 Cross(const cVec3& b) const
    {
        return cVec3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }
    // Component-wise product.
    constexpr cVec3 Mul(const cVec3& b) const { return cVec3(x * b.x, y * b.y, z * b.z); }
    constexpr float LengthSq() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    // Unit length when the length is above 0; a zero vector stays zero.
    cVec3& Normalize() { return detail::NormalizeInPlace(*this); }
    cVec3 Normalized() const
    {
        cVec3 r = *this;
        return r.Normalize();
    }

    // The direction helpers, bulk transforms, triangle tests and ToString
    // come from tVec3Ops, shared with dVec3.

    // ---- scripting state
    std::string __repr__() const;
    std::array<float, 3> __getstate__() const { return {x, y, z}; }
    void __setstate__(const std::array<float, 3>& s)
    {
        x = s[0];
        y = s[1];
        z = s[2];
    }

    static const cVec3 Zero, One, Infinity;
    static const cVec3 AxisX, AxisY, AxisZ, AxisNegX, AxisNegY, AxisNegZ;
};

constexpr cVec3 operator*(float s, const cVec3& v)
{
    return cVec3(v.x * s, v.y * s, v.z * s);
}

inline constexpr cVec3 cVec3::Zero{0.0f, 0.0f, 0.0f};
inline constexpr cVec3 cVec3::One{1.0f, 1.0f, 1.0f};
inline constexpr cVec3 cVec3::Infinity{cMath::FloatMaxValue, cMath::FloatMaxValue, cMath::FloatMaxValue};
inline constexpr cVec3 cVec3::AxisX{1.0f, 0.0f, 0.0f};
inline constexpr cVec3 cVec3::AxisY{0.0f, 1.0f, 0.0f};
inline constexpr cVec3 cVec3::AxisZ{0.0f, 0.0f, 1.0f};
inline constexpr cVec3 cVec3::AxisNegX{-1.0f, 0.0f, 0.0f};
inline constexpr cVec3 cVec3::AxisNegY{0.0f, -1.0f, 0.0f};
inline constexpr cVec3 cVec3::AxisNegZ{0.0f, 0.0f, -1.0f};

} // namespace quorl
