// Fuzz target for the TGA decoder: any bytes decode or give false with the
// image empty. A decoded image holds exactly its block, and Rgb8/Rgba8 ones
// survive an encode and decode unchanged (R8 comes back as Rgb8 grey).
// Pictures above 16 Mpixels are skipped to bound the fuzzer's memory.
#include <cstdint>
#include <cstring>

#include "core/cFile.h"
#include "io/cCodecTga.h"
#include "io/cImage.h"

using namespace quorl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    if (size >= 16 && (int64_t)(data[12] | data[13] << 8) * (data[14] | data[15] << 8) > (16 << 20))
        return 0;
    cFile file;
    file.Copy(data, (int)size, "fuzz.tga");
    cCodecTga codec;
    cImage image;
    if (!codec.Decode(file, &image))
    {
        if (image.Pixels || image.Width || image.MipMapCount)
            __builtin_trap();
        return 0;
    }
    int64_t bytes = cImage::CheckedSize(image.Format, image.Width, image.Height, image.Depth, image.MipMapCount);
    if (bytes <= 0)
        __builtin_trap();
    volatile unsigned sum = 0;
    for (int64_t i = 0; i < bytes; i++)
        sum = sum + image.Pixels[i];

    cFile out;
    if (!codec.Encode(image, &out))
        __builtin_trap();
    out.Pos = 0;
    cImage back;
    if (!codec.Decode(out, &back) || back.Width != image.Width || back.Height != image.Height)
        __builtin_trap();
    if (image.Format != cFormat::R8 &&
        (back.Format != image.Format || memcmp(back.Pixels, image.Pixels, (size_t)bytes) != 0))
        __builtin_trap();
    return 0;
}
