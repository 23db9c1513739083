// Channel operations of cImage: swap, remove, invert and copy channels over
// every level, face and slice; grey conversion; height map to normal map;
// clipped copy and blend of 8-bit images. Depth and block formats are
// refused; merges do nothing unless both images are of the formats they
// take. Flat areas of a normal map with no upward part give (0, 0, 1).
#include <cmath>
#include <cstring>
#include <new>

#include "core/cMath.h"
#include "io/cImage.h"

namespace quorl
{
namespace
{
bool IsUncompressed(cFormat::Enum f)
{
    return f > cFormat::None && f <= cFormat::Rgba32f;
}

// True for a channel index the uncompressed format has.
bool HasChannel(cFormat::Enum f, int c)
{
    return IsUncompressed(f) && c >= 0 && c < cFormat::ChannelCount(f);
}

// Bytes of one channel: 1 for the 8-bit, 2 for the 16-bit and half, 4 for
// the float family.
int ElementSize(cFormat::Enum f)
{
    if (f <= cFormat::Rgba8) return 1;
    if (f <= cFormat::Rgba16f) return 2;
    return 4;
}

int64_t PixelTotal(const cImage& image)
{
    if (!image.Pixels || image.MipMapCount < 1) return 0;
    return image.GetPixelCount(0, image.MipMapCount);
}

// The block of every level in the narrower format; null when it cannot be
// allocated or when the image claims levels without a block to read.
unsigned char* NarrowedBlock(const cImage& image, cFormat::Enum format)
{
    if (image.MipMapCount < 1) return cImage::AllocBlock(0);
    if (!image.Pixels) return nullptr;
    return cImage::AllocBlock(image.GetMipMappedSize(0, image.MipMapCount, format));
}

// The power-of-two size for n: the next power p, or p / 2 when 4n < 3p.
int PowerOfTwoFor(int n)
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return (int64_t)4 * n < (int64_t)3 * p ? p / 2 : p;
}

int Wrap(int a, int n)
{
    return ((a % n) + n) % n;
}

unsigned char NormalByte(float component, float inverseLength)
{
    return (unsigned char)((int)((component * inverseLength + 1.0f) * 127.5f) & 0xFF);
}

// One face or slice of an R8 height map into Rg8 or Rgba8 normals. The 5x5
// kernels are separable: [1 4 6 4 1] x [1 2 0 -2 -1]; integer sums are exact.
// False only when the working rows cannot be allocated.
bool BuildNormals(const unsigned char* heights, unsigned char* out, int w, int h, cFormat::Enum format,
                  float scale)
{
    static const int kSmooth[5] = {1, 4, 6, 4, 1};
    static const int kSlope[5] = {1, 2, 0, -2, -1};
    const float kToUnit = 1.0f / 12240.0f;
    float nz = scale * 128.0f / (float)(w > h ? w : h);

    // Horizontal passes per pixel: slope (for hx) and smooth (for hy).
    int64_t count = (int64_t)w * h;
    int* slopeRows = new (std::nothrow) int[(size_t)count * 2];
    if (!slopeRows) return false;
    int* smoothRows = slopeRows + count;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            int slope = 0, smooth = 0;
            for (int c = 0; c < 5; c++)
            {
                int v = heights[(int64_t)y * w + Wrap(x - 2 + c, w)];
                slope += kSlope[c] * v;
                smooth += kSmooth[c] * v;
            }
            slopeRows[(int64_t)y * w + x] = slope;
            smoothRows[(int64_t)y * w + x] = smooth;
        }

    int stride = format == cFormat::Rgba8 ? 4 : 2;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            int hx = 0, hy = 0;
            for (int l = 0; l < 5; l++)
            {
                int64_t row = (int64_t)Wrap(y - 2 + l, h) * w + x;
                hx += kSmooth[l] * slopeRows[row];
                hy += kSlope[l] * smoothRows[row];
            }
            float nx = (float)hx * kToUnit;
            float ny = (float)hy * kToUnit;
            float z = nz;
            float len = std::sqrt(nx * nx + ny * ny + z * z);
            // A flat area without an upward part, or a length that is not a
            // number, points straight up.
            if ((nx == 0.0f && ny == 0.0f && !(z > 0.0f)) || !(len > 0.0f) || !std::isfinite(len))
            {
                nx = 0.0f;
                ny = 0.0f;
                z = 1.0f;
                len = 1.0f;
            }
            float inverse = 1.0f / len;
            unsigned char* p = out + ((int64_t)y * w + x) * stride;
            if (format == cFormat::Rgba8)
            {
                p[0] = NormalByte(nx, inverse);
                p[1] = NormalByte(ny, inverse);
                p[2] = NormalByte(z, inverse);
                p[3] = heights[(int64_t)y * w + x];
            }
            else
            {
                p[0] = NormalByte(ny, inverse);
                p[1] = NormalByte(nx, inverse);
            }
        }
    delete[] slopeRows;
    return true;
}

