// JPEG decode and encode of a 2048x2048 Rgb8 picture: this codec against
// stb_image / stb_image_write and the TurboJPEG API of the same library
// (loaded at run time, so the benchmark needs no extra link line); BMP and
// TGA decode of the same picture against stb_image. Counters: pixel bytes
// per second and the encoded size. Every side allocates its output each
// round, under the same warm heap.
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

// Decodes the file with stb_image into three channels.
void StbDecodeLoop(benchmark::State& state, const cFile& file)
{
    for (auto _ : state)
    {
        int w, h, n;
        unsigned char* p = stbi_load_from_memory(file.Data.Data(), file.GetSize(), &w, &h, &n, 3);
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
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
    StbDecodeLoop(state, EncodedBy<cCodecJpeg>());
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
    tjhandle h = tj.InitDecompress();
    for (auto _ : state)
    {
        // A block of its own each round, as the other decoders allocate theirs.
        std::unique_ptr<unsigned char[]> out(new unsigned char[PixelBytes]);
        benchmark::DoNotOptimize(tj.Decompress2(h, file.Data.Data(), file.GetSize(), out.get(), Size, 0, Size,
                                                TJPF_RGB, TJFLAG_BOTTOMUP));
    }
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
    StbDecodeLoop(state, EncodedBy<cCodecBmp>());
}

void TgaDecode_Quorl(benchmark::State& state)
{
    cCodecTga codec;
    DecodeLoop(state, codec, EncodedBy<cCodecTga>());
}

void TgaDecode_Stb(benchmark::State& state)
{
    StbDecodeLoop(state, EncodedBy<cCodecTga>());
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
BENCHMARK(TgaDecode_Quorl)->Unit(benchmark::kMillisecond);
BENCHMARK(TgaDecode_Stb)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
