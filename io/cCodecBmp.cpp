// BMP codec: 40-byte information header, 1/4/8-bit palettes and 24-bit to
// Rgb8, 32-bit to Rgba8 (fourth byte kept as alpha), compression 0 or 3 (a
// 32-bit file's masks applied unless they are the usual 0xFF0000, 0xFF00,
// 0xFF; masks that are not one run of bits each, or overlap, refused),
// pixels read from the file header's offset. Writes R8, Rgb8 and Rgba8 bottom-up. Header fields are checked
// against the bytes the file holds before anything is allocated; a failed
// decode leaves the image empty.
#include "io/cCodecBmp.h"

#include <climits>
#include <cstring>

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cCodecBytes.h"
#include "io/cImage.h"

namespace quorl
{
namespace
{
const int kFileHeader = 14;
const int kInfoHeader = 40;

int I32(const unsigned char* p)
{
    return (int)cCodecBytes::Get32(p);
}

int BytesLeft(const cFile& file)
{
    return file.GetSize() - file.Pos;
}

// Row bytes rounded up to a multiple of 4, in 64 bits.
int64_t PaddedRow(int64_t bytes)
{
    return (bytes + 3) & ~(int64_t)3;
}

// 32-bit rows through the file's own masks; with no alpha mask in a 40-byte
// header the picture is opaque.
bool LoadBitFields32(const cFile& file, cImage* image, const cCodecBytes::Channel* rgb)
{
    int rowBytes = image->Width * 4;
    for (int y = 0; y < image->Height; y++)
    {
        unsigned char* out = image->Pixels + (int64_t)y * rowBytes;
        if (file.ReadBytes(out, rowBytes) != rowBytes) return false;
        for (int x = 0; x < image->Width; x++, out += 4)
        {
            uint32_t v = cCodecBytes::Get32(out);
            out[0] = cCodecBytes::Scaled(v, rgb[0]);
            out[1] = cCodecBytes::Scaled(v, rgb[1]);
            out[2] = cCodecBytes::Scaled(v, rgb[2]);
            out[3] = 255;
        }
    }
    return true;
}

// Shared by the three palette loaders: reads each padded row and maps its
// indices through the palette; an index past the palette fails.
bool LoadPaletted(const cFile& file, cImage* image, const cList<unsigned char>& palette, int bits)
{
    int width = image->Width;
    int rowBytes = (int)PaddedRow(((int64_t)width * bits + 7) / 8);
    int entries = palette.Count() / 4;
    cList<unsigned char> row;
    row.SetCount(rowBytes > 0 ? rowBytes : 1);
    if (row.Count() < rowBytes) return false;
    unsigned mask = (1u << bits) - 1;
    for (int y = 0; y < image->Height; y++)
    {
        if (rowBytes > 0 && file.ReadBytes(&row[0], rowBytes) != rowBytes) return false;
        unsigned char* out = image->Pixels + (int64_t)y * width * 3;
        for (int x = 0; x < width; x++)
        {
            int64_t bit = (int64_t)x * bits;
            int shift = 8 - bits - (int)(bit & 7);
            int index = (row[(int)(bit >> 3)] >> shift) & mask;
            if (index >= entries) return false;
            const unsigned char* entry = &palette[index * 4];
            out[0] = entry[0];
            out[1] = entry[1];
            out[2] = entry[2];
            out += 3;
        }
    }
    return true;
}
} // namespace

int cCodecBmp::CheckMagic(unsigned magic, const char*)
{
    return (magic & 0xFFFF) == 0x4D42 ? 1 : 0;
}

bool cCodecBmp::LoadPaletted1(const cFile& file, cImage* image, const cList<unsigned char>& palette)
{
    return LoadPaletted(file, image, palette, 1);
}

bool cCodecBmp::LoadPaletted4(const cFile& file, cImage* image, const cList<unsigned char>& palette)
{
    return LoadPaletted(file, image, palette, 4);
}

bool cCodecBmp::LoadPaletted8(const cFile& file, cImage* image, const cList<unsigned char>& palette)
{
    return LoadPaletted(file, image, palette, 8);
}

bool cCodecBmp::LoadTrueColor24(const cFile& file, cImage* image)
{
    int rowBytes = image->Width * 3;
    int padding = (int)PaddedRow(rowBytes) - rowBytes;
    for (int y = 0; y < image->Height; y++)
    {
        unsigned char* out = image->Pixels + (int64_t)y * rowBytes;
        if (rowBytes > 0 && file.ReadBytes(out, rowBytes) != rowBytes) return false;
        cCodecBytes::SwapFirstAndThird(out, image->Width, 3);
        // Every padding byte must be there, the last row's included.
        for (int i = 0; i < padding; i++)
        {
            unsigned char skip;
            if (file.ReadBytes(&skip, 1) != 1) return false;
        }
    }
    return true;
}

bool cCodecBmp::LoadTrueColor32(const cFile& file, cImage* image)
{
    int rowBytes = image->Width * 4;
    for (int y = 0; y < image->Height; y++)
    {
        unsigned char* out = image->Pixels + (int64_t)y * rowBytes;
        if (rowBytes > 0 && file.ReadBytes(out, rowBytes) != rowBytes) return false;
        cCodecBytes::SwapFirstAndThird(out, image->Width, 4);
    }
    return true;
}

bool cCodecBmp::Decode(const cFile& file, cImage* image)
{
    image->Free();

    int start = file.Pos;
    unsigned char header[kFileHeader + kInfoHeader];
    if (file.ReadBytes(header, kFileHeader) != kFileHeader) return false;
    if (file.ReadBytes(header + kFileHeader, kInfoHeader) != kInfoHeader) return false;
    const unsigned char* info = header + kFileHeader;
    if (cCodecBytes::Get16(header) != 0x4D42 || I32(info) != kInfoHeader ||
        cCodecBytes::Get16(info + 12) != 1)
        return false;
    int bits = (int)cCodecBytes::Get16(info + 14);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    int compression = I32(info + 16);
    if (compression != 0 && compression != 3) return false;

    // The usual masks read as compression 0 (the fourth byte is alpha); a
    // 32-bit file's other masks are applied. Other bit counts take no masks.
    cCodecBytes::Channel rgb[3];
    bool ownMasks = false;
    if (compression == 3)
    {
        unsigned char masks[12];
        if (file.ReadBytes(masks, 12) != 12) return false;
        uint32_t r = cCodecBytes::Get32(masks), g = cCodecBytes::Get32(masks + 4),
                 b = cCodecBytes::Get32(masks + 8);
        ownMasks = bits == 32 && (r != 0xFF0000 || g != 0xFF00 || b != 0xFF);
        if (ownMasks && (!cCodecBytes::ChannelOf(r, &rgb[0]) || !cCodecBytes::ChannelOf(g, &rgb[1]) ||
                         !cCodecBytes::ChannelOf(b, &rgb[2]) || (r & g) || (r & b) || (g & b)))
        {
            cLog::Warning(
                "cCodecBmp: bit-field masks red 0x%X, green 0x%X, blue 0x%X are not separate runs of "
                "bits: refused",
                r, g, b);
            return false;
        }
    }

    int width = I32(info + 4);
    int heightField = I32(info + 8);
    if (width <= 0 || heightField == 0 || heightField == INT_MIN) return false;
    int height = heightField < 0 ? -heightField : heightField;

    cList<unsigned char> palette;
    if (bits <= 8)
    {
        int used = I32(info + 32);
        if (used < 0) return false;
        int64_t entries = used ? used : (1 << bits);
        // The palette must be in the file before it is allocated.
        if (entries * 4 > BytesLeft(file)) return false;
        int bytes = (int)(entries * 4);
        palette.SetCount(bytes);
        if (palette.Count() != bytes || file.ReadBytes(&palette[0], bytes) != bytes) return false;
        for (int i = 0; i < bytes; i += 4)
        {
            unsigned char t = palette[i];
            palette[i] = palette[i + 2];
            palette[i + 2] = t;
        }
    }

    // The pixels start at the file header's offset: at or after the end of the
    // headers and palette (a gap may hold a profile or alignment), inside the file.
    uint32_t offset = cCodecBytes::Get32(header + 10);
    if (offset < (uint32_t)(file.Pos - start) || offset > (uint32_t)(file.GetSize() - start)) return false;
    file.Pos = start + (int)offset;

    // The rows are uncompressed: a valid file holds all of them, so a header
    // that claims more than the file holds is refused before Create.
    cFormat::Enum format = bits == 32 ? cFormat::Rgba8 : cFormat::Rgb8;
    if (cImage::CheckedSize(format, width, height, 1, 1) < 0) return false;
    int64_t fileRow = bits == 32 ? (int64_t)width * 4 : PaddedRow(((int64_t)width * bits + 7) / 8);
    if (fileRow * height > BytesLeft(file)) return false;
    if (!image->Create(format, width, height, 1, 1)) return false;

    bool ok;
    switch (bits)
    {
    case 1:
        ok = LoadPaletted1(file, image, palette);
        break;
    case 4:
        ok = LoadPaletted4(file, image, palette);
        break;
    case 8:
        ok = LoadPaletted8(file, image, palette);
        break;
    case 24:
        ok = LoadTrueColor24(file, image);
        break;
    default:
        ok = ownMasks ? LoadBitFields32(file, image, rgb) : LoadTrueColor32(file, image);
        break;
    }
    if (ok && heightField < 0) ok = image->Flip();
    if (!ok) image->Free();
    return ok;
}

bool cCodecBmp::Encode(const cImage& image, cFile* file)
{
    int bpp = cCodecBytes::BytesPer8BitPixel(image.Format);
    if (!bpp || !image.Pixels || image.Width < 1 || image.Height < 1) return false;
    int pixelRow = image.Width * bpp;
    int64_t rowSize = bpp == 4 ? pixelRow : PaddedRow(pixelRow);
    int offset = bpp == 1 ? kFileHeader + kInfoHeader + 1024 : kFileHeader + kInfoHeader;
    int64_t imageSize = rowSize * image.Height;
    if (offset + imageSize > cImage::MaxBlockBytes) return false;

    // Buffers first, so a refusal writes nothing: the whole swapped block
    // for Rgba8, one padded row otherwise.
    cList<unsigned char> buffer;
    int bufferBytes = bpp == 4 ? (int)imageSize : (int)rowSize;
    buffer.SetCount(bufferBytes, 0);
    if (buffer.Count() != bufferBytes) return false;

    unsigned char header[kFileHeader + kInfoHeader] = {};
    cCodecBytes::Put16(header, 0x4D42);
    cCodecBytes::Put32(header + 2, (unsigned)(offset + imageSize));
    cCodecBytes::Put32(header + 10, (unsigned)offset);
    unsigned char* info = header + kFileHeader;
    cCodecBytes::Put32(info, kInfoHeader);
    cCodecBytes::Put32(info + 4, (unsigned)image.Width);
    cCodecBytes::Put32(info + 8, (unsigned)image.Height);
    cCodecBytes::Put16(info + 12, 1);
    cCodecBytes::Put16(info + 14, (unsigned)(bpp * 8));
    cCodecBytes::Put32(info + 20, (unsigned)imageSize);
    cCodecBytes::Put32(info + 32, bpp == 1 ? 256 : 0);
    file->WriteBytes(header, sizeof header);

    if (bpp == 1)
    {
        unsigned char palette[1024];
        for (int i = 0; i < 256; i++)
        {
            palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = (unsigned char)i;
            palette[i * 4 + 3] = 0;
        }
        file->WriteBytes(palette, sizeof palette);
    }

    if (bpp == 4)
    {
        memcpy(buffer.Data(), image.Pixels, (size_t)imageSize);
        cCodecBytes::SwapFirstAndThird(buffer.Data(), image.Width * image.Height, 4);
        file->WriteBytes(buffer.Data(), (int)imageSize);
        return true;
    }

    for (int y = 0; y < image.Height; y++)
    {
        memcpy(buffer.Data(), image.Pixels + (int64_t)y * pixelRow, pixelRow);
        if (bpp == 3) cCodecBytes::SwapFirstAndThird(buffer.Data(), image.Width, 3);
        file->WriteBytes(buffer.Data(), (int)rowSize);
    }
    return true;
}
} // namespace quorl
