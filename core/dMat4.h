// 4x4 double matrix, the double twin of cMat4: row by row, row vectors,
// translation in row 3, perspective depth -1..1 and orthographic depth 0..1.
// Invert and Determinant work wholly in double (refusing |det| <= the float
// 1e-14 widened); SetRotation takes the float rotation of cAngles::ToMat3.
#pragma once

#include <iosfwd>

#include "core/cMath.h"
#include "core/cMathFwd.h"
#include "core/dMat3.h"
#include "core/dVec2.h"
#include "core/dVec3.h"
#include "core/dVec4.h"
#include "core/tMat4.h"

namespace quorl
{

class cStr;

class dMat4 : public detail::tMat4Ops<dMat4, detail::DoubleMath>
{
  public:
    double m[4][4];

    dMat4() = default;
    constexpr dMat4(double m00, double m01, double m02, double m03, double m10, double m11, double m12,
                    double m13, double m20, double m21, double m22, double m23, double m30, double m31,
                    double m32, double m33)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
    {
    }
    constexpr dMat4(const dMat3& r, const dVec3& t)
        : m{{r.m[0][0], r.m[0][1], r.m[0][2], 0.0},
            {r.m[1][0], r.m[1][1], r.m[1][2], 0.0},
            {r.m[2][0], r.m[2][1], r.m[2][2], 0.0},
            {t.x, t.y, t.z, 1.0}}
    {
    }
    // The sixteen elements widened.
    dMat4(const cMat4& f);

    double* operator[](int r) { return m[r]; }
    const double* operator[](int r) const { return m[r]; }
    dMat3 GetMat3() const
    {
        return dMat3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
    }
    dVec3 GetTranslation() const { return dVec3(m[3][0], m[3][1], m[3][2]); }
    void SetTranslation(const dVec3& t)
    {
        m[3][0] = t.x;
        m[3][1] = t.y;
        m[3][2] = t.z;
    }

    // Products, transpose, comparison, every builder, Determinant (double,
    // unrounded), Invert (wholly double), ToNormalMatrix, SetRotation (float
    // rotation), GetRotation (float angles) and ToString come from tMat4Ops,
    // shared with cMat4.

    static const dMat4 Zero, Identity;
};

inline dVec4 operator*(const dVec4& v, const dMat4& m)
{
    return detail::RowTimes4(v, m);
}

std::ostream& operator<<(std::ostream& os, const dMat4& m);

inline constexpr dMat4 dMat4::Zero{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr dMat4 dMat4::Identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace quorl
