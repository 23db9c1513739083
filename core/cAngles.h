// Euler angles in degrees about X, Y and Z; the orientation they stand for is
// cMat3::RotationXYZ(x, y, z) (X acts first). Conversions to matrices,
// quaternions and direction vectors, and the reductions to [0, 360) and
// (-180, 180]. Default construction leaves the angles unset.
#pragma once

#include <iosfwd>

#include "core/cMathFwd.h"
#include "core/cVec3.h"

namespace quorl
{

class cStr;

class cAngles
{
  public:
    float x, y, z;

    cAngles() = default;
    constexpr cAngles(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr cAngles operator+(const cAngles& b) const { return cAngles(x + b.x, y + b.y, z + b.z); }
    constexpr cAngles operator-(const cAngles& b) const { return cAngles(x - b.x, y - b.y, z - b.z); }
    constexpr cAngles operator*(float s) const { return cAngles(x * s, y * s, z * s); }
    constexpr bool operator==(const cAngles& b) const { return x == b.x && y == b.y && z == b.z; }
    constexpr bool operator!=(const cAngles& b) const { return !(*this == b); }

    cMat3 ToMat3() const;
    cMat4 ToMat4() const;
    cQuat ToQuat() const;
    // forward (-row 2), right (row 0), up (row 1) of ToMat3(); null pointers skipped.
    void ToVectors(cVec3* forward, cVec3* right, cVec3* up) const;
    cVec3 ToForward() const;
    cVec3 ToRight() const;
    cVec3 ToUp() const;
    // Each angle into [0, 360) (a tiny negative angle rounds to 360).
    void Normalize360();
    // Each angle into (-180, 180].
    void Normalize180();
    // Normalises both so each component of to is within 180 of from (to may leave (-180, 180]).
    static void EnsureShortestPath(cAngles* from, cAngles* to);

    cStr ToString(int precision) const;

    static const cAngles Zero;
};

// "[x, y, z]" with the stream's number format.
std::ostream& operator<<(std::ostream& os, const cAngles& a);

inline constexpr cAngles cAngles::Zero{0.0f, 0.0f, 0.0f};

} // namespace quorl
