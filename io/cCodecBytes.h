// Byte helpers shared by the image codecs and the DXT blocks: little-endian
// fields, the blue/red exchange of 8-bit pixels, and the one check of the
// 8-bit formats the BMP and TGA writers take. No bounds checks: callers pass buffers
// they have sized.
#pragma once

#include <stdint.h>

#include "io/cFormat.h"

namespace quorl
{
struct cCodecBytes
{
    static unsigned Get16(const unsigned char* p) { return p[0] | (p[1] << 8); }

    static unsigned Get32(const unsigned char* p)
    {
        return (unsigned)p[0] | ((unsigned)p[1] << 8) | ((unsigned)p[2] << 16) | ((unsigned)p[3] << 24);
    }

    static void Put16(unsigned char* p, unsigned v)
    {
        p[0] = (unsigned char)v;
        p[1] = (unsigned char)(v >> 8);
    }

    static void Put32(unsigned char* p, unsigned v)
    {
        for (int i = 0; i < 4; i++)
            p[i] = (unsigned char)(v >> (8 * i));
    }

    // Exchanges bytes 0 and 2 of `pixels` pixels lying `stride` bytes apart.
    static void SwapFirstAndThird(unsigned char* p, int64_t pixels, int stride)
    {
        for (int64_t i = 0; i < pixels; i++, p += stride)
        {
            unsigned char t = p[0];
            p[0] = p[2];
            p[2] = t;
        }
    }

    // Bytes a pixel for R8 (1), Rgb8 (3) and Rgba8 (4); 0 for every other
    // format, which the BMP and TGA writers refuse.
    static int BytesPer8BitPixel(cFormat::Enum format)
    {
        switch (format)
        {
        case cFormat::R8:
            return 1;
        case cFormat::Rgb8:
            return 3;
        case cFormat::Rgba8:
            return 4;
        default:
            return 0;
        }
    }
};
} // namespace quorl
