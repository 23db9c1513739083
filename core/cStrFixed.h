// The fixed-point digits behind cStr::ToString(float, decimals), written into
// a caller's buffer without a string: the float's exact value rounded half to
// even, as printf rounds it, with a point as decimal mark and no terminator.
// It takes up to 9 decimals and magnitudes below 2^34 and refuses the rest
// (NaN, infinities, larger values), which ToString formats another way.
#pragma once

namespace quorl
{
namespace detail
{
// Writes the text to out (48 bytes are room for any) and answers its
// length, or -1 when it refuses the value.
int SmallFixed(float value, int decimals, char* out);
} // namespace detail
} // namespace quorl
