// Double 4x4 matrix builders and queries, mirroring cMat4 in double with the
// float constants widened (Epsilon in PerspectiveInf, the cube faces' near
// plane 0.01). Determinant and Invert are wholly double; Invert refuses
// |det| <= the float 1e-14 widened. A cube face outside 0..5 gives the identity.
#include "core/dMat4.h"

#include <ostream>

#include "core/cAngles.h"
#include "core/cBounds.h"
#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cStr.h"

namespace quorl {

namespace {

constexpr double kRadsPerDeg = (double)cMath::RadsPerDeg;
constexpr double kEpsilon = (double)cMath::Epsilon;
constexpr double kCubeNear = (double)0.01f;

// View matrix from right, up and forward at position p: rows 0-2 hold the
// columns R, U, -F and row 3 = (-R·p, -U·p, F·p, 1).
dMat4 ViewMatrix(const dVec3& r, const dVec3& u, const dVec3& f, const dVec3& p) {
    return dMat4(r.x, u.x, -f.x, 0.0,  //
                 r.y, u.y, -f.y, 0.0,  //
                 r.z, u.z, -f.z, 0.0,  //
                 -r.Dot(p), -u.Dot(p), f.Dot(p), 1.0);
}

} // namespace

dMat4::dMat4(const cMat4& f) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) m[i][j] = f.m[i][j];
}

// ---- translations, rotations, scalings --------------------------------------

dMat4 dMat4::Translation(double x, double y) { return Translation(x, y, 0.0); }
dMat4 dMat4::Translation(double x, double y, double z) { return dMat4(dMat3::Identity, dVec3(x, y, z)); }
dMat4 dMat4::Translation(const dVec2& t) { return Translation(t.x, t.y, 0.0); }
dMat4 dMat4::Translation(const dVec3& t) { return dMat4(dMat3::Identity, t); }

dMat4 dMat4::RotationX(double degrees) { return dMat4(dMat3::RotationX(degrees), dVec3::Zero); }
dMat4 dMat4::RotationY(double degrees) { return dMat4(dMat3::RotationY(degrees), dVec3::Zero); }
dMat4 dMat4::RotationZ(double degrees) { return dMat4(dMat3::RotationZ(degrees), dVec3::Zero); }
dMat4 dMat4::RotationXYZ(double x, double y, double z) { return dMat4(dMat3::RotationXYZ(x, y, z), dVec3::Zero); }
dMat4 dMat4::EulerZYX(double x, double y, double z) { return dMat4(dMat3::EulerZYX(x, y, z), dVec3::Zero); }
dMat4 dMat4::Rotation(const dVec3& axis, double degrees) {
    return dMat4(dMat3::Rotation(axis, degrees), dVec3::Zero);
}

dMat4 dMat4::RotationAt(const dVec3& point, const dVec3& axis, double degrees) {
    const dMat3 r = dMat3::Rotation(axis, degrees);
    return dMat4(r, point - point * r);
}

dMat4 dMat4::RotationAt(const dVec2& point, double degrees) {
    return RotationAt(dVec3(point.x, point.y, 0.0), dVec3::AxisZ, degrees);
}

dMat4 dMat4::Scaling(double s) { return Scaling(s, s, s); }
dMat4 dMat4::Scaling(double x, double y) { return Scaling(x, y, 1.0); }
dMat4 dMat4::Scaling(double x, double y, double z) { return dMat4(dMat3::Scaling(x, y, z), dVec3::Zero); }
dMat4 dMat4::Scaling(const dVec2& s) { return Scaling(s.x, s.y, 1.0); }
dMat4 dMat4::Scaling(const dVec3& s) { return Scaling(s.x, s.y, s.z); }

dMat4 dMat4::ScalingAt(const dVec3& c, const dVec3& s) {
    return dMat4(dMat3::Scaling(s), dVec3(c.x - c.x * s.x, c.y - c.y * s.y, c.z - c.z * s.z));
}
dMat4 dMat4::ScalingAt(double x, double y, double s) { return ScalingAt(dVec3(x, y, 0), dVec3(s, s, 1)); }
dMat4 dMat4::ScalingAt(double x, double y, double sx, double sy) {
    return ScalingAt(dVec3(x, y, 0), dVec3(sx, sy, 1));
}
dMat4 dMat4::ScalingAt(const dVec2& c, double s) { return ScalingAt(dVec3(c.x, c.y, 0), dVec3(s, s, 1)); }
dMat4 dMat4::ScalingAt(const dVec2& c, double sx, double sy) {
    return ScalingAt(dVec3(c.x, c.y, 0), dVec3(sx, sy, 1));
}
dMat4 dMat4::ScalingAt(const dVec2& c, const dVec2& s) {
    return ScalingAt(dVec3(c.x, c.y, 0), dVec3(s.x, s.y, 1));
}
dMat4 dMat4::ScalingAt(const dVec3& c, double s) { return ScalingAt(c, dVec3(s, s, s)); }
dMat4 dMat4::ScalingAt(const dVec3& c, double sx, double sy, double sz) { return ScalingAt(c, dVec3(sx, sy, sz)); }

