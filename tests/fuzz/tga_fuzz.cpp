// Fuzz target for the TGA decoder: any bytes decode or give false with the
// image empty. A decoded image holds exactly its block, and Rgb8/Rgba8 ones
// survive an encode and decode unchanged (R8 comes back as Rgb8 grey).
#include <cstdint>

#include "io/cCodecTga.h"
#include "tests/fuzz/cFuzzImage.h"

using namespace quorl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz::MaxInput) return 0;
    cFile file;
    cCodecTga codec;
    cImage image;
    if (!fuzz::Decode(codec, data, size, "fuzz.tga", &file, &image)) return 0;
    int64_t bytes = fuzz::TouchBlock(image);

    cImage back;
    fuzz::RoundTrip(codec, image, &back);
    fuzz::Require(image.Format == cFormat::R8 || fuzz::SamePixels(back, image, bytes));
    return 0;
}
