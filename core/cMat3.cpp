// 3x3 matrix builders and queries: axis and Euler rotations, scalings,
// orientations, determinant and inverse (refused for |det| <= 1e-14), the
// quaternion and Euler-angle conversions and the text forms. Degenerate input
// gives what the formulas give; nothing else refuses.
#include "core/cMat3.h"

#include <ostream>

#include "core/cAngles.h"
#include "core/cQuat.h"
#include "core/cStr.h"

namespace quorl {

// ---- builders ---------------------------------------------------------------

cMat3 cMat3::RotationX(float degrees) {
    float r = degrees * cMath::RadsPerDeg;
    float c = std::cos(r), s = std::sin(r);
    return cMat3(1, 0, 0, 0, c, s, 0, -s, c);
}

cMat3 cMat3::RotationY(float degrees) {
    float r = degrees * cMath::RadsPerDeg;
    float c = std::cos(r), s = std::sin(r);
    return cMat3(c, 0, -s, 0, 1, 0, s, 0, c);
}

cMat3 cMat3::RotationZ(float degrees) {
    float r = degrees * cMath::RadsPerDeg;
    float c = std::cos(r), s = std::sin(r);
    return cMat3(c, s, 0, -s, c, 0, 0, 0, 1);
}

cMat3 cMat3::RotationXYZ(float x, float y, float z) { return RotationX(x) * RotationY(y) * RotationZ(z); }

cMat3 cMat3::EulerZYX(float x, float y, float z) {
    float a = x * cMath::RadsPerDeg, b = y * cMath::RadsPerDeg, c = z * cMath::RadsPerDeg;
    float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c), cc = std::cos(c);
    return cMat3(cb * cc, sa * sb * cc - ca * sc, ca * sb * cc + sa * sc,  //
                 cb * sc, sa * sb * sc + ca * cc, ca * sb * sc - sa * cc,  //
                 -sb, sa * cb, ca * cb);
}

cMat3 cMat3::Rotation(const cVec3& axis, float degrees) {
    float h = degrees * cMath::RadsPerDeg * 0.5f;
    float s = std::sin(h), w = std::cos(h);
    float x = axis.x * s, y = axis.y * s, z = axis.z * s;
    return cMat3(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y),  //
                 2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x),  //
                 2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y));
}

cMat3 cMat3::Scaling(float s) { return cMat3(s, 0, 0, 0, s, 0, 0, 0, s); }
cMat3 cMat3::Scaling(float x, float y) { return cMat3(x, 0, 0, 0, y, 0, 0, 0, 1); }
cMat3 cMat3::Scaling(float x, float y, float z) { return cMat3(x, 0, 0, 0, y, 0, 0, 0, z); }
cMat3 cMat3::Scaling(const cVec2& v) { return Scaling(v.x, v.y); }
cMat3 cMat3::Scaling(const cVec3& v) { return Scaling(v.x, v.y, v.z); }

cMat3 cMat3::FromVectors(const cVec3& forward, const cVec3& right, const cVec3& up) {
    return cMat3(right, up, -forward);
}

cMat3 cMat3::FromForward(const cVec3& forward) {
    cVec3 n = forward.Normalized();
    cVec3 r0 = forward.Cross(cVec3::AxisY); // from forward as given, not normalised
    return cMat3(r0, r0.Cross(n), -n);
}

// ---- queries ----------------------------------------------------------------

float cMat3::Determinant() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[2][1] * m[1][2]) - m[0][1] * (m[1][0] * m[2][2] - m[2][0] * m[1][2]) +
           m[0][2] * (m[1][0] * m[2][1] - m[2][0] * m[1][1]);
}

bool cMat3::Invert(const cMat3& src, cMat3* out) {
    const float(*a)[3] = src.m;
    float c[3][3];
    c[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    c[0][1] = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]);
    c[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    c[1][0] = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]);
    c[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    c[1][2] = -(a[0][0] * a[2][1] - a[0][1] * a[2][0]);
    c[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    c[2][1] = -(a[0][0] * a[1][2] - a[0][2] * a[1][0]);
    c[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    float det = a[0][0] * c[0][0] + a[0][1] * c[0][1] + a[0][2] * c[0][2];
    if (std::fabs(det) <= cMath::MatrixInvertEpsilon) return false;
    float r = 1.0f / det;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) out->m[i][j] = c[j][i] * r;
    return true;
}

void cMat3::ToVectors(cVec3* forward, cVec3* right, cVec3* up) const {
    if (forward) *forward = ToForward();
    if (right) *right = ToRight();
    if (up) *up = ToUp();
}

cQuat cMat3::ToQuat() const {
    // Re-orthonormalise a copy so that scaled or drifted rows still give a rotation.
    cVec3 r0 = Row(0).Normalized();
    cVec3 r2 = r0.Cross(Row(1)).Normalized();
    cVec3 r1 = r2.Cross(r0).Normalized();
    const cMat3 a(r0, r1, r2);
    float t = a.m[0][0] + a.m[1][1] + a.m[2][2];
    if (t > 0.0f) {
        float f = 0.5f / std::sqrt(t + 1.0f);
        return cQuat((a.m[1][2] - a.m[2][1]) * f, (a.m[2][0] - a.m[0][2]) * f, (a.m[0][1] - a.m[1][0]) * f,
                     (t + 1.0f) * f);
    }
    int i = a.m[1][1] > a.m[0][0] ? 1 : 0;
    if (a.m[2][2] > a.m[i][i]) i = 2;
    int j = (i + 1) % 3, k = (j + 1) % 3;
    float v = a.m[i][i] - (a.m[j][j] + a.m[k][k]) + 1.0f;
    float f = 0.5f / std::sqrt(v);
    float q[3];
    q[i] = v * f;
    q[j] = (a.m[i][j] + a.m[j][i]) * f;
    q[k] = (a.m[i][k] + a.m[k][i]) * f;
    return cQuat(q[0], q[1], q[2], (a.m[j][k] - a.m[k][j]) * f);
}

cAngles cMat3::ToAngles() const {
    float y = cMath::ClampedAsin(-m[0][2]) * cMath::DegsPerRad;
    if (y > -90.0f && y < 90.0f)
        return cAngles(std::atan2(m[1][2], m[2][2]) * cMath::DegsPerRad, y,
                       std::atan2(m[0][1], m[0][0]) * cMath::DegsPerRad);
    if (y >= 90.0f) return cAngles(std::atan2(m[1][0], m[1][1]) * cMath::DegsPerRad, y, 0.0f);
    return cAngles(std::atan2(-m[1][0], m[1][1]) * cMath::DegsPerRad, y, 0.0f);
}

// ---- text and scripting state -----------------------------------------------

std::string cMat3::__repr__() const { return std::string(cStr::ToString(&m[0][0], 9, 4, " ").c_str()); }

std::array<float, 9> cMat3::__getstate__() const {
    std::array<float, 9> s;
    for (int i = 0; i < 9; i++) s[i] = m[i / 3][i % 3];
    return s;
}

void cMat3::__setstate__(const std::array<float, 9>& s) {
    for (int i = 0; i < 9; i++) m[i / 3][i % 3] = s[i];
}

std::ostream& operator<<(std::ostream& os, const cMat3& m) {
    os << "[";
    for (int r = 0; r < 3; r++) {
        if (r) os << ", ";
        os << m.m[r][0] << "," << m.m[r][1] << "," << m.m[r][2];
    }
    return os << "]";
}

} // namespace quorl
