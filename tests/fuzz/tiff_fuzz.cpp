// Fuzz target for the TIFF decoder: any bytes decode or give false with the
// image empty, and the caller's data never changes size. A decoded image
// holds exactly its block; R8 and Rgb8 ones survive an encode and decode
// unchanged. Files whose first directory asks for more than 16 Mpixels are
// skipped (read by libtiff over a private copy) to bound the fuzzer's memory.
#include <cstdint>
#include <cstring>

#include <tiffio.h>

#include "core/cFile.h"
#include "io/cCodecTiff.h"
#include "io/cImage.h"

using namespace quorl;

namespace
{
struct Memory
{
    const uint8_t* Data;
    uint64_t Size;
    uint64_t Pos;
};

tmsize_t Read(thandle_t h, void* buf, tmsize_t n)
{
    Memory* m = (Memory*)h;
    uint64_t left = m->Size - m->Pos;
    uint64_t k = (uint64_t)n < left ? (uint64_t)n : left;
    memcpy(buf, m->Data + m->Pos, k);
    m->Pos += k;
    return (tmsize_t)k;
}
tmsize_t Write(thandle_t, void*, tmsize_t) { return -1; }
toff_t Seek(thandle_t h, toff_t off, int whence)
{
    Memory* m = (Memory*)h;
    uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->Pos : m->Size;
    uint64_t to = base + off;
    if (to > m->Size)
        return (toff_t)-1;
    m->Pos = to;
    return to;
}
int Close(thandle_t) { return 0; }
toff_t Size(thandle_t h) { return ((Memory*)h)->Size; }
int Map(thandle_t, void**, toff_t*) { return 0; }
void Unmap(thandle_t, void*, toff_t) {}
void Quiet(const char*, const char*, va_list) {}

uint64_t AnnouncedPixels(const uint8_t* data, size_t size)
{
    TIFFSetWarningHandler(Quiet);
    TIFFSetErrorHandler(Quiet);
    Memory m = {data, size, 0};
    TIFF* tif = TIFFClientOpen("fuzz", "r", &m, Read, Write, Seek, Close, Size, Map, Unmap);
    if (!tif)
        return 0;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFClose(tif);
    return (uint64_t)w * h;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    if (AnnouncedPixels(data, size) > (16u << 20))
        return 0;
    cFile file;
    file.Copy(data, (int)size, "fuzz.tif");
    cCodecTiff codec;
    cImage image;
    bool ok = codec.Decode(file, &image);
    if (file.GetSize() != (int)size)
        __builtin_trap();
    if (!ok)
    {
        if (image.Pixels || image.Width || image.MipMapCount)
            __builtin_trap();
        return 0;
    }
    int64_t bytes = cImage::CheckedSize(image.Format, image.Width, image.Height, image.Depth, image.MipMapCount);
    if (bytes <= 0)
        __builtin_trap();
    volatile unsigned sum = 0;
    for (int64_t i = 0; i < bytes; i++)
        sum = sum + image.Pixels[i];

    if (bytes <= (1 << 20) && (image.Format == cFormat::R8 || image.Format == cFormat::Rgb8))
    {
        cFile out;
        if (!codec.Encode(image, &out))
            __builtin_trap();
        out.Pos = 0;
        cImage back;
        if (!codec.Decode(out, &back) || back.Format != image.Format || back.Width != image.Width ||
            back.Height != image.Height || memcmp(back.Pixels, image.Pixels, (size_t)bytes) != 0)
            __builtin_trap();
    }
    return 0;
}
