// Rgb8 <-> Rgba8 conversion and CreateMipMaps of a 4096x4096 image as bytes a
// second, against memcpy of the same number of bytes (the memory-bandwidth
// limit) and of the whole mip-mapped block. Bytes counted: what each
// operation reads plus what it writes. The heap is warm for every side.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "cBenchWarmHeap.h"

#include "io/cImage.h"

using namespace quorl;

namespace
{
const int Size = 4096;

cImage Source(cFormat::Enum f)
{
    cImage im(f, Size, Size, 1, 1);
    size_t n = (size_t)im.GetMipMappedSize(0, 1, cFormat::None);
    for (size_t i = 0; i < n; i++)
        im.Pixels[i] = (unsigned char)(i * 13 + (i >> 12));
    return im;
}

// One conversion of a fresh copy a round; bytes are the source's plus the target's.
void BM_Convert(benchmark::State& st, cFormat::Enum from, cFormat::Enum to)
{
    cImage src = Source(from);
    for (auto _ : st)
    {
        st.PauseTiming();
        cImage im(src);
        st.ResumeTiming();
        im.ToFormat(to);
        benchmark::DoNotOptimize(im.Pixels);
    }
    st.SetBytesProcessed(st.iterations() * (int64_t)Size * Size *
                         (cFormat::BytesPerPixel(from) + cFormat::BytesPerPixel(to)));
}

void BM_CreateMipMaps(benchmark::State& st)
{
    cImage src = Source(cFormat::Rgba8);
    int64_t bytes = 0;
    for (auto _ : st)
    {
        st.PauseTiming();
        cImage im(src);
        st.ResumeTiming();
        im.CreateMipMaps(100);
        bytes = im.GetMipMappedSize(0, im.MipMapCount, cFormat::None);
        benchmark::DoNotOptimize(im.Pixels);
    }
    // Level 0 is copied into the new block, every level is read once and written once.
    st.SetBytesProcessed(st.iterations() * (int64_t)(Size * (int64_t)Size * 4 + bytes * 2));
}

void BM_Memcpy(benchmark::State& st)
{
    size_t n = (size_t)st.range(0);
    std::vector<unsigned char> a(n, 1), b(n);
    for (auto _ : st)
    {
        memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
    }
    st.SetBytesProcessed(st.iterations() * (int64_t)n * 2);
}

// The same copy into a block allocated for it, as the conversions do (first-touch page faults included).
void BM_MemcpyFreshBlock(benchmark::State& st)
{
    size_t n = (size_t)st.range(0);
    std::vector<unsigned char> a(n, 1);
    for (auto _ : st)
    {
        unsigned char* b = new unsigned char[n];
        memcpy(b, a.data(), n);
        benchmark::DoNotOptimize(b);
        delete[] b;
    }
    st.SetBytesProcessed(st.iterations() * (int64_t)n * 2);
}
} // namespace

BENCHMARK_CAPTURE(BM_Convert, Rgb8ToRgba8, cFormat::Rgb8, cFormat::Rgba8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, Rgba8ToRgb8, cFormat::Rgba8, cFormat::Rgb8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateMipMaps)->Unit(benchmark::kMillisecond);
// 7/2 bytes a pixel of 4096x4096 (a conversion's reads plus writes, halved:
// memcpy counts both), level 0 of Rgba8, and the Rgba8 block of all 13 levels.
const int MipBlock = cImage::CalcImageSize(cFormat::Rgba8, 4096, 4096, 1, 13);
BENCHMARK(BM_Memcpy)
    ->Arg(4096 * 4096 * 7 / 2)
    ->Arg(4096 * 4096 * 4)
    ->Arg(MipBlock)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFreshBlock)
    ->Arg(4096 * 4096 * 7 / 2)
    ->Arg(4096 * 4096 * 4)
    ->Arg(MipBlock)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
