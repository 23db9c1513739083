// Double 3D vector operations, mirroring cVec3 in double with the float
// framework constants widened. FixDenormals snaps at 1e-6; ToAngles rounds to
// the float cAngles and tests ±90 on the rounded angle; a zero vector gets the
// perpendicular frame of elevation 0.
#include "core/dVec3.h"

#include "core/cAngles.h"
#include "core/cStr.h"
#include "core/dMat3.h"
#include "core/dMat4.h"
#include "core/dVec2.h"
#include "core/dVec4.h"

namespace quorl {

namespace {

// Float constants widened, so kPi keeps the float rounding of pi, not the double pi.
constexpr double kEpsilon = (double)cMath::Epsilon;
constexpr double kDetEpsilon = (double)1e-6f;
constexpr double kPi = (double)cMath::Pi;
constexpr double kHalfPi = (double)cMath::HalfPi;
constexpr double kDegsPerRad = (double)cMath::DegsPerRad;

// Rounding just outside -1..1 clamps to ±pi/2 instead of reaching std::asin, which returns NaN
// there.
double ClampedAsin(double v) {
    if (v <= -1.0) return -kHalfPi;
    if (v >= 1.0) return kHalfPi;
    return std::asin(v);
}

double ClampedAcos(double v) {
    if (v <= -1.0) return kPi;
    if (v >= 1.0) return 0.0;
    return std::acos(v);
}

// Signed angle in degrees from a to b, the double form of cVec2::Angle.
double Angle2(const dVec2& a, const dVec2& b) {
    // Cosine from dot over lengths, sign from the 2D cross: (1, 0) to (0, 1) gives +90, to (0, -1)
    // gives -90.
    const double c = a.Dot(b) / (a.Length() * b.Length());
    const double angle = ClampedAcos(c) * kDegsPerRad;
    return a.x * b.y - a.y * b.x < 0.0 ? -angle : angle;
}

// Positive becomes +1, anything else -1 (0 included); reports whether the value moved.
bool SnapUnit(double& c) {
    const double s = c > 0.0 ? 1.0 : -1.0;
    const bool changed = c != s;
    c = s;
    return changed;
}

bool ZeroPair(double& a, double& b) {
    const bool changed = !(a == 0.0 && b == 0.0);
    a = 0.0;
    b = 0.0;
    return changed;
}

} // namespace

// ---- directions -------------------------------------------------------------

cAngles dVec3::ToAngles() const {
    // asin(y) assumes a unit vector. atan2(-x, -z) makes (0, 0, -1) heading 0 and (-1, 0, 0)
    // heading 90; at rounded pitch ±90 heading is forced to 0.
    const float pitch = (float)(ClampedAsin(y) * kDegsPerRad);
    const float heading = (pitch > -90.0f && pitch < 90.0f) ? (float)(std::atan2(-x, -z) * kDegsPerRad) : 0.0f;
    return cAngles(pitch, heading, 0.0f);
}

// Crossing with X fails near X, so below length 0.1 Z is used: n = (1, 0, 0) gives (0, -1, 0).
dVec3 dVec3::GetOrthonormal() const {
    const dVec3 n = Normalized();
    dVec3 w = n.Cross(AxisX);
    if (w.Length() < 0.1) w = n.Cross(AxisZ);
    return w.Normalize();
}

std::pair<dVec3, dVec3> dVec3::GetOrthonormalPair() const {
    const dVec3 first = GetOrthonormal();
    return std::pair<dVec3, dVec3>(first, first.Cross(Normalized()));
}

// Removes the part along other, then normalises; a vector parallel to other ends up zero.
void dVec3::MakeOrthonormalTo(const dVec3& other) {
    const dVec3 m = other.Normalized();
    *this = *this - m * Dot(m);
    Normalize();
}

// Expects unit inputs. Near parallel, sin(theta) nears 0, so it blends linearly instead. X to Y at
// t = 0.5: theta = pi/2, both weights about 0.707, giving (0.707, 0.707, 0).
dVec3& dVec3::Slerp(const dVec3& a, const dVec3& b, double t) {
    const dVec3 va = a, vb = b; // a or b may be this vector
    if (t <= 0.0) return *this = va;
    if (t >= 1.0) return *this = vb;
    const double c = va.Dot(vb);
    if (1.0 - c > kEpsilon) {
        const double theta = ClampedAcos(c);
        const double s = std::sin(theta);
        const double wa = std::sin((1.0 - t) * theta) / s;
        const double wb = std::sin(t * theta) / s;
        *this = va * wa + vb * wb;
    } else {
        *this = va * (1.0 - t) + vb * t;
    }
    return *this;
}

// Exact tests only. Two zero components snap the third by sign, (0, 0, -0.9) to (0, 0, -1); an
// exact ±1 component zeroes the other two.
bool dVec3::FixDegenerateNormal() {
    if (x == 0.0 && y == 0.0) return SnapUnit(z);
    if (x == 0.0 && z == 0.0) return SnapUnit(y);
    if (y == 0.0 && z == 0.0) return SnapUnit(x);
    if (std::fabs(x) == 1.0) return ZeroPair(y, z);
    if (std::fabs(y) == 1.0) return ZeroPair(x, z);
    if (std::fabs(z) == 1.0) return ZeroPair(x, y);
    return false;
}

// Zero pass first, then one; -1 is not snapped: (1e-7, 0.9999995, -1) becomes (0, 1, -1).
bool dVec3::FixDenormals() {
    bool any = false;
    double* c[3] = {&x, &y, &z};
    for (double* p : c)
        if (std::fabs(*p) <= cMath::dEpsilon) {
            *p = 0.0;
            any = true;
        }
    for (double* p : c)
        if (std::fabs(*p - 1.0) <= cMath::dEpsilon) {
            *p = 1.0;
            any = true;
        }
    return any;
}

dVec3& dVec3::RandRange1() {
    x = cMath::RandRange1();
    y = cMath::RandRange1();
    z = cMath::RandRange1();
    return *this;
}

// Redraws until the squared length lies in kEpsilon..1, inside the unit ball and off the origin,
// then normalises.
dVec3& dVec3::RandNormal() {
    double q;
    do {
        RandRange1();
        q = x * x + y * y + z * z;
    } while (!(q >= kEpsilon && q <= 1.0));
    return Normalize();
}

void dVec3::ToPerps(dVec3& first, dVec3& second) const {
    // h is the signed degree angle from (x, z) to (0, 1), e the elevation; a zero horizontal part
    // or length sets them to 0.
    const double h = std::sqrt(x * x + z * z) != 0.0 ? Angle2(dVec2(x, z), dVec2::AxisY) : 0.0;
    const double len = Length();
    const double e = len != 0.0 ? ClampedAsin(y / len) * kDegsPerRad : 0.0;
    const dMat3 r = dMat3::RotationY(-h) * dMat3::RotationX(e);
    first = r.Column(0);
    second = r.Column(1);
}

dVec3 dVec3::ToPerp() const {
    dVec3 first, second;
    ToPerps(first, second);
    return first;
}

// ---- bulk transforms --------------------------------------------------------

void dVec3::TransformCoordinate(dVec3* points, int n, const dMat4& m) {
    // Row vector (x, y, z, 1) times m, translation from row 3; divides by the fourth sum unless
    // exactly 1. Row 3 = (5, 0, 0, 1) moves (1, 2, 3) to (6, 2, 3).
    const double(*a)[4] = m.m;
    for (int i = 0; i < n; i++) {
        dVec3& p = points[i];
        double px = p.x * a[0][0] + p.y * a[1][0] + p.z * a[2][0] + a[3][0];
        double py = p.x * a[0][1] + p.y * a[1][1] + p.z * a[2][1] + a[3][1];
        double pz = p.x * a[0][2] + p.y * a[1][2] + p.z * a[2][2] + a[3][2];
        const double w = p.x * a[0][3] + p.y * a[1][3] + p.z * a[2][3] + a[3][3];
        if (w != 1.0) {
            const double inv = 1.0 / w;
            px *= inv;
            py *= inv;
            pz *= inv;
        }
        p = dVec3(px, py, pz);
    }
}

void dVec3::TransformCoordinate(cList<dVec3>* points, const dMat4& m) {
    // Null or empty does nothing; otherwise runs on &(*points)[0], which needs Count() elements
    // adjacent in memory.
    if (!points || points->Count() == 0) return;
    TransformCoordinate(&(*points)[0], points->Count(), m);
}

// Upper 3x3 only: no translation, no renormalisation.
void dVec3::TransformNormal(dVec3* vectors, int n, const dMat4& m) {
    const double(*a)[4] = m.m;
    for (int i = 0; i < n; i++) {
        dVec3& v = vectors[i];
        v = dVec3(v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0], v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1],
                  v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2]);
    }
}

