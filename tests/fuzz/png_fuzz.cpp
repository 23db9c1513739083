// Fuzz target for the PNG decoder: any bytes must decode or give false with
// the image empty, never a fault. A decoded image must hold exactly its own
// block size, and small ones must survive an encode and decode unchanged.
// Headers asking for more than 16 Mpixels are skipped to bound memory.
#include <cstdint>

#include "io/cCodecPng.h"
#include "tests/fuzz/cFuzzImage.h"

using namespace quorl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz::MaxInput) return 0;
    if (size >= 24)
    {
        uint64_t w = (uint64_t)data[16] << 24 | data[17] << 16 | data[18] << 8 | data[19];
        uint64_t h = (uint64_t)data[20] << 24 | data[21] << 16 | data[22] << 8 | data[23];
        if (w * h > fuzz::MaxPixels) return 0;
    }
    cFile file;
    cCodecPng codec;
    cImage image;
    if (!fuzz::Decode(codec, data, size, "fuzz.png", &file, &image)) return 0;
    int64_t bytes = fuzz::TouchBlock(image);
    fuzz::Require(image.Depth == 1 && image.MipMapCount == 1);

    if (bytes <= (1 << 16) && image.Format >= cFormat::R8 && image.Format <= cFormat::Rgba16)
    {
        cImage back;
        fuzz::RoundTrip(codec, image, &back);
        fuzz::Require(fuzz::SamePixels(back, image, bytes));
    }
    return 0;
}