// The source columns [I0, I1) and rows [J0, J1) that land inside a w x h
// destination when the source's lower-left pixel goes to (x, y).
struct MergeClip
{
    int64_t I0, I1, J0, J1;
};

MergeClip ClipMerge(int w, int h, int srcW, int srcH, int x, int y)
{
    MergeClip c;
    c.I0 = x < 0 ? -(int64_t)x : 0;
    c.J0 = y < 0 ? -(int64_t)y : 0;
    c.I1 = (int64_t)w - x < srcW ? (int64_t)w - x : srcW;
    c.J1 = (int64_t)h - y < srcH ? (int64_t)h - y : srcH;
    return c;
}
} // namespace

bool cImage::SwapChannels(int a, int b)
{
    if (!HasChannel(Format, a) || !HasChannel(Format, b)) return false;
    int element = ElementSize(Format);
    int stride = cFormat::BytesPerPixel(Format);
    int64_t pixels = PixelTotal(*this);
    unsigned char* pa = Pixels + a * element;
    unsigned char* pb = Pixels + b * element;
    unsigned char t[4];
    for (int64_t i = 0; i < pixels; i++, pa += stride, pb += stride)
    {
        memcpy(t, pa, element);
        memcpy(pa, pb, element);
        memcpy(pb, t, element);
    }
    return true;
}

bool cImage::RemoveChannels(bool r, bool g, bool b, bool a)
{
    if (!IsUncompressed(Format)) return false;
    int channels = cFormat::ChannelCount(Format);
    bool keep[4] = {r, g && channels >= 2, b && channels >= 3, a && channels >= 4};
    int kept = keep[0] + keep[1] + keep[2] + keep[3];
    if (kept == 0) return false;
    if (kept == channels) return true;

    cFormat::Enum format = (cFormat::Enum)(Format - channels + kept);
    int64_t pixels = PixelTotal(*this);
    unsigned char* block = NarrowedBlock(*this, format);
    if (!block) return false;
    int element = ElementSize(Format);
    int stride = cFormat::BytesPerPixel(Format);
    const unsigned char* in = Pixels;
    unsigned char* out = block;
    for (int64_t i = 0; i < pixels; i++, in += stride)
        for (int c = 0; c < channels; c++)
            if (keep[c])
            {
                memcpy(out, in + c * element, element);
                out += element;
            }
    Set(block, format, Width, Height, Depth, MipMapCount);
    return true;
}

bool cImage::InvertChannel(int c)
{
    if (!HasChannel(Format, c)) return false;
    int element = ElementSize(Format);
    int stride = cFormat::BytesPerPixel(Format);
    int64_t pixels = PixelTotal(*this);
    unsigned char* p = Pixels + c * element;
    for (int64_t i = 0; i < pixels; i++, p += stride)
    {
        if (Format <= cFormat::Rgba8)
            p[0] = (unsigned char)(255 - p[0]);
        else if (Format <= cFormat::Rgba16)
        {
            unsigned short v;
            memcpy(&v, p, 2);
            v = (unsigned short)(65535 - v);
            memcpy(p, &v, 2);
        }
        else if (Format <= cFormat::Rgba16f)
        {
            unsigned short v;
            memcpy(&v, p, 2);
            v = cMath::Float2Half(1.0f - cMath::Half2Float(v));
            memcpy(p, &v, 2);
        }
        else
        {
            float v;
            memcpy(&v, p, 4);
            v = 1.0f - v;
            memcpy(p, &v, 4);
        }
    }
    return true;
}

bool cImage::CopyChannel(int from, int to)
{
    if (!HasChannel(Format, from) || !HasChannel(Format, to)) return false;
    int element = ElementSize(Format);
    int stride = cFormat::BytesPerPixel(Format);
    int64_t pixels = PixelTotal(*this);
    unsigned char* p = Pixels;
    for (int64_t i = 0; i < pixels; i++, p += stride)
        memmove(p + to * element, p + from * element, element);
    return true;
}

bool cImage::ToGrayScale()
{
    bool wide;
    if (Format == cFormat::Rgb8 || Format == cFormat::Rgba8)
        wide = false;
    else if (Format == cFormat::Rgb16 || Format == cFormat::Rgba16)
        wide = true;
    else
        return false;
    cFormat::Enum format = wide ? cFormat::R16 : cFormat::R8;
    int64_t pixels = PixelTotal(*this);
    unsigned char* block = NarrowedBlock(*this, format);
    if (!block) return false;
    int channels = cFormat::ChannelCount(Format);
    if (wide)
    {
        const unsigned short* in = (const unsigned short*)Pixels;
        unsigned short* out = (unsigned short*)block;
        for (int64_t i = 0; i < pixels; i++, in += channels)
            out[i] = (unsigned short)((77u * in[0] + 151u * in[1] + 28u * in[2] + 128u) >> 8);
    }
    else
    {
        const unsigned char* in = Pixels;
        for (int64_t i = 0; i < pixels; i++, in += channels)
            block[i] = (unsigned char)((77u * in[0] + 151u * in[1] + 28u * in[2] + 128u) >> 8);
    }
    Set(block, format, Width, Height, Depth, MipMapCount);
    return true;
}

