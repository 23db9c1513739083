// TIFF decode of a 4000 x 3000 picture, RGB and grey, in LZW or deflate
// strips or 64 x 64 tiles, RGB in deflate strips bottom right first too,
// of a 2000 x 1500 straight RGBA picture of 16-bit samples and a 9000 x
// 9000 one of 8-bit samples in planes, one deflate strip a plane, of a
// 16000 x 16000 grey one-strip arithmetic-coded JPEG, and of 1728 x 2200
// pages in one strip (G4 fax, 2-bit NeXT): this codec (cCodecTiff::Decode into R8, Rgb8
// or Rgba8) against libtiff's own TIFFReadRGBAImage of the same bytes in
// memory, both opened over mapped memory each round. Counters: pixel bytes
// (of the 8-bit result) per second, the encoded size, the peak of heap bytes
// held during one decode (counted by this program's own malloc), and for
// ours whether its pixels equal libtiff's, or for straight RGBA the source
// samples themselves. Every side allocates its output each round, under the
// same warm heap.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <tiffio.h>

#include <cstdio>

#include <jpeglib.h>

#include <cstring>
#include <vector>

#include "core/cFile.h"
#include "io/cCodecTiff.h"
#include "io/cImage.h"

#include "cBenchWarmHeap.h"

// The heap bytes held, and their peak, while counting; glibc's own entry
// points do the work.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace
{
bool g_Counting = false;
int64_t g_Held = 0, g_Peak = 0;

void* Counted(void* p)
{
    if (p && g_Counting)
    {
        g_Held += (int64_t)malloc_usable_size(p);
        if (g_Held > g_Peak) g_Peak = g_Held;
    }
    return p;
}

void Uncount(void* p)
{
    if (p && g_Counting) g_Held -= (int64_t)malloc_usable_size(p);
}
} // namespace

extern "C" void* malloc(size_t n)
{
    return Counted(__libc_malloc(n));
}

extern "C" void* calloc(size_t n, size_t size)
{
    return Counted(__libc_calloc(n, size));
}

extern "C" void* realloc(void* p, size_t n)
{
    Uncount(p);
    return Counted(__libc_realloc(p, n));
}

extern "C" void free(void* p)
{
    Uncount(p);
    __libc_free(p);
}

using namespace quorl;

