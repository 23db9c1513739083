// Euler-angle conversions and reductions. Reductions work in single precision
// (a - floor(a / 360) * 360), so a tiny negative angle comes out as 360.
#include "core/cAngles.h"

#include <cmath>
#include <ostream>

#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cQuat.h"
#include "core/cStr.h"

namespace quorl
{

cMat3 cAngles::ToMat3() const
{
    // Every conversion and direction getter below builds on this matrix, so they all agree on one
    // orientation.
    return cMat3::RotationXYZ(x, y, z);
}

cMat4 cAngles::ToMat4() const
{
    return cMat4(ToMat3(), cVec3::Zero);
}

cQuat cAngles::ToQuat() const
{
    // The quaternion is read off the rotation matrix, so it turns vectors the same way ToMat3
    // does.
    return ToMat3().ToQuat();
}

void cAngles::ToVectors(cVec3* forward, cVec3* right, cVec3* up) const
{
    // Each single-direction getter below rebuilds the whole matrix, so one ToVectors call is
    // cheaper than calling all three.
    ToMat3().ToVectors(forward, right, up);
}

cVec3 cAngles::ToForward() const
{
    return ToMat3().ToForward();
}
cVec3 cAngles::ToRight() const
{
    return ToMat3().ToRight();
}
cVec3 cAngles::ToUp() const
{
    return ToMat3().ToUp();
}

static float Reduce360(float a)
{
    // Angles already in range skip the arithmetic and come back unchanged. For example, -30 gives
    // floor(-0.083) = -1, so -30 + 360 = 330, and 720 gives 720 - 2 * 360 = 0.
    if (a >= 360.0f || a < 0.0f) a = a - std::floor(a / 360.0f) * 360.0f;
    return a;
}

static float Reduce180(float a)
{
    a = Reduce360(a);
    // 180 stays at 180 and 190 becomes -170, which keeps the range half-open at -180.
    if (180.0f < a) a -= 360.0f;
    return a;
}

void cAngles::Normalize360()
{
    x = Reduce360(x);
    y = Reduce360(y);
    z = Reduce360(z);
}

void cAngles::Normalize180()
{
    x = Reduce180(x);
    y = Reduce180(y);
    z = Reduce180(z);
}

void cAngles::EnsureShortestPath(cAngles* from, cAngles* to)
{
    float* f[3] = {&from->x, &from->y, &from->z};
    float* t[3] = {&to->x, &to->y, &to->z};
    // For example, with from 170 and to -170, the difference -340 reduces to 20, so to becomes
    // 190. Blending then covers 20 degrees instead of 340.
    for (int i = 0; i < 3; i++)
    {
        *f[i] = Reduce180(*f[i]);
        *t[i] = Reduce180(*t[i]);
        *t[i] = *f[i] + Reduce180(*t[i] - *f[i]);
    }
}

cStr cAngles::ToString(int precision) const
{
    const float v[3] = {x, y, z};
    return cStr::ToString(v, 3, precision, " ");
}

std::ostream& operator<<(std::ostream& os, const cAngles& a)
{
    return os << "[" << a.x << ", " << a.y << ", " << a.z << "]";
}

} // namespace quorl
