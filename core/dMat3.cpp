// Double 3x3 matrix builders and queries, mirroring cMat3 in double with the
// float degree constants widened. Invert refuses |det| <= dMatrixInvertEpsilon;
// ToAngles rounds to the float cAngles and tests ±90 on the rounded angle.
#include "core/dMat3.h"

#include <ostream>

#include "core/cAngles.h"
#include "core/cMat3.h"

namespace quorl {

namespace {

constexpr double kRadsPerDeg = (double)cMath::RadsPerDeg;
constexpr double kDegsPerRad = (double)cMath::DegsPerRad;
constexpr double kHalfPi = (double)cMath::HalfPi;

double ClampedAsin(double v) {
    if (v <= -1.0) return -kHalfPi;
    if (v >= 1.0) return kHalfPi;
    return std::asin(v);
}

} // namespace

dMat3::dMat3(const cMat3& f) {
    SetRow(0, dVec3(f.Row(0)));
    SetRow(1, dVec3(f.Row(1)));
    SetRow(2, dVec3(f.Row(2)));
}

// ---- builders ---------------------------------------------------------------

dMat3 dMat3::RotationX(double degrees) {
    const double r = degrees * kRadsPerDeg;
    const double c = std::cos(r), s = std::sin(r);
    return dMat3(1, 0, 0, 0, c, s, 0, -s, c);
}

dMat3 dMat3::RotationY(double degrees) {
    const double r = degrees * kRadsPerDeg;
    const double c = std::cos(r), s = std::sin(r);
    return dMat3(c, 0, -s, 0, 1, 0, s, 0, c);
}

dMat3 dMat3::RotationZ(double degrees) {
    const double r = degrees * kRadsPerDeg;
    const double c = std::cos(r), s = std::sin(r);
    return dMat3(c, s, 0, -s, c, 0, 0, 0, 1);
}

dMat3 dMat3::RotationXYZ(double x, double y, double z) { return RotationX(x) * RotationY(y) * RotationZ(z); }

dMat3 dMat3::EulerZYX(double x, double y, double z) {
    const double a = x * kRadsPerDeg, b = y * kRadsPerDeg, c = z * kRadsPerDeg;
    const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
                 cc = std::cos(c);
    return dMat3(cb * cc, sa * sb * cc - ca * sc, ca * sb * cc + sa * sc,  //
                 cb * sc, sa * sb * sc + ca * cc, ca * sb * sc - sa * cc,  //
                 -sb, sa * cb, ca * cb);
}

dMat3 dMat3::Rotation(const dVec3& axis, double degrees) {
    const double h = degrees * kRadsPerDeg * 0.5;
    const double s = std::sin(h), w = std::cos(h);
    const double x = axis.x * s, y = axis.y * s, z = axis.z * s;
    return dMat3(1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y + w * z), 2.0 * (x * z - w * y),  //
                 2.0 * (x * y - w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z + w * x),  //
                 2.0 * (x * z + w * y), 2.0 * (y * z - w * x), 1.0 - 2.0 * (x * x + y * y));
}

dMat3 dMat3::Scaling(double s) { return dMat3(s, 0, 0, 0, s, 0, 0, 0, s); }
dMat3 dMat3::Scaling(double x, double y) { return dMat3(x, 0, 0, 0, y, 0, 0, 0, 1); }
dMat3 dMat3::Scaling(double x, double y, double z) { return dMat3(x, 0, 0, 0, y, 0, 0, 0, z); }
dMat3 dMat3::Scaling(const dVec2& v) { return Scaling(v.x, v.y); }
dMat3 dMat3::Scaling(const dVec3& v) { return Scaling(v.x, v.y, v.z); }

dMat3 dMat3::FromVectors(const dVec3& forward, const dVec3& right, const dVec3& up) {
    return dMat3(right, up, -forward);
}

// ---- queries ----------------------------------------------------------------

double dMat3::Determinant() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[2][1] * m[1][2]) - m[0][1] * (m[1][0] * m[2][2] - m[2][0] * m[1][2]) +
           m[0][2] * (m[1][0] * m[2][1] - m[2][0] * m[1][1]);
}

bool dMat3::Invert(const dMat3& src, dMat3* out) {
    const double(*a)[3] = src.m;
    double c[3][3];
    c[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    c[0][1] = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]);
    c[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    c[1][0] = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]);
    c[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    c[1][2] = -(a[0][0] * a[2][1] - a[0][1] * a[2][0]);
    c[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    c[2][1] = -(a[0][0] * a[1][2] - a[0][2] * a[1][0]);
    c[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    const double det = a[0][0] * c[0][0] + a[0][1] * c[0][1] + a[0][2] * c[0][2];
    if (std::fabs(det) <= cMath::dMatrixInvertEpsilon) return false;
    const double r = 1.0 / det;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) out->m[i][j] = c[j][i] * r;
    return true;
}

void dMat3::ToVectors(dVec3* forward, dVec3* right, dVec3* up) const {
    if (forward) *forward = ToForward();
    if (right) *right = ToRight();
    if (up) *up = ToUp();
}

cAngles dMat3::ToAngles() const {
    const float y = (float)(ClampedAsin(-m[0][2]) * kDegsPerRad);
    if (y > -90.0f && y < 90.0f)
        return cAngles((float)(std::atan2(m[1][2], m[2][2]) * kDegsPerRad), y,
                       (float)(std::atan2(m[0][1], m[0][0]) * kDegsPerRad));
    if (y >= 90.0f) return cAngles((float)(std::atan2(m[1][0], m[1][1]) * kDegsPerRad), y, 0.0f);
    return cAngles((float)(std::atan2(-m[1][0], m[1][1]) * kDegsPerRad), y, 0.0f);
}

std::ostream& operator<<(std::ostream& os, const dMat3& m) {
    os << "[";
    for (int r = 0; r < 3; r++) {
        if (r) os << ", ";
        os << m.m[r][0] << "," << m.m[r][1] << "," << m.m[r][2];
    }
    return os << "]";
}

} // namespace quorl
