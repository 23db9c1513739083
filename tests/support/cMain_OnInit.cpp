// Default init hook of a test program: does nothing.
#include "platform/cMain.h"

namespace quorl
{
void cMain_OnInit() {}
} // namespace quorl
