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
bool cPause_Disabled = false;
bool cPause_SystemPause = false;
bool cPause_UserPause = false;
} // namespace

bool cPause::GetPause()
{
    return !cPause_Disabled && (cPause_SystemPause || cPause_UserPause);
}

bool cPause::GetSystemPause()
{
    return !cPause_Disabled && cPause_SystemPause;
}

bool cPause::GetUserPause()
{
    return cPause_UserPause;
}

void cPause::SetSystemPause(bool value)
{
    const bool wasRunning = !GetPause();
    if (cPause_SystemPause && !value) cTimer::Acquire();
    cPause_SystemPause = value;
    if (!cPause_Disabled && wasRunning && (value || cPause_UserPause)) cInput::StopVibrations();
}

void cPause::SetUserPause(bool value)
{
    if (cPause_Disabled)
    {
        cPause_UserPause = value;
        return;
    }
    const bool wasSet = cPause_UserPause;
    cPause_UserPause = value;
    if (!cPause_SystemPause && !wasSet && value) cInput::StopVibrations();
}

void cPause::ManuallyDisablePause(bool value)
{
    cPause_Disabled = value;
}
} // namespace quorl
