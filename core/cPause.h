// The three process-wide pause flags that the frame clock obeys: the system
// pause (inactive window, modal boxes), the user pause, and a switch that
// disables pausing. Main thread only; nothing here is locked.
#pragma once

namespace quorl
{
class cPause
{
  public:
    // Not disabled, and the system or the user pause is set.
    static bool GetPause();
    static bool GetSystemPause();
    // The user-pause flag as it is, whatever the disable switch says.
    static bool GetUserPause();
    // Leaving a system pause runs cTimer::Acquire first, so the pause is skipped.
    static void SetSystemPause(bool value);
    static void SetUserPause(bool value);
    static void ManuallyDisablePause(bool value);
};
} // namespace quorl
