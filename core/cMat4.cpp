// 4x4 matrix builders (translations, rotations, scalings about centres,
// projections, cube-face and look-at view-projections) and queries. Invert
// works in mixed precision (2x2 terms in float, the rest in double) and
// refuses |det| <= 1e-14; CubeViewProjection answers the identity for a face
// outside 0..5 instead of reading past its tables.
#include "core/cMat4.h"

#include <ostream>

#include "core/cAngles.h"
#include "core/cBounds.h"
#include "core/cQuat.h"
#include "core/cStr.h"

namespace quorl {

// ---- translations, rotations, scalings --------------------------------------

cMat4 cMat4::Translation(float x, float y) { return Translation(x, y, 0.0f); }
cMat4 cMat4::Translation(float x, float y, float z) { return cMat4(cMat3::Identity, cVec3(x, y, z)); }
cMat4 cMat4::Translation(const cVec2& t) { return Translation(t.x, t.y, 0.0f); }
cMat4 cMat4::Translation(const cVec3& t) { return cMat4(cMat3::Identity, t); }

cMat4 cMat4::RotationX(float degrees) { return cMat4(cMat3::RotationX(degrees), cVec3::Zero); }
cMat4 cMat4::RotationY(float degrees) { return cMat4(cMat3::RotationY(degrees), cVec3::Zero); }
cMat4 cMat4::RotationZ(float degrees) { return cMat4(cMat3::RotationZ(degrees), cVec3::Zero); }
cMat4 cMat4::RotationXYZ(float x, float y, float z) { return cMat4(cMat3::RotationXYZ(x, y, z), cVec3::Zero); }
cMat4 cMat4::EulerZYX(float x, float y, float z) { return cMat4(cMat3::EulerZYX(x, y, z), cVec3::Zero); }
cMat4 cMat4::Rotation(const cVec3& axis, float degrees) { return cMat4(cMat3::Rotation(axis, degrees), cVec3::Zero); }

cMat4 cMat4::RotationAt(const cVec3& point, const cVec3& axis, float degrees) {
    cMat3 r = cMat3::Rotation(axis, degrees);
    return cMat4(r, point - point * r);
}

cMat4 cMat4::RotationAt(const cVec2& point, float degrees) {
    return RotationAt(cVec3(point.x, point.y, 0.0f), cVec3::AxisZ, degrees);
}

cMat4 cMat4::Scaling(float s) { return Scaling(s, s, s); }
cMat4 cMat4::Scaling(float x, float y) { return Scaling(x, y, 1.0f); }
cMat4 cMat4::Scaling(float x, float y, float z) { return cMat4(cMat3::Scaling(x, y, z), cVec3::Zero); }
cMat4 cMat4::Scaling(const cVec2& s) { return Scaling(s.x, s.y, 1.0f); }
cMat4 cMat4::Scaling(const cVec3& s) { return Scaling(s.x, s.y, s.z); }

cMat4 cMat4::ScalingAt(const cVec3& c, const cVec3& s) {
    return cMat4(cMat3::Scaling(s), cVec3(c.x - c.x * s.x, c.y - c.y * s.y, c.z - c.z * s.z));
}
cMat4 cMat4::ScalingAt(float x, float y, float s) { return ScalingAt(cVec3(x, y, 0), cVec3(s, s, 1)); }
cMat4 cMat4::ScalingAt(float x, float y, float sx, float sy) { return ScalingAt(cVec3(x, y, 0), cVec3(sx, sy, 1)); }
cMat4 cMat4::ScalingAt(const cVec2& c, float s) { return ScalingAt(cVec3(c.x, c.y, 0), cVec3(s, s, 1)); }
cMat4 cMat4::ScalingAt(const cVec2& c, float sx, float sy) { return ScalingAt(cVec3(c.x, c.y, 0), cVec3(sx, sy, 1)); }
cMat4 cMat4::ScalingAt(const cVec2& c, const cVec2& s) { return ScalingAt(cVec3(c.x, c.y, 0), cVec3(s.x, s.y, 1)); }
cMat4 cMat4::ScalingAt(const cVec3& c, float s) { return ScalingAt(c, cVec3(s, s, s)); }
cMat4 cMat4::ScalingAt(const cVec3& c, float sx, float sy, float sz) { return ScalingAt(c, cVec3(sx, sy, sz)); }

cMat4 cMat4::ScalingAt(const cVec3& point, const cVec3& dir, float k) {
    float b = k - 1.0f;
    cMat4 r = Identity;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) r.m[i][j] = b * dir[i] * dir[j] + (i == j ? 1.0f : 0.0f);
    float f = -b * point.Dot(dir);
    r.m[3][0] = f * dir.x;
    r.m[3][1] = f * dir.y;
    r.m[3][2] = f * dir.z;
    return r;
}

// ---- projections ------------------------------------------------------------

