// Pixel-format conversion between the uncompressed formats (R8..Rgba32f) of
// every level, face and slice, through one four-float value a pixel.
// Refuses None, depth and block formats and empty images; NaN writes as 0.
// Two-channel to two-channel keeps both channels (grey and alpha). Between
// 8-bit formats, one-channel targets aside, bytes move directly: the same
// bytes as the float path, at the speed of a copy.
#include <cstdint>
#include <cstring>

#include "core/cMath.h"
#include "io/cImage.h"

namespace quorl
{

namespace
{
const float K8 = 1.0f / 255.0f;
const float K16 = 1.0f / 65535.0f;

enum Family
{
    Byte8,
    Short16,
    Half16,
    Float32
};

Family FamilyOf(cFormat::Enum f)
{
    if (f <= cFormat::Rgba8) return Byte8;
    if (f <= cFormat::Rgba16) return Short16;
    if (f <= cFormat::Rgba16f) return Half16;
    return Float32;
}

// Clamp to 0..1 written so that NaN maps to 0.
inline float Clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

inline void ReadPixel(Family fam, int channels, const unsigned char* p, float* v)
{
    switch (fam)
    {
    case Byte8:
        for (int c = 0; c < channels; c++)
            v[c] = p[c] * K8;
        break;
    case Short16:
        for (int c = 0; c < channels; c++)
        {
            unsigned short s;
            memcpy(&s, p + 2 * c, 2);
            v[c] = s * K16;
        }
        break;
    case Half16:
        for (int c = 0; c < channels; c++)
        {
            unsigned short s;
            memcpy(&s, p + 2 * c, 2);
            v[c] = cMath::Half2Float(s);
        }
        break;
    case Float32:
        memcpy(v, p, 4 * (size_t)channels);
        break;
    }
}

inline void WritePixel(Family fam, int channels, unsigned char* p, const float* v)
{
    switch (fam)
    {
    case Byte8:
        for (int c = 0; c < channels; c++)
            p[c] = (unsigned char)(Clamp01(v[c]) * 255.0f + 0.5f);
        break;
    case Short16:
        for (int c = 0; c < channels; c++)
        {
            unsigned short s = (unsigned short)(Clamp01(v[c]) * 65535.0f + 0.5f);
            memcpy(p + 2 * c, &s, 2);
        }
        break;
    case Half16:
        for (int c = 0; c < channels; c++)
        {
            unsigned short s = cMath::Float2Half(v[c]);
            memcpy(p + 2 * c, &s, 2);
        }
        break;
    case Float32:
        memcpy(p, v, 4 * (size_t)channels);
        break;
    }
}
// ---- Byte to byte

// Between two 8-bit formats without the grey weighting, the float path only
// moves bytes: every byte b comes back as b (b * k8 * 255 + 0.5 truncates to
// b for all 256 values) and a missing alpha as 255. These loops move the same
// bytes directly. Words are assembled little-endian, as every block is.
inline uint32_t Load32(const unsigned char* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline void Store32(unsigned char* p, uint32_t v)
{
    memcpy(p, &v, 4);
}

// Rgb8 to Rgba8: four pixels (three words) become four words with alpha 255.
void Rgb8ToRgba8(const unsigned char* src, unsigned char* dst, int64_t count)
{
    const uint32_t alpha = 0xFF000000u;
    int64_t i = 0;
    for (; i + 4 <= count; i += 4, src += 12, dst += 16)
    {
        uint32_t a = Load32(src), b = Load32(src + 4), c = Load32(src + 8);
        Store32(dst, a | alpha);
        Store32(dst + 4, (a >> 24) | (b << 8) | alpha);
        Store32(dst + 8, (b >> 16) | (c << 16) | alpha);
        Store32(dst + 12, (c >> 8) | alpha);
    }
    for (; i < count; i++, src += 3, dst += 4)
    {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
    }
}

// Rgba8 to Rgb8: four pixels (four words) lose their alpha bytes into three words.
void Rgba8ToRgb8(const unsigned char* src, unsigned char* dst, int64_t count)
{
    int64_t i = 0;
    for (; i + 4 <= count; i += 4, src += 16, dst += 12)
    {
        uint32_t a = Load32(src), b = Load32(src + 4), c = Load32(src + 8), d = Load32(src + 12);
        Store32(dst, (a & 0x00FFFFFFu) | (b << 24));
        Store32(dst + 4, ((b >> 8) & 0x0000FFFFu) | (c << 16));
        Store32(dst + 8, ((c >> 16) & 0x000000FFu) | (d << 8));
    }
    for (; i < count; i++, src += 4, dst += 3)
    {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

// Any other pair of 8-bit formats with two or more target channels: where
// each target byte comes from in the float path (a source channel, or 255
// for a missing alpha), then one table-driven copy a pixel.
void ShuffleBytes(cFormat::Enum from, cFormat::Enum to, const unsigned char* src, unsigned char* dst,
                  int64_t count)
{
    if (from == cFormat::Rgb8 && to == cFormat::Rgba8) return Rgb8ToRgba8(src, dst, count);
    if (from == cFormat::Rgba8 && to == cFormat::Rgb8) return Rgba8ToRgb8(src, dst, count);
    const int sc = cFormat::ChannelCount(from), dc = cFormat::ChannelCount(to);
    // The four-float value v as source channels: -1 stands for the constant 1 (byte 255).
    int v[4] = {0, 1, 2, sc == 4 ? 3 : -1};
    if (sc == 1) v[1] = v[2] = 0;
    if (sc == 2)
    {
        v[3] = 1;
        v[1] = v[2] = 0;
    }
    if (dc == 2 && sc == 2) v[1] = v[3];
    for (int64_t i = 0; i < count; i++, src += sc, dst += dc)
        for (int k = 0; k < dc; k++)
            dst[k] = v[k] < 0 ? 255 : src[v[k]];
}
} // namespace

bool cImage::ToFormat(cFormat::Enum format)
{
    if (Width == 0 || Height == 0) return false;
    if (format > cFormat::Rgba32f || Format > cFormat::Rgba32f || format <= cFormat::None ||
        Format <= cFormat::None)
        return false;
    if (format == Format) return true;
    if (!Pixels) return false;

    unsigned char* block = AllocBlock(CheckedSize(format, Width, Height, Depth, MipMapCount));
    if (!block) return false;

    int64_t count = GetPixelCount(0, MipMapCount);
    const unsigned char* src = Pixels;
    unsigned char* dst = block;

    if (FamilyOf(Format) == Byte8 && FamilyOf(format) == Byte8 && cFormat::ChannelCount(format) >= 2)
        ShuffleBytes(Format, format, src, dst, count);
    else
    {
        const Family sf = FamilyOf(Format), df = FamilyOf(format);
        const int sc = cFormat::ChannelCount(Format), dc = cFormat::ChannelCount(format);
        const int sb = cFormat::BytesPerPixel(Format), db = cFormat::BytesPerPixel(format);
        const bool srcAlpha = sc == 4;
        for (int64_t i = 0; i < count; i++, src += sb, dst += db)
        {
            float v[4];
            ReadPixel(sf, sc, src, v);
            if (!srcAlpha) v[3] = 1.0f;
            if (sc == 1)
                v[1] = v[2] = v[0];
            else if (sc == 2)
            {
                v[3] = v[1];
                v[1] = v[2] = v[0];
            }
            if (dc == 1)
                v[0] = (v[0] * 0.2125f + v[1] * 0.7154f) + v[2] * 0.0721f;
            else if (dc == 2 && sc == 2)
                v[1] = v[3]; // grey and alpha stay grey and alpha
            WritePixel(df, dc, dst, v);
        }
    }

    FreeBlock(Pixels);
    Pixels = block;
    Format = format;
    return true;
}

} // namespace quorl
