// JPEG codec over libjpeg (the installed interface version, through the
// library's create macros). Decodes 1, 3 and 4 components (CMYK raw into
// Rgba8) from the whole in-memory file; encodes R8 and Rgb8. Library errors
// unwind with longjmp to a false result. A file lacking only its final EOI
// reads as libjpeg's memory source reads it; one whose data ends inside a
// scan is refused. Refused before the image is made, with one log line: a
// Huffman-coded file whose scans' coded bytes cannot hold a bit for each of
// its blocks, a scan that repeats what earlier scans coded, scans visiting
// more than 64 times the frame's blocks, more than 500 scans, and decoder
// memory that with the image passes the image block cap. The functions that
// call setjmp hold only plain locals.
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
// One scan per coefficient of one component is 64 passes over its blocks;
// the encoders' own scripts make about 10.
const int kMaxPasses = 64;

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
    uint64_t FrameBlocks;     // every component at its own sampling
    uint64_t VisitedBlocks;   // summed over the scans read so far
    bool FakeEnd;             // the data ran out and an EOI was supplied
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

// Without backing store, libjpeg gives up on arrays past max_memory_to_use,
// which is what the image block leaves of the cap.
void DecodeErrorExit(j_common_ptr cinfo)
{
    if (cinfo->err->msg_code == JERR_NO_BACKING_STORE)
    {
        j_decompress_ptr d = (j_decompress_ptr)cinfo;
        Refuse(cinfo, "a %u x %u picture needs more than %lld bytes of decoder memory beside its image",
               d->image_width, d->image_height, (long long)d->mem->max_memory_to_use);
    }
    ErrorExit(cinfo);
}

// A scan that codes a band and bit already coded (or AC before its DC) is
// only a warning to libjpeg, which decodes it again; here it refuses the
// file, as does a scan that needs bits past the end of the data (libjpeg
// would make the rest of it from zeros). Any other warning keeps its default
// handling.
void EmitMessage(j_common_ptr cinfo, int level)
{
    DecodeManager* manager = (DecodeManager*)cinfo->err;
    if (level < 0 && cinfo->err->msg_code == JWRN_BOGUS_PROGRESSION)
        Refuse(cinfo, "scan %d codes coefficient %d of component %d again or out of order",
               ((j_decompress_ptr)cinfo)->input_scan_number, cinfo->err->msg_parm.i[1],
               cinfo->err->msg_parm.i[0]);
    if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER && manager->FakeEnd)
        Refuse(cinfo, "the data ends inside scan %d", ((j_decompress_ptr)cinfo)->input_scan_number);
    manager->DefaultEmit(cinfo, level);
}

// The blocks a scan passes over: one component's own blocks, or every MCU
// of an interleaved scan.
uint64_t ScanBlocks(j_decompress_ptr cinfo)
{
    if (cinfo->comps_in_scan == 1)
    {
        const jpeg_component_info* c = cinfo->cur_comp_info[0];
        return (uint64_t)c->width_in_blocks * c->height_in_blocks;
    }
    return (uint64_t)cinfo->MCUs_per_row * cinfo->MCU_rows_in_scan * cinfo->blocks_in_MCU;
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
    // Each scan costs a pass over its blocks, whatever its data.
    manager->VisitedBlocks += ScanBlocks(cinfo);
    if (manager->VisitedBlocks > kMaxPasses * manager->FrameBlocks)
        Refuse(common, "scan %d passes over the picture's %llu blocks more than %d times", scan,
               (unsigned long long)manager->FrameBlocks, kMaxPasses);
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

// Every component at its own sampling.
uint64_t FrameBlocks(j_decompress_ptr cinfo)
{
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo->num_components; i++)
        blocks += (uint64_t)cinfo->comp_info[i].width_in_blocks * cinfo->comp_info[i].height_in_blocks;
    return blocks;
}

