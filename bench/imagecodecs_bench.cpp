// JPEG decode and encode of a 2048x2048 Rgb8 picture: this codec against
// stb_image / stb_image_write and the TurboJPEG API of the same library
// (loaded at run time, so the benchmark needs no extra link line); BMP and
// TGA decode of the same picture against stb_image, also with stb's row flip
// on, which gives our bottom-first rows. Counters: pixel bytes per second,
// the encoded size and, for decoders, the share of output bytes equal to
// ours. TurboJPEG is the like-for-like JPEG peer (same library, same
// pixels); stb_image's JPEG pixels differ (its own IDCT and upsampling).
// Every side allocates its output each round, under the same warm heap.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <turbojpeg.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/cFile.h"
#include "io/cCodecBmp.h"
#include "io/cCodecJpeg.h"
#include "io/cCodecTga.h"
#include "io/cImage.h"

#include "cBenchPicture.h"
#include "cBenchWarmHeap.h"

using namespace quorl;

namespace
{
const int Size = BenchPictureSize;
const int64_t PixelBytes = (int64_t)Size * Size * 3;

// The shared benchmark picture as an Rgb8 image.
const cImage& Picture()
{
    static cImage* image = nullptr;
    if (!image)
    {
        image = new cImage(cFormat::Rgb8, Size, Size, 1, 1);
        memcpy(image->Pixels, BenchPicture(3).data(), (size_t)PixelBytes);
    }
    return *image;
}

// The picture encoded once by a codec of the given class, kept for the run.
template <class Codec> const cFile& EncodedBy()
{
    static const cFile* file = []
    {
        cFile* f = new cFile;
        Codec codec;
        codec.Encode(Picture(), f);
        return f;
    }();
    return *file;
}

// The TurboJPEG entry points, found at run time.
struct Turbo
{
    tjhandle (*InitDecompress)();
    tjhandle (*InitCompress)();
    int (*Decompress2)(tjhandle, const unsigned char*, unsigned long, unsigned char*, int, int, int, int,
                       int);
    int (*Compress2)(tjhandle, const unsigned char*, int, int, int, int, unsigned char**, unsigned long*, int,
                     int, int);
    int (*Destroy)(tjhandle);
    void (*Free)(unsigned char*);
    bool Ok = false;
};

const Turbo& TurboJpeg()
{
    static Turbo t;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        void* lib = dlopen("libturbojpeg.so.0", RTLD_NOW);
        if (lib)
        {
            *(void**)&t.InitDecompress = dlsym(lib, "tjInitDecompress");
            *(void**)&t.InitCompress = dlsym(lib, "tjInitCompress");
            *(void**)&t.Decompress2 = dlsym(lib, "tjDecompress2");
            *(void**)&t.Compress2 = dlsym(lib, "tjCompress2");
            *(void**)&t.Destroy = dlsym(lib, "tjDestroy");
            *(void**)&t.Free = dlsym(lib, "tjFree");
            t.Ok = t.InitDecompress && t.InitCompress && t.Decompress2 && t.Compress2 && t.Destroy && t.Free;
        }
    }
    return t;
}

void Finish(benchmark::State& state, int64_t encodedBytes)
{
    state.SetBytesProcessed(state.iterations() * PixelBytes);
    state.counters["file_bytes"] = (double)encodedBytes;
}

// Our decode of a file, made once, to compare the peers' pixels with.
template <class Codec> const cImage& OursOf(const cFile& file)
{
    static const cImage* image = [&]
    {
        cImage* im = new cImage;
        Codec codec;
        file.Pos = 0;
        codec.Decode(file, im);
        return im;
    }();
    return *image;
}

// The share of a peer's output bytes equal to ours, byte for byte in our
// layout (rows bottom first); 0 when the sizes differ.
void SameBytes(benchmark::State& state, const cImage& ours, const unsigned char* theirs, int64_t bytes)
{
    int64_t n = ours.Pixels && theirs ? (int64_t)ours.Width * ours.Height * 3 : 0;
    int64_t same = 0;
    if (n == bytes)
        for (int64_t i = 0; i < n; i++)
            same += ours.Pixels[i] == theirs[i];
    state.counters["same_bytes_as_ours"] = n == bytes && n > 0 ? (double)same / (double)n : 0.0;
}

// Decodes the file with one of this library's codecs, from position 0 each time.
void DecodeLoop(benchmark::State& state, cIO::ImageCodec& codec, const cFile& file)
{
    for (auto _ : state)
    {
        cImage image;
        file.Pos = 0;
        benchmark::DoNotOptimize(codec.Decode(file, &image));
    }
    Finish(state, file.GetSize());
}

