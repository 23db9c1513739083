// Axis rotation queries over the cached matrix, and the angle reductions.
// The cache is filled on demand and never cleared here: callers that change
// Axis or Angle clear MatrixValid themselves.
#include "core/cRotation.h"

#include <cmath>

#include "core/cAngles.h"
#include "core/cMat4.h"
#include "core/cQuat.h"

namespace quorl
{

const cMat3& cRotation::ToMat3() const
{
    if (!MatrixValid)
    {
        Matrix = cMat3::Rotation(Axis, Angle);
        MatrixValid = true;
    }
    return Matrix;
}

cMat4 cRotation::ToMat4() const
{
    return cMat4(ToMat3(), cVec3::Zero);
}

cAngles cRotation::ToAngles() const
{
    return ToMat3().ToAngles();
}

cQuat cRotation::ToQuat() const
{
    float h = Angle * cMath::RadsPerDeg / 2.0f;
    return cQuat(Axis * std::sin(h), std::cos(h));
}

cVec3 cRotation::ToAngularVelocity() const
{
    return Axis * (Angle * cMath::RadsPerDeg);
}

void cRotation::Normalize180()
{
    float a = Angle - std::floor(Angle / 360.0f) * 360.0f;
    if (a > 180.0f)
        a -= 360.0f;
    else if (a < -180.0f)
        a += 360.0f;
    Angle = a;
}

void cRotation::Normalize360()
{
    float a = Angle - std::floor(Angle / 360.0f) * 360.0f;
    if (a > 360.0f)
        a -= 360.0f;
    else if (a < 0.0f)
        a += 360.0f;
    Angle = a;
}

std::array<float, 7> cRotation::__getstate__() const
{
    return {Center.x, Center.y, Center.z, Axis.x, Axis.y, Axis.z, Angle};
}

void cRotation::__setstate__(const std::array<float, 7>& s)
{
    Center = cVec3(s[0], s[1], s[2]);
    Axis = cVec3(s[3], s[4], s[5]);
    Angle = s[6];
    MatrixValid = false;
}

} // namespace quorl
