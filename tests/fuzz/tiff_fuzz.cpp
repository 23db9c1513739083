// Fuzz target for the TIFF decoder: any bytes decode or give false with the
// image empty, and the caller's data never changes size. Each input is
// decoded twice, the heap showing another byte each time, and must give the
// same answer and pixels (no pixel from memory nobody wrote). A decoded
// image holds exactly its block, comes from a file that libtiff's plain
// open accepts, and if R8 or Rgb8 survives an encode and decode unchanged.
// Files whose first directory asks for more than 512 x 512 pixels are
// skipped (read by libtiff over a private copy) to keep every run short.
#include <cstdint>
#include <cstring>

#include <tiffio.h>

#include "io/cCodecTiff.h"
#include "tests/fuzz/cFuzzImage.h"
#include "tests/support/cHeapFill.h"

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
tmsize_t Write(thandle_t, void*, tmsize_t)
{
    return -1;
}
toff_t Seek(thandle_t h, toff_t off, int whence)
{
    Memory* m = (Memory*)h;
    uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->Pos : m->Size;
    uint64_t to = base + off;
    if (to > m->Size) return (toff_t)-1;
    m->Pos = to;
    return to;
}
int Close(thandle_t)
{
    return 0;
}
toff_t Size(thandle_t h)
{
    return ((Memory*)h)->Size;
}
// Mapped, as a plain TIFFOpen maps a file it reads.
int Map(thandle_t h, void** base, toff_t* size)
{
    Memory* m = (Memory*)h;
    *base = (void*)m->Data;
    *size = m->Size;
    return 1;
}
void Unmap(thandle_t, void*, toff_t) {}
void Quiet(const char*, const char*, va_list) {}

// The pixels the first directory announces, as a plain TIFFOpen reads it;
// opened tells whether that open takes the file at all.
uint64_t AnnouncedPixels(const uint8_t* data, size_t size, bool* opened)
{
    TIFFSetWarningHandler(Quiet);
    TIFFSetErrorHandler(Quiet);
    Memory m = {data, size, 0};
    TIFF* tif = TIFFClientOpen("fuzz", "r", &m, Read, Write, Seek, Close, Size, Map, Unmap);
    *opened = tif != nullptr;
    if (!tif) return 0;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFClose(tif);
    return (uint64_t)w * h;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz::MaxInput) return 0;
    bool opened = false;
    if (AnnouncedPixels(data, size, &opened) > fuzz::MaxDecodedPixels) return 0;
    cFile file, again;
    cCodecTiff codec;
    cImage image, other;
    bool ok = false, otherOk = false;
    heapfill::WithHeapShowing(0xA5, [&] { ok = fuzz::Decode(codec, data, size, "fuzz.tif", &file, &image); });
    heapfill::WithHeapShowing(0x5A,
                              [&] { otherOk = fuzz::Decode(codec, data, size, "fuzz.tif", &again, &other); });
    fuzz::Require(file.GetSize() == (int)size);
    fuzz::Require(ok == otherOk);
    if (!ok) return 0;
    fuzz::Require(opened);
    int64_t bytes = fuzz::TouchBlock(image);
    fuzz::Require(other.Width == image.Width && other.Height == image.Height &&
                  fuzz::SamePixels(other, image, bytes));

    if (bytes <= (1 << 20) && (image.Format == cFormat::R8 || image.Format == cFormat::Rgb8))
    {
        cImage back;
        fuzz::RoundTrip(codec, image, &back);
        fuzz::Require(fuzz::SamePixels(back, image, bytes));
    }
    return 0;
}
