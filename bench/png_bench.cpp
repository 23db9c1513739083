// PNG decode and encode of a 2048x2048 Rgb8 and Rgba8 picture: this codec
// against stb_image / stb_image_write and libpng's simplified API; decode of
// photo-sized pictures (6000x4000 Rgba8, 9000x9000 Rgb8) against libpng's
// plain row reader; in one run. Counters: bytes of the encoded file and
// pixels per second. Every side allocates its output each round.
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

// Returns the shared test picture with 3 or 4 interleaved samples a pixel, the layout every side
// here reads as tightly packed rows.
const std::vector<unsigned char>& Picture(int channels)
{
    return BenchPicture(channels);
}

cImage MakeImage(int channels)
{
    // A channel count of 3 gives Rgb8 and any other value Rgba8; the memcpy then relies on the
    // picture holding exactly Size*Size*channels bytes, the size of this image's level.
    cImage im(channels == 3 ? cFormat::Rgb8 : cFormat::Rgba8, Size, Size, 1, 1);
    memcpy(im.Pixels, Picture(channels).data(), Picture(channels).size());
    return im;
}

// Encodes the picture with this codec and copies the file out of the cFile; the decode benchmarks
// call it before their timing loops, so every decoder reads the same file.
std::vector<unsigned char> EncodeOurs(int channels)
{
    cImage im = MakeImage(channels);
    cFile f;
    cCodecPng().Encode(im, &f);
    return std::vector<unsigned char>(&f.Data[0], &f.Data[0] + f.Data.Count());
}

// Write callback for stb_image_write: each chunk it emits is appended, so the vector ends holding
// the whole file.
void WriteToVector(void* ctx, void* data, int n)
{
    auto* v = (std::vector<unsigned char>*)ctx;
    v->insert(v->end(), (unsigned char*)data, (unsigned char*)data + n);
}

// Runs one encoder (returning the file's size) over the picture of st.range(0) channels.
template <class Encode> void RunEncode(benchmark::State& st, Encode encode)
{
    // Only the last round's size is kept for the file_bytes counter.
    size_t bytes = 0;
    for (auto _ : st)
        bytes = encode();
    st.counters["file_bytes"] = (double)bytes;
    // Items are pixels, so the report reads as pixels a second whatever the channel count.
    st.SetItemsProcessed(st.iterations() * Size * Size);
}

void BM_Encode_Ours(benchmark::State& st)
{
    // The image is built outside the timing; each timed round constructs a fresh codec and cFile,
    // so output growth is measured too.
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
                  // The stride is Size*ch, rows packed with no padding; with 3 channels each row
                  // is 3*Size bytes.
                  stbi_write_png_to_func(WriteToVector, &out, Size, Size, ch, pic.data(), Size * ch);
                  benchmark::DoNotOptimize(out.data());
                  return out.size();
              });
}

void BM_Encode_LibpngSimplified(benchmark::State& st)
{
    int ch = (int)st.range(0);
    const auto& pic = Picture(ch);
    // Twice the raw pixel bytes as the buffer's capacity, passed in n; on return n holds the bytes
    // written.
    const size_t room = (size_t)Size * Size * ch * 2;
    RunEncode(st,
              [&]
              {
                  // A buffer of its own each round, as the other encoders grow theirs.
                  std::unique_ptr<unsigned char[]> out(new unsigned char[room]);
                  png_image img;
                  // The simplified API expects a zeroed png_image with only version and the image
                  // description set before a write or read.
                  memset(&img, 0, sizeof img);
                  img.version = PNG_IMAGE_VERSION;
                  img.width = Size;
                  img.height = Size;
                  img.format = ch == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
                  png_alloc_size_t n = room;
                  // A row stride of 0 lets libpng derive packed rows from width and format; no
                  // 8-bit conversion and no colormap.
                  png_image_write_to_memory(&img, out.get(), &n, 0, pic.data(), 0, nullptr);
                  benchmark::DoNotOptimize(out.get());
                  return (size_t)n;
              });
}

// Decodes the file with this codec each round, a picture of that many pixels.
void RunDecodeOurs(benchmark::State& st, const std::vector<unsigned char>& file, int64_t pixels)
{
    cFile f;
    // The file is copied into a cFile once; each round only rewinds it.
    f.Copy(file.data(), (int)file.size(), "bench.png");
    for (auto _ : st)
    {
        // Decode advances Pos, so without this reset every round after the first would start at
        // the end of the file.
        f.Pos = 0;
        cImage im;
        cCodecPng().Decode(f, &im);
        benchmark::DoNotOptimize(im.Pixels);
    }
    st.SetItemsProcessed(st.iterations() * pixels);
}

void BM_Decode_Ours(benchmark::State& st)
{
    RunDecodeOurs(st, EncodeOurs((int)st.range(0)), (int64_t)Size * Size);
}

