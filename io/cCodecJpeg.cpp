// JPEG codec over libjpeg (the installed interface version, through the
// library's create macros). Decodes 1, 3 and 4 components (CMYK raw into
// Rgba8) from the whole in-memory file; encodes R8 and Rgb8. Library errors
// unwind with longjmp to a false result; a truncated stream fails instead of
// being padded. Refused before the image is made, with one log line: a
// Huffman-coded file whose data cannot hold a bit for each of its blocks, a
// scan that repeats what earlier scans coded, more than 500 scans, and decoder
// memory past the image block cap. The functions that call setjmp hold only
// plain locals.
#include "io/cCodecJpeg.h"

#include <cstdarg>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cImage.h"

namespace quorl
{
int cCodecJpeg::Quality = 75;

namespace
{
const int kSaveBufferBytes = 65535;

thread_local cList<unsigned char> SaveBuffer;
thread_local cFile* SaveFile = nullptr;

// Far more than any encoder writes; each scan may cost a pass over the
// picture's coefficients.
const int kMaxScans = 500;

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

// A decode's error manager, which also refuses scans that only repeat what
// is already coded and files of too many scans.
struct DecodeManager
{
    ErrorManager Error;
    jpeg_progress_mgr Progress;
    void (*DefaultEmit)(j_common_ptr, int);
    int LastScan;
    unsigned CodedComponents; // sequential files: components whose scan was read
};

// Logs why the file is refused and unwinds to the codec call.
[[noreturn]] void Refuse(j_common_ptr cinfo, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Refuse(j_common_ptr cinfo, const char* format, ...)
{
    // A plain buffer: nothing with a destructor may live across longjmp.
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    cLog::Message("cCodecJpeg: %s: refused", line);
    longjmp(((ErrorManager*)cinfo->err)->Jump, 1);
}

// Without backing store, libjpeg gives up on arrays past max_memory_to_use.
void DecodeErrorExit(j_common_ptr cinfo)
{
    if (cinfo->err->msg_code == JERR_NO_BACKING_STORE)
    {
        j_decompress_ptr d = (j_decompress_ptr)cinfo;
        Refuse(cinfo, "a %u x %u picture needs more than %lld bytes of decoder memory", d->image_width,
               d->image_height, (long long)cImage::MaxBlockBytes);
    }
    ErrorExit(cinfo);
}

// A scan that codes a band and bit already coded (or AC before its DC) is
// only a warning to libjpeg, which decodes it again; here it refuses the
// file. Any other warning keeps its default handling.
void EmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_BOGUS_PROGRESSION)
        Refuse(cinfo, "scan %d codes coefficient %d of component %d again or out of order",
               ((j_decompress_ptr)cinfo)->input_scan_number, cinfo->err->msg_parm.i[1],
               cinfo->err->msg_parm.i[0]);
    ((DecodeManager*)cinfo->err)->DefaultEmit(cinfo, level);
}

// Called before each step of input, so every scan is seen before its data
// is decoded.
void MonitorScans(j_common_ptr common)
{
    j_decompress_ptr cinfo = (j_decompress_ptr)common;
    DecodeManager* manager = (DecodeManager*)cinfo->err;
    const int scan = cinfo->input_scan_number;
    if (scan == manager->LastScan) return;
    manager->LastScan = scan;
    if (scan > kMaxScans) Refuse(common, "more than %d scans", kMaxScans);
    // Progressive scans are checked by libjpeg; a sequential file codes each
    // component once.
    if (cinfo->progressive_mode) return;
    for (int i = 0; i < cinfo->comps_in_scan; i++)
    {
        const int index = cinfo->cur_comp_info[i]->component_index;
        if (manager->CodedComponents & (1u << index))
            Refuse(common, "scan %d codes component %d again", scan, index);
        manager->CodedComponents |= 1u << index;
    }
}

// Huffman coding spends at least a bit on every 8 x 8 block of every
// component (progressive files in their DC scans); arithmetic coding may
// legally stop early. The bytes left after the first scan's header bound
// what the scans hold.
void RefuseBlocksNoDataHolds(j_decompress_ptr cinfo)
{
    if (cinfo->arith_code) return;
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo->num_components; i++)
        blocks += (uint64_t)cinfo->comp_info[i].width_in_blocks * cinfo->comp_info[i].height_in_blocks;
    const uint64_t bits = (uint64_t)cinfo->src->bytes_in_buffer * 8;
    if (bits >= blocks) return;
    Refuse((j_common_ptr)cinfo, "a %u x %u picture of %llu blocks cannot be coded in %llu bytes",
           cinfo->image_width, cinfo->image_height, (unsigned long long)blocks,
           (unsigned long long)cinfo->src->bytes_in_buffer);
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
    DecodeManager manager;
    jpeg_source_mgr source;
    source.init_source = InitSource;
    source.fill_input_buffer = FillInputBuffer;
    source.skip_input_data = SkipInputData;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = TermSource;
    source.next_input_byte = file.Data.Data();
    source.bytes_in_buffer = (size_t)size;
    cinfo.err = jpeg_std_error(&manager.Error.Base);
    manager.Error.Base.error_exit = DecodeErrorExit;
    manager.DefaultEmit = manager.Error.Base.emit_message;
    manager.Error.Base.emit_message = EmitMessage;
    manager.Progress.progress_monitor = MonitorScans;
    manager.LastScan = 0;
    manager.CodedComponents = 0;
    if (setjmp(manager.Error.Jump))
    {
        jpeg_destroy_decompress(&cinfo);
        image->Free();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &source;
    cinfo.progress = &manager.Progress;
    // The same cap as the image block; past it libjpeg refuses the arrays.
    cinfo.mem->max_memory_to_use = (long)cImage::MaxBlockBytes;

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
    if (format == cFormat::None || cImage::CheckedSize(format, width, height, 1, 1) < 0)
    {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    RefuseBlocksNoDataHolds(&cinfo);

    // Files of several scans are read whole here, so their refusals come
    // before the image is made.
    jpeg_start_decompress(&cinfo);
    // Every scan has been read (a file of one scan can have no other), so
    // the rows need no watching.
    cinfo.progress = nullptr;
    if (!image->Create(format, width, height, 1, 1))
    {
        jpeg_destroy_decompress(&cinfo);
        image->Free();
        return false;
    }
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