namespace
{
enum Layout
{
    LzwStrips,
    DeflateStrips,
    LzwTiles,
    DeflateTiles,
    // 16 bits, a plane a sample, one deflate strip a plane (4 samples only).
    DeflatePlanes16,
    // Deflate strips, the file's first row the bottom one, its first column the right one.
    DeflateStripsBottomRight,
    // 9000 x 9000 straight RGBA of 8 bits, a plane a sample, one deflate strip a plane.
    DeflatePlanes8,
    // 16000 x 16000 grey, one strip of arithmetic-coded JPEG.
    ArithmeticJpegStrip,
    // A 1728 x 2200 bilevel fax page, one G4 strip.
    FaxPage,
    // A 1728 x 2200 page of 2-bit grey, one NeXT strip.
    NextPage,
};
const char* const LayoutNames[] = {"LZW strips",
                                   "deflate strips",
                                   "LZW 64 x 64 tiles",
                                   "deflate 64 x 64 tiles",
                                   "16-bit planes, one deflate strip each",
                                   "deflate strips, bottom right first",
                                   "8-bit planes, one deflate strip each",
                                   "one arithmetic-coded JPEG strip",
                                   "fax page, one G4 strip",
                                   "2-bit page, one NeXT strip"};

// Each layout's picture, width and height, in the order of Layout.
const uint32_t LayoutSides[][2] = {{4000, 3000}, {4000, 3000}, {4000, 3000},   {4000, 3000}, {2000, 1500},
                                   {4000, 3000}, {9000, 9000}, {16000, 16000}, {1728, 2200}, {1728, 2200}};
static_assert(sizeof LayoutSides / sizeof LayoutSides[0] == NextPage + 1, "a size for every layout");

uint32_t WidthOf(Layout layout)
{
    return LayoutSides[layout][0];
}

uint32_t HeightOf(Layout layout)
{
    return LayoutSides[layout][1];
}

// Gradients, a soft disc and a little noise, as the other image benchmarks.
unsigned char Sample(uint32_t x, uint32_t y, int s, unsigned* seed)
{
    *seed = *seed * 1664525u + 1013904223u;
    const int noise = (int)(*seed >> 28) - 8;
    const int dx = (int)x - 1700, dy = (int)y - 1400;
    const int disc = dx * dx + dy * dy < 800 * 800 ? 60 : 0;
    const int v[3] = {(int)x / 16 + disc + noise, (int)y / 12 + noise, (int)(x + y) / 28 + disc};
    return (unsigned char)(v[s] < 0 ? 0 : v[s] > 255 ? 255 : v[s]);
}

// The same in 16 bits, with an alpha that fades across and down, so that
// straight and associated alpha differ.
uint16_t Sample16(uint32_t x, uint32_t y, int s, unsigned* seed)
{
    *seed = *seed * 1664525u + 1013904223u;
    const int noise = (int)(*seed >> 22) - 512;
    const int dx = (int)x - 850, dy = (int)y - 700;
    const int disc = dx * dx + dy * dy < 400 * 400 ? 15000 : 0;
    const int v[4] = {(int)x * 24 + disc + noise, (int)y * 32 + noise, (int)(x + y) * 14 + disc,
                      65535 - (int)x * 16 - (int)y * 8 + noise};
    return (uint16_t)(v[s] < 0 ? 0 : v[s] > 65535 ? 65535 : v[s]);
}

// libtiff's procedures over a growing vector (writing) or fixed bytes,
// mapped (reading).
struct Memory
{
    std::vector<unsigned char>* bytes;
    toff_t pos;
};

tmsize_t MemoryRead(thandle_t h, void* buffer, tmsize_t size)
{
    Memory* m = (Memory*)h;
    const toff_t left = m->pos < m->bytes->size() ? m->bytes->size() - m->pos : 0;
    const tmsize_t n = (toff_t)size < left ? size : (tmsize_t)left;
    memcpy(buffer, m->bytes->data() + m->pos, (size_t)n);
    m->pos += (toff_t)n;
    return n;
}

tmsize_t MemoryWrite(thandle_t h, void* buffer, tmsize_t size)
{
    Memory* m = (Memory*)h;
    if (m->pos + size > m->bytes->size()) m->bytes->resize(m->pos + size);
    memcpy(m->bytes->data() + m->pos, buffer, (size_t)size);
    m->pos += (toff_t)size;
    return size;
}

toff_t MemorySeek(thandle_t h, toff_t offset, int whence)
{
    Memory* m = (Memory*)h;
    m->pos = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->pos + offset : m->bytes->size() + offset;
    return m->pos;
}

int MemoryClose(thandle_t)
{
    return 0;
}

toff_t MemorySize(thandle_t h)
{
    return ((Memory*)h)->bytes->size();
}

int MemoryMap(thandle_t h, void** base, toff_t* size)
{
    Memory* m = (Memory*)h;
    *base = m->bytes->data();
    *size = m->bytes->size();
    return 1;
}

int NoMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void MemoryUnmap(thandle_t, void*, toff_t) {}

TIFF* OpenMemory(Memory* m, const char* mode)
{
    return TIFFClientOpen("bench", mode, m, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
                          mode[0] == 'r' ? MemoryMap : NoMap, MemoryUnmap);
}

// The straight RGBA picture of the layout in planes of T (16 or 8 bits),
// one deflate strip each.
template <class T> void EncodePlanes(TIFF* tif, Layout layout)
{
    const uint32_t width = WidthOf(layout), height = HeightOf(layout);
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, (int)(8 * sizeof(T)));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<T> plane((size_t)width * height);
    for (int s = 0; s < 4; s++)
    {
        unsigned seed = 12345 + s;
        T* at = plane.data();
        for (uint32_t y = 0; y < height; y++)
            for (uint32_t x = 0; x < width; x++)
                // 8-bit planes take the 16-bit picture's high bytes, four times coarser.
                *at++ =
                    sizeof(T) == 2 ? (T)Sample16(x, y, s, &seed) : (T)(Sample16(x / 4, y / 4, s, &seed) >> 8);
        TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, 0, (uint16_t)s), plane.data(),
                              (tmsize_t)(plane.size() * sizeof plane[0]));
    }
}

