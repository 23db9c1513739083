// Fuzz target for the DDS decoder: any bytes decode or give false with the
// image empty. A decoded image holds exactly its block, every level up to its
// mip count lies inside it, and the image survives an encode and decode
// unchanged (for 2D block images: level 0).
#include <cstdint>

#include "io/cCodecDds.h"
#include "tests/fuzz/cFuzzImage.h"

using namespace quorl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz::MaxInput) return 0;
    cFile file;
    cCodecDds codec;
    cImage image;
    // Every answer byte is an input byte.
    if (!fuzz::Decode(codec, data, size, "fuzz.dds", &file, &image, fuzz::Ratio((int64_t)size, 1))) return 0;
    int64_t bytes = fuzz::TouchBlock(image);
    fuzz::Require(bytes <= (int64_t)size);
    // The last level's first byte lies inside the block.
    const unsigned char* last = image.GetPixels(image.MipMapCount - 1);
    fuzz::Require(last && last < image.Pixels + bytes);

    cImage back;
    fuzz::RoundTrip(codec, image, &back);
    fuzz::Require(back.Format == image.Format && back.Depth == image.Depth &&
                  back.MipMapCount == image.MipMapCount);
    // Block levels whose height is not a multiple of 4 cannot be flipped by
    // moving blocks; they are re-encoded, so only level 0 must match exactly.
    bool block = image.Format >= cFormat::Dxt1;
    int64_t compare = block && image.Depth == 1 ? image.GetMipMappedSize(0, 1, cFormat::None) : bytes;
    fuzz::Require(fuzz::SamePixels(back, image, compare));
    return 0;
}
