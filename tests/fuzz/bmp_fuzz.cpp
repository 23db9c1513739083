// Fuzz target for the BMP decoder: any bytes decode or give false with the
// image empty. A decoded image holds exactly its block, and Rgb8/Rgba8 ones
// survive an encode and decode unchanged. Pictures above 16 Mpixels are
// skipped to bound the fuzzer's memory.
#include <cstdint>
#include <cstdlib>

#include "io/cCodecBmp.h"
#include "tests/fuzz/cFuzzImage.h"

using namespace quorl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz::MaxInput) return 0;
    if (size >= 26)
    {
        int64_t w = (int32_t)(data[18] | data[19] << 8 | data[20] << 16 | (uint32_t)data[21] << 24);
        int64_t h = (int32_t)(data[22] | data[23] << 8 | data[24] << 16 | (uint32_t)data[25] << 24);
        if ((uint64_t)(std::llabs(w) * std::llabs(h)) > fuzz::MaxPixels) return 0;
    }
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
