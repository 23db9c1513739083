// Fuzz target for the BMP decoder: any bytes decode or give false with the
// image empty. A decoded image holds exactly its block, and Rgb8/Rgba8 ones
// survive an encode and decode unchanged.
#include <cstdint>

#include "io/cCodecBmp.h"
#include "tests/fuzz/cFuzzImage.h"

using namespace quorl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz::MaxInput) return 0;
    cFile file;
    cCodecBmp codec;
    cImage image;
    if (!fuzz::Decode(codec, data, size, "fuzz.bmp", &file, &image)) return 0;
    int64_t bytes = fuzz::TouchBlock(image);
    fuzz::Require(image.Format == cFormat::Rgb8 || image.Format == cFormat::Rgba8);

    cImage back;
    fuzz::RoundTrip(codec, image, &back);
    fuzz::Require(fuzz::SamePixels(back, image, bytes));
    return 0;
}
