// DXT1 and DXT5 compression of a 2048x2048 picture: this system's integer
// block encoders against stb_dxt and libsquish (range fit and cluster fit).
// Counters: root-mean-square error over RGB(A) after decoding every result
// with this system's decoder. libsquish is loaded at run time (libsquish.so.0)
// and held to one OpenMP thread, so every side's CPU time is one thread's
// work. Each side allocates its output every round; the source copy that
// Compress consumes is made outside the timing.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <cstring> // before stb_dxt, which calls memcpy
#include <memory>
#include <vector>
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

#include "cBenchWarmHeap.h"

#include "io/cImage.h"

using namespace quorl;

namespace
{
const int Size = 2048;

const std::vector<unsigned char>& Rgba()
{
    static std::vector<unsigned char>* p = nullptr;
    if (!p)
    {
        p = new std::vector<unsigned char>((size_t)Size * Size * 4);
        unsigned seed = 777;
        for (int y = 0; y < Size; y++)
            for (int x = 0; x < Size; x++)
            {
                seed = seed * 1664525u + 1013904223u;
                int noise = (int)(seed >> 27) - 16;
                int dx = x - 1000, dy = y - 900;
                int ring = (dx * dx + dy * dy) / 2000 % 64;
                int v[4] = {x / 8 + noise, y / 8 + ring, 128 + ring - noise, (x * y / 4096) & 255};
                for (int k = 0; k < 4; k++)
                    (*p)[((size_t)y * Size + x) * 4 + k] = (unsigned char)(v[k] < 0     ? 0
                                                                           : v[k] > 255 ? 255
                                                                                        : v[k]);
            }
    }
    return *p;
}

cImage Source(bool alpha)
{
    const auto& src = Rgba();
    cImage im(alpha ? cFormat::Rgba8 : cFormat::Rgb8, Size, Size, 1, 1);
    int bpp = alpha ? 4 : 3;
    for (size_t i = 0; i < (size_t)Size * Size; i++)
        memcpy(im.Pixels + i * bpp, &src[i * 4], bpp);
    return im;
}

// RMSE of the decoded blocks against the source, over RGB or RGBA.
double Rmse(const unsigned char* blocks, bool alpha)
{
    cImage im(cImage::CopyCtor, blocks, alpha ? cFormat::Dxt5 : cFormat::Dxt1, Size, Size, 1, 1);
    im.Uncompress();
    const auto& src = Rgba();
    int bpp = alpha ? 4 : 3;
    double sum = 0;
    for (size_t i = 0; i < (size_t)Size * Size; i++)
        for (int k = 0; k < bpp; k++)
        {
            double d = (double)im.Pixels[i * bpp + k] - src[i * 4 + k];
            sum += d * d;
        }
    return std::sqrt(sum / ((double)Size * Size * bpp));
}

typedef void (*SquishCompress)(const unsigned char*, int, int, void*, int, float*);
SquishCompress Squish()
{
    static SquishCompress fn = nullptr;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        void* lib = dlopen("libsquish.so.0", RTLD_NOW);
        if (lib)
        {
            // Its image loop is an OpenMP loop; one thread, as every other side runs.
            auto threads = (void (*)(int))dlsym(lib, "omp_set_num_threads");
            if (threads) threads(1);
            fn = threads ? (SquishCompress)dlsym(lib, "_ZN6squish13CompressImageEPKhiiPviPf") : nullptr;
        }
    }
    return fn;
}

void BM_Ours(benchmark::State& st)
{
    bool alpha = st.range(0) == 5;
    cImage src = Source(alpha);
    cImage im;
    for (auto _ : st)
    {
        st.PauseTiming();
        im.Copy(src);
        st.ResumeTiming();
        im.Compress(); // a new block for the result, the copy released
        benchmark::DoNotOptimize(im.Pixels);
    }
    st.counters["rmse"] = Rmse(im.Pixels, alpha);
    st.SetItemsProcessed(st.iterations() * Size * Size);
}

void BM_StbDxt(benchmark::State& st)
{
    bool alpha = st.range(0) == 5;
    const auto& src = Rgba();
    int bb = alpha ? 16 : 8;
    std::unique_ptr<unsigned char[]> out;
    for (auto _ : st)
    {
        out.reset(new unsigned char[(size_t)(Size / 4) * (Size / 4) * bb]);
        unsigned char block[64];
        unsigned char* dst = out.get();
        for (int by = 0; by < Size / 4; by++)
            for (int bx = 0; bx < Size / 4; bx++, dst += bb)
            {
                for (int r = 0; r < 4; r++)
                    memcpy(block + 16 * r, &src[(((size_t)by * 4 + r) * Size + bx * 4) * 4], 16);
                stb_compress_dxt_block(dst, block, alpha ? 1 : 0, STB_DXT_HIGHQUAL);
            }
        benchmark::DoNotOptimize(out.get());
    }
    st.counters["rmse"] = Rmse(out.get(), alpha);
    st.SetItemsProcessed(st.iterations() * Size * Size);
}

void BM_Squish(benchmark::State& st)
{
    bool alpha = st.range(0) == 5;
    SquishCompress fn = Squish();
    if (!fn)
    {
        st.SkipWithError("libsquish.so.0 not found");
        return;
    }
    const int kDxt1 = 1, kDxt5 = 4, kClusterFit = 1 << 5, kRangeFit = 1 << 6;
    int fit = st.range(1) ? kClusterFit : kRangeFit;
    std::vector<unsigned char> in = Rgba();
    if (!alpha)
        for (size_t i = 0; i < (size_t)Size * Size; i++)
            in[i * 4 + 3] = 255;
    std::unique_ptr<unsigned char[]> out;
    for (auto _ : st)
    {
        out.reset(new unsigned char[(size_t)(Size / 4) * (Size / 4) * (alpha ? 16 : 8)]);
        fn(in.data(), Size, Size, out.get(), (alpha ? kDxt5 : kDxt1) | fit, nullptr);
        benchmark::DoNotOptimize(out.get());
    }
    st.counters["rmse"] = Rmse(out.get(), alpha);
    st.SetItemsProcessed(st.iterations() * Size * Size);
}
} // namespace

BENCHMARK(BM_Ours)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbDxt)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Squish)->Args({1, 0})->Args({5, 0})->Args({1, 1})->Args({5, 1})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
