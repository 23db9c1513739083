// The frame clock with a replaced wall clock: scale, pauses, backward steps,
// the frames-per-second cycle and Reset; the pause flags and the vibrations
// they stop; the date texts; the stopwatch.
#include <gtest/gtest.h>
#include <cstdlib>

#include <ctime>
#include <string>
#include <vector>

#include "core/cPause.h"
#include "core/cTimer.h"
#include "platform/cInput.h"
#include "platform/cMain.h"
#include "tests/core/cCoreTestKit.h"

using namespace quorl;

namespace
{
std::vector<std::string> g_Titles;
}

// This program's window-title service: it records what the frame clock shows.
namespace quorl
{
void cMain_SetWindowTitle(const char* title)
{
    g_Titles.push_back(title);
}
} // namespace quorl

namespace
{
double g_Now = 1000.0;
double FakeClock()
{
    return g_Now;
}

class cTimerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        cPause::ManuallyDisablePause(false);
        cPause::SetSystemPause(false);
        cPause::SetUserPause(false);
        g_Now = 1000.0;
        cTimer::SetClockSource(FakeClock);
        cTimer::SetTimeScale(1.0f);
        cTimer::Reset();
    }
    void TearDown() override { cTimer::SetClockSource(nullptr); }

    // One frame dt seconds after the last.
    static void Frame(double dt)
    {
        g_Now += dt;
        cTimer::Acquire();
    }
};
} // namespace

TEST_F(cTimerTest, FirstAcquireStartsWithAZeroStep)
{
    g_Now = 5000.0;
    cTimer::Acquire();
    EXPECT_EQ(cTimer::GetFrameTimeSec(), 0.0f);
    EXPECT_EQ(cTimer::GetTimeSec(), 0.0f);
    EXPECT_EQ(cTimer::GetSystemTimeSec(), 0.0f);
    EXPECT_EQ(cTimer::GetFramesPerSecond(), 0.0f);
    Frame(0.25);
    EXPECT_FLOAT_EQ(cTimer::GetFrameTimeSec(), 0.25f);
    EXPECT_FLOAT_EQ(cTimer::GetFrameTimeMs(), 250.0f);
    EXPECT_FLOAT_EQ(cTimer::GetTimeMs(), 250.0f);
}

TEST_F(cTimerTest, TimeScaleAndBackwardSteps)
{
    cTimer::Acquire();
    cTimer::SetTimeScale(2.0f);
    Frame(0.1);
    EXPECT_NEAR(cTimer::GetFrameTimeSec(), 0.2f, 1e-6f);
    EXPECT_NEAR(cTimer::GetTimeSec(), 0.2f, 1e-6f);
    EXPECT_NEAR(cTimer::GetSystemTimeSec(), 0.2f, 1e-6f);

    cTimer::SetTimeScale(0.0f);
    Frame(0.1);
    EXPECT_EQ(cTimer::GetFrameTimeSec(), 0.0f);
    EXPECT_EQ(cTimer::GetSystemFrameTimeSec(), 0.0f);

    cTimer::SetTimeScale(-1.0f);
    Frame(0.1);
    EXPECT_EQ(cTimer::GetFrameTimeSec(), 0.0f);
    EXPECT_EQ(cTimer::GetSystemFrameTimeSec(), 0.0f);

    cTimer::SetTimeScale(1.0f);
    Frame(-5.0); // the wall clock set back
    EXPECT_EQ(cTimer::GetFrameTimeSec(), 0.0f);
    EXPECT_NEAR(cTimer::GetTimeSec(), 0.2f, 1e-6f);
    Frame(0.5); // and on from the new reading
    EXPECT_FLOAT_EQ(cTimer::GetFrameTimeSec(), 0.5f);
}

