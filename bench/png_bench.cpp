// PNG decode and encode of a 2048x2048 Rgb8 and Rgba8 picture: this codec
// against stb_image / stb_image_write and libpng's simplified API, in one run.
// Counters: bytes of the encoded file and pixels per second. Every side
// allocates its output each round, under the same warm heap.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <benchmark/benchmark.h>
#include <png.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cBenchPicture.h"
#include "cBenchWarmHeap.h"

#include "core/cFile.h"
#include "io/cCodecPng.h"
#include "io/cImage.h"

using namespace quorl;

namespace
{
const int Size = BenchPictureSize;

const std::vector<unsigned char>& Picture(int channels)
{
    return BenchPicture(channels);
}

cImage MakeImage(int channels)
{
    cImage im(channels == 3 ? cFormat::Rgb8 : cFormat::Rgba8, Size, Size, 1, 1);
    memcpy(im.Pixels, Picture(channels).data(), Picture(channels).size());
    return im;
}

std::vector<unsigned char> EncodeOurs(int channels)
{
    cImage im = MakeImage(channels);
    cFile f;
    cCodecPng().Encode(im, &f);
    return std::vector<unsigned char>(&f.Data[0], &f.Data[0] + f.Data.Count());
}

void WriteToVector(void* ctx, void* data, int n)
{
    auto* v = (std::vector<unsigned char>*)ctx;
    v->insert(v->end(), (unsigned char*)data, (unsigned char*)data + n);
}

// Runs one encoder (returning the file's size) over the picture of st.range(0) channels.
template <class Encode> void RunEncode(benchmark::State& st, Encode encode)
{
    size_t bytes = 0;
    for (auto _ : st)
        bytes = encode();
    st.counters["file_bytes"] = (double)bytes;
    st.SetItemsProcessed(st.iterations() * Size * Size);
}

void BM_Encode_Ours(benchmark::State& st)
{
    cImage im = MakeImage((int)st.range(0));
    RunEncode(st,
              [&]
              {
                  cFile f;
                  cCodecPng().Encode(im, &f);
                  benchmark::DoNotOptimize(f.Data.Count());
                  return (size_t)f.Data.Count();
              });
}

void BM_Encode_Stb(benchmark::State& st)
{
    int ch = (int)st.range(0);
    const auto& pic = Picture(ch);
    RunEncode(st,
              [&]
              {
                  std::vector<unsigned char> out;
                  stbi_write_png_to_func(WriteToVector, &out, Size, Size, ch, pic.data(), Size * ch);
                  benchmark::DoNotOptimize(out.data());
                  return out.size();
              });
}

void BM_Encode_LibpngSimplified(benchmark::State& st)
{
    int ch = (int)st.range(0);
    const auto& pic = Picture(ch);
    const size_t room = (size_t)Size * Size * ch * 2;
    RunEncode(st,
              [&]
              {
                  // A buffer of its own each round, as the other encoders grow theirs.
                  std::unique_ptr<unsigned char[]> out(new unsigned char[room]);
                  png_image img;
                  memset(&img, 0, sizeof img);
                  img.version = PNG_IMAGE_VERSION;
                  img.width = Size;
                  img.height = Size;
                  img.format = ch == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
                  png_alloc_size_t n = room;
                  png_image_write_to_memory(&img, out.get(), &n, 0, pic.data(), 0, nullptr);
                  benchmark::DoNotOptimize(out.get());
                  return (size_t)n;
              });
}

void BM_Decode_Ours(benchmark::State& st)
{
    std::vector<unsigned char> file = EncodeOurs((int)st.range(0));
    cFile f;
    f.Copy(file.data(), (int)file.size(), "bench.png");
    for (auto _ : st)
    {
        f.Pos = 0;
        cImage im;
        cCodecPng().Decode(f, &im);
        benchmark::DoNotOptimize(im.Pixels);
    }
    st.SetItemsProcessed(st.iterations() * Size * Size);
}

void BM_Decode_Stb(benchmark::State& st)
{
    int ch = (int)st.range(0);
    std::vector<unsigned char> file = EncodeOurs(ch);
    for (auto _ : st)
    {
        int w, h, n;
        unsigned char* p = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &n, ch);
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
    st.SetItemsProcessed(st.iterations() * Size * Size);
}

void BM_Decode_LibpngSimplified(benchmark::State& st)
{
    int ch = (int)st.range(0);
    std::vector<unsigned char> file = EncodeOurs(ch);
    for (auto _ : st)
    {
        // A block of its own each round, as the other decoders allocate theirs.
        std::unique_ptr<unsigned char[]> out(new unsigned char[(size_t)Size * Size * ch]);
        png_image img;
        memset(&img, 0, sizeof img);
        img.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&img, file.data(), file.size());
        img.format = ch == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
        png_image_finish_read(&img, nullptr, out.get(), 0, nullptr);
        benchmark::DoNotOptimize(out.get());
    }
    st.SetItemsProcessed(st.iterations() * Size * Size);
}
} // namespace

BENCHMARK(BM_Decode_Ours)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Stb)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_LibpngSimplified)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Ours)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Stb)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_LibpngSimplified)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
