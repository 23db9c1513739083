// Fuzz target for the raw float decoder: any bytes decode or give false with
// the image empty; a decoded image holds exactly its block and survives an
// encode and decode bit for bit.
#include <cstdint>

#include "io/cCodecBin.h"
#include "tests/fuzz/cFuzzImage.h"

using namespace quorl;

namespace quorl
{
namespace fuzz
{
// The target's checks on one input with any codec; the entry point hands
// them the raw float codec.
int CheckBin(cIO::ImageCodec& codec, const uint8_t* data, size_t size)
{
    if (size > MaxInput) return 0;
    cFile file;
    cImage image;
    // Every answer byte is an input byte.
    if (!Decode(codec, data, size, "fuzz.bin", &file, &image, Ratio((int64_t)size, 1))) return 0;
    int64_t bytes = TouchBlock(image);
    Require(bytes <= (int64_t)size);

    cImage back;
    RoundTrip(codec, image, &back);
    Require(SamePixels(back, image, bytes));
    return 0;
}
} // namespace fuzz
} // namespace quorl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cCodecBin codec;
    return fuzz::CheckBin(codec, data, size);
}
