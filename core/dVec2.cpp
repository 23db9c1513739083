// Stream output of the double 2D vector; its operations are shared with cVec2
// in tVec2.cpp.
#include "core/dVec2.h"

#include "core/cStr.h"

namespace quorl
{

cStr& operator<<(cStr& s, const dVec2& v)
{
    s.Append(v.ToString(2));
    return s;
}

} // namespace quorl
