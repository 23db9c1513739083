// Default path hook of a test program: leaves the folder as it is.
#include "platform/cMain.h"

namespace quorl
{
void cMain_OnInitPath(cStr*) {}
} // namespace quorl
