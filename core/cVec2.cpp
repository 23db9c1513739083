// The float-only 2D vector members: the signed angle and the text forms. The
// operations shared with dVec2 live in tVec2.cpp. A zero-length argument to
// Angle gives NaN.
#include "core/cVec2.h"

#include "core/cStr.h"

namespace quorl
{

float cVec2::Angle(const cVec2& a, const cVec2& b)
{
    return detail::SignedAngle(a, b);
}

std::string cVec2::__repr__() const
{
    return std::string(ToString(4).c_str());
}

cStr& operator<<(cStr& s, const cVec2& v)
{
    s.Append(v.ToString(2));
    return s;
}

} // namespace quorl
