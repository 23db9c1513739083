// 3x3 float matrix, stored row by row, for row vectors (v' = v·M; in A·B, A
// acts first). Orientation matrices hold right, up and backward in rows 0-2,
// so the identity looks down -Z with +Y up. Builders for rotations, scalings
// and orientations; conversions to quaternions and Euler angles. Invert is the
// only operation that refuses (|det| <= 1e-14); nothing allocates.
#pragma once

#include <array>
#include <iosfwd>
#include <string>

#include "core/cMath.h"
#include "core/cMathFwd.h"
#include "core/cVec2.h"
#include "core/cVec3.h"
#include "core/tMat3.h"

namespace quorl
{

class cMat3 : public detail::tMat3Ops<cMat3, detail::FloatMath>
{
  public:
    float m[3][3];

    cMat3() = default;
    constexpr cMat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                    float m22)
        : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
    {
    }
    // From three rows.
    constexpr cMat3(const cVec3& r0, const cVec3& r1, const cVec3& r2)
        : m{{r0.x, r0.y, r0.z}, {r1.x, r1.y, r1.z}, {r2.x, r2.y, r2.z}}
    {
    }

    float* operator[](int r) { return m[r]; }
    const float* operator[](int r) const { return m[r]; }
    cVec3 Row(int r) const { return cVec3(m[r][0], m[r][1], m[r][2]); }
    cVec3 Column(int c) const { return cVec3(m[0][c], m[1][c], m[2][c]); }
    void SetRow(int r, const cVec3& v)
    {
        m[r][0] = v.x;
        m[r][1] = v.y;
        m[r][2] = v.z;
    }

    // Products, transpose, comparison, the rotation and scaling builders,
    // FromVectors, Determinant, Invert, ToVectors and ToAngles come from
    // tMat3Ops, shared with dMat3.

    // Orientation looking along forward; orthonormal only for a horizontal unit forward.
    static cMat3 FromForward(const cVec3& forward);
    cVec3 ToForward() const { return cVec3(-m[2][0], -m[2][1], -m[2][2]); }
    cVec3 ToRight() const { return Row(0); }
    cVec3 ToUp() const { return Row(1); }
    cQuat ToQuat() const;

    std::string __repr__() const;
    std::array<float, 9> __getstate__() const;
    void __setstate__(const std::array<float, 9>& s);

    static const cMat3 Zero, Identity;
};

// Row vector times matrix.
inline cVec3 operator*(const cVec3& v, const cMat3& m)
{
    return detail::RowTimes3(v, m);
}

// "[a,b,c, d,e,f, g,h,i]" with the stream's number format.
std::ostream& operator<<(std::ostream& os, const cMat3& m);

inline constexpr cMat3 cMat3::Zero{0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr cMat3 cMat3::Identity{1, 0, 0, 0, 1, 0, 0, 0, 1};

} // namespace quorl
