// JPEG codec over libjpeg (the installed interface version, through the
// library's create macros). Decodes 1, 3 and 4 components (CMYK raw into
// Rgba8) from the whole in-memory file; encodes R8 and Rgb8. Library errors
// unwind with longjmp to a false result; a truncated stream fails instead of
// being padded. The functions that call setjmp hold only plain locals.
#include "io/cCodecJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "core/cFile.h"
#include "io/cImage.h"

namespace quorl
{
int cCodecJpeg::Quality = 75;

namespace
{
const int kSaveBufferBytes = 65535;

thread_local cList<unsigned char> SaveBuffer;
thread_local cFile* SaveFile = nullptr;

struct ErrorManager
{
    jpeg_error_mgr Base;
    jmp_buf Jump;
};

// Replaces libjpeg's exit(): unwinds to the codec call.
void ErrorExit(j_common_ptr cinfo)
{
    ErrorManager* manager = (ErrorManager*)cinfo->err;
    longjmp(manager->Jump, 1);
}

void InitSource(j_decompress_ptr) {}

// The whole file was handed over at once: asking for more means the stream
// is truncated, which fails the decode.
boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    ERREXIT(cinfo, JERR_INPUT_EOF);
    return FALSE;
}

void SkipInputData(j_decompress_ptr cinfo, long n)
{
    if (n <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    size_t skip = (size_t)n < src->bytes_in_buffer ? (size_t)n : src->bytes_in_buffer;
    src->next_input_byte += skip;
    src->bytes_in_buffer -= skip;
}

void TermSource(j_decompress_ptr) {}

void InitDestination(j_compress_ptr) {}

// Inserts n buffered bytes; a file that cannot grow fails the encode.
void Flush(j_compress_ptr cinfo, int n)
{
    int before = SaveFile->GetSize();
    SaveFile->WriteBytes(SaveBuffer.Data(), n);
    if (SaveFile->GetSize() != before + n) ERREXIT(cinfo, JERR_FILE_WRITE);
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    Flush(cinfo, kSaveBufferBytes);
    cinfo->dest->next_output_byte = SaveBuffer.Data();
    cinfo->dest->free_in_buffer = kSaveBufferBytes;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    int filled = kSaveBufferBytes - (int)cinfo->dest->free_in_buffer;
    if (filled > 0) Flush(cinfo, filled);
}

void ReleaseSaveBuffer()
{
    SaveBuffer.Resize(0, false);
    SaveFile = nullptr;
}
} // namespace

int cCodecJpeg::CheckMagic(unsigned magic, const char*)
{
    return magic == 0xE0FFD8FF ? 1 : 0;
}

bool cCodecJpeg::Decode(const cFile& file, cImage* image)
{
    // Quick look at the position; decoding itself starts at byte 0.
    int size = file.GetSize();
    image->Free();
    if (size >= 5)
    {
        if (size - file.Pos < 4) return false;
        const unsigned char* p = file.Data.Data() + file.Pos;
        if (p[0] != 0xFF || p[1] != 0xD8 || p[2] != 0xFF) return false;
    }

    jpeg_decompress_struct cinfo;
    memset(&cinfo, 0, sizeof cinfo); // destroy is safe even if create fails
    ErrorManager error;
    jpeg_source_mgr source;
    source.init_source = InitSource;
    source.fill_input_buffer = FillInputBuffer;
    source.skip_input_data = SkipInputData;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = TermSource;
    source.next_input_byte = file.Data.Data();
    source.bytes_in_buffer = (size_t)size;
    cinfo.err = jpeg_std_error(&error.Base);
    error.Base.error_exit = ErrorExit;
    if (setjmp(error.Jump))
    {
        jpeg_destroy_decompress(&cinfo);
        image->Free();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &source;

    jpeg_read_header(&cinfo, TRUE);
    // Output numbers without allocating, so the size check comes first.
    jpeg_calc_output_dimensions(&cinfo);
    cFormat::Enum format;
    switch (cinfo.output_components)
    {
    case 1:
        format = cFormat::R8;
        break;
    case 3:
        format = cFormat::Rgb8;
        break;
    case 4:
        format = cFormat::Rgba8;
        break;
    default:
        format = cFormat::None;
        break;
    }
    int width = (int)cinfo.output_width;
    int height = (int)cinfo.output_height;
    if (format == cFormat::None || cImage::CheckedSize(format, width, height, 1, 1) < 0 ||
        !image->Create(format, width, height, 1, 1))
    {
        jpeg_destroy_decompress(&cinfo);
        image->Free();
        return false;
    }

    jpeg_start_decompress(&cinfo);
    int rowBytes = width * cinfo.output_components;
    // The first scanline is the top of the picture: the block's last row.
    while (cinfo.output_scanline < cinfo.output_height)
    {
        JSAMPROW row = image->Pixels + (int64_t)(height - 1 - (int)cinfo.output_scanline) * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool cCodecJpeg::Encode(const cImage& image, cFile* file)
{
    if (image.Format != cFormat::R8 && image.Format != cFormat::Rgb8) return false;
    if (!image.Pixels || image.Width < 1 || image.Height < 1) return false;
    int components = image.Format == cFormat::R8 ? 1 : 3;

    SaveBuffer.SetCount(kSaveBufferBytes);
    if (SaveBuffer.Count() != kSaveBufferBytes)
    {
        ReleaseSaveBuffer();
        return false;
    }
    SaveFile = file;

    jpeg_compress_struct cinfo;
    memset(&cinfo, 0, sizeof cinfo);
    ErrorManager error;
    jpeg_destination_mgr destination;
    cinfo.err = jpeg_std_error(&error.Base);
    error.Base.error_exit = ErrorExit;
    if (setjmp(error.Jump))
    {
        jpeg_destroy_compress(&cinfo);
        ReleaseSaveBuffer();
        return false;
    }
    jpeg_create_compress(&cinfo);

    // The colour space must be known to jpeg_set_defaults.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.input_components = components;
    cinfo.image_width = (JDIMENSION)image.Width;
    cinfo.image_height = (JDIMENSION)image.Height;
    cinfo.data_precision = 8;
    cinfo.input_gamma = 1.0;
    jpeg_set_quality(&cinfo, Quality, FALSE);

    destination.init_destination = InitDestination;
    destination.empty_output_buffer = EmptyOutputBuffer;
    destination.term_destination = TermDestination;
    destination.next_output_byte = SaveBuffer.Data();
    destination.free_in_buffer = kSaveBufferBytes;
    cinfo.dest = &destination;

    jpeg_start_compress(&cinfo, TRUE);
    int rowBytes = image.Width * components;
    // From the top of the picture (the block's last row) down.
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW row = image.Pixels + (int64_t)(image.Height - 1 - (int)cinfo.next_scanline) * rowBytes;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    ReleaseSaveBuffer();
    return true;
}
} // namespace quorl
