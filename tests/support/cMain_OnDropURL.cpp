// Default URL-drop hook of a test program: ignores the URL.
#include "platform/cMain.h"

namespace quorl
{
void cMain_OnDropURL(const char*) {}
} // namespace quorl
