// Text forms of the 4D vector: the four components in fixed-point notation,
// one blank apart. Everything else is inline in the header.
#include "core/cVec4.h"

#include "core/cStr.h"

namespace quorl
{

cStr cVec4::ToString(int decimals) const
{
    const float v[4] = {x, y, z, w};
    return cStr::ToString(v, 4, decimals, " ");
}

std::string cVec4::__repr__() const
{
    return std::string(ToString(4).c_str());
}

} // namespace quorl