cMat4 cMat4::Perspective(float fovY, float aspect, float zNear, float zFar) {
    float t = std::tan(fovY * cMath::RadsPerDeg * 0.5f);
    cMat4 r = Zero;
    r.m[0][0] = 1.0f / (aspect * t);
    r.m[1][1] = 1.0f / t;
    r.m[2][2] = (zNear + zFar) / (zNear - zFar);
    r.m[2][3] = -1.0f;
    r.m[3][2] = 2.0f * zNear * zFar / (zNear - zFar);
    return r;
}

cMat4 cMat4::PerspectiveInf(float fovY, float aspect, float zNear) {
    float t = std::tan(fovY * cMath::RadsPerDeg * 0.5f);
    cMat4 r = Zero;
    r.m[0][0] = 1.0f / (aspect * t);
    r.m[1][1] = 1.0f / t;
    r.m[2][2] = cMath::Epsilon - 1.0f;
    r.m[2][3] = -1.0f;
    r.m[3][2] = (cMath::Epsilon - 2.0f) * zNear;
    return r;
}

cMat4 cMat4::Ortho(float width, float height, float zNear, float zFar) {
    cMat4 r = Zero;
    r.m[0][0] = 2.0f / width;
    r.m[1][1] = 2.0f / height;
    r.m[2][2] = 1.0f / (zNear - zFar);
    r.m[3][2] = zNear / (zNear - zFar);
    r.m[3][3] = 1.0f;
    return r;
}

cMat4 cMat4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    cMat4 r = Zero;
    r.m[0][0] = 2.0f / (right - left);
    r.m[1][1] = 2.0f / (top - bottom);
    r.m[2][2] = 1.0f / (zNear - zFar);
    r.m[3][0] = (left + right) / (left - right);
    r.m[3][1] = (bottom + top) / (bottom - top);
    r.m[3][2] = zNear / (zNear - zFar);
    r.m[3][3] = 1.0f;
    return r;
}

cMat4 cMat4::Ortho(const cBounds& box) {
    return Ortho(box.Min.x, box.Max.x, box.Min.y, box.Max.y, -box.Max.z, -box.Min.z);
}

// View matrix from an orientation's right, up and forward at position p: rows
// 0-2 hold the columns R, U, -F and row 3 = (-R·p, -U·p, F·p, 1).
static cMat4 ViewMatrix(const cVec3& r, const cVec3& u, const cVec3& f, const cVec3& p) {
    return cMat4(r.x, u.x, -f.x, 0.0f,  //
                 r.y, u.y, -f.y, 0.0f,  //
                 r.z, u.z, -f.z, 0.0f,  //
                 -r.Dot(p), -u.Dot(p), f.Dot(p), 1.0f);
}

cMat4 cMat4::CubeViewProjection(const cVec3& position, int face, float zFar, bool gl) {
    static constexpr cMat3 kOrientGL[6] = {
        cMat3(0, 0, -1, 0, -1, 0, -1, 0, 0), cMat3(0, 0, 1, 0, -1, 0, 1, 0, 0),
        cMat3(1, 0, 0, 0, 0, 1, 0, -1, 0),   cMat3(1, 0, 0, 0, 0, -1, 0, 1, 0),
        cMat3(1, 0, 0, 0, -1, 0, 0, 0, -1),  cMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1)};
    static constexpr cMat3 kOrientDX[6] = {
        cMat3(0, 0, 1, 0, -1, 0, 1, 0, 0),   cMat3(0, 0, -1, 0, -1, 0, -1, 0, 0),
        cMat3(-1, 0, 0, 0, 0, 1, 0, 1, 0),   cMat3(-1, 0, 0, 0, 0, -1, 0, -1, 0),
        cMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1),  cMat3(1, 0, 0, 0, -1, 0, 0, 0, -1)};
    if (face < 0 || face > 5) return Identity;
    const cMat3& o = gl ? kOrientGL[face] : kOrientDX[face];
    cVec3 f, r, u;
    o.ToVectors(&f, &r, &u);
    return ViewMatrix(r, u, f, position) * Perspective(90.0f, 1.0f, 0.01f, zFar);
}

cMat4 cMat4::LookAtViewProjection(const cVec3& eye, const cVec3& target, float fovY, float aspect, float zNear,
                                  float zFar) {
    cVec3 f = (target - eye).Normalized();
    cVec3 r = f.Cross(cVec3::AxisY).Normalized();
    cVec3 u = r.Cross(f).Normalized();
    return ViewMatrix(r, u, f, eye) * Perspective(fovY, aspect, zNear, zFar);
}

// ---- determinant and inverse ------------------------------------------------

namespace {

// Cofactors of a 4x4 matrix: 2x2 terms of two rows in float (float products,
// float difference), widened; the 3x3 sums and the determinant in double.
struct Cofactors {
    double adj[4][4]; // transposed cofactors: adj[j][i] is the cofactor of m[i][j]
    double det;

