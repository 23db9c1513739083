// Fuzz target for the PNG decoder: any bytes must decode or give false with
// the image empty, never a fault. A decoded image must hold exactly its own
// block size, and small ones must survive an encode and decode unchanged.
// Chunk checksums are set right before decoding, so mutations reach past
// libpng's CRC check into the decoder (the CRC refusal has its own tests).
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "io/cCodecPng.h"
#include "tests/fuzz/cFuzzImage.h"

using namespace quorl;

namespace
{
uint32_t Be32(const uint8_t* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// A copy of the input whose whole chunks after the 8-byte signature carry the
// CRC of their type and data; a chunk running past the end is left as it is.
std::vector<uint8_t> WithChunkCrcs(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out(data, data + size);
    size_t pos = 8;
    while (pos + 12 <= size)
    {
        uint32_t length = Be32(&out[pos]);
        if (length > size - pos - 12) break;
        uint32_t crc = (uint32_t)crc32(0, &out[pos + 4], (uInt)(length + 4));
        for (int i = 0; i < 4; i++)
            out[pos + 8 + length + i] = (uint8_t)(crc >> (24 - 8 * i));
        pos += 12 + (size_t)length;
    }
    return out;
}
} // namespace

namespace quorl
{
namespace fuzz
{
// The target's checks on one input with any codec; the entry point hands
// them the PNG codec.
int CheckPng(cIO::ImageCodec& codec, const uint8_t* input, size_t size)
{
    if (size > MaxInput) return 0;
    std::vector<uint8_t> fixed = WithChunkCrcs(input, size);
    const uint8_t* data = size ? fixed.data() : input;
    cFile file;
    cImage image;
    // Deflate's ratio, each inflated bit of a 1-bit palette picture with
    // transparency four bytes.
    if (!Decode(codec, data, size, "fuzz.png", &file, &image, Ratio((int64_t)size, kInflateRatio * 32)))
        return 0;
    int64_t bytes = TouchBlock(image);
    Require(image.Depth == 1 && image.MipMapCount == 1);

    if (bytes <= (1 << 16) && image.Format >= cFormat::R8 && image.Format <= cFormat::Rgba16)
    {
        cImage back;
        RoundTrip(codec, image, &back);
        Require(SamePixels(back, image, bytes));
    }
    return 0;
}
} // namespace fuzz
} // namespace quorl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    cCodecPng codec;
    return fuzz::CheckPng(codec, input, size);
}
