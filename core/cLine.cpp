// The eight polyline instances, instantiated once here so that every one of
// them is compiled with the library (members for N = 3 only are templates and
// come with their first use).
#include "core/cLine.h"

namespace quorl
{

template class cLine<int, 1>;
template class cLine<int, 2>;
template class cLine<int, 3>;
template class cLine<int, 4>;
template class cLine<float, 1>;
template class cLine<float, 2>;
template class cLine<float, 3>;
template class cLine<float, 4>;

} // namespace quorl