// The entropy-coded bytes of the scans, from the first scan's data to EOI,
// walked as libjpeg reads the markers: a stuffed FF 00 is one byte of data,
// restart markers and fill bytes none; the segments between scans, later
// scan headers and whatever follows EOI (or a marker libjpeg stops at) hold
// none either. The walk stops once enough bytes are counted.
uint64_t ScanDataBytes(const unsigned char* p, size_t n, uint64_t enough)
{
    uint64_t data = 0;
    size_t at = 0;
    bool inScan = true;
    while (at < n && data < enough)
    {
        if (inScan)
        {
            // Coded data runs to a marker other than a restart.
            while (at < n && data < enough)
            {
                const void* ff = memchr(p + at, 0xFF, n - at);
                const size_t next = ff ? (size_t)((const unsigned char*)ff - p) : n;
                data += next - at;
                at = next;
                if (at >= n) break;
                size_t code = at + 1;
                while (code < n && p[code] == 0xFF)
                    code++;
                if (code < n && p[code] == 0)
                    data++;
                else if (code < n && (p[code] & 0xF8) != 0xD0)
                    break;
                at = code + 1;
            }
            inScan = false;
            continue;
        }
        // Between segments libjpeg skips to the next FF, then over fill FFs.
        while (at < n && p[at] != 0xFF)
            at++;
        while (at < n && p[at] == 0xFF)
            at++;
        if (at >= n) break;
        const unsigned marker = p[at++];
        if (marker == 0 || (marker & 0xF8) == 0xD0 || marker == 0x01) continue; // no length
        const bool segment = marker == 0xDA || marker == 0xC4 || marker == 0xCC || marker == 0xDB ||
                             marker == 0xDC || marker == 0xDD || marker == 0xFE || (marker & 0xF0) == 0xE0;
        // EOI, or a marker libjpeg refuses.
        if (!segment || at + 2 > n) break;
        const size_t length = (size_t)p[at] << 8 | p[at + 1];
        at += length > 2 ? length : 2;
        inScan = marker == 0xDA;
    }
    return data;
}

// Huffman coding spends at least a bit on every 8 x 8 block of every
// component (progressive files in their DC scans); arithmetic coding may
// legally stop early. Only the scans' coded bytes count.
void RefuseBlocksNoDataHolds(j_decompress_ptr cinfo, uint64_t blocks)
{
    if (cinfo->arith_code) return;
    const uint64_t bytes =
        ScanDataBytes(cinfo->src->next_input_byte, cinfo->src->bytes_in_buffer, (blocks + 7) / 8);
    if (bytes * 8 >= blocks) return;
    Refuse((j_common_ptr)cinfo, "a %u x %u picture of %llu blocks cannot be coded in %llu bytes of scan data",
           cinfo->image_width, cinfo->image_height, (unsigned long long)blocks, (unsigned long long)bytes);
}

void InitSource(j_decompress_ptr) {}

// The whole file was handed over at once: asking for more means the data
// ended. As libjpeg's memory source does, an EOI is supplied with a warning,
// so a file lacking only its EOI reads; a scan that then needs more bits is
// refused (EmitMessage).
boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    ((DecodeManager*)cinfo->err)->FakeEnd = true;
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEnd;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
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
    manager.FrameBlocks = 0;
    manager.VisitedBlocks = 0;
    manager.FakeEnd = false;
    if (setjmp(manager.Error.Jump))
    {
        jpeg_destroy_decompress(&cinfo);
        image->Free();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &source;
    cinfo.progress = &manager.Progress;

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
    const int64_t imageBytes =
        format == cFormat::None ? -1 : cImage::CheckedSize(format, width, height, 1, 1);
    if (imageBytes < 0)
    {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    manager.FrameBlocks = FrameBlocks(&cinfo);
    RefuseBlocksNoDataHolds(&cinfo, manager.FrameBlocks);
    // The image and libjpeg's arrays (a multi-scan file's coefficients) share
    // the block cap; past it libjpeg refuses the arrays. Zero would mean no
    // limit.
    const int64_t left = cImage::MaxBlockBytes - imageBytes;
    cinfo.mem->max_memory_to_use = left > 0 ? (long)left : 1;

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
