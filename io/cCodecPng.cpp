// PNG codec over libpng 1.6, no libpng transformations: every colour type and
// depth is read (palettes to Rgb8/Rgba8, low-depth grey to R8, grey + alpha to
// Rgba8/Rgba16, 16-bit little-endian), once, straight into the answer; R8 to
// Rgba16 level 0 is written. Refused before the image: answers past the 2 GiB
// cap, rows the image data cannot inflate to, rows costing libpng more than
// their bytes pay for. Other chunks are skipped; any error gives false, empty.
#include "io/cCodecPng.h"

#include <png.h>

#include <climits>
#include <csetjmp>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cFile.h"
#include "core/cLog.h"
#include "core/cMath.h"
#include "io/cCodecBytes.h"
#include "io/cImage.h"

namespace quorl
{

namespace
{
// What a decode may hold beside its image: libpng's structures, zlib and row
// buffers, and the codec's own row, all allocated through malloc_fn.
const size_t MinWorkingSpace = (size_t)64 << 20;
// Without a working space (encoding) one libpng buffer may take this much.
const png_alloc_size_t MaxEncodeBlock = (png_alloc_size_t)32 << 20;
// The largest chunk libpng buffers for the codec: a palette of 768 bytes.
const png_alloc_size_t MaxChunkBuffer = (png_alloc_size_t)64 << 10;
// Deflate gives at most 258 bytes for two bits of a stream.
const uint64_t MaxInflateRatio = 1032;

// The bytes a decode's allocations hold, against its limit.
struct WorkingSpace
{
    size_t Limit;
    size_t Held;
};

// Every block carries its size in front, so free_fn can give it back to the
// working space; the header keeps the block's alignment.
const size_t BlockHeader = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t)
                                                                      : sizeof(size_t);

png_voidp malloc_fn(png_structp png, png_alloc_size_t size)
{
    WorkingSpace* space = (WorkingSpace*)png_get_mem_ptr(png);
    if (space ? size > space->Limit - space->Held : size > MaxEncodeBlock) return nullptr;
    unsigned char* block = (unsigned char*)malloc(size + BlockHeader);
    if (!block) return nullptr;
    memcpy(block, &size, sizeof size);
    if (space) space->Held += size;
    return block + BlockHeader;
}
void free_fn(png_structp png, png_voidp block)
{
    if (!block) return;
    unsigned char* start = (unsigned char*)block - BlockHeader;
    WorkingSpace* space = (WorkingSpace*)png_get_mem_ptr(png);
    if (space)
    {
        size_t size;
        memcpy(&size, start, sizeof size);
        space->Held -= size;
    }
    free(start);
}

void user_write_data(png_structp png, png_bytep data, png_size_t n)
{
    cFile* file = (cFile*)png_get_io_ptr(png);
    if (!file || n > (png_size_t)INT_MAX) png_error(png, "PNG output too large");
    file->WriteBytes(data, (int)n);
}

void user_flush_data(png_structp) {}

struct EncodeState
{
    cFile* File;
    png_structp Png;
    png_infop Info;
    unsigned char* Scratch; // one byte-swapped 16-bit row (malloc)
};

const int ColourTypes[8] = {PNG_COLOR_TYPE_GRAY,      PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                            PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_GRAY,       PNG_COLOR_TYPE_GRAY_ALPHA,
                            PNG_COLOR_TYPE_RGB,       PNG_COLOR_TYPE_RGB_ALPHA};

// Sample x of a packed row at bitDepth bits a sample, most significant bits first.
inline unsigned PackedSample(const unsigned char* row, unsigned x, int bitDepth)
{
    if (bitDepth == 8) return row[x];
    size_t bit = (size_t)x * bitDepth;
    return (row[bit >> 3] >> (8 - bitDepth - (bit & 7))) & ((1u << bitDepth) - 1);
}

// How a packed PNG row becomes pixels of the answer's format.
enum class Unpack
{
    None,       // rows are the answer's own (16-bit samples swapped afterwards)
    Palette,    // indices to Rgb8, or Rgba8 with the tRNS alpha
    GreyLow,    // 1, 2 or 4-bit grey to R8, scaled to a full byte
    GreyAlpha8, // (g, a) to Rgba8 (g, g, g, a)
    GreyAlpha16 // big-endian (g, a) to little-endian Rgba16 (g, g, g, a)
};

struct Converter
{
    Unpack Kind;
    int BitDepth;
    int OutBytes; // bytes of an answer pixel
    png_colorp Palette;
    int NumPalette;
    png_bytep Trans;
    int NumTrans;
};

// A row libpng hands the codec: `Cols` pixels for the answer's row at `Out`,
// pixel i going to column First + i * Step.
struct RowTarget
{
    unsigned char* Out;
    unsigned Cols, First, Step;
};

// Converts a packed row into the pixels of its target (step > 1 for an
// interlaced pass). A palette index past the entries is black, its alpha 255
// past the tRNS entries; grey and alpha give the bytes the image's own Rg to
// Rgba conversion gives; rows of the answer's own format are only spread.
void ConvertRow(const Converter& c, const unsigned char* row, const RowTarget& to)
{
    const unsigned count = to.Cols;
    const size_t stride = (size_t)to.Step * c.OutBytes;
    unsigned char* out = to.Out + (size_t)to.First * c.OutBytes;
    switch (c.Kind)
    {
    case Unpack::Palette:
        for (unsigned x = 0; x < count; x++, out += stride)
        {
            unsigned idx = PackedSample(row, x, c.BitDepth);
            if ((int)idx < c.NumPalette)
            {
                out[0] = c.Palette[idx].red;
                out[1] = c.Palette[idx].green;
                out[2] = c.Palette[idx].blue;
            }
            else
                out[0] = out[1] = out[2] = 0;
            if (c.OutBytes == 4) out[3] = (int)idx < c.NumTrans ? c.Trans[idx] : 255;
        }
        break;
    case Unpack::GreyLow:
    {
        const unsigned scale = 255u / ((1u << c.BitDepth) - 1);
        for (unsigned x = 0; x < count; x++, out += stride)
            *out = (unsigned char)(PackedSample(row, x, c.BitDepth) * scale);
        break;
    }
    case Unpack::GreyAlpha8:
        for (unsigned x = 0; x < count; x++, out += stride, row += 2)
        {
            out[0] = out[1] = out[2] = row[0];
            out[3] = row[1];
        }
        break;
    case Unpack::GreyAlpha16:
        for (unsigned x = 0; x < count; x++, out += stride, row += 4)
        {
            out[0] = out[2] = out[4] = row[1];
            out[1] = out[3] = out[5] = row[0];
            out[6] = row[3];
            out[7] = row[2];
        }
        break;
    case Unpack::None:
        for (unsigned x = 0; x < count; x++, out += stride, row += c.OutBytes)
            memcpy(out, row, (size_t)c.OutBytes);
        break;
    }
}

// Everything a decode owns; plain data, so a longjmp may pass over it.
struct DecodeState
{
    const cFile* File;
    png_structp Png;
    png_infop Info;
    WorkingSpace Space;
    png_bytep Row;      // one packed row when rows need converting (png_malloc)
    Converter Conv;     // how Row becomes pixels
    RowTarget Pending;  // where Row goes once libpng has filled it (Out null: nowhere)
    bool Reading;       // libpng is reading rows, of a picture
    bool Interlaced;    // interlaced or not,
    png_uint_32 Height; // this many rows high
    uint64_t Tail;      // bytes libpng has read since the last row
    bool Stopped;       // the read stopped past the last row
    int SwappedSamples; // 16-bit samples of the answer to put least significant byte first
};

// After the last row libpng inflates the rest of the stream, 1 KiB at a time,
// to see it end; nothing there is used. Past this many bytes read for it the
// read stops, the picture whole: an end far off costs no more than a near one.
const uint64_t MaxTail = 64 << 10;

// Whether libpng has handed over every row (it then only seeks the stream's end).
bool PastLastRow(const DecodeState* st)
{
    if (!st->Reading) return false;
    return st->Interlaced ? png_get_current_pass_number(st->Png) >= 7
                          : png_get_current_row_number(st->Png) >= st->Height;
}

// The I/O pointer is the decode's state, which holds the cFile being read.
void user_read_data(png_structp png, png_bytep buffer, png_size_t n)
{
    if (n == 0) return;
    DecodeState* st = (DecodeState*)png_get_io_ptr(png);
    if (PastLastRow(st) && (st->Tail += n) > MaxTail)
    {
        st->Stopped = true;
        png_longjmp(png, 1);
    }
    if (n > (png_size_t)INT_MAX || st->File->ReadBytes(buffer, (int)n) != (int)n)
        png_error(png, "PNG data ends early");
}

// Puts the row libpng last filled into the answer, when it has not gone yet.
void FinishRow(DecodeState* st)
{
    if (st->Pending.Out) ConvertRow(st->Conv, st->Row, st->Pending);
    st->Pending.Out = nullptr;
}

// The rows are all in the answer: its 16-bit samples become little-endian.
bool FinishImage(DecodeState* st, cImage* image)
{
    FinishRow(st);
    cMath::EndianSwap2(image->Pixels, st->SwappedSamples);
    return true;
}

// Logs why the file is refused; the caller answers false.
bool Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool Refuse(const char* format, ...)
{
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    cLog::Message("cCodecPng: %s: refused", line);
    return false;
}

const uint32_t ChunkIdat = 0x49444154u;

inline uint32_t Be32(const unsigned char* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The rows libpng hands over and the bytes the inflated stream holds for
// them: the picture's rows, or for an interlaced picture those of each pass
// that has pixels; each row is its filter byte and its packed pixels.
struct RowCount
{
    uint64_t Rows;
    uint64_t Bytes;
};

RowCount RowsOf(uint32_t width, uint32_t height, int bitsPerPixel, bool interlaced)
{
    RowCount count = {};
    for (int pass = 0; pass < (interlaced ? 7 : 1); pass++)
    {
        uint64_t cols = interlaced ? PNG_PASS_COLS(width, pass) : width;
        uint64_t rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
        if (!cols || !rows) continue;
        count.Rows += rows;
        count.Bytes += rows * ((cols * bitsPerPixel + 7) / 8 + 1);
    }
    return count;
}

// The bytes of the image data as libpng reads them: the run of IDAT chunks
// from the first, a chunk cut by the end of the file counting only what is
// there. A length libpng refuses (2^31 or more) ends the walk.
uint64_t IdatBytes(const cFile& file, uint64_t first)
{
    const unsigned char* data = file.Data.Data();
    const uint64_t end = (uint64_t)file.GetSize();
    uint64_t pos = first, total = 0;
    while (pos + 8 <= end && Be32(data + pos + 4) == ChunkIdat)
    {
        uint32_t length = Be32(data + pos);
        if (length > PNG_UINT_31_MAX) break;
        total += length < end - (pos + 8) ? length : end - (pos + 8);
        pos += 12 + (uint64_t)length;
    }
    return total;
}

// Sets libpng's limits before it reads a chunk: pictures as large as the
// block cap, no chunk kept in its cache, buffers only as large as the chunks
// the codec reads; every ancillary chunk but tRNS, and every unknown one,
// is passed over unread (its CRC still checked) instead of inflated or kept.
void SetReadLimits(png_structp png)
{
    png_set_user_limits(png, (png_uint_32)cImage::MaxBlockBytes, (png_uint_32)cImage::MaxBlockBytes);
    png_set_chunk_cache_max(png, 1);
    png_set_chunk_malloc_max(png, MaxChunkBuffer);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
}

// libpng spends about 50 ns on a row whatever its width, as long as a CRC
// pass over some 200 bytes: past the first FreeRows, each row's work must be
// paid for by the bytes of the answer and of the file, RowPasses passes over
// them (half what a decode may spend on them), or the picture is refused.
const uint64_t RowCostBytes = 256;
const uint64_t RowPasses = 64;
const uint64_t FreeRows = 4000000;

// The libpng part of decoding. Holds only trivially destructible locals:
// a libpng error jumps back to the setjmp below, as does the stop past the
// last row, which keeps the picture.
bool DecodeBody(DecodeState* st, cImage* image)
{
    if (setjmp(png_jmpbuf(st->Png))) return st->Stopped && FinishImage(st, image);

    png_set_read_fn(st->Png, (png_voidp)st, user_read_data);
    png_set_sig_bytes(st->Png, 8);
    SetReadLimits(st->Png);
    png_read_info(st->Png, st->Info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(st->Png, st->Info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    int channels = png_get_channels(st->Png, st->Info);
    if (width < 1 || height < 1 || width > (png_uint_32)INT_MAX || height > (png_uint_32)INT_MAX ||
        channels < 1 || channels > 4)
        return false;
    const uint64_t rowBytes = ((uint64_t)channels * width * (uint64_t)bitDepth + 7) / 8;
    if (rowBytes != (uint64_t)png_get_rowbytes(st->Png, st->Info)) return false;

    Converter& conv = st->Conv;
    conv = {Unpack::None, bitDepth, 0, nullptr, 0, nullptr, 0};
    cFormat::Enum format;
    if (colourType == PNG_COLOR_TYPE_PALETTE)
    {
        if (!png_get_PLTE(st->Png, st->Info, &conv.Palette, &conv.NumPalette)) conv.NumPalette = 0;
        if (!png_get_tRNS(st->Png, st->Info, &conv.Trans, &conv.NumTrans, nullptr)) conv.NumTrans = 0;
        format = conv.NumTrans > 0 ? cFormat::Rgba8 : cFormat::Rgb8;
        conv.Kind = Unpack::Palette;
    }
    else if (bitDepth < 8)
    {
        format = cFormat::R8;
        conv.Kind = Unpack::GreyLow;
    }
    else if (channels == 2)
    {
        format = bitDepth == 16 ? cFormat::Rgba16 : cFormat::Rgba8;
        conv.Kind = bitDepth == 16 ? Unpack::GreyAlpha16 : Unpack::GreyAlpha8;
    }
    else
        format = (cFormat::Enum)(channels + (bitDepth == 16 ? 4 : 0));
    conv.OutBytes = cFormat::BytesPerPixel(format);
    const bool interlaced = interlace != PNG_INTERLACE_NONE;
    // Rows of the answer's own format, not interlaced, go straight into it.
    const bool direct = conv.Kind == Unpack::None && !interlaced;

    // Everything below is judged before the image is made.
    const int64_t answer = cImage::CheckedSize(format, (int)width, (int)height, 1, 1);
    if (answer < 0)
        return Refuse("a %u x %u picture in format %d passes the %lld-byte block cap", width, height,
                      (int)format, (long long)cImage::MaxBlockBytes);
    // libpng holds two rows of the picture (a few bytes over, for its
    // alignment), the codec one more when it converts or spreads them.
    const uint64_t rowsHeld = 2 * (rowBytes + 256) + (direct ? 0 : rowBytes);
    if (rowsHeld + ((uint64_t)256 << 10) > (uint64_t)(st->Space.Limit - st->Space.Held))
        return Refuse("rows of %llu bytes pass the %zu-byte working space", (unsigned long long)rowBytes,
                      st->Space.Limit);
    const RowCount rows = RowsOf(width, height, channels * bitDepth, interlaced);
    const uint64_t need = rows.Bytes;
    // png_read_info stops after the first IDAT chunk's header.
    const uint64_t idat = st->File->Pos >= 8 ? IdatBytes(*st->File, (uint64_t)st->File->Pos - 8) : 0;
    if (idat < 2 || need > (idat - 2) * MaxInflateRatio)
        return Refuse(
            "a %u x %u picture needs %llu bytes of rows, %llu bytes of image data give at most %llu", width,
            height, (unsigned long long)need, (unsigned long long)idat,
            (unsigned long long)(idat < 2 ? 0 : (idat - 2) * MaxInflateRatio));
    const uint64_t paid = (uint64_t)answer + (uint64_t)st->File->GetSize();
    if (rows.Rows > FreeRows && (rows.Rows - FreeRows) * RowCostBytes > RowPasses * paid)
        return Refuse("a %u x %u picture's %llu rows cost libpng more than its %llu bytes pay for", width,
                      height, (unsigned long long)rows.Rows, (unsigned long long)paid);

    if (!image->Create(format, (int)width, (int)height, 1, 1)) return false;
    // Below 2^31 bytes a block holds fewer than 2^30 samples: an int counts them.
    if (conv.Kind == Unpack::None && bitDepth == 16)
        st->SwappedSamples = (int)((size_t)width * height * channels);
    if (!direct) st->Row = (png_bytep)png_malloc(st->Png, (png_alloc_size_t)rowBytes);
    st->Interlaced = interlaced;
    st->Height = height;
    st->Reading = true;
    // Rows come pass by pass for an interlaced picture (libpng's interlace
    // handling would ask for every row of the picture in each pass), each
    // pass row spread over its columns; libpng copies a whole picture row's
    // bytes into the buffer whatever the pass. The answer is bottom row first.
    const size_t outRow = (size_t)width * conv.OutBytes;
    png_start_read_image(st->Png);
    for (int pass = 0; pass < (interlaced ? 7 : 1); pass++)
    {
        png_uint_32 cols = interlaced ? PNG_PASS_COLS(width, pass) : width;
        png_uint_32 passRows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
        if (!cols || !passRows) continue;
        for (png_uint_32 r = 0; r < passRows; r++)
        {
            png_uint_32 y = interlaced ? PNG_ROW_FROM_PASS_ROW(r, pass) : r;
            unsigned char* out = image->Pixels + (size_t)(height - 1 - y) * outRow;
            if (direct)
            {
                png_read_row(st->Png, out, nullptr);
                continue;
            }
            st->Pending = {out, cols, interlaced ? (unsigned)PNG_PASS_START_COL(pass) : 0u,
                           interlaced ? 1u << PNG_PASS_COL_SHIFT(pass) : 1u};
            png_read_row(st->Png, st->Row, nullptr);
            FinishRow(st);
        }
    }
    // Nothing after the image data is used: png_read_end is not called, so
    // damage past the rows cannot refuse a picture whose rows have all read.
    return FinishImage(st, image);
}

// The libpng part of encoding; the same rule on locals as DecodeBody.
bool EncodeBody(EncodeState* st, const cImage& image)
{
    if (setjmp(png_jmpbuf(st->Png))) return false;

    png_set_write_fn(st->Png, st->File, user_write_data, user_flush_data);
    int f = image.Format;
    bool deep = f >= cFormat::R16;
    png_set_IHDR(st->Png, st->Info, (png_uint_32)image.Width, (png_uint_32)image.Height, deep ? 16 : 8,
                 ColourTypes[f - 1], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(st->Png, st->Info);

    size_t rowBytes = (size_t)image.Width * cFormat::BytesPerPixel(image.Format);
    if (deep)
    {
        st->Scratch = (unsigned char*)malloc(rowBytes);
        if (!st->Scratch) return false;
    }
    for (int y = image.Height - 1; y >= 0; y--)
    {
        unsigned char* row = image.Pixels + (size_t)y * rowBytes;
        if (deep)
        {
            memcpy(st->Scratch, row, rowBytes);
            cMath::EndianSwap2(st->Scratch, (int)(rowBytes / 2));
            row = st->Scratch;
        }
        png_write_row(st->Png, row);
    }
    png_write_end(st->Png, st->Info);
    return true;
}
} // namespace

int cCodecPng::CheckMagic(unsigned magic, const char*)
{
    return (magic & ~0xFFu) == 0x474E5000u ? 1 : 0;
}

bool cCodecPng::Decode(const cFile& file, cImage* image)
{
    image->Free();
    int rest = file.GetSize() - file.Pos;
    if (file.GetSize() >= 5)
    {
        unsigned magic = rest >= 4 ? cCodecBytes::Get32(&file.Data[file.Pos]) : 0;
        if (!CheckMagic(magic, nullptr)) return false;
    }
    unsigned char sig[8];
    if (file.ReadBytes(sig, 8) != 8 || png_sig_cmp(sig, 0, 8) != 0) return false;

    DecodeState st = {};
    st.File = &file;
    st.Space = {MinWorkingSpace, 0};
    if ((size_t)file.GetSize() > st.Space.Limit) st.Space.Limit = (size_t)file.GetSize();
    st.Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, (png_voidp)&st.Space,
                                      malloc_fn, free_fn);
    if (!st.Png) return false;
    st.Info = png_create_info_struct(st.Png);
    if (!st.Info)
    {
        png_destroy_read_struct(&st.Png, nullptr, nullptr);
        return false;
    }
    bool ok = DecodeBody(&st, image);
    png_free(st.Png, st.Row);
    png_destroy_read_struct(&st.Png, &st.Info, nullptr);
    if (!ok) image->Free();
    return ok;
}

bool cCodecPng::Encode(const cImage& image, cFile* file)
{
    if (image.Format < cFormat::R8 || image.Format > cFormat::Rgba16 || !image.Pixels) return false;
    EncodeState st = {file, nullptr, nullptr, nullptr};
    st.Png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, nullptr, malloc_fn,
                                       free_fn);
    if (!st.Png) return false;
    st.Info = png_create_info_struct(st.Png);
    if (!st.Info)
    {
        png_destroy_write_struct(&st.Png, nullptr);
        return false;
    }
    bool ok = EncodeBody(&st, image);
    free(st.Scratch);
    png_destroy_write_struct(&st.Png, &st.Info);
    return ok;
}

} // namespace quorl
