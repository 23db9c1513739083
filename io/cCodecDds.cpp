// DDS codec: 2D images, volumes and cube maps with mip levels in 16 formats.
// Pixels move between file and block unchanged except for the R/B swap of
// the 8-bit colour formats, the cube maps' face-major file order and the 2D
// flip (files are top row first). Header numbers are checked, the file must
// hold the pixels before they are allocated, and the mip count is clamped to
// the full chain.
#include "io/cCodecDds.h"

#include <cstring>

#include "core/cFile.h"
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
    unsigned blueMask = Get32(h, 100);
    unsigned alphaMask = Get32(h, 104);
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

    // Writers that over-declare the mip count get the full chain: the block
    // never claims levels it does not hold.
    int chain = FullChain((int)width, (int)height, depth > 1 ? depth : 1);
    int mips = mipField == 0 ? 1 : (mipField > (unsigned)chain ? chain : (int)mipField);

    int64_t size = cImage::CheckedSize(format, (int)width, (int)height, depth, mips);
    if (size < 0 || size > file.GetSize() - file.Pos) return false;
    if (!image->Create(format, (int)width, (int)height, depth, mips)) return false;

    if (depth == 0)
    {
        // The file holds each face with all its levels; the block holds each
        // level with its six faces.
        for (int face = 0; face < 6; face++)
            for (int level = 0; level < mips; level++)
            {
                int faceBytes = image->GetSliceSize(level, cFormat::None);
                unsigned char* dst = image->GetPixels(level) + (int64_t)face * faceBytes;
                if (file.ReadBytes(dst, faceBytes) != faceBytes)
                {
                    image->Free();
                    return false;
                }
            }
    }
    else if (file.ReadBytes(image->Pixels, (int)size) != (int)size)
    {
        image->Free();
        return false;
    }

    if ((format == cFormat::Rgb8 || format == cFormat::Rgba8) && blueMask == 0xFF) SwapRedBlue(image);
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
