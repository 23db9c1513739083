// The frame clock (static members): application time, which stands in any
// pause, and system time, which stands only in a system pause, both scaled
// and never stepping backwards; local date and time texts; the FPS title.
// A cTimer object is a stopwatch that averages batches of intervals.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/cList.h"
#include "core/cStr.h"

namespace quorl
{
class cTimer
{
  public:
    // Frame clock.
    static void Acquire();
    static void Reset();
    static void AcquireDateTime(cStr* date, cStr* time);
    static double AcquireClockSeconds();
    // Milliseconds since the first call of this operation (which gives 0).
    static int AcquireClockTicks();

    static float GetTimeSec();
    static float GetTimeMs();
    static float GetFrameTimeSec();
    static float GetFrameTimeMs();
    static float GetSystemTimeSec();
    static float GetSystemFrameTimeSec();
    static float GetFramesPerSecond();
    static const cStr& GetLocalDate();
    static const cStr& GetLocalTime();
    static float GetTimeScale();
    static void SetTimeScale(float scale);

    // Replaces the wall clock (seconds) that Acquire reads; null restores
    // gettimeofday. A seam for deterministic tests.
    static void SetClockSource(double (*clock)());

    // Stopwatch.
    float AverageMs = 0;
    float AverageSec = 0;
    bool IsRunning = false;
    int SamplesPerAverage = 1;
    int64_t StartTimeNs = 0;
    cList<double> Samples;

    explicit cTimer(int samplesPerAverage);
    void Begin();
    // True when this interval completed a batch and the averages were updated.
    bool End();
};
} // namespace quorl
