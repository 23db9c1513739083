// Fuzz target for the BMP decoder: any bytes decode or give false with the
// image empty. A decoded image holds exactly its block, and Rgb8/Rgba8 ones
// survive an encode and decode unchanged.
#include <cstdint>

#include "io/cCodecBmp.h"
#include "tests/fuzz/cFuzzImage.h"

using namespace quorl;

namespace quorl
{
namespace fuzz
{
// The target's checks on one input with any codec; the entry point hands
// them the BMP codec.
int CheckBmp(cIO::ImageCodec& codec, const uint8_t* data, size_t size)
{
    if (size > MaxInput) return 0;
    cFile file;
    cImage image;
    // A bit of a 1-bit palette picture gives three bytes.
    if (!Decode(codec, data, size, "fuzz.bmp", &file, &image, Ratio((int64_t)size, 24))) return 0;
    int64_t bytes = TouchBlock(image);
    Require(image.Format == cFormat::Rgb8 || image.Format == cFormat::Rgba8);

    cImage back;
    RoundTrip(codec, image, &back);
    Require(SamePixels(back, image, bytes));
    return 0;
}
} // namespace fuzz
} // namespace quorl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cCodecBmp codec;
    return fuzz::CheckBmp(codec, data, size);
}
