// 3D segment with a cached unit direction and length. A segment is zero when
// Length < 1e-10 (then Dir is the raw difference and InvLength 1). The
// ConsiderAs bits say which ends clamp; without them a segment is a line.
// The derived fields are valid only after SetFromEnds or SetFromRay. Fields
// and operations are those of tSeg, shared with dSeg; closest-point
// parameter numerators at or below cMath::Epsilon snap to 0.
#pragma once

#include "core/cVec3.h"
#include "core/tSeg.h"

namespace quorl
{

// Fields Start, End, Tolerance, Dir, Length, InvLength; ConsiderAs, Projection,
// SetFromEnds, SetFromRay, IsZero, AssertValid, ProjectPoint, Distance and
// ClosestPoints as declared in tSeg.
class cSeg : public detail::tSeg<cSeg, detail::FloatMath>
{
};

} // namespace quorl