dMat4 dMat4::ScalingAt(const dVec3& point, const dVec3& dir, double k) {
    const double b = k - 1.0;
    dMat4 r = Identity;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) r.m[i][j] = b * dir[i] * dir[j] + (i == j ? 1.0 : 0.0);
    const double f = -b * point.Dot(dir);
    r.m[3][0] = f * dir.x;
    r.m[3][1] = f * dir.y;
    r.m[3][2] = f * dir.z;
    return r;
}

// ---- projections ------------------------------------------------------------

dMat4 dMat4::Perspective(double fovY, double aspect, double zNear, double zFar) {
    const double t = std::tan(fovY * kRadsPerDeg * 0.5);
    dMat4 r = Zero;
    r.m[0][0] = 1.0 / (aspect * t);
    r.m[1][1] = 1.0 / t;
    r.m[2][2] = (zNear + zFar) / (zNear - zFar);
    r.m[2][3] = -1.0;
    r.m[3][2] = 2.0 * zNear * zFar / (zNear - zFar);
    return r;
}

dMat4 dMat4::PerspectiveInf(double fovY, double aspect, double zNear) {
    const double t = std::tan(fovY * kRadsPerDeg * 0.5);
    dMat4 r = Zero;
    r.m[0][0] = 1.0 / (aspect * t);
    r.m[1][1] = 1.0 / t;
    r.m[2][2] = kEpsilon - 1.0;
    r.m[2][3] = -1.0;
    r.m[3][2] = (kEpsilon - 2.0) * zNear;
    return r;
}

dMat4 dMat4::Ortho(double width, double height, double zNear, double zFar) {
    dMat4 r = Zero;
    r.m[0][0] = 2.0 / width;
    r.m[1][1] = 2.0 / height;
    r.m[2][2] = 1.0 / (zNear - zFar);
    r.m[3][2] = zNear / (zNear - zFar);
    r.m[3][3] = 1.0;
    return r;
}

dMat4 dMat4::Ortho(double left, double right, double bottom, double top, double zNear, double zFar) {
    dMat4 r = Zero;
    r.m[0][0] = 2.0 / (right - left);
    r.m[1][1] = 2.0 / (top - bottom);
    r.m[2][2] = 1.0 / (zNear - zFar);
    r.m[3][0] = (left + right) / (left - right);
    r.m[3][1] = (bottom + top) / (bottom - top);
    r.m[3][2] = zNear / (zNear - zFar);
    r.m[3][3] = 1.0;
    return r;
}

dMat4 dMat4::Ortho(const cBounds& box) {
    const dVec3 lo(box.Min), hi(box.Max);
    return Ortho(lo.x, hi.x, lo.y, hi.y, -hi.z, -lo.z);
}

dMat4 dMat4::CubeViewProjection(const dVec3& position, int face, double zFar, bool gl) {
    static const dMat3 kOrientGL[6] = {
        dMat3(0, 0, -1, 0, -1, 0, -1, 0, 0), dMat3(0, 0, 1, 0, -1, 0, 1, 0, 0),
        dMat3(1, 0, 0, 0, 0, 1, 0, -1, 0),   dMat3(1, 0, 0, 0, 0, -1, 0, 1, 0),
        dMat3(1, 0, 0, 0, -1, 0, 0, 0, -1),  dMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1)};
    static const dMat3 kOrientDX[6] = {
        dMat3(0, 0, 1, 0, -1, 0, 1, 0, 0),   dMat3(0, 0, -1, 0, -1, 0, -1, 0, 0),
        dMat3(-1, 0, 0, 0, 0, 1, 0, 1, 0),   dMat3(-1, 0, 0, 0, 0, -1, 0, -1, 0),
        dMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1),  dMat3(1, 0, 0, 0, -1, 0, 0, 0, -1)};
    if (face < 0 || face > 5) return Identity;
    const dMat3& o = gl ? kOrientGL[face] : kOrientDX[face];
    dVec3 f, r, u;
    o.ToVectors(&f, &r, &u);
    return ViewMatrix(r, u, f, position) * Perspective(90.0, 1.0, kCubeNear, zFar);
}

dMat4 dMat4::LookAtViewProjection(const dVec3& eye, const dVec3& target, double fovY, double aspect, double zNear,
                                  double zFar) {
    const dVec3 f = (target - eye).Normalized();
    const dVec3 r = f.Cross(dVec3::AxisY).Normalized();
    const dVec3 u = r.Cross(f).Normalized();
    return ViewMatrix(r, u, f, eye) * Perspective(fovY, aspect, zNear, zFar);
}

