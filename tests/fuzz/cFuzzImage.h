// The harness every image-codec fuzz target shares: decode the input, demand
// an empty image when the codec refuses it, read every byte of a decoded block
// (so AddressSanitizer sees a block shorter than its size), and encode and
// decode again. Any broken rule ends the run with a trap.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/cFile.h"
#include "io/cIOImage.h"
#include "io/cImage.h"

namespace quorl
{
namespace fuzz
{

// Inputs above this size are skipped; headers asking for more pixels too.
const size_t MaxInput = 1u << 20;
const uint64_t MaxPixels = 16u << 20;
// The JPEG and TIFF decoders spend their time per pixel: a few bytes may
// announce a picture that takes seconds to decode, so their harnesses skip
// anything above 512 x 512 before decoding and the fuzzer keeps its pace.
const uint64_t MaxDecodedPixels = 1u << 18;

inline void Require(bool rule)
{
    if (!rule) __builtin_trap();
}

// Copies the input into file and decodes it. A refused input must leave the
// image empty.
inline bool Decode(cIO::ImageCodec& codec, const uint8_t* data, size_t size, const char* name, cFile* file,
                   cImage* image)
{
    file->Copy(data, (int)size, name);
    if (codec.Decode(*file, image)) return true;
    Require(!image->Pixels && !image->Width && !image->MipMapCount);
    return false;
}

// Bytes of a decoded image's block, each one read; a size that is not
// positive breaks the rules.
inline int64_t TouchBlock(const cImage& image)
{
    int64_t bytes =
        cImage::CheckedSize(image.Format, image.Width, image.Height, image.Depth, image.MipMapCount);
    Require(bytes > 0);
    volatile unsigned sum = 0;
    for (int64_t i = 0; i < bytes; i++)
        sum = sum + image.Pixels[i];
    return bytes;
}

// Encodes the image and decodes the result into back: both must succeed and
// keep the width and the height.
inline void RoundTrip(cIO::ImageCodec& codec, const cImage& image, cImage* back)
{
    cFile out;
    Require(codec.Encode(image, &out));
    out.Pos = 0; // Encode leaves the position after what it wrote
    Require(codec.Decode(out, back) && back->Width == image.Width && back->Height == image.Height);
}

// Same format and the same first bytes of the block.
inline bool SamePixels(const cImage& a, const cImage& b, int64_t bytes)
{
    return a.Format == b.Format && memcmp(a.Pixels, b.Pixels, (size_t)bytes) == 0;
}

} // namespace fuzz
} // namespace quorl
