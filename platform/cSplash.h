// The splash screen of the shell. This platform has no splash window: only
// its shown flag exists, and closing it never logs or locks (the log calls
// DestroyNow while it holds its own mutex).
#pragma once

namespace quorl
{
class cSplash
{
  public:
    // Clears the shown flag; nothing else.
    static void DestroyNow();
    // Closing at the next frame: nothing to do without a splash window.
    static void DestroyLater();
    static bool IsShown();
};
} // namespace quorl