void dVec3::TransformNormal(cList<dVec3>* vectors, const dMat4& m) {
    if (!vectors || vectors->Count() == 0) return;
    TransformNormal(&(*vectors)[0], vectors->Count(), m);
}

// ---- intersection tests -----------------------------------------------------

bool dVec3::RayTri(const dVec3& origin, const dVec3& dir, const dVec3& a, const dVec3& b, const dVec3& c, double& u,
                   double& v, double& t, bool cullBackFaces) {
    // u and v stay scaled by det, so bounds compare against det. Negative det uses reversed
    // inequalities and is rejected when culling; |det| <= kDetEpsilon returns false. t's sign is
    // not checked.
    const dVec3 e1 = b - a, e2 = c - a;
    const dVec3 p = dir.Cross(e2);
    const double det = e1.Dot(p);
    const dVec3 tv = origin - a;
    const dVec3 q = tv.Cross(e1);
    if (det > kDetEpsilon) {
        u = tv.Dot(p);
        if (u < 0.0 || u > det) return false;
        v = dir.Dot(q);
        if (v < 0.0 || u + v > det) return false;
    } else if (det < -kDetEpsilon && !cullBackFaces) {
        u = tv.Dot(p);
        if (u > 0.0 || u < det) return false;
        v = dir.Dot(q);
        if (v > 0.0 || u + v < det) return false;
    } else {
        return false;
    }
    // One division turns u and v into the weights of b and c, and t into a distance in units of
    // dir.
    const double inv = 1.0 / det;
    t = e2.Dot(q) * inv;
    u *= inv;
    v *= inv;
    return true;
}

// a = origin, b = X, c = Y: (0.25, 0.25, 0) gives U = V = 0.25, den 1, inside; (0.5, 0.5, 0) gives
// U + V = den, outside; (0.5, 0, 0) is inside. Off-plane points are judged by their projection.
bool dVec3::PointInTriangle(const dVec3& p, const dVec3& a, const dVec3& b, const dVec3& c) {
    const dVec3 e0 = b - a, e1 = c - a, w = p - a;
    const double d00 = e0.Dot(e0), d11 = e1.Dot(e1), d01 = e0.Dot(e1);
    const double w0 = w.Dot(e0), w1 = w.Dot(e1);
    const double U = w0 * d11 - d01 * w1;
    const double V = w1 * d00 - d01 * w0;
    const double den = d00 * d11 - d01 * d01;
    return U >= 0.0 && V >= 0.0 && U + V - den < 0.0;
}

cStr dVec3::ToString(int decimals) const {
    const double v[3] = {x, y, z};
    return cStr::ToString(v, 3, decimals, " ");
}

} // namespace quorl
