// Fuzz target for the raw float decoder: any bytes decode or give false with
// the image empty; a decoded image holds exactly its block and survives an
// encode and decode bit for bit.
#include <cstdint>

#include "io/cCodecBin.h"
#include "tests/fuzz/cFuzzImage.h"

using namespace quorl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz::MaxInput) return 0;
    cFile file;
    cCodecBin codec;
    cImage image;
    // Every answer byte is an input byte.
    if (!fuzz::Decode(codec, data, size, "fuzz.bin", &file, &image, fuzz::Ratio((int64_t)size, 1))) return 0;
    int64_t bytes = fuzz::TouchBlock(image);
    fuzz::Require(bytes <= (int64_t)size);

    cImage back;
    fuzz::RoundTrip(codec, image, &back);
    fuzz::Require(fuzz::SamePixels(back, image, bytes));
    return 0;
}
