// 3D vector operations: direction to angles, orthonormal helpers, slerp,
// normal clean-up, perpendicular frames, bulk transforms and the triangle
// tests. A zero vector gives the perpendicular frame of elevation 0 instead of
// NaN; bulk transforms divide by w = 0 without a test, as documented.
#include "core/cVec3.h"

#include "core/cAngles.h"
#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cStr.h"
#include "core/cVec2.h"
#include "core/cVec4.h"
#include "core/dVec3.h"

namespace quorl {

cVec3::cVec3(const dVec3& v) : x((float)v.x), y((float)v.y), z((float)v.z) {}

// ---- directions -------------------------------------------------------------

cAngles cVec3::ToAngles() const {
    float pitch = cMath::ClampedAsin(y) * cMath::DegsPerRad;
    // Unary minus on purpose: (0, 0, 1) must pass -0.0 and give -180.
    float heading = (pitch > -90.0f && pitch < 90.0f) ? std::atan2(-x, -z) * cMath::DegsPerRad : 0.0f;
    return cAngles(pitch, heading, 0.0f);
}

cVec3 cVec3::GetOrthonormal() const {
    cVec3 n = Normalized();
    cVec3 w = n.Cross(AxisX);
    if ((double)w.Length() < 0.1) w = n.Cross(AxisZ);
    return w.Normalize();
}

std::pair<cVec3, cVec3> cVec3::GetOrthonormalPair() const {
    cVec3 first = GetOrthonormal();
    return std::pair<cVec3, cVec3>(first, first.Cross(Normalized()));
}

void cVec3::MakeOrthonormalTo(const cVec3& other) {
    cVec3 m = other.Normalized();
    *this = *this - m * Dot(m);
    Normalize();
}

cVec3& cVec3::Slerp(const cVec3& a, const cVec3& b, float t) {
    const cVec3 va = a, vb = b; // a or b may be this vector
    if (t <= 0.0f) return *this = va;
    if (t >= 1.0f) return *this = vb;
    float c = va.Dot(vb);
    if (1.0f - c > cMath::Epsilon) {
        float theta = cMath::ClampedAcos(c);
        float s = std::sin(theta);
        float wa = std::sin((1.0f - t) * theta) / s;
        float wb = std::sin(t * theta) / s;
        *this = va * wa + vb * wb;
    } else {
        *this = va * (1.0f - t) + vb * t;
    }
    return *this;
}

// Sets c to +1 or -1 by its sign; true when that changed it.
static bool SnapUnit(float& c) {
    float s = c > 0.0f ? 1.0f : -1.0f;
    bool changed = c != s;
    c = s;
    return changed;
}

// Zeroes a and b; true unless both were already 0.
static bool ZeroPair(float& a, float& b) {
    bool changed = !(a == 0.0f && b == 0.0f);
    a = 0.0f;
    b = 0.0f;
    return changed;
}

bool cVec3::FixDegenerateNormal() {
    if (x == 0.0f && y == 0.0f) return SnapUnit(z);
    if (x == 0.0f && z == 0.0f) return SnapUnit(y);
    if (y == 0.0f && z == 0.0f) return SnapUnit(x);
    if (std::fabs(x) == 1.0f) return ZeroPair(y, z);
    if (std::fabs(y) == 1.0f) return ZeroPair(x, z);
    if (std::fabs(z) == 1.0f) return ZeroPair(x, y);
    return false;
}

bool cVec3::FixDenormals() {
    bool any = false;
    float* c[3] = {&x, &y, &z};
    for (float* p : c)
        if (std::fabs(*p) <= cMath::Epsilon) {
            *p = 0.0f;
            any = true;
        }
    for (float* p : c)
        if (std::fabs(*p - 1.0f) <= cMath::Epsilon) {
            *p = 1.0f;
            any = true;
        }
    return any;
}

cVec3& cVec3::RandRange1() {
    x = cMath::RandRange1();
    y = cMath::RandRange1();
    z = cMath::RandRange1();
    return *this;
}

cVec3& cVec3::RandNormal() {
    float q;
    do {
        RandRange1();
        q = x * x + y * y + z * z;
    } while (!(q >= cMath::Epsilon && q <= 1.0f));
    return Normalize();
}

void cVec3::ToPerps(cVec3& first, cVec3& second) const {
    float h = std::sqrt(x * x + z * z) != 0.0f ? cVec2::Angle(cVec2(x, z), cVec2::AxisY) : 0.0f;
    float len = Length();
    // A zero vector has no elevation: take 0 rather than asin(0/0).
    float e = len != 0.0f ? cMath::ClampedAsin(y / len) * cMath::DegsPerRad : 0.0f;
    cMat3 r = cMat3::RotationY(-h) * cMat3::RotationX(e);
    first = r.Column(0);
    second = r.Column(1);
}

cVec3 cVec3::ToPerp() const {
    cVec3 first, second;
    ToPerps(first, second);
    return first;
}

// ---- bulk transforms --------------------------------------------------------

void cVec3::TransformCoordinate(cVec3* points, int n, const cMat4& m) {
    const float(*a)[4] = m.m;
    for (int i = 0; i < n; i++) {
        cVec3& p = points[i];
        float x = p.x * a[0][0] + p.y * a[1][0] + p.z * a[2][0] + a[3][0];
        float y = p.x * a[0][1] + p.y * a[1][1] + p.z * a[2][1] + a[3][1];
        float z = p.x * a[0][2] + p.y * a[1][2] + p.z * a[2][2] + a[3][2];
        float w = p.x * a[0][3] + p.y * a[1][3] + p.z * a[2][3] + a[3][3];
        if (w != 1.0f) {
            float inv = 1.0f / w;
            x *= inv;
            y *= inv;
            z *= inv;
        }
        p = cVec3(x, y, z);
    }
}

void cVec3::TransformCoordinate(cList<cVec3>* points, const cMat4& m) {
    if (!points || points->Count() == 0) return;
    TransformCoordinate(&(*points)[0], points->Count(), m);
}

void cVec3::TransformNormal(cVec3* vectors, int n, const cMat4& m) {
    const float(*a)[4] = m.m;
    for (int i = 0; i < n; i++) {
        cVec3& v = vectors[i];
        v = cVec3(v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0], v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1],
                  v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2]);
    }
}

