// Pixel-format conversion between the uncompressed formats (R8..Rgba32f) of
// every level, face and slice, through one four-float value a pixel.
// Refuses None, depth and block formats and empty images; NaN writes as 0.
// Two-channel to two-channel keeps both channels (grey and alpha).
#include <stdint.h>
#include <string.h>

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

    if (Format == cFormat::Rgb8 && format == cFormat::Rgba8)
    {
        // Four source bytes at a time, little-endian as every block is (the fourth
        // belongs to the next pixel and is replaced by the alpha); the last pixel
        // is copied on its own so that nothing is read past the block.
        for (int64_t i = 0; i + 1 < count; i++, src += 3, dst += 4)
        {
            uint32_t v;
            memcpy(&v, src, 4);
            v = (v & 0x00FFFFFFu) | 0xFF000000u;
            memcpy(dst, &v, 4);
        }
        if (count > 0)
        {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 255;
        }
    }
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

    delete[] Pixels;
    Pixels = block;
    Format = format;
    return true;
}

} // namespace quorl
