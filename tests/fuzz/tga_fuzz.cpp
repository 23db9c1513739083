// Fuzz target for the TGA decoder: any bytes decode or give false with the
// image empty. A decoded image holds exactly its block, and Rgb8/Rgba8 ones
// survive an encode and decode unchanged (R8 comes back as Rgb8 grey).
#include <cstdint>

#include "io/cCodecTga.h"
#include "tests/fuzz/cFuzzImage.h"

using namespace quorl;

namespace quorl
{
namespace fuzz
{
// The target's checks on one input with any codec; the entry point hands
// them the TGA codec.
int CheckTga(cIO::ImageCodec& codec, const uint8_t* data, size_t size)
{
    if (size > MaxInput) return 0;
    cFile file;
    cImage image;
    // A run-length packet of two bytes gives 128 pixels of at most four.
    if (!Decode(codec, data, size, "fuzz.tga", &file, &image, Ratio((int64_t)size, 256))) return 0;
    int64_t bytes = TouchBlock(image);

    cImage back;
    RoundTrip(codec, image, &back);
    Require(image.Format == cFormat::R8 || SamePixels(back, image, bytes));
    return 0;
}
} // namespace fuzz
} // namespace quorl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cCodecTga codec;
    return fuzz::CheckTga(codec, data, size);
}
