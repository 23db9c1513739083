// Rotation by Angle degrees about Axis through Center, with a cached matrix.
// Center is carried, not applied; Axis is used as stored (never normalised).
// Whoever changes Axis or Angle clears MatrixValid. The read-only queries fill
// the cache, so one object is queried from one thread at a time.
#pragma once

#include <array>

#include "core/cMat3.h"
#include "core/cMathFwd.h"
#include "core/cVec3.h"

namespace quorl
{

class cRotation
{
  public:
    cVec3 Center;
    cVec3 Axis;
    float Angle;
    mutable cMat3 Matrix;
    mutable bool MatrixValid;

    // No rotation: centre 0, axis (0, 0, 1), angle 0, cache clear.
    cRotation() : Center(0, 0, 0), Axis(0, 0, 1), Angle(0), Matrix(cMat3::Identity), MatrixValid(false) {}
    cRotation(const cVec3& center, const cVec3& axis, float angle)
        : Center(center), Axis(axis), Angle(angle), Matrix(cMat3::Identity), MatrixValid(false)
    {
    }
    cRotation(const cVec3& axis, float angle)
        : Center(0, 0, 0), Axis(axis), Angle(angle), Matrix(cMat3::Identity), MatrixValid(false)
    {
    }

    // The cached cMat3::Rotation(Axis, Angle), filled when not valid.
    const cMat3& ToMat3() const;
    cMat4 ToMat4() const;
    cAngles ToAngles() const;
    cQuat ToQuat() const;
    // Axis times the whole angle in radians.
    cVec3 ToAngularVelocity() const;
    // Angle into (-180, 180] / [0, 360]; the cache is left as it is.
    void Normalize180();
    void Normalize360();

    std::array<float, 7> __getstate__() const;
    // Clears MatrixValid.
    void __setstate__(const std::array<float, 7>& s);
};

} // namespace quorl