TEST_F(cTimerTest, PausesStopTheirClocks)
{
    cTimer::Acquire();
    Frame(1.0);
    cPause::SetUserPause(true);
    Frame(1.0);
    EXPECT_EQ(cTimer::GetFrameTimeSec(), 0.0f);
    EXPECT_FLOAT_EQ(cTimer::GetTimeSec(), 1.0f);
    EXPECT_FLOAT_EQ(cTimer::GetSystemTimeSec(), 2.0f); // the system clock runs in a user pause
    cPause::SetUserPause(false);
    Frame(0.5); // only the time since the last paused frame
    EXPECT_FLOAT_EQ(cTimer::GetTimeSec(), 1.5f);

    cPause::SetSystemPause(true);
    Frame(3.0);
    EXPECT_EQ(cTimer::GetFrameTimeSec(), 0.0f);
    EXPECT_EQ(cTimer::GetSystemFrameTimeSec(), 0.0f);
    EXPECT_FLOAT_EQ(cTimer::GetTimeSec(), 1.5f);
    EXPECT_FLOAT_EQ(cTimer::GetSystemTimeSec(), 2.5f);

    // Ten seconds in the pause, then leaving it: the leave runs the clock
    // while the pause is still set, so the ten seconds count for neither clock.
    g_Now += 10.0;
    cPause::SetSystemPause(false);
    Frame(0.1);
    EXPECT_NEAR(cTimer::GetFrameTimeSec(), 0.1f, 1e-5f);
    EXPECT_NEAR(cTimer::GetSystemTimeSec(), 2.6f, 1e-5f);
    EXPECT_NEAR(cTimer::GetTimeSec(), 1.6f, 1e-5f);
}

TEST_F(cTimerTest, OnlyLeavingASystemPauseRunsTheClock)
{
    cTimer::Acquire();
    Frame(1.0);
    g_Now += 5.0;
    cPause::SetSystemPause(false); // was not set: no frame
    cPause::SetUserPause(true);
    cPause::SetUserPause(false); // clearing the user pause runs nothing either
    EXPECT_FLOAT_EQ(cTimer::GetFrameTimeSec(), 1.0f);
    EXPECT_FLOAT_EQ(cTimer::GetTimeSec(), 1.0f);
    cPause::SetSystemPause(true);
    cPause::SetSystemPause(false); // leaving it runs one paused frame
    EXPECT_EQ(cTimer::GetFrameTimeSec(), 0.0f);
    EXPECT_EQ(cTimer::GetSystemFrameTimeSec(), 0.0f);
    EXPECT_FLOAT_EQ(cTimer::GetTimeSec(), 1.0f);
}

TEST_F(cTimerTest, DisabledPausingLetsBothClocksRun)
{
    cTimer::Acquire();
    cPause::ManuallyDisablePause(true);
    cInput::AddVibration(1, 1, 100);
    cPause::SetSystemPause(true);
    cPause::SetUserPause(true);
    EXPECT_FALSE(cPause::GetPause());
    EXPECT_FALSE(cPause::GetSystemPause());
    EXPECT_TRUE(cPause::GetUserPause());       // the flag as it is
    EXPECT_EQ(cInput::GetVibrationCount(), 1); // no pause began
    Frame(1.0);
    EXPECT_FLOAT_EQ(cTimer::GetFrameTimeSec(), 1.0f);
    EXPECT_FLOAT_EQ(cTimer::GetSystemFrameTimeSec(), 1.0f);
    cPause::ManuallyDisablePause(false);
    EXPECT_TRUE(cPause::GetPause());
    EXPECT_TRUE(cPause::GetSystemPause());
}

TEST_F(cTimerTest, OnlyRunningToPausedStopsVibrations)
{
    cInput::AddVibration(1, 2, 100);
    cPause::SetSystemPause(true);
    EXPECT_EQ(cInput::GetVibrationCount(), 0);
    cPause::SetSystemPause(false);

    cInput::AddVibration(1, 2, 100);
    cPause::SetUserPause(true);
    EXPECT_EQ(cInput::GetVibrationCount(), 0);
    cInput::AddVibration(1, 2, 100);
    cPause::SetSystemPause(true); // already paused by the user: not a new pause
    EXPECT_EQ(cInput::GetVibrationCount(), 1);
    cPause::SetUserPause(false);
    cPause::SetUserPause(true); // the system pause is still set
    EXPECT_EQ(cInput::GetVibrationCount(), 1);
    cPause::SetSystemPause(false);
    cPause::SetUserPause(false);

    cTimer::Reset();
    EXPECT_EQ(cInput::GetVibrationCount(), 0);
}

