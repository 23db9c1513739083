// 3x3 double matrix, the double twin of cMat3: stored row by row, row vectors
// (v' = v·M), orientation rows right, up, backward. Invert refuses
// |det| <= dMatrixInvertEpsilon (the float 1e-24 widened) instead of 1e-14;
// ToAngles answers the float cAngles. No twin of FromForward or ToQuat.
#pragma once

#include <iosfwd>

#include "core/cMath.h"
#include "core/cMathFwd.h"
#include "core/dVec2.h"
#include "core/dVec3.h"
#include "core/tMat3.h"

namespace quorl
{

class dMat3 : public detail::tMat3Ops<dMat3, detail::DoubleMath>
{
  public:
    double m[3][3];

    dMat3() = default;
    constexpr dMat3(double m00, double m01, double m02, double m10, double m11, double m12, double m20,
                    double m21, double m22)
        : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
    {
    }
    constexpr dMat3(const dVec3& r0, const dVec3& r1, const dVec3& r2)
        : m{{r0.x, r0.y, r0.z}, {r1.x, r1.y, r1.z}, {r2.x, r2.y, r2.z}}
    {
    }
    // The nine elements widened, row by row.
    dMat3(const cMat3& f);

    double* operator[](int r) { return m[r]; }
    const double* operator[](int r) const { return m[r]; }
    dVec3 Row(int r) const { return dVec3(m[r][0], m[r][1], m[r][2]); }
    dVec3 Column(int c) const { return dVec3(m[0][c], m[1][c], m[2][c]); }
    void SetRow(int r, const dVec3& v)
    {
        m[r][0] = v.x;
        m[r][1] = v.y;
        m[r][2] = v.z;
    }

    // Products, transpose, comparison, the rotation and scaling builders,
    // FromVectors, Determinant (double), Invert (its own threshold), ToVectors
    // and ToAngles (float angles) come from tMat3Ops, shared with cMat3.
    dVec3 ToForward() const { return dVec3(-m[2][0], -m[2][1], -m[2][2]); }
    dVec3 ToRight() const { return Row(0); }
    dVec3 ToUp() const { return Row(1); }

    static const dMat3 Zero, Identity;
};

inline dVec3 operator*(const dVec3& v, const dMat3& m)
{
    return detail::RowTimes3(v, m);
}

// "[a,b,c, d,e,f, g,h,i]" with the stream's number format.
std::ostream& operator<<(std::ostream& os, const dMat3& m);

inline constexpr dMat3 dMat3::Zero{0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr dMat3 dMat3::Identity{1, 0, 0, 0, 1, 0, 0, 0, 1};

} // namespace quorl
