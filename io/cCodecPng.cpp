// PNG codec over libpng 1.6 with no libpng transformations: every colour type
// and bit depth is read (palettes to Rgb8/Rgba8, grey 1/2/4-bit widened to R8,
// grey + alpha to Rgba8/Rgba16, 16-bit samples swapped to little-endian);
// R8..Rgba16 level 0 is written. Blocks of 2^31 bytes or more, and libpng
// buffers above max(32 MB, file size), are refused; any libpng error gives
// false with every buffer released and the image empty. The file travels
// through libpng's I/O and memory pointers, so decodes on two threads share
// nothing.
#include "io/cCodecPng.h"

#include <png.h>

#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "core/cFile.h"
#include "core/cMath.h"
#include "io/cCodecBytes.h"
#include "io/cImage.h"

namespace quorl
{

namespace
{
// libpng's own buffers (a row of at most 10^6 pixels of 8 bytes, an inflated
// chunk of at most 8 MB, zlib state) stay below 32 MB, and a chunk it buffers
// cannot be larger than the file. Its chunk-size limit is only a warning in
// 1.6, so without this cap a 40-byte file declaring a 2 GB ancillary chunk
// would have that much allocated before the read runs short. The memory
// pointer is the file being decoded (null while encoding).
const png_alloc_size_t MaxLibpngBlock = (png_alloc_size_t)32 << 20;

png_voidp malloc_fn(png_structp png, png_alloc_size_t size)
{
    const cFile* source = (const cFile*)png_get_mem_ptr(png);
    png_alloc_size_t limit = MaxLibpngBlock;
    if (source && (png_alloc_size_t)source->GetSize() > limit) limit = (png_alloc_size_t)source->GetSize();
    return size > limit ? nullptr : malloc(size);
}
void free_fn(png_structp, png_voidp block)
{
    free(block);
}

// The I/O pointer is the cFile being read or written.
void user_read_data(png_structp png, png_bytep buffer, png_size_t n)
{
    if (n == 0) return;
    const cFile* file = (const cFile*)png_get_io_ptr(png);
    if (!file || n > (png_size_t)INT_MAX || file->ReadBytes(buffer, (int)n) != (int)n)
        png_error(png, "PNG data ends early");
}

void user_write_data(png_structp png, png_bytep data, png_size_t n)
{
    cFile* file = (cFile*)png_get_io_ptr(png);
    if (!file || n > (png_size_t)INT_MAX) png_error(png, "PNG output too large");
    file->WriteBytes(data, (int)n);
}

void user_flush_data(png_structp) {}

// Everything a decode owns; plain data, so a longjmp may pass over it.
struct DecodeState
{
    const cFile* File;
    png_structp Png;
    png_infop Info;
    unsigned char* Raw; // packed rows when they need unpacking (malloc)
    png_bytep* Rows;    // row pointers (malloc)
    int Channels;
};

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

// Palette indices (bitDepth bits each, packed rows of rowBytes) to Rgb8, or to
// Rgba8 with the tRNS alpha (255 past its entries); an index past the
// palette is black.
void ExpandPalette(const unsigned char* raw, size_t rowBytes, int bitDepth, png_colorp pal, int numPal,
                   png_bytep trans, int numTrans, cImage* image)
{
    const int bpp = image->Format == cFormat::Rgba8 ? 4 : 3;
    unsigned char* out = image->Pixels;
    for (int y = 0; y < image->Height; y++)
    {
        const unsigned char* row = raw + (size_t)y * rowBytes;
        for (int x = 0; x < image->Width; x++, out += bpp)
        {
            unsigned idx = PackedSample(row, (unsigned)x, bitDepth);
            if ((int)idx < numPal)
            {
                out[0] = pal[idx].red;
                out[1] = pal[idx].green;
                out[2] = pal[idx].blue;
            }
            else
                out[0] = out[1] = out[2] = 0;
            if (bpp == 4) out[3] = (int)idx < numTrans ? trans[idx] : 255;
        }
    }
}

// Grey at 1, 2 or 4 bits (packed rows of rowBytes) to R8, each sample scaled
// to a full byte.
void WidenGrey(const unsigned char* raw, size_t rowBytes, int bitDepth, cImage* image)
{
    const unsigned scale = 255u / ((1u << bitDepth) - 1);
    unsigned char* out = image->Pixels;
    for (int y = 0; y < image->Height; y++)
    {
        const unsigned char* row = raw + (size_t)y * rowBytes;
        for (int x = 0; x < image->Width; x++)
            *out++ = (unsigned char)(PackedSample(row, (unsigned)x, bitDepth) * scale);
    }
}

// The libpng part of decoding. Holds only trivially destructible locals:
// a libpng error jumps back to the setjmp below.
bool DecodeBody(DecodeState* st, cImage* image)
{
    if (setjmp(png_jmpbuf(st->Png))) return false;

    png_set_read_fn(st->Png, (png_voidp)st->File, user_read_data);
    png_set_sig_bytes(st->Png, 8);
    png_read_info(st->Png, st->Info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(st->Png, st->Info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    st->Channels = png_get_channels(st->Png, st->Info);
    int channels = st->Channels;
    if (width < 1 || height < 1 || width > (png_uint_32)INT_MAX || height > (png_uint_32)INT_MAX ||
        channels < 1 || channels > 4)
        return false;

    // Raw rows: ceil(channels * width * bitDepth / 8) bytes, checked in 64 bits.
    uint64_t rowBytes = ((uint64_t)channels * width * (uint64_t)bitDepth + 7) / 8;
    if (rowBytes * height > (uint64_t)cImage::MaxBlockBytes ||
        rowBytes != (uint64_t)png_get_rowbytes(st->Png, st->Info))
        return false;

    bool palette = colourType == PNG_COLOR_TYPE_PALETTE;
    bool unpack = palette || bitDepth < 8;
    cFormat::Enum format;
    if (palette)
    {
        png_bytep trans = nullptr;
        int numTrans = 0;
        bool alpha = png_get_tRNS(st->Png, st->Info, &trans, &numTrans, nullptr) != 0 && numTrans > 0;
        format = alpha ? cFormat::Rgba8 : cFormat::Rgb8;
    }
    else
        format = (cFormat::Enum)(channels + (bitDepth == 16 ? 4 : 0));

    if (!image->Create(format, (int)width, (int)height, 1, 1)) return false;
    unsigned char* target = image->Pixels;
    if (unpack)
    {
        st->Raw = (unsigned char*)malloc((size_t)(rowBytes * height));
        if (!st->Raw) return false;
        target = st->Raw;
    }
    st->Rows = (png_bytep*)malloc(sizeof(png_bytep) * height);
    if (!st->Rows) return false;
    for (png_uint_32 r = 0; r < height; r++)
        st->Rows[r] = target + (size_t)(height - 1 - r) * rowBytes;
    png_read_image(st->Png, st->Rows);
    png_read_end(st->Png, nullptr);
    free(st->Rows);
    st->Rows = nullptr;

    if (palette)
    {
        png_colorp pal = nullptr;
        int numPal = 0;
        if (!png_get_PLTE(st->Png, st->Info, &pal, &numPal)) numPal = 0;
        png_bytep trans = nullptr;
        int numTrans = 0;
        if (!png_get_tRNS(st->Png, st->Info, &trans, &numTrans, nullptr)) numTrans = 0;
        ExpandPalette(st->Raw, (size_t)rowBytes, bitDepth, pal, numPal, trans, numTrans, image);
    }
    else if (unpack)
        WidenGrey(st->Raw, (size_t)rowBytes, bitDepth, image);
    else if (bitDepth == 16)
    {
        // Below 2^31 bytes a block holds fewer than 2^30 samples: an int counts them.
        cMath::EndianSwap2(image->Pixels, (int)((size_t)width * height * channels));
    }
    return true;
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

    DecodeState st = {&file, nullptr, nullptr, nullptr, nullptr, 0};
    st.Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, (png_voidp)&file,
                                      malloc_fn, free_fn);
    if (!st.Png) return false;
    st.Info = png_create_info_struct(st.Png);
    if (!st.Info)
    {
        png_destroy_read_struct(&st.Png, nullptr, nullptr);
        return false;
    }
    bool ok = DecodeBody(&st, image);
    free(st.Rows);
    free(st.Raw);
    png_destroy_read_struct(&st.Png, &st.Info, nullptr);
    if (ok && st.Channels == 2)
        ok = image->ToFormat(image->Format == cFormat::Rg16 ? cFormat::Rgba16 : cFormat::Rgba8);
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
