// Double-precision twin of cSeg: the same fields, ConsiderAs bits (the same
// type as cSeg's) and operations in double, from the one body in tSeg. Zero
// below a length of 1e-10, like cSeg; only ClosestPoints differs, snapping
// parameter numerators at 1e-6, not 0.001.
#pragma once

#include "core/cSeg.h"
#include "core/dVec3.h"
#include "core/tSeg.h"

namespace quorl
{

class dSeg : public detail::tSeg<dSeg, detail::DoubleMath>
{
};

} // namespace quorl
