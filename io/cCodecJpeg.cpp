// JPEG codec over libjpeg (the installed interface version, through the
// library's create macros). Decodes 1, 3 and 4 components (CMYK and YCCK
// into Rgb8) from the whole in-memory file; encodes R8 and Rgb8. Library
// errors unwind with longjmp to a false result. A file lacking only its
// final EOI reads as libjpeg's memory source reads it; one whose data ends
// inside a scan is refused. Refused before the image is made, with one log
// line, from a walk over the markers before the first pass: more than 500
// scans, scans visiting more than 64 times the frame's blocks, a
// Huffman-coded file whose decoded data cannot hold a bit for each of its
// blocks; then decoder memory that with the image passes the image block
// cap, and while the scans are read, a scan that repeats what earlier scans
// coded. The functions that call setjmp hold only plain locals.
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
// is already coded.
struct DecodeManager
{
    ErrorManager Error;
    jpeg_progress_mgr Progress;
    void (*DefaultEmit)(j_common_ptr, int);
    int LastScan;
    unsigned CodedComponents; // sequential files: components whose scan was read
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

// Called before each step of input, so every scan is seen before its data
// is decoded. Progressive scans are checked by libjpeg; a sequential file
// codes each component once.
void MonitorScans(j_common_ptr common)
{
    j_decompress_ptr cinfo = (j_decompress_ptr)common;
    DecodeManager* manager = (DecodeManager*)cinfo->err;
    const int scan = cinfo->input_scan_number;
    if (scan == manager->LastScan || cinfo->progressive_mode) return;
    manager->LastScan = scan;
    for (int i = 0; i < cinfo->comps_in_scan; i++)
    {
        const int index = cinfo->cur_comp_info[i]->component_index;
        if (manager->CodedComponents & (1u << index))
            Refuse(common, "scan %d codes component %d again", scan, index);
        manager->CodedComponents |= 1u << index;
    }
}

// The frame and its first scan as libjpeg holds them after the header.
cCodecJpeg::Frame FrameOf(j_decompress_ptr cinfo)
{
    cCodecJpeg::Frame frame = {};
    frame.Count = cinfo->num_components < cCodecJpeg::kMaxComponents ? cinfo->num_components
                                                                     : cCodecJpeg::kMaxComponents;
    for (int i = 0; i < frame.Count; i++)
    {
        const jpeg_component_info& c = cinfo->comp_info[i];
        frame.Components[i] = {c.component_id, c.h_samp_factor, c.v_samp_factor, c.width_in_blocks,
                               c.height_in_blocks};
    }
    frame.FirstScanCount = cinfo->comps_in_scan;
    for (int i = 0; i < cinfo->comps_in_scan && i < 4; i++)
        frame.FirstScan[i] = cinfo->cur_comp_info[i]->component_index;
    frame.RestartInterval = cinfo->restart_interval;
    return frame;
}

// ---- The walk over the scans' markers

bool IsRestart(int marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

// One stretch of coded data: its bytes (a stuffed FF 00 is one, fill FFs
// none) and the marker that ends it, -1 where the data ends first.
struct Stretch
{
    uint64_t Bytes;
    int Marker;
};

// Reads coded data from *at to the next marker, as libjpeg's entropy
// decoders do; *at is left after a restart marker, or on the FF of any
// other marker.
Stretch NextStretch(const unsigned char* p, size_t n, size_t* at)
{
    Stretch s = {0, -1};
    size_t i = *at;
    while (i < n)
    {
        const void* ff = memchr(p + i, 0xFF, n - i);
        const size_t next = ff ? (size_t)((const unsigned char*)ff - p) : n;
        s.Bytes += next - i;
        i = next;
        if (i >= n) break;
        size_t code = i + 1;
        while (code < n && p[code] == 0xFF)
            code++;
        if (code >= n)
        {
            i = n;
            break;
        }
        if (p[code] == 0)
        {
            s.Bytes++;
            i = code + 1;
            continue;
        }
        s.Marker = p[code];
        if (IsRestart(s.Marker)) i = code + 1;
        break;
    }
    *at = i;
    return s;
}

// The blocks one scan's data can give a bit each, reading its stretches as
// libjpeg's decoders take them: with no restart interval only the first
// (a marker ends the scan's decoding), else one stretch an interval, each
// giving at most its interval's blocks, past restart markers as libjpeg's
// resync follows them; stretches it skips give none. *at is left on the
// marker that ends the scan.
uint64_t ScanCovers(const unsigned char* p, size_t n, size_t* at, uint64_t mcus, uint64_t mcuBlocks,
                    unsigned interval)
{
    const uint64_t intervals = interval ? (mcus + interval - 1) / interval : 1;
    const uint64_t full = (interval ? interval : mcus) * mcuBlocks;
    uint64_t covered = 0;
    Stretch s = NextStretch(p, n, at);
    bool waiting = false; // the decoder stands before s.Marker: the interval gets nothing
    for (uint64_t i = 0; i < intervals; i++)
    {
        const uint64_t blocks = i + 1 < intervals ? full : mcus * mcuBlocks - i * full;
        if (!waiting) covered += s.Bytes * 8 < blocks ? s.Bytes * 8 : blocks;
        // Past the last interval, or at a marker that is no restart (which
        // stops the decoder for the rest of the scan), nothing more is read.
        if (i + 1 == intervals || !IsRestart(s.Marker)) break;
        // After interval i libjpeg wants RSTn, n = i mod 8.
        waiting = false;
        for (;;)
        {
            if (!IsRestart(s.Marker))
            {
                waiting = true;
                break;
            }
            const int ahead = (s.Marker - 0xD0 - (int)(i & 7)) & 7;
            if (ahead == 1 || ahead == 2)
            {
                // One of the next two: kept for a later interval.
                waiting = true;
                break;
            }
            if (ahead < 6)
            {
                // The one wanted, or too far off to judge: taken.
                s = NextStretch(p, n, at);
                break;
            }
            // An earlier one: skipped with the data after it.
            s = NextStretch(p, n, at);
        }
        if (waiting && !IsRestart(s.Marker)) break;
    }
    while (IsRestart(s.Marker))
        s = NextStretch(p, n, at);
    return covered;
}

// The marker segments libjpeg reads between scans by their length.
bool IsSkippedSegment(unsigned marker)
{
    return marker == 0xC4 || marker == 0xCC || marker == 0xDB || marker == 0xDC || marker == 0xFE ||
           (marker & 0xF0) == 0xE0;
}
} // namespace

// ---- The scans of a stream

cCodecJpeg::ScanTally cCodecJpeg::TallyScans(const unsigned char* data, size_t size, const Frame& frame,
                                             const ScanLimits& limits)
{
    ScanTally tally = {};
    const unsigned char* p = data;
    const size_t n = size;
    size_t at = 0;
    int scan[4];
    int count = frame.FirstScanCount;
    for (int i = 0; i < count; i++)
        scan[i] = frame.FirstScan[i];
    unsigned interval = frame.RestartInterval;
    for (;;)
    {
        // The scan's MCUs: one component's own blocks, or the frame in MCUs
        // of each component's sampling (ceil(blocks / h) is the frame's MCUs
        // across, whichever component).
        uint64_t mcus, mcuBlocks;
        const Component& first = frame.Components[scan[0]];
        if (count == 1)
        {
            mcus = (uint64_t)first.WidthInBlocks * first.HeightInBlocks;
            mcuBlocks = 1;
        }
        else
        {
            mcus = (uint64_t)((first.WidthInBlocks + first.H - 1) / first.H) *
                   ((first.HeightInBlocks + first.V - 1) / first.V);
            mcuBlocks = 0;
            for (int i = 0; i < count; i++)
                mcuBlocks += (uint64_t)frame.Components[scan[i]].H * frame.Components[scan[i]].V;
        }
        tally.Scans++;
        tally.Passes += mcus * mcuBlocks;
        if (tally.Scans > limits.Scans || tally.Passes > limits.Passes)
        {
            tally.PastLimits = true;
            return tally;
        }
        tally.Covered += ScanCovers(p, n, &at, mcus, mcuBlocks, interval);

        // Segments up to the next scan header; libjpeg skips to the next FF,
        // then over fill FFs, between them. EOI, data's end or a marker
        // libjpeg refuses ends the walk.
        count = 0;
        while (count == 0)
        {
            while (at < n && p[at] != 0xFF)
                at++;
            while (at < n && p[at] == 0xFF)
                at++;
            if (at >= n) return tally;
            const unsigned marker = p[at++];
            if (marker == 0 || IsRestart((int)marker) || marker == 0x01) continue; // no length
            if (at + 2 > n) return tally;
            const size_t length = (size_t)p[at] << 8 | p[at + 1];
            if (marker == 0xDD)
            {
                if (length != 4 || at + 4 > n) return tally;
                interval = (unsigned)p[at + 2] << 8 | p[at + 3];
            }
            else if (marker == 0xDA)
            {
                // As libjpeg reads a scan header: 1 to 4 components of the frame.
                const int components = at + 2 < n ? p[at + 2] : 0;
                if (components < 1 || components > 4 || length != (size_t)(components * 2 + 6) ||
                    at + length > n)
                    return tally;
                for (int i = 0; i < components; i++)
                {
                    int index = 0;
                    while (index < frame.Count && frame.Components[index].Id != p[at + 3 + 2 * i])
                        index++;
                    if (index == frame.Count) return tally;
                    scan[i] = index;
                }
                count = components;
            }
            else if (!IsSkippedSegment(marker))
                return tally;
            at += length > 2 ? length : 2;
        }
    }
}

namespace
{
// The scans' walk, before the first pass: too many scans or passes, or a
// Huffman-coded file whose decoded data cannot give each block a bit (the
// least such coding spends; arithmetic coding may legally stop early).
void RefuseScans(j_decompress_ptr cinfo)
{
    const cCodecJpeg::Frame frame = FrameOf(cinfo);
    uint64_t blocks = 0;
    for (int i = 0; i < frame.Count; i++)
        blocks += (uint64_t)frame.Components[i].WidthInBlocks * frame.Components[i].HeightInBlocks;
    const cCodecJpeg::ScanTally tally = cCodecJpeg::TallyScans(
        cinfo->src->next_input_byte, cinfo->src->bytes_in_buffer, frame, {kMaxScans, kMaxPasses * blocks});
    if (tally.Scans > kMaxScans) Refuse((j_common_ptr)cinfo, "more than %d scans", kMaxScans);
    if (tally.PastLimits)
        Refuse((j_common_ptr)cinfo, "scan %d passes over the picture's %llu blocks more than %d times",
               tally.Scans, (unsigned long long)blocks, kMaxPasses);
    if (cinfo->arith_code || tally.Covered >= blocks) return;
    Refuse((j_common_ptr)cinfo,
           "a %u x %u picture of %llu blocks cannot be coded by the scan data libjpeg decodes, a bit a block "
           "for %llu",
           cinfo->image_width, cinfo->image_height, (unsigned long long)blocks,
           (unsigned long long)tally.Covered);
}

// Red, green and blue from the CMYK values as libjpeg delivers them (the
// inverted form CMYK writers store): C x K / 255 and so on, rounded.
void CmykToRgb(const unsigned char* cmyk, unsigned char* rgb, int width)
{
    for (int x = 0; x < width; x++, cmyk += 4, rgb += 3)
    {
        const unsigned k = cmyk[3];
        for (int c = 0; c < 3; c++)
            rgb[c] = (unsigned char)((2 * cmyk[c] * k + 255) / 510);
    }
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
        // CMYK, as libjpeg gives YCCK too: read as RGB.
        format = cinfo.out_color_space == JCS_CMYK ? cFormat::Rgb8 : cFormat::None;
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
    RefuseScans(&cinfo);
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
    const int rowBytes = width * cFormat::BytesPerPixel(format);
    // CMYK rows pass through a row of libjpeg's, freed with the decoder.
    JSAMPARRAY cmyk = cinfo.output_components == 4
                          ? (*cinfo.mem->alloc_sarray)((j_common_ptr)&cinfo, JPOOL_IMAGE, width * 4, 1)
                          : nullptr;
    // The first scanline is the top of the picture: the block's last row.
    while (cinfo.output_scanline < cinfo.output_height)
    {
        JSAMPROW row = image->Pixels + (int64_t)(height - 1 - (int)cinfo.output_scanline) * rowBytes;
        jpeg_read_scanlines(&cinfo, cmyk ? cmyk : &row, 1);
        if (cmyk) CmykToRgb(cmyk[0], row, width);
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
