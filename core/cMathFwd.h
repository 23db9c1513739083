// Forward declarations of the maths value types, for headers that only pass
// them by reference or pointer. Include the type's own header to use it.
#pragma once

namespace quorl
{

class cMath;
class cVec2;
class cVec3;
class cVec4;
template <typename T, int N> class cVec;
class cMat3;
class cMat4;
class cAngles;
class cQuat;
class cRotation;
class cBounds;
template <typename T, int N> class Bounds;

// Double-precision twins.
class dVec2;
class dVec3;
class dVec4;
class dMat3;
class dMat4;

} // namespace quorl
