// Checksum throughput against zlib's crc32 on the same buffers, 64 KiB and
// 16 MiB; the ratio of the two byte rates is the figure that matters.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "core/cMath.h"

using namespace quorl;

static std::vector<unsigned char> MakeBuffer(size_t n)
{
    std::vector<unsigned char> b(n);
    uint32_t s = 1;
    for (auto& c : b)
        c = (unsigned char)((s = s * 1664525u + 1013904223u) >> 24);
    return b;
}

static void BM_Checksum(benchmark::State& state)
{
    auto buf = MakeBuffer((size_t)state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(cMath::Checksum(buf.data(), buf.size()));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)buf.size());
}

static void BM_ZlibCrc32(benchmark::State& state)
{
    auto buf = MakeBuffer((size_t)state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_z(0L, buf.data(), buf.size()));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)buf.size());
}

BENCHMARK(BM_Checksum)->Arg(64 << 10)->Arg(16 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(64 << 10)->Arg(16 << 20);

BENCHMARK_MAIN();
