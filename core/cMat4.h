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

namespace quorl {

class cStr;

class cMat4 {
public:
    float m[4][4];

    cMat4() = default;
    constexpr cMat4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                    float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}
    // Embedding of a rotation/scale block with a translation in row 3.
    constexpr cMat4(const cMat3& r, const cVec3& t)
        : m{{r.m[0][0], r.m[0][1], r.m[0][2], 0.0f},
            {r.m[1][0], r.m[1][1], r.m[1][2], 0.0f},
            {r.m[2][0], r.m[2][1], r.m[2][2], 0.0f},
            {t.x, t.y, t.z, 1.0f}} {}

    float* operator[](int r) { return m[r]; }
    const float* operator[](int r) const { return m[r]; }
    // Upper-left 3x3 block.
    cMat3 GetMat3() const {
        return cMat3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
    }
    cVec3 GetTranslation() const { return cVec3(m[3][0], m[3][1], m[3][2]); }
    void SetTranslation(const cVec3& t) { m[3][0] = t.x; m[3][1] = t.y; m[3][2] = t.z; }

    // ---- inline arithmetic ----
    cMat4 operator*(const cMat4& b) const {
        cMat4 r;
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j] + m[i][3] * b.m[3][j];
        return r;
    }
    cMat4& operator*=(const cMat4& b) { *this = *this * b; return *this; }
    cMat4 Transpose() const {
        cMat4 r;
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) r.m[i][j] = m[j][i];
        return r;
    }
    bool operator==(const cMat4& b) const {
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                if (!(m[i][j] == b.m[i][j])) return false;
        return true;
    }
    bool operator!=(const cMat4& b) const { return !(*this == b); }

    // ---- builders (degrees) ----
    static cMat4 Translation(float x, float y);
    static cMat4 Translation(float x, float y, float z);
    static cMat4 Translation(const cVec2& t);
    static cMat4 Translation(const cVec3& t);
    static cMat4 RotationX(float degrees);
    static cMat4 RotationY(float degrees);
    static cMat4 RotationZ(float degrees);
    static cMat4 RotationXYZ(float x, float y, float z);
    static cMat4 EulerZYX(float x, float y, float z);
    static cMat4 Rotation(const cVec3& axis, float degrees);
    // Rotation about an axis through point.
    static cMat4 RotationAt(const cVec3& point, const cVec3& axis, float degrees);
    // Rotation about the Z axis through (point, 0).
    static cMat4 RotationAt(const cVec2& point, float degrees);
    static cMat4 Scaling(float s);
    static cMat4 Scaling(float x, float y);
    static cMat4 Scaling(float x, float y, float z);
    static cMat4 Scaling(const cVec2& s);
    static cMat4 Scaling(const cVec3& s);
    // Scalings about a centre (2D forms keep z).
    static cMat4 ScalingAt(float x, float y, float s);
    static cMat4 ScalingAt(float x, float y, float sx, float sy);
    static cMat4 ScalingAt(const cVec2& c, float s);
    static cMat4 ScalingAt(const cVec2& c, float sx, float sy);
    static cMat4 ScalingAt(const cVec2& c, const cVec2& s);
    static cMat4 ScalingAt(const cVec3& c, float s);
    static cMat4 ScalingAt(const cVec3& c, float sx, float sy, float sz);
    static cMat4 ScalingAt(const cVec3& c, const cVec3& s);
    // Scaling by k along the unit direction dir, about the plane through point.
    static cMat4 ScalingAt(const cVec3& point, const cVec3& dir, float k);
    // Perspective projections, depth -1..1; fovY is the full vertical field in degrees.
    static cMat4 Perspective(float fovY, float aspect, float zNear, float zFar);
    static cMat4 PerspectiveInf(float fovY, float aspect, float zNear);
    // Orthographic projections, depth 0..1.
    static cMat4 Ortho(float width, float height, float zNear, float zFar);
    static cMat4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    // A view-space box (z negative in front of the camera).
    static cMat4 Ortho(const cBounds& box);
    // View-projection of cube-map face 0..5 (GL or DX face table); identity for another face.
    static cMat4 CubeViewProjection(const cVec3& position, int face, float zFar, bool gl);
    static cMat4 LookAtViewProjection(const cVec3& eye, const cVec3& target, float fovY, float aspect, float zNear,
                                      float zFar);

    // ---- queries ----
    float Determinant() const;
    // False, out untouched, when |det| <= MatrixInvertEpsilon; m and out may alias.
    static bool Invert(const cMat4& m, cMat4* out);
    // Transpose of the inverse of the upper-left 3x3; identity when that is singular.
    cMat3 ToNormalMatrix() const;
    cQuat ToQuat() const;
    // Upper-left 3x3 = a.ToMat3(), column 3 = (0, 0, 0, 1); the translation is kept.
    void SetRotation(const cAngles& a);
    cAngles GetRotation() const;

    cStr ToString(int decimals) const;
    std::string __repr__() const;
    std::array<float, 16> __getstate__() const;
    void __setstate__(const std::array<float, 16>& s);

    static const cMat4 Zero, Identity;
};

// Row vector times matrix.
inline cVec4 operator*(const cVec4& v, const cMat4& m) {
    return cVec4(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
                 v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
                 v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
                 v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]);
}

// "[a,b,c,d, e,f,g,h, ...]" with the stream's number format.
std::ostream& operator<<(std::ostream& os, const cMat4& m);

inline constexpr cMat4 cMat4::Zero{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr cMat4 cMat4::Identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace quorl
