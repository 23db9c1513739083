// Text form of the double 4D vector.
#include "core/dVec4.h"
#include "core/cStr.h"

namespace quorl
{

cStr dVec4::ToString(int decimals) const
{
    const double values[4] = {x, y, z, w};
    return cStr::ToString(values, 4, decimals, " ");
}

} // namespace quorl
