// The vibration list of the input front end. Entries carry their two values
// for a device output that this platform does not have; stopping empties the
// list and never fails. Main thread only.
#include "platform/cInput.h"

#include "core/cList.h"
#include "core/cTimer.h"

namespace quorl
{
namespace
{
struct cInput_VIBRATION
{
    float Value1;
    float Value2;
    float EndTime; // application seconds
};

cList<cInput_VIBRATION>& Vibrations()
{
    static cList<cInput_VIBRATION>* p = new cList<cInput_VIBRATION>;
    return *p;
}
} // namespace

void cInput::AddVibration(float value1, float value2, float seconds)
{
    Vibrations().Add(cInput_VIBRATION{value1, value2, cTimer::GetTimeSec() + seconds});
}

void cInput::StopVibrations()
{
    Vibrations().Clear();
}

int cInput::GetVibrationCount()
{
    return Vibrations().Count();
}
} // namespace quorl