TEST_F(cTimerTest, FramesPerSecondCycle)
{
    cTimer::Acquire(); // starts the cycle, counts nothing
    for (int i = 0; i < 99; i++)
        Frame(1.0 / 60);
    EXPECT_EQ(cTimer::GetFramesPerSecond(), 0.0f);
    Frame(1.0 / 60); // the 100th running frame
    EXPECT_NEAR(cTimer::GetFramesPerSecond(), 60.0f, 1e-3f);

    // Paused frames are neither counted nor timed.
    for (int i = 0; i < 50; i++)
        Frame(1.0 / 30);
    cPause::SetUserPause(true);
    for (int i = 0; i < 40; i++)
        Frame(1.0);
    cPause::SetUserPause(false);
    for (int i = 0; i < 49; i++)
        Frame(1.0 / 30);
    EXPECT_NEAR(cTimer::GetFramesPerSecond(), 60.0f, 1e-3f);
    Frame(1.0 / 30);
    EXPECT_NEAR(cTimer::GetFramesPerSecond(), 30.0f, 1e-3f);

    // A cycle of zero length (a coarse clock) keeps the last figure.
    for (int i = 0; i < 100; i++)
        Frame(0.0);
    EXPECT_NEAR(cTimer::GetFramesPerSecond(), 30.0f, 1e-3f);
    // ... and the next cycle starts afresh.
    for (int i = 0; i < 100; i++)
        Frame(0.01);
    EXPECT_NEAR(cTimer::GetFramesPerSecond(), 100.0f, 1e-2f);
}

TEST_F(cTimerTest, FramesPerSecondTitle)
{
    cMain_Title = "Stroke Test";
    g_Titles.clear();
    cTimer::Acquire();
    for (int i = 0; i < 99; i++)
        Frame(1.0 / 60);
    EXPECT_TRUE(g_Titles.empty());
    Frame(1.0 / 60); // the 101st call, the 100th running frame
    EXPECT_EQ(g_Titles, (std::vector<std::string>{"Stroke Test | 60 FPS"}));

    // Paused frames are not counted: no title however many there are.
    cPause::SetUserPause(true);
    for (int i = 0; i < 150; i++)
        Frame(0.01);
    cPause::SetUserPause(false);
    EXPECT_EQ(g_Titles.size(), 1u);

    // 59.6 frames per second is shown rounded, with no decimal mark.
    for (int i = 0; i < 100; i++)
        Frame(1.0 / 59.6);
    ASSERT_EQ(g_Titles.size(), 2u);
    EXPECT_EQ(g_Titles[1], "Stroke Test | 60 FPS");

    // A cycle of no time shows nothing new; an empty caption still gets the rate.
    for (int i = 0; i < 100; i++)
        Frame(0.0);
    EXPECT_EQ(g_Titles.size(), 2u);
    cMain_Title = "";
    for (int i = 0; i < 100; i++)
        Frame(0.02);
    ASSERT_EQ(g_Titles.size(), 3u);
    EXPECT_EQ(g_Titles[2], " | 50 FPS");
}

TEST_F(cTimerTest, ResetKeepsScaleFlagsAndRestarts)
{
    cTimer::Acquire();
    for (int i = 0; i < 100; i++)
        Frame(0.02);
    cTimer::SetTimeScale(3.0f);
    cPause::SetUserPause(true);
    cTimer::Reset();
    EXPECT_EQ(cTimer::GetTimeSec(), 0.0f);
    EXPECT_EQ(cTimer::GetSystemTimeSec(), 0.0f);
    EXPECT_EQ(cTimer::GetFramesPerSecond(), 0.0f);
    EXPECT_EQ(cTimer::GetTimeScale(), 3.0f);
    EXPECT_TRUE(cPause::GetUserPause());
    Frame(7.0); // the first frame after a reset has no step
    EXPECT_EQ(cTimer::GetSystemFrameTimeSec(), 0.0f);
}

