// Fuzz target for the JPEG decoder: any bytes decode or give false with the
// image empty, within the cost rule (a multi-scan file's coefficients
// counted with its raster); a decoded image holds exactly its block, and
// R8/Rgb8 ones encode and decode again to the same size.
#include <cstdint>

#include "io/cCodecJpeg.h"
#include "tests/fuzz/cFuzzAllowance.h"
#include "tests/fuzz/cFuzzImage.h"

using namespace quorl;

namespace quorl
{
namespace fuzz
{
// The target's checks on one input with any codec; the entry point hands
// them the JPEG codec.
int CheckJpeg(cIO::ImageCodec& codec, const uint8_t* data, size_t size)
{
    if (size > MaxInput || size == 0) return 0;
    cFile file;
    cImage image;
    if (!Decode(codec, data, size, "fuzz.jpg", &file, &image, JpegAllowance(data, size))) return 0;
    int64_t bytes = TouchBlock(image);

    if (bytes <= (1 << 20) && (image.Format == cFormat::R8 || image.Format == cFormat::Rgb8))
    {
        cImage back;
        RoundTrip(codec, image, &back);
        Require(back.Format == image.Format);
    }
    return 0;
}
} // namespace fuzz
} // namespace quorl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cCodecJpeg codec;
    return fuzz::CheckJpeg(codec, data, size);
}
