// The harness every image-codec fuzz target shares: decode the input under
// the cost rule (cFuzzCost.h: pages made resident beside the answer, CPU
// time), demand an
// empty image when the codec refuses it, read every byte of a decoded block
// (so AddressSanitizer sees a block shorter than its size), and encode and
// decode again, the pixels compared byte for byte. Pictures of any size up
// to the image block's cap are decoded.
#pragma once

#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/cFile.h"
#include "io/cIOImage.h"
#include "io/cImage.h"
#include "tests/fuzz/cFuzzCheck.h"
#include "tests/fuzz/cFuzzCost.h"

namespace quorl
{
namespace fuzz
{

// Inputs above this size are skipped.
const size_t MaxInput = 1u << 20;

// Decodes that succeeded, for the seed replay to show a seed reaches its
// codec and is not skipped on the way.
inline std::atomic<int> g_Decoded{0};

// Decodes the file under the check: its cost within the rule for its bytes,
// its answer and what its format may hold beyond them.
inline bool MeasuredDecode(cIO::ImageCodec& codec, const cFile& file, cImage* image,
                           const Allowance& allowance)
{
    bool ok = false;
    const Spent spent = Spend([&] { ok = codec.Decode(file, image); });
    const int64_t answer =
        ok ? cImage::CheckedSize(image->Format, image->Width, image->Height, image->Depth, image->MipMapCount)
           : 0;
    RequireWithinRule(spent, file.Data.Data(), file.GetSize(), ok ? image->Pixels : nullptr, answer,
                      allowance);
    return ok;
}

// Copies the input into file and decodes it under the check. A refused
// input must leave the image empty.
inline bool Decode(cIO::ImageCodec& codec, const uint8_t* data, size_t size, const char* name, cFile* file,
                   cImage* image, const Allowance& allowance = {})
{
    file->Copy(data, (int)size, name);
    if (MeasuredDecode(codec, *file, image, allowance))
    {
        g_Decoded++;
        return true;
    }
    Require(!image->Pixels && !image->Width && !image->MipMapCount);
    return false;
}

// Bytes of a decoded image's block, each one read into the CRC-32 that goes
// to crc when asked; a size that is not positive breaks the rules.
inline int64_t TouchBlock(const cImage& image, uint32_t* crc = nullptr)
{
    int64_t bytes =
        cImage::CheckedSize(image.Format, image.Width, image.Height, image.Depth, image.MipMapCount);
    Require(bytes > 0);
    uLong sum = crc32_z(0, image.Pixels, (size_t)bytes);
    if (crc) *crc = (uint32_t)sum;
    return bytes;
}

// Encodes the image and decodes the result into back (measured, as every
// decode): both must succeed and keep the width and the height.
inline void RoundTrip(cIO::ImageCodec& codec, const cImage& image, cImage* back)
{
    cFile out;
    Require(codec.Encode(image, &out));
    out.Pos = 0; // Encode leaves the position after what it wrote
    Require(MeasuredDecode(codec, out, back, {}) && back->Width == image.Width &&
            back->Height == image.Height);
}

// Same format and the same first bytes of the block.
inline bool SamePixels(const cImage& a, const cImage& b, int64_t bytes)
{
    return a.Format == b.Format && memcmp(a.Pixels, b.Pixels, (size_t)bytes) == 0;
}

} // namespace fuzz
} // namespace quorl
