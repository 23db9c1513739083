// Mip chains, flipping, resampling, halving, volume atlases and the seven-
// level test image. Every operation builds its new block whole before it
// replaces the old one; sizes that would leave a block (odd mip sizes, volume
// levels, a step of 0, PVRTC atlases) are clamped or refused with false.
#include <cmath>
#include <cstring>

#include <new>

#include "core/cLog.h"
#include "core/cMath.h"
#include "io/cDxt.h"
#include "io/cIOImage.h"
#include "io/cImage.h"

namespace quorl
{

namespace
{
// dst receives the rows of src in reverse order.
void FlipUncompressedImage(unsigned char* dst, unsigned char* src, int width, int height,
                           cFormat::Enum format)
{
    // Row size in bytes, kept in size_t so that width times bytes per pixel and the row offsets
    // below cannot overflow int on large images.
    size_t row = (size_t)width * cFormat::BytesPerPixel(format);
    for (int y = 0; y < height; y++)
        memcpy(dst + (size_t)(height - 1 - y) * row, src + (size_t)y * row, row);
}

// Trilinear (corners aligned) or nearest resampling of packed pixels.
struct Axis
{
    // i0 is the lower source index, i1 the next one clamped to the last source index, and t the
    // weight of i1 (0 gives the i0 sample alone).
    int i0, i1;
    float t;
};

// Corners aligned: destination i maps to source i * (S - 1) / (D - 1), so the first and last
// destination samples land exactly on the first and last source samples. Example S = 4, D = 3: f =
// 1.5; i = 1 gives i0 = 1, i1 = 2, t = 0.5; i = 2 gives i0 = 3, i1 = 3, t = 0. For D = 1 the
// divisor is 1 and the single sample takes source 0.
void MakeAxis(Axis* a, int S, int D)
{
    float f = (float)(S - 1) / (float)(D - 1 > 1 ? D - 1 : 1);
    for (int i = 0; i < D; i++)
    {
        float c = i * f;
        int i0 = (int)c;
        // Float rounding of i * f can land past the last source index; the clamp keeps i0, and so
        // the reads in Rescale, inside the source.
        if (i0 > S - 1) i0 = S - 1;
        a[i].i0 = i0;
        a[i].t = c - i0;
        a[i].i1 = i0 + 1 < S - 1 ? i0 + 1 : S - 1;
    }
}

// Integer element types truncate the interpolated value toward zero rather than rounding it; the
// float specialisation passes it through unchanged.
template <class T> inline T StoreValue(float v)
{
    return (T)v;
}
template <> inline float StoreValue<float>(float v)
{
    return v;
}

inline float Mix(float a, float b, float t)
{
    return a + t * (b - a);
}

template <class T>
void Rescale(const T* src, T* dst, int srcWidth, int srcHeight, int srcDepth, int dstWidth, int dstHeight,
             int dstDepth, unsigned channels, bool filter)
{
    // On an empty target or no channels nothing is written and dst keeps whatever it held.
    if (dstWidth < 1 || dstHeight < 1 || dstDepth < 1 || channels == 0) return;
    // Packed layout: x fastest, then y, then slice z, with all channels of a pixel adjacent.
    auto at = [&](int x, int y, int z, unsigned k)
    { return src[((size_t)x + (size_t)srcWidth * ((size_t)y + (size_t)srcHeight * z)) * channels + k]; };
    if (!filter)
    {
        for (int z = 0; z < dstDepth; z++)
        {
            // Nearest picks source (S - 1) * d / D in 64-bit arithmetic so the product cannot
            // overflow. Example source width 4, target 2: x = 0 reads column 0 and x = 1 reads
            // column 1.
            int sz = (int)((int64_t)(srcDepth - 1) * z / dstDepth);
            for (int y = 0; y < dstHeight; y++)
            {
                int sy = (int)((int64_t)(srcHeight - 1) * y / dstHeight);
                for (int x = 0; x < dstWidth; x++)
                {
                    int sx = (int)((int64_t)(srcWidth - 1) * x / dstWidth);
                    for (unsigned k = 0; k < channels; k++)
                        *dst++ = at(sx, sy, sz, k);
                }
            }
        }
        return;
    }
    // One allocation holds the three axis tables back to back (x, then y, then z); if it fails the
    // function returns and dst is left unwritten.
    Axis* ax = new (std::nothrow) Axis[(size_t)dstWidth + dstHeight + dstDepth];
    if (!ax) return;
    Axis* ay = ax + dstWidth;
    Axis* az = ay + dstHeight;
    MakeAxis(ax, srcWidth, dstWidth);
    MakeAxis(ay, srcHeight, dstHeight);
    MakeAxis(az, srcDepth, dstDepth);
    for (int z = 0; z < dstDepth; z++)
        for (int y = 0; y < dstHeight; y++)
            for (int x = 0; x < dstWidth; x++)
            {
                const Axis &X = ax[x], &Y = ay[y], &Z = az[z];
                for (unsigned k = 0; k < channels; k++)
                {
                    // Trilinear blend: four mixes along x on the corner pairs, two along y, one
                    // along z.
                    float v00 = Mix(at(X.i0, Y.i0, Z.i0, k), at(X.i1, Y.i0, Z.i0, k), X.t);
                    float v10 = Mix(at(X.i0, Y.i1, Z.i0, k), at(X.i1, Y.i1, Z.i0, k), X.t);
                    float v01 = Mix(at(X.i0, Y.i0, Z.i1, k), at(X.i1, Y.i0, Z.i1, k), X.t);
                    float v11 = Mix(at(X.i0, Y.i1, Z.i1, k), at(X.i1, Y.i1, Z.i1, k), X.t);
                    float v0 = Mix(v00, v10, Y.t), v1 = Mix(v01, v11, Y.t);
                    *dst++ = StoreValue<T>(Mix(v0, v1, Z.t));
                }
            }
    delete[] ax;
}

// Resamples one packed block by the format's element family.
void RescaleByFormat(cFormat::Enum f, const unsigned char* src, unsigned char* dst, int sw, int sh, int sd,
                     int dw, int dh, int dd)
{
    // Ranges follow the format order: up to Rgba8 are bytes, up to Rgba16f are 16-bit elements.
    // Half floats take the nearest path, which copies their bit patterns unchanged, since blending
    // them as plain integers would mix the bit patterns rather than the values.
    unsigned ch = (unsigned)cFormat::ChannelCount(f);
    if (f <= cFormat::Rgba8)
        Rescale<unsigned char>(src, dst, sw, sh, sd, dw, dh, dd, ch, true);
    else if (f <= cFormat::Rgba16f)
        Rescale<unsigned short>((const unsigned short*)src, (unsigned short*)dst, sw, sh, sd, dw, dh, dd, ch,
                                !cFormat::IsHalf(f));
    else
        Rescale<float>((const float*)src, (float*)dst, sw, sh, sd, dw, dh, dd, ch, true);
}

// Box filter of one level (w x h x s) into the next, sampled coordinates
// clamped so that odd sizes never reach outside either level.
template <class T, class Acc> struct BoxFilter
{
    // Each output dimension is half the input, never below 1; every output sample sums a 2 x 2 x 2
    // neighbourhood. For one slice z1 clamps to 0, so both z samples are the same slice; for a
    // width of 1 x1 clamps to 0.
    static void Run(const T* src, T* dst, int w, int h, int s, int ch)
    {
        int dw = w >> 1 < 1 ? 1 : w >> 1, dh = h >> 1 < 1 ? 1 : h >> 1, ds = s >> 1 < 1 ? 1 : s >> 1;
        for (int z = 0; z < ds; z++)
        {
            int z0 = 2 * z, z1 = 2 * z + 1 < s ? 2 * z + 1 : s - 1;
            for (int y = 0; y < dh; y++)
            {
                int y0 = 2 * y, y1 = 2 * y + 1 < h ? 2 * y + 1 : h - 1;
                for (int x = 0; x < dw; x++)
                {
                    int x0 = 2 * x, x1 = 2 * x + 1 < w ? 2 * x + 1 : w - 1;
                    size_t p[8] = {((size_t)z0 * h + y0) * w + x0, ((size_t)z0 * h + y0) * w + x1,
                                   ((size_t)z0 * h + y1) * w + x0, ((size_t)z0 * h + y1) * w + x1,
                                   ((size_t)z1 * h + y0) * w + x0, ((size_t)z1 * h + y0) * w + x1,
                                   ((size_t)z1 * h + y1) * w + x0, ((size_t)z1 * h + y1) * w + x1};
                    for (int k = 0; k < ch; k++)
                    {
                        // Eight 16-bit samples sum to at most 8 * 65535, well within unsigned.
                        typename Acc::Sum sum = 0;
                        for (int i = 0; i < 8; i++)
                            sum += Acc::Load(src[p[i] * ch + k]);
                        *dst++ = Acc::Store(sum);
                    }
                }
            }
        }
    }
};

// How samples are summed and averaged: integers by >> 3, floats by x 0.125,
// half floats through floats (never their bit patterns).
struct AccInt
{
    // The shift by 3 truncates the average of eight samples rather than rounding it.
    typedef unsigned Sum;
    static Sum Load(unsigned x) { return x; }
    static Sum Store(Sum sum) { return sum >> 3; }
};
struct AccFloat
{
    typedef float Sum;
    static Sum Load(float x) { return x; }
    static Sum Store(Sum sum) { return sum * 0.125f; }
};
struct AccHalf
{
    typedef float Sum;
    static Sum Load(unsigned short h) { return cMath::Half2Float(h); }
    // Averaged in float and converted back, so half samples are never summed as raw bits.
    static unsigned short Store(Sum sum) { return cMath::Float2Half(sum * 0.125f); }
};

// The integer box filter of one slice whose width and height are both at
// least 2: no coordinate is clamped and both slices of the eight samples are
// this one, so the sum is twice the four samples of one slice, and
// (2 * sum4) >> 3 is sum4 >> 2. Same results as BoxFilter, with a
// fixed channel count the compiler can vectorise.
template <class T, int CH> void BoxSlice(const T* src, T* dst, int w, int h)
{
    // Odd sizes drop the last column or row: w = 5 gives dw = 2 from columns 0 to 3, as BoxFilter
    // does with its clamped x1 = 3 for x = 1.
    const int dw = w >> 1, dh = h >> 1;
    const size_t row = (size_t)w * CH;
    for (int y = 0; y < dh; y++)
    {
        const T* r0 = src + (size_t)(2 * y) * row;
        const T* r1 = r0 + row;
        T* d = dst + (size_t)y * dw * CH;
        for (int x = 0; x < dw; x++, r0 += 2 * CH, r1 += 2 * CH, d += CH)
            for (int k = 0; k < CH; k++)
                d[k] = (T)(((unsigned)r0[k] + r0[CH + k] + r1[k] + r1[CH + k]) >> 2);
    }
}

// Any channel count other than 1, 2 or 3 takes the four-channel loop.
template <class T> void BoxSliceInt(const T* src, T* dst, int w, int h, int ch)
{
    switch (ch)
    {
    case 1:
        return BoxSlice<T, 1>(src, dst, w, h);
    case 2:
        return BoxSlice<T, 2>(src, dst, w, h);
    case 3:
        return BoxSlice<T, 3>(src, dst, w, h);
    default:
        return BoxSlice<T, 4>(src, dst, w, h);
    }
}

void BoxLevel(cFormat::Enum f, const unsigned char* src, unsigned char* dst, int w, int h, int s)
{
    int ch = cFormat::ChannelCount(f);
    // Fast path only for a single slice of at least 2 x 2 in the integer formats R8 to Rgba16;
    // half, float, volume and thin levels go through BoxFilter.
    if (s == 1 && w >= 2 && h >= 2 && f >= cFormat::R8 && f <= cFormat::Rgba16)
    {
        if (f <= cFormat::Rgba8)
            BoxSliceInt<unsigned char>(src, dst, w, h, ch);
        else
            BoxSliceInt<unsigned short>((const unsigned short*)src, (unsigned short*)dst, w, h, ch);
        return;
    }
    if (f <= cFormat::Rgba8)
        BoxFilter<unsigned char, AccInt>::Run(src, dst, w, h, s, ch);
    else if (f <= cFormat::Rgba16)
        BoxFilter<unsigned short, AccInt>::Run((const unsigned short*)src, (unsigned short*)dst, w, h, s, ch);
    else if (f <= cFormat::Rgba16f)
        BoxFilter<unsigned short, AccHalf>::Run((const unsigned short*)src, (unsigned short*)dst, w, h, s,
                                                ch);
    else
        BoxFilter<float, AccFloat>::Run((const float*)src, (float*)dst, w, h, s, ch);
}
} // namespace

// ---- Mip levels

void cImage::RemoveMipMaps()
{
    // Level 0 sits first in the block, so copying its size keeps it and drops every later level;
    // if the allocation fails the image keeps all its levels.
    if (MipMapCount < 2 || !Pixels) return;
    int size = GetMipMappedSize(0, 1, cFormat::None);
    unsigned char* block = AllocBlock(size);
    if (!block) return;
    memcpy(block, Pixels, (size_t)size);
    FreeBlock(Pixels);
    Pixels = block;
    MipMapCount = 1;
}

bool cImage::MakePowerOfTwo()
{
    // Each dimension rounds to the nearer power of two, measured against three quarters of the
    // next one up. Example 100: p = 128 and 400 is not below 384, so 128; 90: 360 < 384, so 64.
    if (cMath::IsPowerOfTwo(Width) && cMath::IsPowerOfTwo(Height)) return true;
    auto fit = [](int n)
    {
        int64_t p = 1;
        while (p < n)
            p <<= 1;
        return (int)(4 * (int64_t)n < 3 * p ? p / 2 : p);
    };
    return Resize(fit(Width), fit(Height));
}

bool cImage::CreateMipMaps(int count)
{
    // The level count is the smaller of count and the full chain the dimensions allow. Only level
    // 0 is ever kept: every later level is rebuilt from the one before it.
    if (cFormat::IsBlock(Format) || Format > cFormat::Rgba32f || count < 1 || !Pixels) return false;
    int n = GetMipMapCountFromDimensions();
    if (count < n) n = count;
    if (n < 1) return false;
    if (n != MipMapCount)
    {
        int64_t size = CheckedSize(Format, Width, Height, Depth, n);
        unsigned char* block = AllocBlock(size);
        if (!block) return false;
        memcpy(block, Pixels, (size_t)GetMipMappedSize(0, 1, cFormat::None));
        FreeBlock(Pixels);
        Pixels = block;
        MipMapCount = n;
    }
    if (n <= 1) return true;
    // Depth 0 is a cube with six faces, each halved as one slice; a volume is one part whose
    // slices are halved too.
    int faces = Depth == 0 ? 6 : 1;
    for (int L = 1; L < n; L++)
    {
        int w = LevelDim(Width, L - 1), h = LevelDim(Height, L - 1),
            s = Depth == 0 ? 1 : LevelDim(Depth, L - 1);
        unsigned char* src = GetPixels(L - 1);
        unsigned char* dst = GetPixels(L);
        // The slice sizes serve as the stride between cube faces; for a volume only face 0 is
        // used.
        int srcFace = GetSliceSize(L - 1, cFormat::None), dstFace = GetSliceSize(L, cFormat::None);
        for (int f = 0; f < faces; f++)
            BoxLevel(Format, src + (size_t)f * srcFace, dst + (size_t)f * dstFace, w, h, s);
    }
    return true;
}

// ---- Flip

bool cImage::Flip()
{
    // PVRTC has no flip of its own: refused rather than garbled.
    if (cFormat::IsDepth(Format) || cFormat::IsPvrtc(Format)) return false;
    // Block formats are flipped by whole blocks, so both dimensions must be multiples of 4.
    bool block = cFormat::IsBlock(Format);
    if (block && (Width % 4 != 0 || Height % 4 != 0))
    {
        cLog::Warning("Compressed images must have dimensions that are multiples of 4");
        return false;
    }
    if (!Pixels) return false;
    // The whole block is copied first, so anything the loop does not rewrite, such as a 2D image
    // one row high, keeps its bytes.
    int total = GetMipMappedSize(0, MipMapCount, cFormat::None);
    unsigned char* nb = AllocBlock(total);
    if (!nb) return false;
    memcpy(nb, Pixels, (size_t)total);
    int levels = StoredLevels();
    for (int L = 0; L < levels; L++)
    {
        if (Depth == 1 && Height <= 1) break;
        int w = LevelDim(Width, L), h = LevelDim(Height, L);
        // Cube faces and volume slices are each flipped in y on their own; their order is left
        // unchanged.
        int parts = Depth == 0 ? 6 : Depth == 1 ? 1 : LevelDim(Depth, L);
        int offset = GetMipMappedSize(0, L, cFormat::None);
        int part = GetMipMappedSize(L, 1, cFormat::None) / parts;
        for (int i = 0; i < parts; i++)
        {
            unsigned char* d = nb + offset + (size_t)i * part;
            unsigned char* s = Pixels + offset + (size_t)i * part;
            if (block)
                FlipCompressedImage(d, s, w, h, Format);
            else
                FlipUncompressedImage(d, s, w, h, Format);
        }
    }
    FreeBlock(Pixels);
    Pixels = nb;
    return true;
}

// ---- Resampling

bool cImage::Resize(int width, int height)
{
    // Decompression and the dropping of mip levels happen before the checks, so they remain even
    // when the call then returns false.
    if (cFormat::IsBlock(Format)) Uncompress();
    if (MipMapCount >= 2) RemoveMipMaps();
    if (Format > cFormat::Rgba32f || Depth == 0) return false;
    if (width < 0 || height < 0 || Width < 1 || Height < 1 || Depth < 1 || !Pixels) return false;
    // Each multiplication is checked against MaxBlockBytes before the next one, so the 64-bit
    // product cannot overflow.
    int64_t size = (int64_t)width * height;
    if (size > MaxBlockBytes || (size *= Depth) > MaxBlockBytes ||
        (size *= cFormat::BytesPerPixel(Format)) > MaxBlockBytes)
        return false;
    unsigned char* nb = AllocBlock(size);
    if (!nb) return false;
    // Only width and height change; the slice count is kept.
    RescaleByFormat(Format, Pixels, nb, Width, Height, Depth, width, height, Depth);
    FreeBlock(Pixels);
    Pixels = nb;
    Width = width;
    Height = height;
    return true;
}

bool cImage::Decrease2X()
{
    // Cube maps (Depth 0) are refused. hw and hh truncate, so odd sizes lose their last row or
    // column.
    if (Format > cFormat::Rgba32f || Depth == 0 || Depth < 0 || !Pixels) return false;
    int hw = Width / 2, hh = Height / 2;
    int stored = StoredLevels();
    int n = 0;
    // Counts the levels that still have at least one pixel in both axes after halving, capped by
    // the stored levels and by 31 so the shifts stay defined. Example 64 x 16 with 7 levels: hw =
    // 32, hh = 8, so n = 4.
    while (n < stored && n < 31 && (hw >> n) >= 1 && (hh >> n) >= 1)
        n++;
    unsigned char* nb = nullptr;
    // With n = 0 (a width or height of 1) no block is made: the pixels are freed, MipMapCount
    // becomes 0 and the call still returns true.
    if (n > 0)
    {
        nb = AllocBlock(CheckedSize(Format, hw, hh, Depth, n));
        if (!nb) return false;
        unsigned char* dst = nb;
        for (int L = 0; L < n; L++)
        {
            // Each old level at its own offset and size, with max(1, Depth >> L) slices.
            int s = LevelDim(Depth, L);
            RescaleByFormat(Format, GetPixels(L), dst, LevelDim(Width, L), LevelDim(Height, L), s, hw >> L,
                            hh >> L, s);
            // Advances by the packed size of the new level, so the levels follow one another in
            // the new block.
            dst += (size_t)(hw >> L) * (hh >> L) * s * cFormat::BytesPerPixel(Format);
        }
    }
    FreeBlock(Pixels);
    Pixels = nb;
    MipMapCount = n;
    Width = hw;
    Height = hh;
    return true;
}

bool cImage::Make2D(bool square, int step)
{
    if (Depth < 2 || Format == cFormat::None || step == 0 || !Pixels) return false;
    // PVRTC's per-level minimum does not fit a per-slice atlas.
    if (cFormat::IsDepth(Format) || cFormat::IsPvrtc(Format)) return false;
    bool block = cFormat::IsBlock(Format);
    if (block && (Width % 4 != 0 || Height % 4 != 0)) return false;
    // A positive step takes every step-th slice (Depth 8, step 3: slices 0 and 3). A negative step
    // repeats each slice -step times (Depth 8, step -2: 16 tiles, tile i from slice i / 2).
    int64_t n64 = step >= 1 ? Depth / step : (int64_t)Depth * -(int64_t)step;
    if (n64 < 1 || n64 > MaxBlockBytes) return false;
    int n = (int)n64;
    int r = 1;
    if (square)
    {
        // A square atlas needs a whole square tile count, taken from the rounded root; otherwise r
        // = 1 and all tiles sit in one row.
        r = (int)floorf(sqrtf((float)n) + 0.5f);
        if ((int64_t)r * r != n) return false;
    }
    int c = n / r;
    int w = Width < 1 ? 1 : Width, h = Height < 1 ? 1 : Height;
    int64_t row, rows;
    if (block)
    {
        // Block formats move whole rows of 4 x 4 blocks, exact because the dimensions were
        // required to be multiples of 4.
        row = (int64_t)((w + 3) / 4) * cFormat::BlockBytes(Format);
        rows = (h + 3) / 4;
    }
    else
    {
        row = (int64_t)w * cFormat::BytesPerPixel(Format);
        rows = h;
    }
    int64_t slice = row * rows;
    if (slice > MaxBlockBytes || n64 * slice > MaxBlockBytes) return false;
    unsigned char* nb = AllocBlock(n64 * slice);
    if (!nb) return false;
    for (int i = 0; i < n; i++)
    {
        // Slices are read from level 0 only; the atlas has a single level.
        int src = step >= 1 ? i * step : i / -step;
        const unsigned char* sp = Pixels + (size_t)src * slice;
        for (int64_t k = 0; k < rows; k++)
            memcpy(nb + (size_t)((i / c) * c * slice + (i % c) * row + k * c * row), sp + (size_t)(k * row),
                   (size_t)row);
    }
    FreeBlock(Pixels);
    Pixels = nb;
    Width = c * Width;
    Height = r * Height;
    Depth = 1;
    MipMapCount = 1;
    return true;
}

// ---- Seven-level test image

void cImage::CreateSevenLods(const char* path)
{
    static const unsigned char colours[7][3] = {{255, 0, 0}, {255, 127, 0}, {255, 255, 0}, {0, 255, 0},
                                                {0, 0, 255}, {75, 0, 130},  {127, 0, 255}};
    // If Create fails the image is left as it is, nothing is saved and the call returns without
    // notice.
    if (!Create(cFormat::Rgb8, 64, 64, 1, 7)) return;
    for (int L = 0; L < 7; L++)
    {
        unsigned char* p = GetPixels(L);
        // Level L is filled with colour L, so the level the sampler reads can be told apart on
        // sight.
        int count = LevelDim(64, L) * LevelDim(64, L);
        for (int i = 0; i < count; i++, p += 3)
            memcpy(p, colours[L], 3);
    }
    // The image is saved in whatever form Compress leaves it, and only when a path is given.
    Compress();
    if (path) cIO::SaveImage(path, *this);
}

} // namespace quorl
