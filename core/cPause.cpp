// The pause flags. A running -> paused transition stops the vibrations;
// leaving a system pause first runs the frame clock while the flag is still
// set, so the time spent paused is skipped, not added as one long step.
#include "core/cPause.h"

#include "core/cTimer.h"
#include "platform/cInput.h"

namespace quorl
{
namespace
{
bool s_Disabled = false;
bool s_SystemPause = false;
bool s_UserPause = false;
} // namespace

bool cPause::GetPause()
{
    return !s_Disabled && (s_SystemPause || s_UserPause);
}

bool cPause::GetSystemPause()
{
    return !s_Disabled && s_SystemPause;
}

bool cPause::GetUserPause()
{
    return s_UserPause;
}

void cPause::SetSystemPause(bool value)
{
    const bool wasRunning = s_Disabled || (!s_SystemPause && !s_UserPause);
    if (s_SystemPause && !value)
        cTimer::Acquire();
    s_SystemPause = value;
    if (!s_Disabled && wasRunning && (value || s_UserPause))
        cInput::StopVibrations();
}

void cPause::SetUserPause(bool value)
{
    if (s_Disabled) {
        s_UserPause = value;
        return;
    }
    const bool wasSet = s_UserPause;
    s_UserPause = value;
    if (!s_SystemPause && !wasSet && value)
        cInput::StopVibrations();
}

void cPause::ManuallyDisablePause(bool value)
{
    s_Disabled = value;
}
} // namespace quorl
