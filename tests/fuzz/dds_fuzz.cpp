// Fuzz target for the DDS decoder: any bytes decode or give false with the
// image empty. A decoded image holds exactly its block (at most the codec's
// ratio times the file, as pixels packed through masks are unpacked), every
// level up to its mip count lies inside it, and the image survives an encode
// and decode unchanged (for 2D block images: level 0).
#include <cstdint>

#include "io/cCodecDds.h"
#include "tests/fuzz/cFuzzImage.h"

using namespace quorl;

namespace quorl
{
namespace fuzz
{
// The target's checks on one input with any codec; the entry point hands
// them the DDS codec.
int CheckDds(cIO::ImageCodec& codec, const uint8_t* data, size_t size)
{
    if (size > MaxInput) return 0;
    cFile file;
    cImage image;
    if (!Decode(codec, data, size, "fuzz.dds", &file, &image, Ratio((int64_t)size, kDdsRatio))) return 0;
    int64_t bytes = TouchBlock(image);
    Require(bytes <= (int64_t)size * kDdsRatio);
    // The last level's first byte lies inside the block.
    const unsigned char* last = image.GetPixels(image.MipMapCount - 1);
    Require(last && last < image.Pixels + bytes);

    cImage back;
    RoundTrip(codec, image, &back);
    Require(back.Format == image.Format && back.Depth == image.Depth &&
            back.MipMapCount == image.MipMapCount);
    // Block levels whose height is not a multiple of 4 cannot be flipped by
    // moving blocks; they are re-encoded, so only level 0 must match exactly.
    bool block = image.Format >= cFormat::Dxt1;
    int64_t compare = block && image.Depth == 1 ? image.GetMipMappedSize(0, 1, cFormat::None) : bytes;
    Require(SamePixels(back, image, compare));
    return 0;
}
} // namespace fuzz
} // namespace quorl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cCodecDds codec;
    return fuzz::CheckDds(codec, data, size);
}
