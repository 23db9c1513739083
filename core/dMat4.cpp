// The double-only 4x4 matrix members: the widening conversion from cMat4 and
// the stream output. The builders, projections, determinant and inverse are
// shared with cMat4 in tMat4.cpp.
#include "core/dMat4.h"

#include "core/cMat4.h"

namespace quorl
{

dMat4::dMat4(const cMat4& f)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            m[i][j] = f.m[i][j];
}

std::ostream& operator<<(std::ostream& os, const dMat4& m)
{
    return detail::WriteMatrix<4>(os, m.m);
}

} // namespace quorl
