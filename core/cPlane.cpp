// Plane mirroring, the box-below-plane test and the least-squares plane fit.
// The fit sums in double; its orientation scan over point pairs is quadratic
// in the worst case (nearly collinear clouds), so keep clouds modest.
#include "core/cPlane.h"
#include "core/cBounds.h"
#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cQuat.h"
#include "core/dVec3.h"

#include <cfloat>
#include <cmath>

namespace quorl
{

namespace
{

// For a unit n, flips the component of v along n and keeps the rest: v = (1, 2, 3), n = (0, 1, 0)
// gives (1, -2, 3).
cVec3 Reflect(const cVec3& v, const cVec3& n)
{
    return v - n * (2.0f * v.Dot(n));
}

} // namespace

cQuat cPlane::MirrorOrient(const cQuat& orient) const
{
    cVec3 forward, right, up;
    orient.ToMat3().ToVectors(&forward, &right, &up);
    const cVec3 f = Reflect(forward, Normal);
    const cVec3 r = Reflect(right, Normal);
    const cVec3 u = Reflect(up, Normal);
    // Mirroring all three axes makes a left-handed basis; negating the mirrored right gives back a
    // proper rotation for ToQuat.
    return cMat3::FromVectors(f, -r, u).ToQuat();
}

// Every one of the 8 transformed corners must have signed distance 0 or less; a corner exactly on
// the plane still counts as below.
bool cPlane::BelowPlane(const cBounds& box, const cMat4& m) const
{
    cVec3 corners[8];
    box.ToPoints(corners);
    cVec3::TransformCoordinate(corners, 8, m);
    for (const cVec3& c : corners)
        if (Normal.Dot(c) + Dist > 0.0f) return false;
    return true;
}

void cPlane::FitToPoints(const cList<cVec3>& points)
{
    const int count = points.Count();
    // With no points, Normal and Dist are left unchanged.
    if (count <= 0) return;

    dVec3 sum(0.0, 0.0, 0.0);
    for (int i = 0; i < count; i++)
        sum += dVec3(points[i]);
    const cVec3 cf(sum / (double)count);

    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (int i = 0; i < count; i++)
    {
        const dVec3 d(points[i] - cf);
        sx += d.x * d.x;
        sy += d.y * d.y;
        sz += d.z * d.z;
    }
    // Starts from the axis along which the points spread least, and a tie keeps the earlier axis;
    // points all with z = 5 give sz = 0 and so pick Z.
    double best = FLT_MAX;
    cVec3 axis = cVec3::AxisZ;
    if (sx < best)
    {
        axis = cVec3::AxisX;
        best = sx;
    }
    if (best > sy)
    {
        axis = cVec3::AxisY;
        best = sy;
    }
    if (best > sz) axis = cVec3::AxisZ;
    Normal = axis;
    Dist = -Normal.Dot(cf);

    for (int round = 0; round < 4; round++)
    {
        const dVec3 n(Normal);
        dVec3 t1 = dVec3::AxisY.Cross(n);
        // Near the Y axis, Y × n is too short to normalise reliably, so X is used for the tangent
        // instead.
        if (t1.Length() < 0.25) t1 = n.Cross(dVec3::AxisX);
        t1.Normalize();
        dVec3 t2 = n.Cross(t1);
        t2.Normalize();
        double saa = 0.0, sbb = 0.0, sab = 0.0, sha = 0.0, shb = 0.0;
        for (int i = 0; i < count; i++)
        {
            const dVec3 d(points[i] - cf);
            const double a = d.Dot(t2), b = d.Dot(t1), h = d.Dot(n);
            saa += a * a;
            sbb += b * b;
            sab += a * b;
            sha += h * a;
            shb += h * b;
        }
        // In the (t1, t2, n) frame, k is proportional to (-q, -p, 1), where h ≈ p·a + q·b is the
        // least-squares height of the points over the current plane.
        dVec3 k(sab * sha - saa * shb, sab * shb - sbb * sha, saa * sbb - sab * sab);
        k.Normalize();
        // A degenerate cloud gives k near zero; AxisZ in this frame keeps the current normal.
        if (k.LengthSq() < (double)cMath::Epsilon) k = dVec3::AxisZ;
        Normal = cVec3(t1 * k.x + t2 * k.y + n * k.z);
        Dist = -Normal.Dot(cf);
    }

    // Follow the winding of the first clearly non-degenerate triangle.
    const cVec3 p0 = points[0];
    for (int i = 1; i < count; i++)
    {
        for (int j = i + 1; j < count; j++)
        {
            const cVec3 n = (points[i] - p0).Cross(points[j] - p0).Normalized();
            const float d = n.Dot(Normal);
            // Skips triangles that are nearly collinear or edge-on to the plane; if none
            // qualifies, the fitted orientation stays.
            if (std::fabs(d) > 0.1f)
            {
                if (d < 0.0f)
                {
                    Normal = -Normal;
                    Dist = -Dist;
                }
                return;
            }
        }
    }
}

} // namespace quorl