// The grey picture as one arithmetic-coded JPEG strip, written by libjpeg
// a row at a time.
void EncodeArithmeticJpeg(TIFF* tif)
{
    const uint32_t width = WidthOf(ArithmeticJpegStrip), height = HeightOf(ArithmeticJpegStrip);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    c.arith_code = TRUE;
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(width);
    unsigned seed = 12345;
    for (uint32_t y = 0; y < height; y++)
    {
        for (uint32_t x = 0; x < width; x++)
            row[x] = Sample(x / 4, y / 4, 0, &seed);
        JSAMPROW at = row.data();
        jpeg_write_scanlines(&c, &at, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFWriteRawStrip(tif, 0, out, (tmsize_t)size);
    free(out);
}

// Whether page pixel (x, y) is ink: lines of letter-like strokes.
bool Ink(uint32_t x, uint32_t y)
{
    const uint32_t line = y % 40, column = x % 24;
    if (line >= 28 || x < 100 || x > 1628 || y < 120 || y > 2080) return false;
    return column < 3 || (line % 9 < 2 && column < 16) || ((x / 24 * 7 + y / 40 * 3) % 11 < 2 && column < 18);
}

// The page as one strip: G4 written by libtiff, or 2-bit grey as NeXT rows
// (a literal row each: code 0, then the row's bytes, as no encoder writes
// NeXT).
void EncodePage(TIFF* tif, Layout layout)
{
    const uint32_t width = WidthOf(layout), height = HeightOf(layout);
    const bool fax = layout == FaxPage;
    const uint32_t bits = fax ? 1 : 2, rowBytes = (width * bits + 7) / 8;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, fax ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, fax ? COMPRESSION_CCITTFAX4 : COMPRESSION_NEXT);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<unsigned char> strip;
    for (uint32_t y = 0; y < height; y++)
    {
        if (!fax) strip.push_back(0);
        const size_t at = strip.size();
        strip.resize(at + rowBytes, 0);
        for (uint32_t x = 0; x < width; x++)
            if (Ink(x, y)) strip[at + x * bits / 8] |= (unsigned char)((fax ? 0x80 : 0xC0) >> (x * bits % 8));
    }
    if (fax)
        TIFFWriteEncodedStrip(tif, 0, strip.data(), (tmsize_t)strip.size());
    else
        TIFFWriteRawStrip(tif, 0, strip.data(), (tmsize_t)strip.size());
}

// The picture with one or three samples in a layout (or four in 16-bit
// planes), encoded once per case and kept for the run.
const std::vector<unsigned char>& Encoded(int channels, Layout layout)
{
    static std::vector<unsigned char>* files[5][10] = {};
    std::vector<unsigned char>*& file = files[channels][layout];
    if (file) return *file;
    file = new std::vector<unsigned char>;
    Memory m = {file, 0};
    TIFF* tif = OpenMemory(&m, "w");
    if (layout >= DeflatePlanes16 && layout != DeflateStripsBottomRight)
    {
        if (layout == DeflatePlanes16) EncodePlanes<uint16_t>(tif, layout);
        if (layout == DeflatePlanes8) EncodePlanes<unsigned char>(tif, layout);
        if (layout == ArithmeticJpegStrip) EncodeArithmeticJpeg(tif);
        if (layout == FaxPage || layout == NextPage) EncodePage(tif, layout);
        TIFFClose(tif);
        return *file;
    }
    const uint32_t width = WidthOf(layout), height = HeightOf(layout);
    const bool tiled = layout == LzwTiles || layout == DeflateTiles;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION,
                 layout == LzwStrips || layout == LzwTiles ? COMPRESSION_LZW : COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (layout == DeflateStripsBottomRight) TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_BOTRIGHT);
    const uint32_t block = tiled ? 64 : TIFFDefaultStripSize(tif, 0);
    if (tiled)
    {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, block);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, block);
    }
    else
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, block);
    const uint32_t blockWidth = tiled ? block : width;
    std::vector<unsigned char> pixels((size_t)blockWidth * block * channels);
    unsigned seed = 12345;
    for (uint32_t y0 = 0; y0 < height; y0 += block)
        for (uint32_t x0 = 0; x0 < width; x0 += blockWidth)
        {
            const uint32_t rows = tiled || height - y0 >= block ? block : height - y0;
            unsigned char* at = pixels.data();
            for (uint32_t y = y0; y < y0 + rows; y++)
                for (uint32_t x = x0; x < x0 + blockWidth; x++)
                    for (int s = 0; s < channels; s++)
                        *at++ = Sample(x, y, s, &seed);
            const tmsize_t size = (tmsize_t)(at - pixels.data());
            if (tiled)
                TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, 0), pixels.data(), size);
            else
                TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, y0, 0), pixels.data(), size);
        }
    TIFFClose(tif);
    return *file;
}

