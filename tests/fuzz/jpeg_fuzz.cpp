// Fuzz target for the JPEG decoder: any bytes decode or give false with the
// image empty, within the cost rule (a multi-scan file's coefficients
// counted with its raster); a decoded image holds exactly its block, and
// R8/Rgb8 ones encode and decode again to the same size.
#include <cstdint>

#include "io/cCodecJpeg.h"
#include "tests/fuzz/cFuzzAllowance.h"
#include "tests/fuzz/cFuzzImage.h"

using namespace quorl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz::MaxInput || size == 0) return 0;
    cFile file;
    cCodecJpeg codec;
    cImage image;
    if (!fuzz::Decode(codec, data, size, "fuzz.jpg", &file, &image, fuzz::JpegAllowance(data, size)))
        return 0;
    int64_t bytes = fuzz::TouchBlock(image);

    if (bytes <= (1 << 20) && (image.Format == cFormat::R8 || image.Format == cFormat::Rgb8))
    {
        cImage back;
        fuzz::RoundTrip(codec, image, &back);
        fuzz::Require(back.Format == image.Format);
    }
    return 0;
}
