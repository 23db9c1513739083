// cStr appends against std::string: short texts built from a few pieces, and
// a 10 MB text built by one-byte appends (cStr grows by about an eighth above
// 2 KB, std::string doubles).
#include <benchmark/benchmark.h>

#include <string>

#include "core/cStr.h"

using namespace quorl;

// Eight short pieces; a fresh string is built on each iteration, so its allocations are timed too.
static const char* const Pieces[] = {"id", "=", "42", "; ", "name", "=", "pen", "\r\n"};

static void BM_cStr_AppendShort(benchmark::State& state)
{
    for (auto _ : state)
    {
        cStr s;
        for (const char* p : Pieces)
            s.Append(p);
        benchmark::DoNotOptimize(s.Buffer);
    }
}
BENCHMARK(BM_cStr_AppendShort);

static void BM_stdstring_AppendShort(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::string s;
        for (const char* p : Pieces)
            s.append(p);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_stdstring_AppendShort);

// 10 × 1024 × 1024 = 10485760 one-byte appends per iteration.
static const int TenMB = 10 * 1024 * 1024;

static void BM_cStr_Append10MB(benchmark::State& state)
{
    for (auto _ : state)
    {
        cStr s;
        // Each call adds one byte, so all of cStr's regrowths on the way to 10 MB are timed.
        for (int i = 0; i < TenMB; i++)
            s.Append('x', 1);
        benchmark::DoNotOptimize(s.Buffer);
    }
    // Reported as bytes per second, each iteration counting TenMB.
    state.SetBytesProcessed(state.iterations() * TenMB);
}
BENCHMARK(BM_cStr_Append10MB)->Unit(benchmark::kMillisecond);

static void BM_stdstring_Append10MB(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::string s;
        for (int i = 0; i < TenMB; i++)
            s.push_back('x');
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(state.iterations() * TenMB);
}
BENCHMARK(BM_stdstring_Append10MB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
