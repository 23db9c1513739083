// The cost rule every reader keeps, checked on each decode a fuzz target or
// the seed replay makes: beside its answer (a picture's raster, an entry's
// bytes) a decode holds at most the larger of 64 MiB and the input's size,
// plus what the format needs beside it (one TIFF block smaller than the
// picture) or with it (a multi-scan JPEG's coefficients, which with the
// raster stay within the block cap); a refused input the same with no
// answer. Its thread CPU time stays within a fixed number of timed passes
// over the answer and the input, plus a floor. The heap is seen through the
// sanitizers' hooks (no figure, no heap check, in a build without them).
#pragma once

#include <pthread.h>
#include <time.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/cImage.h"
#include "tests/fuzz/cFuzzCheck.h"
#include "tests/support/cHeapWatch.h"

namespace quorl
{
namespace fuzz
{
const int64_t kWorkingFloorBytes = 64 << 20;
// A decode of a small input (libraries' set-up, a sanitizer's first reports)
// under a loaded machine stays well inside a second.
const double kFloorSeconds = 1.0;
// CRC passes a decode may spend: a codec's fixed number of passes (entropy
// decoding, filters, conversion at -O0 under the sanitizers), each many
// times a CRC's cost; the costliest valid files seen (colour-mapped
// run-length TGA, RGBA TIFF planes, a JPEG of 64 scans, in the Debug
// sanitizer build, load 15 on 8 CPUs) take about a third of it, a JPEG
// whose 499 scans each pass over every block takes 2.5 times it.
const double kPasses = 128;

// What a format may hold beyond the working space: Beside (a TIFF block)
// apart from the answer, WithAnswer (a JPEG's coefficients) counted with the
// raster, the two within the image block's cap. Seconds: time the decode may
// take beyond the rule's (an extraction's files and folders on disk).
struct Allowance
{
    int64_t Beside = 0;
    int64_t WithAnswer = 0;
    double Seconds = 0;
};

// What one call spent: the peak of the heap it held (-1: no hooks) and its
// thread CPU time.
struct Spent
{
    int64_t Peak = -1;
    double Seconds = 0;
};

inline double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The thread CPU time of one CRC pass over the bytes: the unit of the time
// bound, taken in the same process at the same moment as the decode, so a
// loaded machine or a slower build moves both alike.
inline double PassSeconds(const void* bytes, int64_t size)
{
    if (!bytes || size <= 0) return 0;
    const double start = ThreadSeconds();
    volatile uLong sum = crc32_z(0, static_cast<const Bytef*>(bytes), (size_t)size);
    (void)sum;
    return ThreadSeconds() - start;
}

// The time of one CRC pass over that many bytes, scaled from a timed pass
// over a fixed block: for bytes a call works through but does not answer
// with (a refused entry's stream inflated to its end).
inline double PassSecondsFor(int64_t bytes)
{
    static const std::vector<uint8_t> unit(1 << 20, 0x5A);
    if (bytes <= 0) return 0;
    return PassSeconds(unit.data(), (int64_t)unit.size()) * (double)bytes / (double)unit.size();
}

inline int64_t WorkingSpace(int64_t inputBytes)
{
    return std::max(kWorkingFloorBytes, inputBytes);
}

// The most CPU time the rule gives a call with this input and answer.
inline double SecondsAllowed(const void* input, int64_t inputBytes, const void* answer, int64_t answerBytes,
                             const Allowance& allowance = {})
{
    const double pass = PassSeconds(input, inputBytes) + PassSeconds(answer, answerBytes);
    return kFloorSeconds + kPasses * pass + allowance.Seconds;
}

// Runs the call, measured. With a ceiling (where the answer, and so the
// bound, is known before the call), a watcher ends the process by a trap,
// which libFuzzer reports with the input, once the call's thread has spent
// more: a call that runs on would never come back to the check.
inline Spent Spend(const std::function<void()>& call, double ceilingSeconds = 0)
{
    Spent spent;
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    std::thread watcher;
    clockid_t clock;
    const double start = ThreadSeconds();
    if (ceilingSeconds > 0 && pthread_getcpuclockid(pthread_self(), &clock) == 0)
        watcher = std::thread(
            [&, clock]
            {
                std::unique_lock<std::mutex> held(lock);
                while (!wake.wait_for(held, std::chrono::milliseconds(20), [&] { return done; }))
                {
                    timespec t;
                    clock_gettime(clock, &t);
                    if ((double)t.tv_sec + (double)t.tv_nsec * 1e-9 - start <= ceilingSeconds) continue;
                    fprintf(stderr,
                            "cost rule broken: past %.2f s of CPU, at most %.2f s, and still running\n",
                            (double)t.tv_sec + (double)t.tv_nsec * 1e-9 - start, ceilingSeconds);
                    fflush(stderr);
                    __builtin_trap();
                }
            });
    const bool watched = heap::Watch(call);
    spent.Seconds = ThreadSeconds() - start;
    if (watcher.joinable())
    {
        {
            std::lock_guard<std::mutex> held(lock);
            done = true;
        }
        wake.notify_one();
        watcher.join();
    }
    if (watched) spent.Peak = heap::g_PeakHeld.load();
    return spent;
}

// What the call's cost broke of the rule for its input and its answer
// (null and 0 when refused), with the figures; empty when it kept it.
inline std::string CostBroken(const Spent& spent, const void* input, int64_t inputBytes, const void* answer,
                              int64_t answerBytes, const Allowance& allowance = {})
{
    char text[320];
    if (answerBytes > 0 && allowance.WithAnswer > 0 &&
        answerBytes + allowance.WithAnswer > cImage::MaxBlockBytes)
    {
        snprintf(text, sizeof text, "answer of %lld bytes and %lld held with it pass the block cap",
                 (long long)answerBytes, (long long)allowance.WithAnswer);
        return text;
    }
    const int64_t beyond = spent.Peak - answerBytes - allowance.WithAnswer;
    const int64_t allowed = WorkingSpace(inputBytes) + allowance.Beside;
    if (spent.Peak >= 0 && beyond > allowed)
    {
        snprintf(
            text, sizeof text,
            "peak heap %lld bytes: %lld beyond the answer (%lld) and what goes with it (%lld), at most %lld "
            "for a %lld-byte input",
            (long long)spent.Peak, (long long)beyond, (long long)answerBytes, (long long)allowance.WithAnswer,
            (long long)allowed, (long long)inputBytes);
        return text;
    }
    const double pass = PassSeconds(input, inputBytes) + PassSeconds(answer, answerBytes);
    const double bound = kFloorSeconds + kPasses * pass + allowance.Seconds;
    if (spent.Seconds > bound)
    {
        snprintf(
            text, sizeof text,
            "%.2f s of CPU, at most %.2f s (%.0f passes of %.4f s over %lld answer and %lld input bytes, "
            "%.2f s more allowed)",
            spent.Seconds, bound, kPasses, pass, (long long)answerBytes, (long long)inputBytes,
            allowance.Seconds);
        return text;
    }
    return "";
}

// Fails when the cost broke the rule, saying how first.
inline void RequireWithinRule(const Spent& spent, const void* input, int64_t inputBytes, const void* answer,
                              int64_t answerBytes, const Allowance& allowance = {})
{
    const std::string broken = CostBroken(spent, input, inputBytes, answer, answerBytes, allowance);
    if (!broken.empty()) fprintf(stderr, "cost rule broken: %s\n", broken.c_str());
    Require(broken.empty());
}
} // namespace fuzz
} // namespace quorl
