// The splash's shown flag. There is no splash window on this platform, so
// closing it is only clearing the flag: no log, no lock, no failure.
#include "platform/cSplash.h"

namespace quorl
{
namespace
{
bool s_Shown = false;
}

void cSplash::DestroyNow()
{
    if (s_Shown) s_Shown = false;
}

void cSplash::DestroyLater() {}

bool cSplash::IsShown()
{
    return s_Shown;
}
} // namespace quorl
