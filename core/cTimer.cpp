// The frame clock and the stopwatch. Steps come from the wall clock
// (gettimeofday) times the time scale and are never negative; a coarse or
// stepped-back clock leaves the frames-per-second figure at its last value.
// Date names are English whatever the locale. Main thread only.
#include "core/cTimer.h"

#include <sys/time.h>

#include <ctime>

#include "core/cPause.h"
#include "platform/cInput.h"
#include "platform/cMain.h"

namespace quorl
{
namespace
{
// Clock reading taken at the last Acquire; 0 means none yet, so the first Acquire after start-up
// or Reset steps by zero instead of by the whole clock value.
double cTimer_ClockTimeSecPreviousQuery = 0;
double cTimer_DoubleTimeSec = 0;
float cTimer_TimeSec = 0;
float cTimer_TimeMs = 0;
float cTimer_FrameTimeSec = 0;
float cTimer_FrameTimeMs = 0;
double cTimer_DoubleSystemTimeSec = 0;
float cTimer_SystemTimeSec = 0;
float cTimer_SystemFrameTimeSec = 0;
double cTimer_FpsCycleStartTimeSec = 0;
float cTimer_FramesPerSecond = 0;
double cTimer_FpsCyclePrevTimeSec = 0;
// -1 means the frames-per-second cycle has not begun; the next Acquire starts it without counting
// a frame.
int cTimer_FpsCycleFrame = -1;
float cTimer_TimeScale = 1.0f;
double (*cTimer_Clock)() = nullptr;

// cTimer_LocalDate and cTimer_LocalTime: the texts of the last Acquire.
struct DateTexts
{
    cStr Date;
    cStr Time;
};

DateTexts& LocalTexts()
{
    // Made on first use and kept for the process, so the references from GetLocalDate and
    // GetLocalTime stay valid.
    static DateTexts* p = new DateTexts;
    return *p;
}

const char* const WeekDays[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};
const char* const Months[12] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};

double WallSeconds()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

double ReadClock()
{
    // A clock set through SetClockSource replaces the wall clock for every Acquire reading.
    return cTimer_Clock ? cTimer_Clock() : WallSeconds();
}

int64_t NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    // Multiplying by the 64-bit seconds keeps the nanosecond count from overflowing.
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

// Frame clock.
void cTimer::Acquire()
{
    AcquireDateTime(&LocalTexts().Date, &LocalTexts().Time);

    double now = ReadClock();
    double prev = cTimer_ClockTimeSecPreviousQuery;
    // With no earlier reading, the step is zero.
    if (prev == 0) prev = now;
    // A system pause makes this step zero for both clocks, and because the reading is still stored
    // below, the paused stretch is never counted later.
    if (cPause::GetSystemPause()) prev = now;
    // Example: prev 10.00, now 10.05, scale 2 gives a step of 0.1 seconds.
    double step = (now - prev) * static_cast<double>(cTimer_TimeScale);

    // A stepped-back clock or a negative scale gives a negative step, clamped here to 0, so
    // neither time ever decreases.
    double systemStep = step > 0 ? step : 0;
    cTimer_SystemFrameTimeSec = static_cast<float>(systemStep);
    cTimer_DoubleSystemTimeSec += systemStep;
    cTimer_SystemTimeSec = static_cast<float>(cTimer_DoubleSystemTimeSec);

    const bool paused = cPause::GetPause();
    // A plain pause stops only application time; system time has already advanced above.
    if (paused) step = 0;
    cTimer_ClockTimeSecPreviousQuery = now;

    double frameStep = step > 0 ? step : 0;
    cTimer_FrameTimeSec = static_cast<float>(frameStep);
    cTimer_FrameTimeMs = static_cast<float>(frameStep * 1000);
    cTimer_DoubleTimeSec += frameStep;
    cTimer_TimeSec = static_cast<float>(cTimer_DoubleTimeSec);
    cTimer_TimeMs = static_cast<float>(cTimer_DoubleTimeSec * 1000);

    // Frames-per-second cycle: 100 running frames per figure.
    const double t = ReadClock();
    // The cycle uses a second, unscaled reading, so the figure is real frames per second whatever
    // the time scale.
    if (cTimer_FpsCycleFrame == -1)
    {
        cTimer_FpsCyclePrevTimeSec = cTimer_FpsCycleStartTimeSec = t;
        cTimer_FpsCycleFrame = 0;
    }
    else if (paused)
    {
        // Moves the start forward by the paused gap, keeping the time already run in the cycle;
        // start 10, prev 10.5, t 13 gives start 12.5.
        cTimer_FpsCycleStartTimeSec = t - (cTimer_FpsCyclePrevTimeSec - cTimer_FpsCycleStartTimeSec);
        cTimer_FpsCyclePrevTimeSec = t;
    }
    else
    {
        cTimer_FpsCycleFrame++;
        cTimer_FpsCyclePrevTimeSec = t;
        if (cTimer_FpsCycleFrame >= 100)
        {
            double elapsed = t - cTimer_FpsCycleStartTimeSec;
            // A zero or negative interval (coarse or stepped-back clock) keeps the last figure.
            if (elapsed > 0)
            {
                // Example: 100 frames over 1.6 seconds gives 62.5.
                cTimer_FramesPerSecond = static_cast<float>(100 / elapsed);
                cStr title(cMain_Title);
                title.Append(" | ");
                title.Append(cStr::ToString(cTimer_FramesPerSecond, 0));
                title.Append(" FPS");
                cMain_SetWindowTitle(title.c_str());
            }
            // The cycle restarts even when the figure was kept.
            cTimer_FpsCycleStartTimeSec = t;
            cTimer_FpsCycleFrame = 0;
        }
    }
}

void cTimer::Reset()
{
    cTimer_ClockTimeSecPreviousQuery = 0;
    cTimer_DoubleTimeSec = 0;
    cTimer_TimeSec = 0;
    cTimer_TimeMs = 0;
    cTimer_FrameTimeSec = 0;
    cTimer_FrameTimeMs = 0;
    cTimer_DoubleSystemTimeSec = 0;
    cTimer_SystemTimeSec = 0;
    cTimer_SystemFrameTimeSec = 0;
    cTimer_FpsCycleStartTimeSec = 0;
    cTimer_FramesPerSecond = 0;
    cTimer_FpsCycleFrame = -1;
    // Reset also stops input vibrations, as part of restarting the clock.
    cInput::StopVibrations();
}

void cTimer::AcquireDateTime(cStr* date, cStr* time)
{
    time_t now = ::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // tm_wday counts from Sunday (0); the table starts on Monday, so Sunday maps to 6 and Monday
    // to 0.
    int wday = local.tm_wday == 0 ? 6 : local.tm_wday - 1;
    // An out-of-range month falls back to the first name; the day is then written as two digits, 5
    // as "05".
    int month = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
    *date = cStr::Format("%s, %d%d %s %d", WeekDays[wday], local.tm_mday / 10, local.tm_mday % 10,
                         Months[month], local.tm_year + 1900);
    *time = cStr::Format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

double cTimer::AcquireClockSeconds()
{
    return WallSeconds();
}

int cTimer::AcquireClockTicks()
{
    static bool started = false;
    static timeval first{};
    timeval tv{};
    gettimeofday(&tv, nullptr);
    // The first call stores the baseline and so returns 0.
    if (!started)
    {
        started = true;
        first = tv;
    }
    int64_t ms = (static_cast<int64_t>(tv.tv_sec) - first.tv_sec) * 1000 +
                 (static_cast<int64_t>(tv.tv_usec) - first.tv_usec) / 1000;
    // Cut to 32 bits, the count wraps after 2^32 ms, about 49.7 days.
    return static_cast<int>(static_cast<uint32_t>(ms));
}

// Getters and the time scale.
float cTimer::GetTimeSec()
{
    return cTimer_TimeSec;
}
float cTimer::GetTimeMs()
{
    return cTimer_TimeMs;
}
float cTimer::GetFrameTimeSec()
{
    return cTimer_FrameTimeSec;
}
float cTimer::GetFrameTimeMs()
{
    return cTimer_FrameTimeMs;
}
float cTimer::GetSystemTimeSec()
{
    return cTimer_SystemTimeSec;
}
float cTimer::GetSystemFrameTimeSec()
{
    return cTimer_SystemFrameTimeSec;
}
float cTimer::GetFramesPerSecond()
{
    return cTimer_FramesPerSecond;
}
const cStr& cTimer::GetLocalDate()
{
    return LocalTexts().Date;
}
const cStr& cTimer::GetLocalTime()
{
    return LocalTexts().Time;
}
float cTimer::GetTimeScale()
{
    return cTimer_TimeScale;
}
void cTimer::SetTimeScale(float scale)
{
    cTimer_TimeScale = scale;
}
void cTimer::SetClockSource(double (*clock)())
{
    cTimer_Clock = clock;
}

// Stopwatch.
cTimer::cTimer(int samplesPerAverage) : SamplesPerAverage(samplesPerAverage > 0 ? samplesPerAverage : 1) {}

void cTimer::Begin()
{
    // A second Begin while running is ignored, so the interval runs from the first one.
    if (IsRunning) return;
    IsRunning = true;
    StartTimeNs = NowNs();
}

bool cTimer::End()
{
    // End without Begin adds no sample and reports no batch.
    if (!IsRunning) return false;
    IsRunning = false;
    Samples.Add(static_cast<double>(NowNs() - StartTimeNs) / 1e9);
    int n = Samples.Count();
    // With SamplesPerAverage 3, the first two Ends return false; the third averages all three,
    // clears the list and returns true.
    if (n < SamplesPerAverage) return false;
    double sum = 0;
    for (int i = 0; i < n; i++)
        sum += Samples[i];
    double mean = sum / n;
    AverageSec = static_cast<float>(mean);
    AverageMs = static_cast<float>(mean * 1000);
    Samples.Clear();
    return true;
}
} // namespace quorl
