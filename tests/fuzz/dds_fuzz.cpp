// Fuzz target for the DDS decoder: any bytes decode or give false with the
// image empty. A decoded image holds exactly its block, every level up to its
// mip count lies inside it, and the image survives an encode and decode
// unchanged (for 2D block images: level 0).
#include <cstdint>
#include <cstring>

#include "core/cFile.h"
#include "io/cCodecDds.h"
#include "io/cImage.h"

using namespace quorl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    cFile file;
    file.Copy(data, (int)size, "fuzz.dds");
    cCodecDds codec;
    cImage image;
    if (!codec.Decode(file, &image))
    {
        if (image.Pixels || image.Width || image.MipMapCount)
            __builtin_trap();
        return 0;
    }
    int64_t bytes = cImage::CheckedSize(image.Format, image.Width, image.Height, image.Depth, image.MipMapCount);
    if (bytes <= 0 || bytes > (int64_t)size)
        __builtin_trap();
    volatile unsigned sum = 0;
    for (int64_t i = 0; i < bytes; i++)
        sum = sum + image.Pixels[i];
    // The last level's first byte lies inside the block.
    const unsigned char* last = image.GetPixels(image.MipMapCount - 1);
    if (!last || last >= image.Pixels + bytes)
        __builtin_trap();

    cFile out;
    if (!codec.Encode(image, &out))
        __builtin_trap();
    out.Pos = 0;
    cImage back;
    if (!codec.Decode(out, &back) || back.Format != image.Format || back.Width != image.Width ||
        back.Height != image.Height || back.Depth != image.Depth || back.MipMapCount != image.MipMapCount)
        __builtin_trap();
    // Block levels whose height is not a multiple of 4 cannot be flipped by
    // moving blocks; they are re-encoded, so only level 0 must match exactly.
    bool block = image.Format >= cFormat::Dxt1;
    int64_t compare = block && image.Depth == 1 ? image.GetMipMappedSize(0, 1, cFormat::None) : bytes;
    if (memcmp(back.Pixels, image.Pixels, (size_t)compare) != 0)
        __builtin_trap();
    return 0;
}
