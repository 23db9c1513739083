// Default drop hook of a test program: ignores the path.
#include "platform/cMain.h"

namespace quorl
{
void cMain_OnDrop(const char*) {}
} // namespace quorl