void Finish(benchmark::State& state, int channels, Layout layout, int64_t peak)
{
    state.SetLabel(std::string(channels == 1   ? "grey, "
                               : channels == 3 ? "RGB, "
                                               : "straight RGBA, ") +
                   LayoutNames[layout]);
    state.SetBytesProcessed((int64_t)state.iterations() * WidthOf(layout) * HeightOf(layout) * channels);
    state.counters["file_bytes"] = (double)Encoded(channels, layout).size();
    state.counters["peak_MB"] = (double)peak / (1 << 20);
}

// Runs one decode with the heap counted; its peak above the bytes held at
// the start.
template <class Call> int64_t PeakOf(const Call& call)
{
    g_Held = g_Peak = 0;
    g_Counting = true;
    call();
    g_Counting = false;
    return g_Peak;
}

// libtiff's reader: a raster of the picture, filled bottom row first. Each
// side's decode is a function of its own, so a profiler can count it alone.
__attribute__((noinline)) bool LibtiffDecode(const std::vector<unsigned char>& bytes, Layout layout)
{
    const uint32_t width = WidthOf(layout), height = HeightOf(layout);
    Memory m = {const_cast<std::vector<unsigned char>*>(&bytes), 0};
    TIFF* tif = OpenMemory(&m, "r");
    uint32_t* raster = (uint32_t*)_TIFFmalloc((tmsize_t)width * height * 4);
    const bool ok = TIFFReadRGBAImage(tif, width, height, raster, 0) == 1;
    benchmark::DoNotOptimize(raster[0]);
    _TIFFfree(raster);
    TIFFClose(tif);
    return ok;
}

// The codec reads the file from its position on.
__attribute__((noinline)) bool OurDecode(cFile& file, cImage* image)
{
    file.Pos = 0;
    cCodecTiff codec;
    return codec.Decode(file, image);
}

// 1 when our straight RGBA decode holds the source samples exactly, each
// 16-bit one rounded to 8 bits (v / 257 to the nearest), as libtiff scales them.
double SameAsSource(const cImage& ours, Layout layout)
{
    const uint32_t width = WidthOf(layout), height = HeightOf(layout);
    if (!ours.Pixels || ours.Format != cFormat::Rgba8 || (uint32_t)ours.Width != width ||
        (uint32_t)ours.Height != height)
        return 0;
    for (int s = 0; s < 4; s++)
    {
        unsigned seed = 12345 + s;
        for (uint32_t y = 0; y < height; y++)
        {
            const unsigned char* row = ours.Pixels + (size_t)(height - 1 - y) * width * 4; // bottom row first
            for (uint32_t x = 0; x < width; x++)
            {
                // 8-bit planes hold the high bytes of the 16-bit picture, magnified 4 times.
                const uint32_t v = layout == DeflatePlanes8 ? Sample16(x / 4, y / 4, s, &seed) >> 8
                                                            : (Sample16(x, y, s, &seed) * 2 + 257) / 514;
                if (row[(size_t)x * 4 + s] != v) return 0;
            }
        }
    }
    return 1;
}

