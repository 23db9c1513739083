// Fuzz target for the raw float decoder: any bytes decode or give false with
// the image empty; a decoded image holds exactly its block and survives an
// encode and decode bit for bit.
#include <cstdint>
#include <cstring>

#include "core/cFile.h"
#include "io/cCodecBin.h"
#include "io/cImage.h"

using namespace quorl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    cFile file;
    file.Copy(data, (int)size, "fuzz.bin");
    cCodecBin codec;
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
