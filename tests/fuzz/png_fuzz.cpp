// Fuzz target for the PNG decoder: any bytes must decode or give false with
// the image empty, never a fault. A decoded image must hold exactly its own
// block size, and small ones must survive an encode and decode unchanged.
// Headers asking for more than 16 Mpixels are skipped to bound memory.
#include <cstdint>
#include <cstring>

#include "core/cFile.h"
#include "io/cCodecPng.h"
#include "io/cImage.h"

using namespace quorl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    if (size >= 24)
    {
        uint64_t w = (uint64_t)data[16] << 24 | data[17] << 16 | data[18] << 8 | data[19];
        uint64_t h = (uint64_t)data[20] << 24 | data[21] << 16 | data[22] << 8 | data[23];
        if (w * h > (16u << 20))
            return 0;
    }
    cFile file;
    file.Copy(data, (int)size, "fuzz.png");
    cCodecPng codec;
    cImage image;
    if (!codec.Decode(file, &image))
    {
        if (image.Pixels || image.Width || image.MipMapCount)
            __builtin_trap();
        return 0;
    }
    int64_t bytes = cImage::CheckedSize(image.Format, image.Width, image.Height, image.Depth, image.MipMapCount);
    if (bytes <= 0 || image.Depth != 1 || image.MipMapCount != 1)
        __builtin_trap();
    // Touch every byte so that ASan sees a block shorter than its size.
    volatile unsigned sum = 0;
    for (int64_t i = 0; i < bytes; i++)
        sum = sum + image.Pixels[i];

    if (bytes <= (1 << 16) && image.Format >= cFormat::R8 && image.Format <= cFormat::Rgba16)
    {
        cFile out;
        if (!codec.Encode(image, &out))
            __builtin_trap();
        out.Pos = 0; // Encode leaves the position after what it wrote
        cImage back;
        if (!codec.Decode(out, &back) || back.Format != image.Format || back.Width != image.Width ||
            back.Height != image.Height || memcmp(back.Pixels, image.Pixels, (size_t)bytes) != 0)
            __builtin_trap();
    }
    return 0;
}
