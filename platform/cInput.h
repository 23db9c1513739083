// The input front end of the shell, as far as the core library needs it: the
// list of running vibrations, which a pause or a clock reset stops. This
// platform has no vibration output device, so entries are only kept.
#pragma once

namespace quorl
{
class cInput
{
  public:
    // Keeps a request with its two values until the application time passes
    // now + seconds.
    static void AddVibration(float value1, float value2, float seconds);
    // Empties the vibration list.
    static void StopVibrations();
    static int GetVibrationCount();
};
} // namespace quorl
