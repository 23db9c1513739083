// The input front end of the shell, as far as the core library needs it: the
// list of running vibrations, which a pause stops. This platform has no
// vibration output device.
#pragma once

namespace quorl
{
class cInput
{
public:
    // Empties the vibration list.
    static void StopVibrations();
    static int GetVibrationCount();
};
} // namespace quorl
