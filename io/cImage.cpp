// The image record: construction, deep copies, adoption of blocks and the
// size rules of levels, faces and slices. Sizes are computed in 64 bits and
// allocations above CheckedSize's limit, or refused by the heap, leave the
// image empty instead of throwing.
#include "io/cImage.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/cRect.h"
#include "core/cStr.h"

namespace quorl
{

const int cFormat::Count[25] = {0, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 1, 1, 3, 4, 4, 3, 4};
const int cFormat::Bytes[25] = {0, 1, 2,  3,  4,  2,  4,  6,  8,  2,  4,  6, 8,
                                4, 8, 12, 16, -1, -1, -1, -1, -1, -1, -1, -1};

static const char* const FormatNames[23] = {"None",   "R8",      "Rg8",     "Rgb8",    "Rgba8",
                                            "R16",    "Rg16",    "Rgb16",   "Rgba16",  "R16f",
                                            "Rg16f",  "Rgb16f",  "Rgba16f", "R32f",    "Rg32f",
                                            "Rgb32f", "Rgba32f", "Depth16", "Depth24", "Depth24Stencil8",
                                            "Dxt1",   "Dxt3",    "Dxt5"};

static const char* const DimensionNames[5] = {"None", "1D", "2D", "3D", "Cube"};

const char* cFormat::ToString(Enum format)
{
    if (format < 0 || format > 22) return nullptr;
    return FormatNames[format];
}

cFormat::Enum cFormat::ToFormat(const char* name)
{
    for (int i = 0; i < 23; i++)
        if (cStr::CompareNoCase(name, FormatNames[i], -1) == 0) return (Enum)i;
    return None;
}

const char* cDimension::ToString(Enum dim)
{
    if (dim < 0 || dim > 4) return nullptr;
    return DimensionNames[dim];
}

// ---- Size rules

int cImage::LevelDim(int n, int level)
{
    if (level >= 31) return 1;
    int v = n >> level;
    return v < 1 ? 1 : v;
}

int cImage::StoredLevels() const
{
    int n = 0;
    for (int L = 0; L < MipMapCount; L++)
    {
        n++;
        int s = Depth == 0 ? 1 : LevelDim(Depth, L);
        if (LevelDim(Width, L) == 1 && LevelDim(Height, L) == 1 && s == 1) break;
    }
    return n;
}

// Stands for any level size past the block limit; small enough that a sum
// of every level (at most 32 of them before 1x1x1) times 6 stays in 64 bits.
static const int64_t TooLarge = (int64_t)1 << 40;

// Bytes (or pixels) of one level of s slices, faces counting one slice each.
// Each product is checked as it is formed, so nothing overflows.
static int64_t LevelBytes(cFormat::Enum f, int64_t w, int64_t h, int64_t s, bool pixels = false)
{
    bool block = !pixels && cFormat::IsBlock(f);
    int64_t n = block ? ((w + 3) / 4) * ((h + 3) / 4) : w * h;
    if (n > cImage::MaxBlockBytes) return TooLarge;
    n *= s;
    if (n > cImage::MaxBlockBytes) return TooLarge;
    if (pixels) return n;
    n *= block ? cFormat::BlockBytes(f) : cFormat::BytesPerPixel(f);
    if (block && cFormat::IsPvrtc(f) && n <= 32) n = 32;
    return n;
}

// The one size loop behind every size, offset and count of a chain.
static int64_t SumLevels(cFormat::Enum f, int64_t w, int64_t h, int64_t s, int count, bool cube, bool pixels)
{
    int64_t total = 0;
    for (int i = 0; i < count; i++)
    {
        total += LevelBytes(f, w, h, s, pixels);
        if (w == 1 && h == 1 && s == 1) break;
        w = w >> 1 < 1 ? 1 : w >> 1;
        h = h >> 1 < 1 ? 1 : h >> 1;
        s = s >> 1 < 1 ? 1 : s >> 1;
    }
    return cube ? total * 6 : total;
}

// The 32-bit results saturate instead of wrapping: a record whose numbers were
// set by hand past the limit measures INT_MAX, never a small block.
static int ToInt(int64_t v)
{
    return v > INT_MAX ? INT_MAX : (int)v;
}

int cImage::GetMipMappedSize(int first, int count, cFormat::Enum format) const
{
    if (count <= 0) return 0;
    if (format == cFormat::None) format = Format;
    if (first < 0) first = 0;
    int s = Depth == 0 ? 1 : LevelDim(Depth, first);
    return ToInt(
        SumLevels(format, LevelDim(Width, first), LevelDim(Height, first), s, count, Depth == 0, false));
}

int cImage::CalcImageSize(cFormat::Enum format, int width, int height, int depth, int mipMapCount)
{
    if (mipMapCount <= 0) return 0;
    return ToInt(SumLevels(format, width, height, depth < 1 ? 1 : depth, mipMapCount, depth == 0, false));
}

int cImage::GetSliceSize(int level, cFormat::Enum format) const
{
    if (format == cFormat::None) format = Format;
    if (level < 0) level = 0;
    return ToInt(LevelBytes(format, LevelDim(Width, level), LevelDim(Height, level), 1));
}

int cImage::GetRowSize(int level, cFormat::Enum format) const
{
    if (format == cFormat::None) format = Format;
    if (level < 0) level = 0;
    int w = LevelDim(Width, level);
    if (cFormat::IsBlock(format))
    {
        int size = ((w + 3) / 4) * cFormat::BlockBytes(format);
        return cFormat::IsPvrtc(format) && size < 32 ? 32 : size;
    }
    return w * cFormat::BytesPerPixel(format);
}

int cImage::GetPixelCount(int first, int count) const
{
    if (count <= 0) return 0;
    if (first < 0) first = 0;
    int s = Depth == 0 ? 1 : LevelDim(Depth, first);
    return ToInt(
        SumLevels(Format, LevelDim(Width, first), LevelDim(Height, first), s, count, Depth == 0, true));
}

unsigned char* cImage::GetPixels(int level) const
{
    if (level >= MipMapCount || !Pixels) return nullptr;
    if (level < 0) return Pixels;
    return Pixels + GetMipMappedSize(0, level, cFormat::None);
}

int cImage::GetMipMapCountFromDimensions() const
{
    int m = Width > Height ? Width : Height;
    int n = 0;
    while (m > 0)
    {
        m >>= 1;
        n++;
    }
    return n;
}

int64_t cImage::CheckedSize(cFormat::Enum format, int width, int height, int depth, int mipMapCount)
{
    if ((int)format < 0 || (int)format > 24 || cFormat::IsDepth(format)) return -1;
    if (width < 0 || height < 0 || depth < 0 || mipMapCount < 0) return -1;
    int64_t total = SumLevels(format, width < 1 ? 1 : width, height < 1 ? 1 : height, depth < 1 ? 1 : depth,
                              mipMapCount, depth == 0, false);
    return total > MaxBlockBytes ? -1 : total;
}

// ---- Construction and release

cImage::cImage() : Width(0), Height(0), Depth(0), Format(cFormat::None), MipMapCount(0), Pixels(nullptr) {}

cImage::cImage(const cImage& src) : cImage()
{
    Copy(src);
}

cImage::cImage(const cImage& src, const cRect& rect) : cImage()
{
    Copy(src, rect);
}

cImage::cImage(ECopyCtor, const void* data, cFormat::Enum format, int width, int height, int depth,
               int mipMapCount)
    : cImage()
{
    Copy(data, format, width, height, depth, mipMapCount);
}

cImage::cImage(ESetCtor, void* data, cFormat::Enum format, int width, int height, int depth, int mipMapCount)
    : cImage()
{
    Set(data, format, width, height, depth, mipMapCount);
}

cImage::cImage(cFormat::Enum format, int width, int height, int depth, int mipMapCount) : cImage()
{
    Create(format, width, height, depth, mipMapCount);
}

cImage::~cImage()
{
    Free();
}

cImage& cImage::operator=(const cImage& src)
{
    Copy(src);
    return *this;
}

void cImage::Free()
{
    FreeBlock(Pixels);
    Pixels = nullptr;
    Width = Height = Depth = MipMapCount = 0;
    Format = cFormat::None;
}

unsigned char* cImage::AllocBlock(int64_t size)
{
    if (size < 0 || size > cImage::MaxBlockBytes) return nullptr;
    // Fresh pages come zeroed and untouched: a block costs what is written to it.
    return static_cast<unsigned char*>(calloc(size > 0 ? (size_t)size : 1, 1));
}

void cImage::FreeBlock(unsigned char* block)
{
    free(block);
}

void cImage::Adopt(unsigned char* block, cFormat::Enum format, int width, int height, int depth,
                   int mipMapCount)
{
    FreeBlock(Pixels);
    Pixels = block;
    Format = format;
    Width = width;
    Height = height;
    Depth = depth;
    MipMapCount = mipMapCount;
}

bool cImage::Create(cFormat::Enum format, int width, int height, int depth, int mipMapCount)
{
    Free();
    unsigned char* block = AllocBlock(CheckedSize(format, width, height, depth, mipMapCount));
    if (!block) return false;
    Adopt(block, format, width, height, depth, mipMapCount);
    return true;
}

void cImage::Copy(const cImage& src)
{
    if (&src == this) return;
    Free();
    if (!src.Pixels)
    {
        // Numbers without a block (a record that let go of it): nothing to copy.
        Width = src.Width;
        Height = src.Height;
        Depth = src.Depth;
        Format = src.Format;
        MipMapCount = src.MipMapCount;
        return;
    }
    Copy(src.Pixels, src.Format, src.Width, src.Height, src.Depth, src.MipMapCount);
}

void cImage::Copy(const void* data, cFormat::Enum format, int width, int height, int depth, int mipMapCount)
{
    // The new block is filled before the old one goes, so data may lie in it.
    int64_t size = CheckedSize(format, width, height, depth, mipMapCount);
    unsigned char* block = data ? AllocBlock(size) : nullptr;
    if (!block)
    {
        Free();
        return;
    }
    memcpy(block, data, (size_t)size);
    Adopt(block, format, width, height, depth, mipMapCount);
}

void cImage::Set(void* data, cFormat::Enum format, int width, int height, int depth, int mipMapCount)
{
    if (data && data != Pixels) FreeBlock(Pixels);
    Pixels = (unsigned char*)data;
    Format = format;
    Width = width;
    Height = height;
    Depth = depth;
    MipMapCount = mipMapCount;
}

void cImage::Copy(const cImage& src, const cRect& rect)
{
    if (&src == this)
    {
        cImage tmp(src);
        Copy(tmp, rect);
        return;
    }
    Free();
    if (src.Format > cFormat::Rgba32f || !src.Pixels) return;
    // The float tests also refuse NaN and values that do not fit an int.
    const float limit = 2147483648.0f;
    float fw = rect.MaxX - rect.MinX, fh = rect.MaxY - rect.MinY;
    if (!(rect.MinX >= 0.0f && rect.MinX < limit && rect.MinY >= 0.0f && rect.MinY < limit)) return;
    if (!(fw >= 1.0f && fw < limit && fh >= 1.0f && fh < limit)) return;
    int x0 = (int)rect.MinX, y0 = (int)rect.MinY, w = (int)fw, h = (int)fh;
    if ((int64_t)x0 + w > src.Width || (int64_t)y0 + h > src.Height) return;
    if (!Create(src.Format, w, h, 1, 1)) return;
    int bpp = cFormat::BytesPerPixel(src.Format);
    size_t rowBytes = (size_t)w * bpp, srcRow = (size_t)src.Width * bpp;
    for (int r = 0; r < h; r++)
        memcpy(Pixels + r * rowBytes, src.Pixels + (size_t)(y0 + r) * srcRow + (size_t)x0 * bpp, rowBytes);
}

} // namespace quorl
