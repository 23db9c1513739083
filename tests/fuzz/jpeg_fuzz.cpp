// Fuzz target for the JPEG decoder: any bytes decode or give false with the
// image empty; a decoded image holds exactly its block, and R8/Rgb8 ones
// encode and decode again to the same size. Streams whose header asks for
// more than 512 x 512 pixels are skipped (read with libjpeg's own memory
// source) to keep every run short.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "io/cCodecJpeg.h"
#include "tests/fuzz/cFuzzImage.h"

using namespace quorl;

namespace
{
struct Quiet
{
    jpeg_error_mgr Base;
    jmp_buf Jump;
};

void Exit(j_common_ptr c)
{
    longjmp(((Quiet*)c->err)->Jump, 1);
}

void Silent(j_common_ptr) {}

// Pixels the header announces, or 0 when libjpeg cannot read it.
uint64_t AnnouncedPixels(const uint8_t* data, size_t size)
{
    jpeg_decompress_struct d;
    memset(&d, 0, sizeof d);
    Quiet err;
    d.err = jpeg_std_error(&err.Base);
    err.Base.error_exit = Exit;
    err.Base.output_message = Silent;
    if (setjmp(err.Jump))
    {
        jpeg_destroy_decompress(&d);
        return 0;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data, (unsigned long)size);
    jpeg_read_header(&d, TRUE);
    uint64_t pixels = (uint64_t)d.image_width * d.image_height;
    jpeg_destroy_decompress(&d);
    return pixels;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz::MaxInput || size == 0) return 0;
    if (AnnouncedPixels(data, size) > fuzz::MaxDecodedPixels) return 0;
    cFile file;
    cCodecJpeg codec;
    cImage image;
    if (!fuzz::Decode(codec, data, size, "fuzz.jpg", &file, &image)) return 0;
    int64_t bytes = fuzz::TouchBlock(image);

    if (bytes <= (1 << 20) && (image.Format == cFormat::R8 || image.Format == cFormat::Rgb8))
    {
        cImage back;
        fuzz::RoundTrip(codec, image, &back);
        fuzz::Require(back.Format == image.Format);
    }
    return 0;
}
