// Quaternion (x, y, z, w), scalar last. operator* is the Hamilton product:
// "p followed by q" is q * p, and the matrix of a * b is b.ToMat3() times
// a.ToMat3(). Conversions to matrices, angles, axis rotations, and the
// interpolation toolkit (lerp, slerp, log/exp, squad). The zero quaternion is
// outside the domain of ToMat3/ToMat4/ToAngles. Default construction: unset.
#pragma once

#include <array>
#include <cmath>
#include <iosfwd>

#include "core/cMathFwd.h"
#include "core/cVec3.h"
#include "core/tMathTraits.h"

namespace quorl
{

class cStr;

class cQuat
{
  public:
    float x, y, z, w;

    cQuat() = default;
    constexpr cQuat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr cQuat(const cVec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    // ---- inline arithmetic
    // Hamilton product this ⊗ b.
    constexpr cQuat operator*(const cQuat& b) const
    {
        return cQuat(w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
                     w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z);
    }
    cQuat& operator*=(const cQuat& b)
    {
        *this = *this * b;
        return *this;
    }
    constexpr cQuat operator+(const cQuat& b) const { return cQuat(x + b.x, y + b.y, z + b.z, w + b.w); }
    constexpr cQuat operator-(const cQuat& b) const { return cQuat(x - b.x, y - b.y, z - b.z, w - b.w); }
    constexpr cQuat operator-() const { return cQuat(-x, -y, -z, -w); }
    constexpr cQuat operator*(float s) const { return cQuat(x * s, y * s, z * s, w * s); }
    cQuat& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    constexpr bool operator==(const cQuat& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    constexpr bool operator!=(const cQuat& b) const { return !(*this == b); }
    constexpr cVec3 Vec() const { return cVec3(x, y, z); }
    constexpr float Dot(const cQuat& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
    constexpr float LengthSq() const { return x * x + y * y + z * z + w * w; }
    float Length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    // Unit length when the length is above 0; zero stays zero.
    cQuat& Normalize() { return detail::NormalizeInPlace(*this); }
    constexpr cQuat Conjugate() const { return cQuat(-x, -y, -z, w); }
    // (-v, w) / |q|²; a zero quaternion is returned unchanged.
    cQuat Inverse() const
    {
        float n = LengthSq();
        if (!(n > 0.0f)) return *this;
        return cQuat(-x / n, -y / n, -z / n, w / n);
    }

    // ---- conversions
    // Rotation matrix; divides by the squared norm, so any non-zero q gives a rotation.
    cMat3 ToMat3() const;
    cMat4 ToMat4() const;
    cAngles ToAngles() const;
    // Axis and angle in (0, 360]; identity gives axis (0, 0, 1), angle 0.
    cRotation ToRotation() const;
    // Unit vector part times acos(w): half the rotation angle, radians.
    cVec3 ToAngularVelocity() const;
    cStr ToStr(int precision) const;

    // ---- interpolation
    // Normalised linear interpolation; shorter flips b when a·b < 0.
    static cQuat Lerp(const cQuat& a, const cQuat& b, float t, bool shorter);
    // Spherical interpolation, always the shorter way (the flag is ignored); not renormalised.
    static cQuat Slerp(const cQuat& a, const cQuat& b, float t, bool flag);
    static cQuat Exp(const cQuat& q);
    static cQuat Ln(const cQuat& q);
    // Ln of the rotation leading from a to b.
    static cQuat LnDif(const cQuat& a, const cQuat& b);
    // Control points for squad between q1 and q2.
    static void SquadSetup(const cQuat& q0, const cQuat& q1, const cQuat& q2, const cQuat& q3, cQuat& a,
                           cQuat& b, cQuat& c);
    static cQuat Squad(const cQuat& p, const cQuat& a, const cQuat& b, const cQuat& q, float t);

    std::array<float, 4> __getstate__() const { return {x, y, z, w}; }
    void __setstate__(const std::array<float, 4>& s)
    {
        x = s[0];
        y = s[1];
        z = s[2];
        w = s[3];
    }

    static const cQuat Identity, Zero;
};

// "[x, y, z, w]" with the stream's number format.
std::ostream& operator<<(std::ostream& os, const cQuat& q);

inline constexpr cQuat cQuat::Identity{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr cQuat cQuat::Zero{0.0f, 0.0f, 0.0f, 0.0f};

} // namespace quorl
