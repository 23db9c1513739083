// Fuzz target for the TIFF decoder: any bytes decode or give false with the
// image empty, within the cost rule (one block smaller than the picture
// beside it), and the caller's data never changes size. Each input is
// decoded twice, the heap showing another byte each time, and must give the
// same answer and pixels (no pixel from memory nobody wrote). A decoded
// image holds exactly its block, comes from a file that libtiff's plain
// open accepts, and if R8 or Rgb8 survives an encode and decode unchanged.
// The checks take the codec as an argument, so the seed replay can show
// that they catch a decoder that breaks them.
#include <cstdint>
#include <cstring>

#include <tiffio.h>

#include "io/cCodecTiff.h"
#include "tests/fuzz/cFuzzAllowance.h"
#include "tests/fuzz/cFuzzImage.h"
#include "tests/support/cHeapFill.h"

using namespace quorl;

namespace
{
// Whether libtiff's plain open (mapped, as TIFFOpen reads a file) takes it.
bool PlainOpenTakes(const uint8_t* data, size_t size)
{
    fuzz::tiffmemory::Memory memory;
    TIFF* tif = fuzz::TiffOpen(data, size, &memory);
    if (!tif) return false;
    TIFFClose(tif);
    return true;
}
} // namespace

namespace quorl
{
namespace fuzz
{
// The target's checks on one input with any codec; the entry point hands
// them the TIFF codec.
int CheckTiff(cIO::ImageCodec& codec, const uint8_t* data, size_t size)
{
    if (size > MaxInput) return 0;
    bool opened = PlainOpenTakes(data, size);
    const Allowance allowance = TiffAllowance(data, size);
    cFile file, again;
    cImage image;
    bool ok = false, otherOk = false;
    heapfill::WithHeapShowing(0xA5,
                              [&] { ok = Decode(codec, data, size, "fuzz.tif", &file, &image, allowance); });
    Require(file.GetSize() == (int)size);
    // Only the first picture's shape and CRC are kept for the second decode,
    // so no more than one picture of up to the block cap is held at once.
    uint32_t crc = 0;
    int64_t bytes = ok ? TouchBlock(image, &crc) : 0;
    const cFormat::Enum format = image.Format;
    const int width = image.Width, height = image.Height;
    image.Free();
    heapfill::WithHeapShowing(
        0x5A, [&] { otherOk = Decode(codec, data, size, "fuzz.tif", &again, &image, allowance); });
    Require(ok == otherOk);
    if (!ok) return 0;
    Require(opened);
    uint32_t otherCrc = 0;
    Require(TouchBlock(image, &otherCrc) == bytes && image.Format == format && image.Width == width &&
            image.Height == height && otherCrc == crc);

    if (bytes <= (1 << 20) && (image.Format == cFormat::R8 || image.Format == cFormat::Rgb8))
    {
        cImage back;
        RoundTrip(codec, image, &back);
        Require(SamePixels(back, image, bytes));
    }
    return 0;
}
} // namespace fuzz
} // namespace quorl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cCodecTiff codec;
    return fuzz::CheckTiff(codec, data, size);
}