bool cImage::ToNormalMap(cFormat::Enum format, float scale, bool keepAlpha)
{
    if (!Pixels || Width < 1 || Height < 1) return false;
    if (cFormat::IsBlock(Format)) Uncompress();
    RemoveMipMaps();
    if (!cMath::IsPowerOfTwo(Width) || !cMath::IsPowerOfTwo(Height))
    {
        if (!Resize(PowerOfTwoFor(Width), PowerOfTwoFor(Height))) return false;
    }

    cImage alpha;
    if (format == cFormat::Rgba8 && keepAlpha && Format == cFormat::Rgba8)
    {
        alpha.Copy(*this);
        if (!alpha.Pixels) return false;
    }
    if (Format == cFormat::Rgb8 || Format == cFormat::Rgba8) ToGrayScale();
    if (Format != cFormat::R8) return false;

    if (Depth >= 2)
    {
        // A volume: slice by slice at scale 1, whatever the caller passed.
        if (format != cFormat::Rgb8 && format != cFormat::Rgba8) return false;
        int64_t sliceBytes = (int64_t)Width * Height;
        cImage volume;
        if (!volume.Create(cFormat::Rgba8, Width, Height, Depth, 1)) return false;
        for (int z = 0; z < Depth; z++)
        {
            cImage slice(cImage::CopyCtor, Pixels + z * sliceBytes, cFormat::R8, Width, Height, 1, 1);
            if (!slice.Pixels || !slice.ToNormalMap(cFormat::Rgba8, 1.0f, false)) return false;
            memcpy(volume.Pixels + z * sliceBytes * 4, slice.Pixels, (size_t)(sliceBytes * 4));
        }
        if (format == cFormat::Rgb8 && !volume.RemoveChannels(true, true, true, false)) return false;
        Set(volume.Pixels, volume.Format, Width, Height, Depth, 1);
        volume.Set(nullptr, cFormat::None, 0, 0, 0, 0);
        return true;
    }

    if (format != cFormat::Rg8 && format != cFormat::Rgba8) return false;
    unsigned char* block = cImage::AllocBlock(GetMipMappedSize(0, MipMapCount, format));
    if (!block) return false;
    // A cube map's faces are built one by one, each wrapping on itself.
    int faces = Depth == 0 ? 6 : 1;
    int64_t facePixels = (int64_t)Width * Height;
    int stride = cFormat::BytesPerPixel(format);
    for (int f = 0; f < faces; f++)
        if (!BuildNormals(Pixels + f * facePixels, block + f * facePixels * stride, Width, Height, format,
                          scale))
        {
            cImage::FreeBlock(block);
            return false;
        }

    if (alpha.Pixels)
    {
        int64_t pixels = facePixels * faces;
        for (int64_t i = 0; i < pixels; i++)
            block[i * 4 + 3] = alpha.Pixels[i * 4 + 3];
    }
    Set(block, format, Width, Height, Depth, MipMapCount);
    return true;
}

void cImage::MergeRgb8(const cImage& src, int x, int y)
{
    if (Format != cFormat::Rgb8 || src.Format != cFormat::Rgb8 || !Pixels || !src.Pixels) return;
    MergeClip clip = ClipMerge(Width, Height, src.Width, src.Height, x, y);
    if (clip.I1 <= clip.I0) return;
    for (int64_t j = clip.J0; j < clip.J1; j++)
        memcpy(Pixels + ((y + j) * Width + x + clip.I0) * 3, src.Pixels + (j * src.Width + clip.I0) * 3,
               (size_t)(clip.I1 - clip.I0) * 3);
}

void cImage::MergeRgba8(const cImage& src, int x, int y, bool greenIsMask)
{
    if ((Format != cFormat::Rgb8 && Format != cFormat::Rgba8) || !Pixels) return;
    if ((src.Format != cFormat::Rgb8 && src.Format != cFormat::Rgba8) || !src.Pixels) return;
    int dstStride = Format == cFormat::Rgba8 ? 4 : 3;
    int srcStride = (greenIsMask || src.Format == cFormat::Rgb8) ? 3 : 4;
    MergeClip clip = ClipMerge(Width, Height, src.Width, src.Height, x, y);
    for (int64_t j = clip.J0; j < clip.J1; j++)
        for (int64_t i = clip.I0; i < clip.I1; i++)
        {
            const unsigned char* s = src.Pixels + (j * src.Width + i) * srcStride;
            unsigned char* d = Pixels + ((y + j) * Width + x + i) * dstStride;
            unsigned char colour[3] = {s[0], s[1], s[2]};
            int coverage = 255;
            if (greenIsMask)
            {
                colour[0] = colour[1] = colour[2] = 255;
                coverage = s[1];
            }
            else if (srcStride == 4)
                coverage = s[3];
            float a = (float)(coverage / 255.0);
            for (int c = 0; c < 3; c++)
                d[c] = (unsigned char)(int)((float)d[c] * (1.0f - a) + (float)colour[c] * a);
        }
}
} // namespace quorl
