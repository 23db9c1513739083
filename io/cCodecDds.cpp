// DDS codec: 2D images, volumes and cube maps with mip levels in 16 formats.
// Pixels move between file and block unchanged except for the R/B swap of
// the 8-bit colour formats, the cube maps' face-major file order and the 2D
// flip (files are top row first). An uncompressed file whose masks name
// channels the format its bit count chooses does not hold (5-6-5, 5-5-5-1,
// 4-4-4-4, 10-10-10-2 colour) is unpacked through its masks to Rgb8 or Rgba8;
// masks that are not separate runs of bits are refused. Header numbers are
// checked, the file must hold the pixels before they are allocated, and the
// mip count is clamped to the full chain.
#include "io/cCodecDds.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cCodecBytes.h"
#include "io/cImage.h"

namespace quorl
{
namespace
{
const int kHeader = 128;
const unsigned kMagic = 0x20534444; // "DDS "

unsigned FourCC(char a, char b, char c, char d)
{
    return (unsigned)(unsigned char)a | ((unsigned)(unsigned char)b << 8) |
           ((unsigned)(unsigned char)c << 16) | ((unsigned)(unsigned char)d << 24);
}

struct FormatEntry
{
    cFormat::Enum Format;
    unsigned Flags;
    unsigned FourCC;
    unsigned Bits;
    unsigned Masks[4]; // red, green, blue, alpha
};

const FormatEntry kFormats[] = {
    {cFormat::R8, 0x20000, 0, 8, {0xFF, 0, 0, 0}},
    {cFormat::Rg8, 0x20001, 0, 16, {0xFF, 0xFF00, 0xFF, 0xFF00}},
    {cFormat::Rgb8, 0x40, 0, 24, {0xFF0000, 0xFF00, 0xFF, 0}},
    {cFormat::Rgba8, 0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {cFormat::R16, 0x20000, 0, 16, {0xFFFF, 0, 0, 0}},
    {cFormat::Rg16, 4, 34, 0, {0, 0, 0, 0}},
    {cFormat::Rgba16, 4, 36, 0, {0, 0, 0, 0}},
    {cFormat::R16f, 4, 111, 0, {0, 0, 0, 0}},
    {cFormat::Rg16f, 4, 112, 0, {0, 0, 0, 0}},
    {cFormat::Rgba16f, 4, 113, 0, {0, 0, 0, 0}},
    {cFormat::R32f, 4, 114, 0, {0, 0, 0, 0}},
    {cFormat::Rg32f, 4, 115, 0, {0, 0, 0, 0}},
    {cFormat::Rgba32f, 4, 116, 0, {0, 0, 0, 0}},
    {cFormat::Dxt1, 4, FourCC('D', 'X', 'T', '1'), 0, {0, 0, 0, 0}},
    {cFormat::Dxt3, 4, FourCC('D', 'X', 'T', '3'), 0, {0, 0, 0, 0}},
    {cFormat::Dxt5, 4, FourCC('D', 'X', 'T', '5'), 0, {0, 0, 0, 0}},
};

const FormatEntry* FindEntry(cFormat::Enum format)
{
    for (const FormatEntry& e : kFormats)
        if (e.Format == format) return &e;
    return nullptr;
}

unsigned Get32(const unsigned char* h, int offset)
{
    return cCodecBytes::Get32(h + offset);
}

void Put32(unsigned char* h, int offset, unsigned v)
{
    cCodecBytes::Put32(h + offset, v);
}

// Levels until width, height and slices have all reached 1.
int FullChain(int width, int height, int depth)
{
    int n = 1;
    while (width > 1 || height > 1 || depth > 1)
    {
        width = width > 1 ? width >> 1 : 1;
        height = height > 1 ? height >> 1 : 1;
        depth = depth > 1 ? depth >> 1 : 1;
        n++;
    }
    return n;
}

// Whether the format chosen by the bit count holds every channel the masks
// (red, green, blue, alpha) name: one grey channel, grey and alpha in bytes,
// or colour bytes in either order. Masks left empty name nothing.
bool MasksFit(cFormat::Enum format, const unsigned* m)
{
    auto oneOf = [](unsigned v, std::initializer_list<unsigned> fits)
    { return v == 0 || std::find(fits.begin(), fits.end(), v) != fits.end(); };
    switch (format)
    {
    case cFormat::R8:
    case cFormat::R16:
        return m[1] == 0 && m[2] == 0;
    case cFormat::Rg8:
        return oneOf(m[0], {0xFF}) && oneOf(m[1], {0xFF00}) && oneOf(m[2], {0xFF});
    default: // Rgb8, Rgba8
        for (int c = 0; c < 3; c++)
            if (!oneOf(m[c], {0xFF, 0xFF00, 0xFF0000})) return false;
        return oneOf(m[3], {0xFF000000});
    }
}

// A pixel's fields widened to bytes as the DXT colours are, by a shift alone;
// alpha scaled exactly (1 bit gives 0 or 255, 4 bits steps of 17, as DXT3's).
struct MaskedLayout
{
    cCodecBytes::Channel Rgba[4];
    int InBytes = 2;
    int OutBytes = 3;

    void Unpack(const unsigned char* in, unsigned char* out, int64_t pixels) const
    {
        for (int64_t i = 0; i < pixels; i++, in += InBytes, out += OutBytes)
        {
            uint32_t v = 0;
            for (int b = 0; b < InBytes; b++)
                v |= (uint32_t)in[b] << (8 * b);
            for (int c = 0; c < 3; c++)
            {
                const cCodecBytes::Channel& k = Rgba[c];
                uint32_t x = cCodecBytes::Field(v, k);
                out[c] = (unsigned char)(k.Bits >= 8 ? x >> (k.Bits - 8) : x << (8 - k.Bits));
            }
            if (OutBytes == 4)
            {
                out[3] = cCodecBytes::Scaled(v, Rgba[3]);
            }
        }
    }
};

// Exchanges bytes 0 and 2 of every pixel of the whole block.
void SwapRedBlue(cImage* image)
{
    int stride = cFormat::BytesPerPixel(image->Format);
    int64_t bytes = image->GetMipMappedSize(0, image->MipMapCount, cFormat::None);
    cCodecBytes::SwapFirstAndThird(image->Pixels, bytes / stride, stride);
}
} // namespace

int cCodecDds::CheckMagic(unsigned magic, const char*)
{
    return (magic & 0xFFFFFF) == 0x534444 ? 1 : 0;
}

bool cCodecDds::Decode(const cFile& file, cImage* image)
{
    image->Free();

    unsigned char h[kHeader];
    if (file.ReadBytes(h, kHeader) != kHeader || Get32(h, 0) != kMagic) return false;

    unsigned height = Get32(h, 12);
    unsigned width = Get32(h, 16);
    unsigned depthField = Get32(h, 24);
    unsigned mipField = Get32(h, 28);
    unsigned fourCC = Get32(h, 84);
    unsigned bits = Get32(h, 88);
    unsigned masks[4] = {Get32(h, 92), Get32(h, 96), Get32(h, 100), Get32(h, 104)};
    unsigned blueMask = masks[2];
    unsigned alphaMask = masks[3];
    unsigned caps2 = Get32(h, 112);

    if (width < 1 || width > 0x7FFFFFFF || height < 1 || height > 0x7FFFFFFF || depthField > 0x7FFFFFFF)
        return false;
    int depth = (caps2 & 0x200) ? 0 : (depthField ? (int)depthField : 1);

    cFormat::Enum format = cFormat::None;
    for (const FormatEntry& e : kFormats)
        if (e.FourCC && e.FourCC == fourCC) format = e.Format;
    if (format == cFormat::None)
    {
        switch (bits)
        {
        case 8:
            format = cFormat::R8;
            break;
        case 16:
            format = alphaMask == 0xFF00 ? cFormat::Rg8 : cFormat::R16;
            break;
        case 24:
            format = cFormat::Rgb8;
            break;
        case 32:
            format = cFormat::Rgba8;
            break;
        default:
            return false;
        }
    }

    // Masks naming channels that format does not hold: unpacked through them.
    MaskedLayout masked;
    bool unpack = (format == cFormat::R8 || format == cFormat::Rg8 || format == cFormat::R16 ||
                   format == cFormat::Rgb8 || format == cFormat::Rgba8) &&
                  !MasksFit(format, masks);
    if (unpack)
    {
        unsigned all = 0;
        bool runs = true;
        for (int c = 0; c < 4; c++)
        {
            runs = runs && cCodecBytes::ChannelOf(masks[c], &masked.Rgba[c]) && !(all & masks[c]);
            all |= masks[c];
        }
        if (!runs || (bits < 32 && (all >> bits)))
        {
            cLog::Warning(
                "cCodecDds: masks red 0x%X, green 0x%X, blue 0x%X, alpha 0x%X do not describe %u-bit "
                "pixels: refused",
                masks[0], masks[1], masks[2], masks[3], bits);
            return false;
        }
        masked.InBytes = (int)bits / 8;
        masked.OutBytes = masks[3] ? 4 : 3;
        format = masks[3] ? cFormat::Rgba8 : cFormat::Rgb8;
    }

    // Writers that over-declare the mip count get the full chain: the block
    // never claims levels it does not hold.
    int chain = FullChain((int)width, (int)height, depth > 1 ? depth : 1);
    int mips = mipField == 0 ? 1 : (mipField > (unsigned)chain ? chain : (int)mipField);

    int64_t size = cImage::CheckedSize(format, (int)width, (int)height, depth, mips);
    int64_t fileBytes = unpack ? size / masked.OutBytes * masked.InBytes : size;
    if (size < 0 || fileBytes > file.GetSize() - file.Pos) return false;
    if (!image->Create(format, (int)width, (int)height, depth, mips)) return false;

    // The next `bytes` of the block from the file, as they stand or unpacked.
    auto read = [&](unsigned char* dst, int64_t bytes)
    {
        if (!unpack) return file.ReadBytes(dst, (int)bytes) == (int)bytes;
        int64_t pixels = bytes / masked.OutBytes;
        masked.Unpack(&file.Data[0] + file.Pos, dst, pixels);
        file.Pos += (int)(pixels * masked.InBytes);
        return true;
    };

    if (depth == 0)
    {
        // The file holds each face with all its levels; the block holds each
        // level with its six faces.
        for (int face = 0; face < 6; face++)
            for (int level = 0; level < mips; level++)
            {
                int faceBytes = image->GetSliceSize(level, cFormat::None);
                unsigned char* dst = image->GetPixels(level) + (int64_t)face * faceBytes;
                if (!read(dst, faceBytes))
                {
                    image->Free();
                    return false;
                }
            }
    }
    else if (!read(image->Pixels, size))
    {
        image->Free();
        return false;
    }

    if (!unpack && (format == cFormat::Rgb8 || format == cFormat::Rgba8) && blueMask == 0xFF)
        SwapRedBlue(image);
    // Block images whose sides are not multiples of 4 stay as read; Flip
    // logs why.
    if (depth == 1 && (int)height >= 2) image->Flip();
    return true;
}

bool cCodecDds::Encode(const cImage& image, cFile* file)
{
    const FormatEntry* entry = FindEntry(image.Format);
    if (!entry) return false;
    if (!image.Pixels || image.MipMapCount < 1 ||
        cImage::CheckedSize(image.Format, image.Width, image.Height, image.Depth, image.MipMapCount) < 0)
        return false;

    bool cube = image.Depth == 0;
    bool volume = image.Depth >= 2;
    // Levels past the full chain hold no bytes in the block.
    int chain = FullChain(image.Width, image.Height, volume ? image.Depth : 1);
    int levels = image.MipMapCount < chain ? image.MipMapCount : chain;
    bool mips = levels > 1;

    cImage copy(image);
    if (!copy.Pixels) return false;

    unsigned char h[kHeader] = {};
    Put32(h, 0, kMagic);
    Put32(h, 4, 124);
    Put32(h, 8, 0x1007 | (mips ? 0x20000 : 0) | (volume ? 0x800000 : 0));
    Put32(h, 12, (unsigned)image.Height);
    Put32(h, 16, (unsigned)image.Width);
    Put32(h, 24, volume ? (unsigned)image.Depth : 0);
    Put32(h, 28, mips ? (unsigned)levels : 0);
    Put32(h, 76, 32);
    Put32(h, 80, entry->Flags);
    Put32(h, 84, entry->FourCC);
    Put32(h, 88, entry->Bits);
    for (int i = 0; i < 4; i++)
        Put32(h, 92 + 4 * i, entry->Masks[i]);
    // Capability bits are combined, never added.
    Put32(h, 108, (mips ? 0x401008u : 0x1000u) | (image.Depth != 1 ? 8u : 0u));
    Put32(h, 112, cube ? 0xFE00u : (volume ? 0x200000u : 0u));
    file->WriteBytes(h, kHeader);

    // Files are top row first; block images whose sides are not multiples
    // of 4 are written as they are (Flip logs why).
    if (image.Depth == 1 && image.Height > 1) copy.Flip();
    if (image.Format == cFormat::Rgb8 || image.Format == cFormat::Rgba8) SwapRedBlue(&copy);

    if (!cube)
    {
        file->WriteBytes(copy.Pixels, copy.GetMipMappedSize(0, levels, cFormat::None));
        return true;
    }
    for (int face = 0; face < 6; face++)
        for (int level = 0; level < levels; level++)
        {
            int faceBytes = copy.GetSliceSize(level, cFormat::None);
            file->WriteBytes(copy.GetPixels(level) + (int64_t)face * faceBytes, faceBytes);
        }
    return true;
}
} // namespace quorl
