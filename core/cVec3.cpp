// The float-only 3D vector members: the rounding conversion from dVec3 and the
// scripting text. The operations shared with dVec3 live in tVec3.cpp.
#include "core/cVec3.h"

#include "core/cStr.h"
#include "core/dVec3.h"

namespace quorl
{

cVec3::cVec3(const dVec3& v) : x((float)v.x), y((float)v.y), z((float)v.z) {}

std::string cVec3::__repr__() const
{
    return std::string(ToString(4).c_str());
}

} // namespace quorl
