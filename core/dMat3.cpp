// The double-only 3x3 matrix members: the widening conversion from cMat3 (nine
// elements, nothing around them touched) and the stream output. The builders
// and queries are shared with cMat3 in tMat3.cpp.
#include "core/dMat3.h"

#include "core/cMat3.h"

namespace quorl
{

dMat3::dMat3(const cMat3& f)
{
    SetRow(0, dVec3(f.Row(0)));
    SetRow(1, dVec3(f.Row(1)));
    SetRow(2, dVec3(f.Row(2)));
}

std::ostream& operator<<(std::ostream& os, const dMat3& m)
{
    return detail::WriteMatrix<3>(os, m.m);
}

} // namespace quorl