// 1 when our decode holds libtiff's pixels, narrowed to our format.
double SameAsLibtiff(const std::vector<unsigned char>& bytes, const cImage& ours, Layout layout)
{
    const uint32_t width = WidthOf(layout), height = HeightOf(layout);
    Memory m = {const_cast<std::vector<unsigned char>*>(&bytes), 0};
    TIFF* tif = OpenMemory(&m, "r");
    std::vector<uint32_t> raster((size_t)width * height);
    const bool ok = TIFFReadRGBAImage(tif, width, height, raster.data(), 0) == 1;
    TIFFClose(tif);
    const int bpp = cFormat::BytesPerPixel(ours.Format);
    if (!ok || !ours.Pixels || (uint32_t)ours.Width != width || (uint32_t)ours.Height != height) return 0;
    for (size_t i = 0; i < raster.size(); i++)
        if (memcmp(ours.Pixels + i * bpp, &raster[i], (size_t)bpp) != 0) return 0;
    return 1;
}

void TiffDecode_Quorl(benchmark::State& state)
{
    const int channels = (int)state.range(0);
    const Layout layout = (Layout)state.range(1);
    const std::vector<unsigned char>& bytes = Encoded(channels, layout);
    cFile file;
    file.Copy(bytes.data(), (int)bytes.size(), "bench.tif");
    for (auto _ : state)
    {
        cImage image;
        benchmark::DoNotOptimize(OurDecode(file, &image));
    }
    cImage image;
    const int64_t peak = PeakOf([&] { OurDecode(file, &image); });
    if (layout == DeflatePlanes16 || layout == DeflatePlanes8)
        state.counters["same_as_source"] = SameAsSource(image, layout);
    else
        state.counters["same_as_libtiff"] = SameAsLibtiff(bytes, image, layout);
    Finish(state, channels, layout, peak);
}

void TiffDecode_Libtiff(benchmark::State& state)
{
    const int channels = (int)state.range(0);
    const Layout layout = (Layout)state.range(1);
    const std::vector<unsigned char>& bytes = Encoded(channels, layout);
    for (auto _ : state)
        benchmark::DoNotOptimize(LibtiffDecode(bytes, layout));
    const int64_t peak = PeakOf([&] { LibtiffDecode(bytes, layout); });
    Finish(state, channels, layout, peak);
}

} // namespace

// Both sides of each case side by side (arguments: channels, layout).
int main(int argc, char** argv)
{
    // Pictures of hundreds of megabytes run a few rounds each.
    const auto add = [](int channels, int layout, int rounds = 0)
    {
        auto* ours = benchmark::RegisterBenchmark("TiffDecode_Quorl", TiffDecode_Quorl)
                         ->Args({channels, layout})
                         ->Unit(benchmark::kMillisecond);
        auto* theirs = benchmark::RegisterBenchmark("TiffDecode_Libtiff", TiffDecode_Libtiff)
                           ->Args({channels, layout})
                           ->Unit(benchmark::kMillisecond);
        if (rounds) ours->Iterations(rounds), theirs->Iterations(rounds);
    };
    for (int channels : {3, 1})
        for (int layout : {LzwStrips, DeflateStrips, LzwTiles, DeflateTiles})
            add(channels, layout);
    add(3, DeflateStripsBottomRight);
    add(4, DeflatePlanes16);
    add(4, DeflatePlanes8, 3);
    add(1, ArithmeticJpegStrip, 3);
    add(1, FaxPage);
    add(1, NextPage);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