// Decodes the file with stb_image into three channels, top row first unless
// flip is set, and compares one more decode, bottom row first, with ours.
void StbDecodeLoop(benchmark::State& state, const cFile& file, const cImage& ours, bool flip)
{
    stbi_set_flip_vertically_on_load(flip ? 1 : 0);
    for (auto _ : state)
    {
        int w, h, n;
        unsigned char* p = stbi_load_from_memory(file.Data.Data(), file.GetSize(), &w, &h, &n, 3);
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
    stbi_set_flip_vertically_on_load(1);
    int w = 0, h = 0, n = 0;
    unsigned char* p = stbi_load_from_memory(file.Data.Data(), file.GetSize(), &w, &h, &n, 3);
    SameBytes(state, ours, p, (int64_t)w * h * 3);
    stbi_image_free(p);
    stbi_set_flip_vertically_on_load(0);
    Finish(state, file.GetSize());
}

// ---- JPEG decode
void JpegDecode_Quorl(benchmark::State& state)
{
    cCodecJpeg codec;
    DecodeLoop(state, codec, EncodedBy<cCodecJpeg>());
}

void JpegDecode_Stb(benchmark::State& state)
{
    state.SetLabel("other pixels: stb's own IDCT and upsampling");
    StbDecodeLoop(state, EncodedBy<cCodecJpeg>(), OursOf<cCodecJpeg>(EncodedBy<cCodecJpeg>()), false);
}

void JpegDecode_TurboJpeg(benchmark::State& state)
{
    const Turbo& tj = TurboJpeg();
    if (!tj.Ok)
    {
        state.SkipWithError("libturbojpeg.so.0 not found");
        return;
    }
    const cFile& file = EncodedBy<cCodecJpeg>();
    state.SetLabel("like-for-like peer: the same library's own API");
    tjhandle h = tj.InitDecompress();
    for (auto _ : state)
    {
        // A block of its own each round, as the other decoders allocate theirs.
        std::unique_ptr<unsigned char[]> out(new unsigned char[PixelBytes]);
        benchmark::DoNotOptimize(tj.Decompress2(h, file.Data.Data(), file.GetSize(), out.get(), Size, 0, Size,
                                                TJPF_RGB, TJFLAG_BOTTOMUP));
    }
    std::unique_ptr<unsigned char[]> out(new unsigned char[PixelBytes]);
    if (tj.Decompress2(h, file.Data.Data(), file.GetSize(), out.get(), Size, 0, Size, TJPF_RGB,
                       TJFLAG_BOTTOMUP) == 0)
        SameBytes(state, OursOf<cCodecJpeg>(file), out.get(), PixelBytes);
    tj.Destroy(h);
    Finish(state, file.GetSize());
}

// ---- JPEG encode (quality 75, libjpeg's defaults: 4:2:0)
void JpegEncode_Quorl(benchmark::State& state)
{
    cCodecJpeg codec;
    int64_t bytes = 0;
    for (auto _ : state)
    {
        cFile file;
        benchmark::DoNotOptimize(codec.Encode(Picture(), &file));
        bytes = file.GetSize();
    }
    Finish(state, bytes);
}

void AppendBytes(void* context, void* data, int size)
{
    std::vector<unsigned char>* v = (std::vector<unsigned char>*)context;
    v->insert(v->end(), (unsigned char*)data, (unsigned char*)data + size);
}

void JpegEncode_Stb(benchmark::State& state)
{
    int64_t bytes = 0;
    for (auto _ : state)
    {
        std::vector<unsigned char> out;
        stbi_write_jpg_to_func(AppendBytes, &out, Size, Size, 3, Picture().Pixels, 75);
        bytes = (int64_t)out.size();
    }
    Finish(state, bytes);
}

void JpegEncode_TurboJpeg(benchmark::State& state)
{
    const Turbo& tj = TurboJpeg();
    if (!tj.Ok)
    {
        state.SkipWithError("libturbojpeg.so.0 not found");
        return;
    }
    tjhandle h = tj.InitCompress();
    int64_t bytes = 0;
    for (auto _ : state)
    {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        tj.Compress2(h, Picture().Pixels, Size, 0, Size, TJPF_RGB, &out, &size, TJSAMP_420, 75,
                     TJFLAG_BOTTOMUP);
        bytes = (int64_t)size;
        tj.Free(out);
    }
    tj.Destroy(h);
    Finish(state, bytes);
}

// ---- BMP and TGA decode (24-bit, uncompressed)
void BmpDecode_Quorl(benchmark::State& state)
{
    cCodecBmp codec;
    DecodeLoop(state, codec, EncodedBy<cCodecBmp>());
}

void BmpDecode_Stb(benchmark::State& state)
{
    state.SetLabel("rows top first");
    StbDecodeLoop(state, EncodedBy<cCodecBmp>(), OursOf<cCodecBmp>(EncodedBy<cCodecBmp>()), false);
}

void BmpDecode_StbFlipped(benchmark::State& state)
{
    state.SetLabel("rows bottom first, as ours");
    StbDecodeLoop(state, EncodedBy<cCodecBmp>(), OursOf<cCodecBmp>(EncodedBy<cCodecBmp>()), true);
}

void TgaDecode_Quorl(benchmark::State& state)
{
    cCodecTga codec;
    DecodeLoop(state, codec, EncodedBy<cCodecTga>());
}

void TgaDecode_Stb(benchmark::State& state)
{
    state.SetLabel("rows top first");
    StbDecodeLoop(state, EncodedBy<cCodecTga>(), OursOf<cCodecTga>(EncodedBy<cCodecTga>()), false);
}

void TgaDecode_StbFlipped(benchmark::State& state)
{
    state.SetLabel("rows bottom first, as ours");
    StbDecodeLoop(state, EncodedBy<cCodecTga>(), OursOf<cCodecTga>(EncodedBy<cCodecTga>()), true);
}
} // namespace

BENCHMARK(JpegDecode_Quorl)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecode_Stb)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecode_TurboJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncode_Quorl)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncode_Stb)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncode_TurboJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpDecode_Quorl)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpDecode_Stb)->Unit(benchmark::kMillisecond);
BENCHMARK(BmpDecode_StbFlipped)->Unit(benchmark::kMillisecond);
BENCHMARK(TgaDecode_Quorl)->Unit(benchmark::kMillisecond);
BENCHMARK(TgaDecode_Stb)->Unit(benchmark::kMillisecond);
BENCHMARK(TgaDecode_StbFlipped)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
