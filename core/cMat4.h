// 4x4 float matrix, stored row by row, for row vectors ((x, y, z, 1)·M); the
// translation sits in row 3. Builders for translations, rotations, scalings
// (also about a centre), perspective projections (depth -1..1), orthographic
// ones (depth 0..1) and cube-face / look-at view-projections. Invert refuses
// |det| <= 1e-14; degenerate projection arguments give inf/NaN as documented.
#pragma once

#include <array>
#include <iosfwd>
#include <string>

#include "core/cMat3.h"
#include "core/cMath.h"
#include "core/cMathFwd.h"
#include "core/cVec2.h"
#include "core/cVec3.h"
#include "core/cVec4.h"
#include "core/tMat4.h"

namespace quorl
{

class cStr;

class cMat4 : public detail::tMat4Ops<cMat4, detail::FloatMath>
{
  public:
    float m[4][4];

    cMat4() = default;
    constexpr cMat4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                    float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
    {
    }
    // Embedding of a rotation/scale block with a translation in row 3.
    constexpr cMat4(const cMat3& r, const cVec3& t)
        : m{{r.m[0][0], r.m[0][1], r.m[0][2], 0.0f},
            {r.m[1][0], r.m[1][1], r.m[1][2], 0.0f},
            {r.m[2][0], r.m[2][1], r.m[2][2], 0.0f},
            {t.x, t.y, t.z, 1.0f}}
    {
    }

    float* operator[](int r) { return m[r]; }
    const float* operator[](int r) const { return m[r]; }
    // Upper-left 3x3 block.
    cMat3 GetMat3() const
    {
        return cMat3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
    }
    cVec3 GetTranslation() const { return cVec3(m[3][0], m[3][1], m[3][2]); }
    void SetTranslation(const cVec3& t)
    {
        m[3][0] = t.x;
        m[3][1] = t.y;
        m[3][2] = t.z;
    }

    // Products, transpose, comparison, every builder, Determinant, Invert,
    // ToNormalMatrix, SetRotation, GetRotation and ToString come from
    // tMat4Ops, shared with dMat4.
    cQuat ToQuat() const;

    std::string __repr__() const;
    std::array<float, 16> __getstate__() const;
    void __setstate__(const std::array<float, 16>& s);

    static const cMat4 Zero, Identity;
};

// Row vector times matrix.
inline cVec4 operator*(const cVec4& v, const cMat4& m)
{
    return detail::RowTimes4(v, m);
}

// "[a,b,c,d, e,f,g,h, ...]" with the stream's number format.
std::ostream& operator<<(std::ostream& os, const cMat4& m);

inline constexpr cMat4 cMat4::Zero{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr cMat4 cMat4::Identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace quorl