    explicit Cofactors(const float (*a)[4]) {
        const double s0 = (double)(a[2][0] * a[3][1] - a[2][1] * a[3][0]);
        const double s1 = (double)(a[2][0] * a[3][2] - a[2][2] * a[3][0]);
        const double s2 = (double)(a[2][0] * a[3][3] - a[2][3] * a[3][0]);
        const double s3 = (double)(a[2][1] * a[3][2] - a[2][2] * a[3][1]);
        const double s4 = (double)(a[2][1] * a[3][3] - a[2][3] * a[3][1]);
        const double s5 = (double)(a[2][2] * a[3][3] - a[2][3] * a[3][2]);
        const double t0 = (double)(a[0][0] * a[1][1] - a[0][1] * a[1][0]);
        const double t1 = (double)(a[0][0] * a[1][2] - a[0][2] * a[1][0]);
        const double t2 = (double)(a[0][0] * a[1][3] - a[0][3] * a[1][0]);
        const double t3 = (double)(a[0][1] * a[1][2] - a[0][2] * a[1][1]);
        const double t4 = (double)(a[0][1] * a[1][3] - a[0][3] * a[1][1]);
        const double t5 = (double)(a[0][2] * a[1][3] - a[0][3] * a[1][2]);
        double m[4][4];
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) m[i][j] = a[i][j];
        adj[0][0] = m[1][1] * s5 - m[1][2] * s4 + m[1][3] * s3;
        adj[1][0] = -(m[1][0] * s5 - m[1][2] * s2 + m[1][3] * s1);
        adj[2][0] = m[1][0] * s4 - m[1][1] * s2 + m[1][3] * s0;
        adj[3][0] = -(m[1][0] * s3 - m[1][1] * s1 + m[1][2] * s0);
        adj[0][1] = -(m[0][1] * s5 - m[0][2] * s4 + m[0][3] * s3);
        adj[1][1] = m[0][0] * s5 - m[0][2] * s2 + m[0][3] * s1;
        adj[2][1] = -(m[0][0] * s4 - m[0][1] * s2 + m[0][3] * s0);
        adj[3][1] = m[0][0] * s3 - m[0][1] * s1 + m[0][2] * s0;
        adj[0][2] = m[3][1] * t5 - m[3][2] * t4 + m[3][3] * t3;
        adj[1][2] = -(m[3][0] * t5 - m[3][2] * t2 + m[3][3] * t1);
        adj[2][2] = m[3][0] * t4 - m[3][1] * t2 + m[3][3] * t0;
        adj[3][2] = -(m[3][0] * t3 - m[3][1] * t1 + m[3][2] * t0);
        adj[0][3] = -(m[2][1] * t5 - m[2][2] * t4 + m[2][3] * t3);
        adj[1][3] = m[2][0] * t5 - m[2][2] * t2 + m[2][3] * t1;
        adj[2][3] = -(m[2][0] * t4 - m[2][1] * t2 + m[2][3] * t0);
        adj[3][3] = m[2][0] * t3 - m[2][1] * t1 + m[2][2] * t0;
        det = m[0][0] * adj[0][0] + m[0][1] * adj[1][0] + m[0][2] * adj[2][0] + m[0][3] * adj[3][0];
    }
};

} // namespace

float cMat4::Determinant() const { return (float)Cofactors(m).det; }

bool cMat4::Invert(const cMat4& src, cMat4* out) {
    const Cofactors k(src.m); // every element is read before out is written
    if (std::fabs(k.det) <= (double)cMath::MatrixInvertEpsilon) return false;
    const double r = 1.0 / k.det;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) out->m[i][j] = (float)(k.adj[i][j] * r);
    return true;
}

// ---- conversions ------------------------------------------------------------

cMat3 cMat4::ToNormalMatrix() const {
    cMat3 inv;
    if (!cMat3::Invert(GetMat3(), &inv)) return cMat3::Identity;
    return inv.Transpose();
}

cQuat cMat4::ToQuat() const { return GetMat3().ToQuat(); }

void cMat4::SetRotation(const cAngles& a) {
    cMat3 r = a.ToMat3();
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) m[i][j] = r.m[i][j];
        m[i][3] = 0.0f;
    }
    m[3][3] = 1.0f;
}

cAngles cMat4::GetRotation() const { return GetMat3().ToAngles(); }

// ---- text and scripting state -----------------------------------------------

cStr cMat4::ToString(int decimals) const { return cStr::ToString(&m[0][0], 16, decimals, " "); }

std::string cMat4::__repr__() const { return std::string(ToString(4).c_str()); }

std::array<float, 16> cMat4::__getstate__() const {
    std::array<float, 16> s;
    for (int i = 0; i < 16; i++) s[i] = m[i / 4][i % 4];
    return s;
}

void cMat4::__setstate__(const std::array<float, 16>& s) {
    for (int i = 0; i < 16; i++) m[i / 4][i % 4] = s[i];
}

std::ostream& operator<<(std::ostream& os, const cMat4& m) {
    os << "[";
    for (int r = 0; r < 4; r++) {
        if (r) os << ", ";
        os << m.m[r][0] << "," << m.m[r][1] << "," << m.m[r][2] << "," << m.m[r][3];
    }
    return os << "]";
}

} // namespace quorl
