// The float-only 4x4 matrix members: the quaternion conversion, the scripting
// state and the stream output. The builders, projections, determinant and
// inverse are shared with dMat4 in tMat4.cpp.
#include "core/cMat4.h"

#include <cstring>
#include <ostream>

#include "core/cQuat.h"
#include "core/cStr.h"

namespace quorl
{

cQuat cMat4::ToQuat() const
{
    return GetMat3().ToQuat();
}

// ---- text and scripting state

std::string cMat4::__repr__() const
{
    return std::string(ToString(4).c_str());
}

// The elements are contiguous, row by row: storage order is the tuple's order.
std::array<float, 16> cMat4::__getstate__() const
{
    std::array<float, 16> s;
    std::memcpy(s.data(), m, sizeof m);
    return s;
}

void cMat4::__setstate__(const std::array<float, 16>& s)
{
    std::memcpy(m, s.data(), sizeof m);
}

std::ostream& operator<<(std::ostream& os, const cMat4& m)
{
    return detail::WriteMatrix<4>(os, m.m);
}

} // namespace quorl
