// Default frame hook of a test program: draws nothing.
#include "platform/cMain.h"

namespace quorl
{
void cMain_OnRender(const cRect&) {}
} // namespace quorl
