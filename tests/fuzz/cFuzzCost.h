// The cost rule every reader keeps, checked on each decode a fuzz target or
// the seed replay makes. Cost is what the machine pays: the pages a decode
// makes resident (cHeapWatch.h; addresses reserved and never written are
// free) and its thread CPU time. Beside its answer (a picture's raster, an
// entry's bytes) a decode makes resident at most the larger of 64 MiB and
// the input's size, plus what the format needs beside it (one block a
// library decodes whole) or with it (a multi-scan JPEG's coefficients,
// which with the raster stay within the block cap). A refused input may
// have made resident what a valid input of its size could answer (the
// codec's own ratio, the block cap where it has none). Its time stays
// within a fixed number of timed passes over the input and the answer (or
// what a refusal wrote), plus a floor. No heap figure, no heap check, in a
// build without the sanitizers' hooks.
#pragma once

#include <pthread.h>
#include <time.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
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
// Deflate's most: two bits give 258 bytes. A ZIP entry's slack beside it.
const int64_t kInflateRatio = 1032;
const int64_t kEntrySlack = 65536;
// The answer bytes a byte of a valid input gives at most, for the codecs
// with a ratio: every raw float byte is an answer byte, an 8-bit DDS pixel
// packed through masks with alpha (2-2-2-2) gives four, a bit of a 1-bit
// palette BMP gives three, a run-length TGA packet of two bytes 128
// pixels of at most four, each inflated bit of a 1-bit palette PNG with
// transparency four.
const int64_t kBinRatio = 1, kDdsRatio = 4, kBmpRatio = 24, kTgaRatio = 256, kPngRatio = kInflateRatio * 32;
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

// What a format may hold beyond the working space: Beside (a TIFF block,
// a whole-block buffer of a library's own) apart from the answer,
// WithAnswer (a JPEG's coefficients) counted with the raster, the two
// within the image block's cap. Gives: the most a valid input of this size
// answers (the codec's ratio), which a refusal may have made resident; 0
// where no answer can come. Seconds: time the decode may take beyond the
// rule's (an extraction's files and folders on disk).
struct Allowance
{
    int64_t Beside = 0;
    int64_t WithAnswer = 0;
    int64_t Gives = 0;
    double Seconds = 0;
};

// The most a valid input of inputBytes gives at perByte bytes of answer a
// byte, at most the block cap; the cap alone (perByte 0) where the codec
// has no ratio.
inline Allowance Ratio(int64_t inputBytes, int64_t perByte)
{
    Allowance allowance;
    allowance.Gives = perByte <= 0 || inputBytes > cImage::MaxBlockBytes / perByte ? cImage::MaxBlockBytes
                                                                                   : inputBytes * perByte;
    return allowance;
}

// What one call spent: the peak of the pages it made resident (-1: no
// hooks) and its thread CPU time, the check's own sampling left out.
struct Spent
{
    int64_t Resident = -1;
    double Seconds = 0;
};

// Calls measured and judged, and whether a call is being measured now, for
// the seed replay to show that a target measures every decode and judges
// every call it measures.
inline std::atomic<int64_t> g_Measured{0};
inline std::atomic<int64_t> g_Judged{0};
inline std::atomic<bool> g_Measuring{false};

inline double ThreadSeconds()
{
    return heap::ThreadCpuSeconds();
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

// Runs the call, measured: the peak of the pages it made resident in the
// blocks it took (heap::PeakResident's figure) and its CPU time. With a
// ceiling (where the answer, and so the bound, is known before the call), a
// watcher ends the process by a trap, which libFuzzer reports with the
// input, once the call's thread has spent more: a call that runs on would
// never come back to the check.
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
    g_Measuring = true;
    const bool watched = heap::Watch(call);
    g_Measuring = false;
    spent.Seconds = ThreadSeconds() - start - (watched ? heap::g_SampleSeconds : 0);
    if (watcher.joinable())
    {
        {
            std::lock_guard<std::mutex> held(lock);
            done = true;
        }
        wake.notify_one();
        watcher.join();
    }
    if (watched) spent.Resident = heap::g_PeakResident;
    g_Measured++;
    return spent;
}

// What the call's cost broke of the rule, from the figures alone: its input's
// and its answer's bytes (0 when refused) and the time of one timed pass
// over the bytes it may pass over; empty when it kept it.
inline std::string CostBroken(const Spent& spent, int64_t inputBytes, int64_t answerBytes, double passSeconds,
                              const Allowance& allowance = {})
{
    char text[400];
    const int64_t cap = cImage::MaxBlockBytes;
    if (answerBytes > 0 && answerBytes + allowance.WithAnswer > cap)
    {
        snprintf(text, sizeof text, "answer of %lld bytes and %lld held with it pass the block cap",
                 (long long)answerBytes, (long long)allowance.WithAnswer);
        return text;
    }
    // A refusal stands as the most a valid input of its size answers.
    const int64_t answer = answerBytes > 0 ? answerBytes + allowance.WithAnswer
                                           : std::min(cap, allowance.Gives + allowance.WithAnswer);
    const int64_t beyond = spent.Resident - answer;
    const int64_t allowed = WorkingSpace(inputBytes) + allowance.Beside;
    if (spent.Resident >= 0 && beyond > allowed)
    {
        snprintf(text, sizeof text,
                 "%lld bytes resident: %lld beyond the %s (%lld) and what goes with it, at most %lld for a "
                 "%lld-byte input",
                 (long long)spent.Resident, (long long)beyond,
                 answerBytes > 0 ? "answer" : "most a valid input of its size answers", (long long)answer,
                 (long long)allowed, (long long)inputBytes);
        return text;
    }
    const double bound = kFloorSeconds + kPasses * passSeconds + allowance.Seconds;
    if (spent.Seconds > bound)
    {
        snprintf(
            text, sizeof text,
            "%.2f s of CPU, at most %.2f s (%.0f passes of %.4f s over %lld input and %lld answer bytes, "
            "%.2f s more allowed)",
            spent.Seconds, bound, kPasses, passSeconds, (long long)inputBytes, (long long)answerBytes,
            allowance.Seconds);
        return text;
    }
    return "";
}

// The same for the call's input and answer (null and 0 when refused): the
// pass is timed over them, for a refusal over the input and what it made
// resident, up to what a valid input of its size answers.
inline std::string CostBroken(const Spent& spent, const void* input, int64_t inputBytes, const void* answer,
                              int64_t answerBytes, const Allowance& allowance = {})
{
    g_Judged++;
    const int64_t wrote = std::min(std::max<int64_t>(spent.Resident, 0),
                                   std::min<int64_t>(cImage::MaxBlockBytes, allowance.Gives));
    const double pass = PassSeconds(input, inputBytes) +
                        (answerBytes > 0 ? PassSeconds(answer, answerBytes) : PassSecondsFor(wrote));
    return CostBroken(spent, inputBytes, answerBytes, pass, allowance);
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
