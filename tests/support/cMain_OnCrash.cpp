// Default crash hook of a test program: does nothing (it runs in a signal handler).
#include "platform/cMain.h"

namespace quorl
{
void cMain_OnCrash() {}
} // namespace quorl