TEST(cTimerClock, ClockTicksStartAtZero)
{
    // Needs a fresh process: the first call of the process sets the origin.
    EXPECT_EQ(cTimer::AcquireClockTicks(), 0);
    EXPECT_GE(cTimer::AcquireClockTicks(), 0);
    double now = static_cast<double>(time(nullptr));
    EXPECT_NEAR(cTimer::AcquireClockSeconds(), now, 2.0);
}

TEST(cTimerClock, DateTextsAreEnglishWithTwoDigitDays)
{
    setenv("TZ", "UTC", 1);
    tzset();
    static const char* const days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
    static const char* const months[] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
    cStr date, clock;
    time_t before, after;
    do
    {
        before = time(nullptr);
        cTimer::AcquireDateTime(&date, &clock);
        after = time(nullptr);
    } while (before != after);
    tm utc{};
    gmtime_r(&before, &utc);
    char want[64], wantTime[16];
    snprintf(want, sizeof want, "%s, %02d %s %d", days[utc.tm_wday], utc.tm_mday, months[utc.tm_mon],
             utc.tm_year + 1900);
    snprintf(wantTime, sizeof wantTime, "%02d:%02d:%02d", utc.tm_hour, utc.tm_min, utc.tm_sec);
    EXPECT_STREQ(date.c_str(), want);
    EXPECT_STREQ(clock.c_str(), wantTime);

    cTimer::SetClockSource(nullptr);
    cTimer::Acquire(); // refreshes the kept texts as well
    EXPECT_GE(cTimer::GetLocalDate().Length, static_cast<int>(strlen("Monday, 01 May 2000")));
    EXPECT_EQ(cTimer::GetLocalTime().Length, 8);

    // The names come from the program's own tables, not from the locale.
    char localName[64];
    cStr german, germanClock;
    {
        coretest::CommaLocaleScope locale;
        if (!locale.Active()) GTEST_SKIP() << "no German locale can be built here";
        do
        {
            before = time(nullptr);
            cTimer::AcquireDateTime(&german, &germanClock);
            after = time(nullptr);
        } while (before != after);
        gmtime_r(&before, &utc);
        strftime(localName, sizeof localName, "%A", &utc);
    }
    EXPECT_STRNE(localName, days[utc.tm_wday]); // the locale itself names the day in German
    snprintf(want, sizeof want, "%s, %02d %s %d", days[utc.tm_wday], utc.tm_mday, months[utc.tm_mon],
             utc.tm_year + 1900);
    EXPECT_STREQ(german.c_str(), want);
}

TEST(cTimerStopwatch, BatchesAndGuards)
{
    cTimer single(0);
    EXPECT_EQ(single.SamplesPerAverage, 1);
    EXPECT_FALSE(single.End()); // not running
    single.Begin();
    EXPECT_TRUE(single.End());
    EXPECT_GE(single.AverageSec, 0.0f);
    EXPECT_EQ(cTimer(-4).SamplesPerAverage, 1);

    cTimer three(3);
    three.Begin();
    int64_t start = three.StartTimeNs;
    three.Begin(); // the first start stands
    EXPECT_EQ(three.StartTimeNs, start);
    EXPECT_FALSE(three.End());
    three.Begin();
    EXPECT_FALSE(three.End());
    three.Begin();
    struct timespec nap = {0, 2000000};
    nanosleep(&nap, nullptr);
    EXPECT_TRUE(three.End());
    EXPECT_EQ(three.Samples.Count(), 0);
    EXPECT_NE(three.Samples.Container, nullptr); // the block is kept
    EXPECT_GT(three.AverageSec, 0.0f);
    EXPECT_NEAR(three.AverageMs, three.AverageSec * 1000, 1e-3f);
}