void cVec3::TransformNormal(cList<cVec3>* vectors, const cMat4& m) {
    if (!vectors || vectors->Count() == 0) return;
    TransformNormal(&(*vectors)[0], vectors->Count(), m);
}

// ---- intersection tests -----------------------------------------------------

bool cVec3::RayTri(const cVec3& origin, const cVec3& dir, const cVec3& a, const cVec3& b, const cVec3& c, float& u,
                   float& v, float& t, bool cullBackFaces) {
    cVec3 e1 = b - a, e2 = c - a;
    cVec3 p = dir.Cross(e2);
    float det = e1.Dot(p);
    cVec3 tv = origin - a;
    cVec3 q = tv.Cross(e1);
    if (det > 1e-6f) {
        u = tv.Dot(p);
        if (u < 0.0f || u > det) return false;
        v = dir.Dot(q);
        if (v < 0.0f || u + v > det) return false;
    } else if (det < -1e-6f && !cullBackFaces) {
        u = tv.Dot(p);
        if (u > 0.0f || u < det) return false;
        v = dir.Dot(q);
        if (v > 0.0f || u + v < det) return false;
    } else {
        return false;
    }
    float inv = 1.0f / det;
    t = e2.Dot(q) * inv;
    u *= inv;
    v *= inv;
    return true;
}

bool cVec3::PointInTriangle(const cVec3& p, const cVec3& a, const cVec3& b, const cVec3& c) {
    cVec3 e0 = b - a, e1 = c - a, w = p - a;
    float d00 = e0.Dot(e0), d11 = e1.Dot(e1), d01 = e0.Dot(e1);
    float w0 = w.Dot(e0), w1 = w.Dot(e1);
    float U = w0 * d11 - d01 * w1;
    float V = w1 * d00 - d01 * w0;
    float den = d00 * d11 - d01 * d01;
    return U >= 0.0f && V >= 0.0f && U + V - den < 0.0f;
}

// ---- text -------------------------------------------------------------------

cStr cVec3::ToString(int decimals) const {
    const float v[3] = {x, y, z};
    return cStr::ToString(v, 3, decimals, " ");
}

std::string cVec3::__repr__() const { return std::string(ToString(4).c_str()); }

} // namespace quorl
