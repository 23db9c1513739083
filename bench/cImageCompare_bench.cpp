// Comparison of two 4096 x 4096 Rgba8 image files, loading included: ours
// against ImageMagick's `compare -metric AE` on the same PNG files (run as a
// process, so its time includes its own start). Skipped without ImageMagick.
// The temporary folder with the two pictures is removed at exit.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cList.h"
#include "core/cVec2.h"
#include "io/cIOImage.h"
#include "io/cImage.h"
#include "io/cImageCompare.h"

using namespace quorl;

namespace
{
std::string* g_Dir = nullptr;

// The folder and its two pictures go when the program ends.
struct Cleanup
{
    ~Cleanup()
    {
        if (!g_Dir) return;
        for (const char* name : {"/a.png", "/b.png"})
            std::remove((*g_Dir + name).c_str());
        rmdir(g_Dir->c_str());
    }
} cleanup;

const std::string& Files()
{
    std::string*& dir = g_Dir; // made once, on first use
    if (dir) return *dir;
    char pattern[] = "/tmp/quorl_cmpbench_XXXXXX";
    dir = new std::string(mkdtemp(pattern));
    cImage a;
    a.Create(cFormat::Rgba8, 4096, 4096, 1, 1);
    for (int64_t i = 0; i < 4096ll * 4096 * 4; i++)
        a.Pixels[i] = static_cast<unsigned char>((i * 31) >> 5);
    cIO::SaveImage((*dir + "/a.png").c_str(), a);
    for (int64_t i = 0; i < 4096ll * 4096 * 4; i += 4096 * 4 + 4)
        a.Pixels[i] ^= 0x40;
    cIO::SaveImage((*dir + "/b.png").c_str(), a);
    return *dir;
}

void Ours(benchmark::State& state)
{
    std::string a = Files() + "/a.png", b = Files() + "/b.png";
    for (auto _ : state)
    {
        cList<cVec2> list;
        benchmark::DoNotOptimize(cIO::CompareImages(a.c_str(), b.c_str(), 0, &list));
    }
}

void ImageMagick(benchmark::State& state)
{
    if (system("compare -version > /dev/null 2>&1") != 0)
    {
        state.SkipWithError("ImageMagick's compare is not installed");
        return;
    }
    std::string cmd = "compare -metric AE '" + Files() + "/a.png' '" + Files() + "/b.png' null: 2> /dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(system(cmd.c_str()));
}
} // namespace

BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ImageMagick)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
