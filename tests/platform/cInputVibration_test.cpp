// The vibration list on a replaced clock: entries expire only once their end
// time lies before the application time, never during a pause, and Stop
// works before anything else ran.
#include <gtest/gtest.h>

#include "core/cPause.h"
#include "core/cTimer.h"
#include "platform/cInput.h"

using namespace quorl;

namespace
{
double g_Now = 100.0;
double FakeClock()
{
    return g_Now;
}

class cInputVibration : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        cTimer::SetClockSource(FakeClock);
        cTimer::Reset();
        cTimer::Acquire();
    }
    void TearDown() override { cTimer::SetClockSource(nullptr); }
    static void Frame(double dt)
    {
        g_Now += dt;
        cTimer::Acquire();
    }
};
} // namespace

TEST_F(cInputVibration, StopBeforeAnythingElseAndOnAnEmptyList)
{
    cInput::StopVibrations();
    cInput::StopVibrations();
    EXPECT_EQ(cInput::GetVibrationCount(), 0);
    cInput::UpdateVibrations();
    EXPECT_EQ(cInput::GetVibrationCount(), 0);
}

TEST_F(cInputVibration, ExpiresOnlyAfterItsEndTime)
{
    Frame(1.0); // 0.5 is exact in float, so the equal case is exact too
    cInput::AddVibration(0.3f, 0.7f, 0.5f);
    Frame(0.5);
    cInput::UpdateVibrations();
    EXPECT_EQ(cInput::GetVibrationCount(), 1); // end time equals now: stays
    Frame(0.25);
    cInput::UpdateVibrations();
    EXPECT_EQ(cInput::GetVibrationCount(), 0);
}

TEST_F(cInputVibration, NeighbouringExpiredEntriesAllGoInOnePass)
{
    cInput::AddVibration(1, 1, 0.25f);
    cInput::AddVibration(1, 1, 0.25f);
    cInput::AddVibration(1, 1, 10);
    cInput::AddVibration(1, 1, 0.25f);
    Frame(1.0);
    cInput::Acquire(); // the keyboard step expires them too
    EXPECT_EQ(cInput::GetVibrationCount(), 1);
}

TEST_F(cInputVibration, NothingExpiresWhileTimeStands)
{
    cPause::SetUserPause(true);
    cInput::AddVibration(1, 1, 0); // added inside the pause: no stop follows
    for (int i = 0; i < 5; i++)
    {
        Frame(1.0);
        cInput::UpdateVibrations();
    }
    EXPECT_EQ(cInput::GetVibrationCount(), 1);
    cPause::SetUserPause(false);
    Frame(0.5);
    cInput::UpdateVibrations();
    EXPECT_EQ(cInput::GetVibrationCount(), 0);
}

TEST_F(cInputVibration, EnableEventsAnswersTrue)
{
    EXPECT_TRUE(cInput::EnableEvents());
}
