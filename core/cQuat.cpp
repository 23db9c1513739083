// Quaternion conversions and interpolation. Composition "p followed by q" is
// the Hamilton product q * p throughout (LnDif, SquadSetup). Slerp is not
// renormalised; Ln of a rotation below Epsilon is zero. The zero quaternion
// is outside the domain of the matrix conversions.
#include "core/cQuat.h"

#include <ostream>

#include "core/cAngles.h"
#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cRotation.h"
#include "core/cStr.h"

namespace quorl
{

// p followed by q.
static inline cQuat Compose(const cQuat& p, const cQuat& q)
{
    return q * p;
}

// ---- conversions

cMat3 cQuat::ToMat3() const
{
    // s is 2 over the squared norm, so any scaling of q gives the same matrix: q = (0, 0, 0, 2)
    // gives s = 0.5 and every diagonal entry 1 - 0 = 1, the identity.
    float s = 2.0f / (x * x + y * y + z * z + w * w);
    return cMat3(1.0f - s * (y * y + z * z), s * (x * y + w * z), s * (x * z - w * y), //
                 s * (x * y - w * z), 1.0f - s * (x * x + z * z), s * (y * z + w * x), //
                 s * (x * z + w * y), s * (y * z - w * x), 1.0f - s * (x * x + y * y));
}

cMat4 cQuat::ToMat4() const
{
    // The 3x3 rotation is embedded with a zero translation.
    return cMat4(ToMat3(), cVec3::Zero);
}

cAngles cQuat::ToAngles() const
{
    return ToMat3().ToAngles();
}

cRotation cQuat::ToRotation() const
{
    cRotation r;
    r.Center = cVec3::Zero;
    // h is the acos of w, half the rotation angle in radians; the identity (w = 1) lands here with
    // h = 0.
    float h = detail::ClampedAcos(w);
    if (h == 0.0f)
    {
        r.Axis = cVec3::AxisZ;
        r.Angle = 0.0f;
    }
    else
    {
        cVec3 v(x, y, z);
        float len = v.Length();
        // A zero vector part with h above 0 is passed on unchanged to FixDegenerateNormal.
        r.Axis = len > 0.0f ? v / len : v;
        r.Axis.FixDegenerateNormal();
        // Twice h, in degrees: w = cos 45° gives h = π/4 and an angle of 90; a negative w gives
        // more than 180, up to 360 for w = -1.
        r.Angle = h * 2.0f * cMath::DegsPerRad;
    }
    // Only Center, Axis and Angle were filled in, so MatrixValid is cleared.
    r.MatrixValid = false;
    return r;
}

cVec3 cQuat::ToAngularVelocity() const
{
    cVec3 v(x, y, z);
    float len = v.Length();
    // For 90° about z, (0, 0, 0.7071, 0.7071), this gives (0, 0, 1) * π/4, about (0, 0, 0.785).
    return (len > 0.0f ? v / len : v) * detail::ClampedAcos(w);
}

cStr cQuat::ToStr(int precision) const
{
    const float v[4] = {x, y, z, w};
    return cStr::ToString(v, 4, precision, " ");
}

// ---- interpolation

cQuat cQuat::Lerp(const cQuat& a, const cQuat& b, float t, bool shorter)
{
    // q and -q are the same rotation; negating b when a·b < 0 makes the blend take the short arc.
    const cQuat bb = (shorter && a.Dot(b) < 0.0f) ? -b : b;
    const cQuat r = a + (bb - a) * t;
    const float len = r.Length();
    // Divided by the length, as the axis in ToRotation; a zero sum stays zero.
    return len > 0.0f ? cQuat(r.x / len, r.y / len, r.z / len, r.w / len) : r;
}

cQuat cQuat::Slerp(const cQuat& a, const cQuat& b, float t, bool /*flag*/)
{
    float d = a.Dot(b);
    // Slerp always takes the short arc: b is negated and c is the absolute dot product, so theta
    // stays within [0, π/2].
    const cQuat bb = d < 0.0f ? -b : b;
    float c = std::fabs(d);
    // When a and b are almost parallel, sin(theta) is near zero; above this margin the slerp
    // formula is used, otherwise the plain unnormalised lerp below.
    if (1.0f - c > 1e-6f)
    {
        float theta = detail::ClampedAcos(c);
        float s = std::sin(theta);
        cQuat r = a * std::sin((1.0f - t) * theta) + bb * std::sin(t * theta);
        return cQuat(r.x / s, r.y / s, r.z / s, r.w / s);
    }
    return a * (1.0f - t) + bb * t;
}

cQuat cQuat::Exp(const cQuat& q)
{
    float phi = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // A zero vector part gives the identity (cos 0 = 1). The scalar part of q is never read, so
    // this is exp of the pure vector part.
    if (phi == 0.0f) return cQuat(0.0f, 0.0f, 0.0f, std::cos(phi));
    float k = std::sin(phi) / phi;
    return cQuat(q.x * k, q.y * k, q.z * k, std::cos(phi));
}

cQuat cQuat::Ln(const cQuat& q)
{
    float phi = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (std::fabs(phi) <= cMath::Epsilon) return Zero;
    // For a unit rotation by θ the atan2 gives θ/2, so the result is the axis times θ/2 with w =
    // 0; the log of the norm is dropped.
    float k = std::atan2(phi, q.w) / phi;
    return cQuat(q.x * k, q.y * k, q.z * k, 0.0f);
}

cQuat cQuat::LnDif(const cQuat& a, const cQuat& b)
{
    // Ln of b * a⁻¹.
    return Ln(Compose(a.Inverse(), b));
}

void cQuat::SquadSetup(const cQuat& q0, const cQuat& q1, const cQuat& q2, const cQuat& q3, cQuat& a, cQuat& b,
                       cQuat& c)
{
    const cQuat p1 = q1;
    // The signs are chained from q1: each point is flipped to lie in the same hemisphere as the
    // point before it, so every pair spans its short arc.
    const cQuat p0 = q0.Dot(p1) < 0.0f ? -q0 : q0;
    const cQuat p2 = p1.Dot(q2) < 0.0f ? -q2 : q2;
    const cQuat p3 = p2.Dot(q3) < 0.0f ? -q3 : q3;
    // Each control point applies Exp of minus a quarter of the summed logs of the steps to both
    // neighbours after the point itself.
    const cQuat ra = Compose(p1, Exp((LnDif(p1, p2) + LnDif(p1, p0)) * -0.25f));
    const cQuat rb = Compose(p2, Exp((LnDif(p2, p3) + LnDif(p2, p1)) * -0.25f));
    a = ra;
    b = rb;
    // c is q2 after the sign chain; Squad should run from q1 to c with a and b, not to the raw q2.
    c = p2;
}

cQuat cQuat::Squad(const cQuat& p, const cQuat& a, const cQuat& b, const cQuat& q, float t)
{
    // The weight 2t(1 - t) is 0 at both ends and 0.5 at t = 0.5, so the result passes through p
    // and q exactly; the true flag is ignored by Slerp.
    return Slerp(Slerp(p, q, t, true), Slerp(a, b, t, true), 2.0f * t * (1.0f - t), true);
}

std::ostream& operator<<(std::ostream& os, const cQuat& q)
{
    return os << "[" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << "]";
}

} // namespace quorl
