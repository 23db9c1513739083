// Fuzz target for the BMP decoder: any bytes decode or give false with the
// image empty. A decoded image holds exactly its block, and Rgb8/Rgba8 ones
// survive an encode and decode unchanged. Pictures above 16 Mpixels are
// skipped to bound the fuzzer's memory.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/cFile.h"
#include "io/cCodecBmp.h"
#include "io/cImage.h"

using namespace quorl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    if (size >= 26)
    {
        int64_t w = (int32_t)(data[18] | data[19] << 8 | data[20] << 16 | (uint32_t)data[21] << 24);
        int64_t h = (int32_t)(data[22] | data[23] << 8 | data[24] << 16 | (uint32_t)data[25] << 24);
        if (std::llabs(w) * std::llabs(h) > (16 << 20))
            return 0;
    }
    cFile file;
    file.Copy(data, (int)size, "fuzz.bmp");
    cCodecBmp codec;
    cImage image;
    if (!codec.Decode(file, &image))
    {
        if (image.Pixels || image.Width || image.MipMapCount)
            __builtin_trap();
        return 0;
    }
    int64_t bytes = cImage::CheckedSize(image.Format, image.Width, image.Height, image.Depth, image.MipMapCount);
    if (bytes <= 0 || (image.Format != cFormat::Rgb8 && image.Format != cFormat::Rgba8))
        __builtin_trap();
    volatile unsigned sum = 0;
    for (int64_t i = 0; i < bytes; i++)
        sum = sum + image.Pixels[i];

    cFile out;
    if (!codec.Encode(image, &out))
        __builtin_trap();
    out.Pos = 0;
    cImage back;
    if (!codec.Decode(out, &back) || back.Format != image.Format || back.Width != image.Width ||
        back.Height != image.Height || memcmp(back.Pixels, image.Pixels, (size_t)bytes) != 0)
        __builtin_trap();
    return 0;
}