// ---- determinant and inverse ------------------------------------------------

namespace {

// Cofactors of a 4x4 matrix by 2x2 sub-determinants, all in double.
struct Cofactors {
    double c[4][4];
    double det;

    explicit Cofactors(const double (*m)[4]) {
        const double s0 = m[2][0] * m[3][1] - m[2][1] * m[3][0];
        const double s1 = m[2][0] * m[3][2] - m[2][2] * m[3][0];
        const double s2 = m[2][0] * m[3][3] - m[2][3] * m[3][0];
        const double s3 = m[2][1] * m[3][2] - m[2][2] * m[3][1];
        const double s4 = m[2][1] * m[3][3] - m[2][3] * m[3][1];
        const double s5 = m[2][2] * m[3][3] - m[2][3] * m[3][2];
        const double t0 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
        const double t1 = m[0][0] * m[1][2] - m[0][2] * m[1][0];
        const double t2 = m[0][0] * m[1][3] - m[0][3] * m[1][0];
        const double t3 = m[0][1] * m[1][2] - m[0][2] * m[1][1];
        const double t4 = m[0][1] * m[1][3] - m[0][3] * m[1][1];
        const double t5 = m[0][2] * m[1][3] - m[0][3] * m[1][2];
        c[0][0] = m[1][1] * s5 - m[1][2] * s4 + m[1][3] * s3;
        c[0][1] = -(m[1][0] * s5 - m[1][2] * s2 + m[1][3] * s1);
        c[0][2] = m[1][0] * s4 - m[1][1] * s2 + m[1][3] * s0;
        c[0][3] = -(m[1][0] * s3 - m[1][1] * s1 + m[1][2] * s0);
        c[1][0] = -(m[0][1] * s5 - m[0][2] * s4 + m[0][3] * s3);
        c[1][1] = m[0][0] * s5 - m[0][2] * s2 + m[0][3] * s1;
        c[1][2] = -(m[0][0] * s4 - m[0][1] * s2 + m[0][3] * s0);
        c[1][3] = m[0][0] * s3 - m[0][1] * s1 + m[0][2] * s0;
        c[2][0] = m[3][1] * t5 - m[3][2] * t4 + m[3][3] * t3;
        c[2][1] = -(m[3][0] * t5 - m[3][2] * t2 + m[3][3] * t1);
        c[2][2] = m[3][0] * t4 - m[3][1] * t2 + m[3][3] * t0;
        c[2][3] = -(m[3][0] * t3 - m[3][1] * t1 + m[3][2] * t0);
        c[3][0] = -(m[2][1] * t5 - m[2][2] * t4 + m[2][3] * t3);
        c[3][1] = m[2][0] * t5 - m[2][2] * t2 + m[2][3] * t1;
        c[3][2] = -(m[2][0] * t4 - m[2][1] * t2 + m[2][3] * t0);
        c[3][3] = m[2][0] * t3 - m[2][1] * t1 + m[2][2] * t0;
        det = m[0][0] * c[0][0] + m[0][1] * c[0][1] + m[0][2] * c[0][2] + m[0][3] * c[0][3];
    }
};

} // namespace

double dMat4::Determinant() const { return Cofactors(m).det; }

bool dMat4::Invert(const dMat4& src, dMat4* out) {
    const Cofactors k(src.m); // every element is read before out is written
    if (std::fabs(k.det) <= (double)cMath::MatrixInvertEpsilon) return false;
    const double r = 1.0 / k.det;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) out->m[i][j] = k.c[j][i] * r;
    return true;
}

// ---- conversions ------------------------------------------------------------

dMat3 dMat4::ToNormalMatrix() const {
    dMat3 inv;
    if (!dMat3::Invert(GetMat3(), &inv)) return dMat3::Identity;
    return inv.Transpose();
}

void dMat4::SetRotation(const cAngles& a) {
    const dMat3 r(a.ToMat3()); // float precision, widened
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) m[i][j] = r.m[i][j];
        m[i][3] = 0.0;
    }
    m[3][3] = 1.0;
}

cAngles dMat4::GetRotation() const { return GetMat3().ToAngles(); }

cStr dMat4::ToString(int decimals) const { return cStr::ToString(&m[0][0], 16, decimals, " "); }

std::ostream& operator<<(std::ostream& os, const dMat4& m) {
    os << "[";
    for (int r = 0; r < 4; r++) {
        if (r) os << ", ";
        os << m.m[r][0] << "," << m.m[r][1] << "," << m.m[r][2] << "," << m.m[r][3];
    }
    return os << "]";
}

} // namespace quorl
