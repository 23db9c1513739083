// Default load hook of a test program: does nothing.
#include "platform/cMain.h"

namespace quorl
{
void cMain_OnLoad(const cRegistry&) {}
} // namespace quorl