void BM_Decode_Stb(benchmark::State& st)
{
    int ch = (int)st.range(0);
    std::vector<unsigned char> file = EncodeOurs(ch);
    for (auto _ : st)
    {
        int w, h, n;
        // Asking for ch components makes stb return 3 or 4 samples a pixel, matching the other
        // decoders' output.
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
        // begin_read fills the header fields; format is then overwritten to request packed RGB or
        // RGBA, whatever the file stores.
        png_image_begin_read_from_memory(&img, file.data(), file.size());
        img.format = ch == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
        png_image_finish_read(&img, nullptr, out.get(), 0, nullptr);
        benchmark::DoNotOptimize(out.get());
    }
    st.SetItemsProcessed(st.iterations() * Size * Size);
}
// ---- Photo-sized pictures: the test picture tiled over width x height, a
// little noise on every sample so deflate cannot match the tiles, written by
// this codec (libpng's default compression and filters).
const std::vector<unsigned char>& LargeFile(int width, int height, int channels)
{
    // Cached by channel count only: the first call for 3 or 4 channels fixes that file's width and
    // height, and later calls with the same channel count get it back unchanged.
    static std::vector<unsigned char> files[2];
    std::vector<unsigned char>& file = files[channels == 3 ? 0 : 1];
    if (!file.empty()) return file;
    const auto& tile = Picture(channels);
    cImage im(channels == 3 ? cFormat::Rgb8 : cFormat::Rgba8, width, height, 1, 1);
    unsigned seed = 99;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int k = 0; k < channels; k++)
            {
                seed = seed * 1664525u + 1013904223u;
                // seed>>29 lies in 0..7, so the noise is -4..3; x and y wrap modulo Size, so
                // column Size+5 reads tile column 5.
                int v = tile[((size_t)(y % Size) * Size + x % Size) * channels + k] + (int)(seed >> 29) - 4;
                // Samples pushed below 0 or above 255 by the noise are clamped, e.g. 2-4 becomes
                // 0.
                im.Pixels[((size_t)y * width + x) * channels + k] = (unsigned char)(v < 0     ? 0
                                                                                    : v > 255 ? 255
                                                                                              : v);
            }
    cFile f;
    cCodecPng().Encode(im, &f);
    file.assign(&f.Data[0], &f.Data[0] + f.Data.Count());
    return file;
}

void BM_DecodeLarge_Ours(benchmark::State& st)
{
    const int w = (int)st.range(0), h = (int)st.range(1), ch = (int)st.range(2);
    const auto& file = LargeFile(w, h, ch);
    RunDecodeOurs(st, file, (int64_t)w * h);
    st.counters["file_bytes"] = (double)file.size();
}

struct MemoryReader
{
    // Next unread byte of the file.
    const unsigned char* At;
    // Bytes still unread; each read subtracts what it copied.
    size_t Left;
};
void ReadFromMemory(png_structp png, png_bytep out, png_size_t n)
{
    MemoryReader* r = (MemoryReader*)png_get_io_ptr(png);
    // png_error does not return: it jumps back to the setjmp in the caller's loop, so a short file
    // ends that round instead of reading past the buffer.
    if (n > r->Left) png_error(png, "ends early");
    memcpy(out, r->At, n);
    r->At += n;
    r->Left -= n;
}

// libpng's plain reader: no transformations, rows straight into one block.
void BM_DecodeLarge_LibpngPlain(benchmark::State& st)
{
    const int w = (int)st.range(0), h = (int)st.range(1), ch = (int)st.range(2);
    const auto& file = LargeFile(w, h, ch);
    for (auto _ : st)
    {
        std::unique_ptr<unsigned char[]> out(new unsigned char[(size_t)w * h * ch]);
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        MemoryReader reader = {file.data(), file.size()};
        // setjmp returns 0 on the first pass; after a libpng error it returns nonzero, the read is
        // skipped, and the structs are still destroyed below.
        if (!setjmp(png_jmpbuf(png)))
        {
            png_set_read_fn(png, &reader, ReadFromMemory);
            png_read_info(png, info);
            png_start_read_image(png);
            for (int y = 0; y < h; y++)
                png_read_row(png, out.get() + (size_t)y * w * ch, nullptr);
            png_read_end(png, nullptr);
        }
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(out.get());
    }
    st.counters["file_bytes"] = (double)file.size();
    // Items are w*h pixels, e.g. 6000*4000 = 24,000,000 a round for the first case.
    st.SetItemsProcessed(st.iterations() * w * h);
}
} // namespace

// Arguments are width, height and channel count, read as range(0), range(1) and range(2).
BENCHMARK(BM_DecodeLarge_Ours)->Args({6000, 4000, 4})->Args({9000, 9000, 3})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLarge_LibpngPlain)
    ->Args({6000, 4000, 4})
    ->Args({9000, 9000, 3})
    ->Unit(benchmark::kMillisecond);
// The single argument is the channel count, 3 for Rgb8 and 4 for Rgba8.
BENCHMARK(BM_Decode_Ours)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Stb)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_LibpngSimplified)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Ours)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Stb)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_LibpngSimplified)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
