// Byte helpers: the one home of little-endian field reads and writes (16,
// 32 and 64 bits) for the image codecs, DXT blocks, the codec registry's
// magic and the ZIP records; the blue/red exchange of 8-bit pixels; the
// channel masks of BMP and DDS pixels; and the one check of the 8-bit formats
// the BMP and TGA writers take. No bounds
// checks: callers pass buffers they have sized.
#pragma once

#include <cstdint>

#include "io/cFormat.h"

namespace quorl
{
struct cCodecBytes
{
    static uint32_t Get16(const unsigned char* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

    static uint32_t Get32(const unsigned char* p)
    {
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }

    static uint64_t Get64(const unsigned char* p) { return Get32(p) | (uint64_t(Get32(p + 4)) << 32); }

    static void Put16(unsigned char* p, uint32_t v)
    {
        p[0] = (unsigned char)v;
        p[1] = (unsigned char)(v >> 8);
    }

    static void Put32(unsigned char* p, uint32_t v)
    {
        Put16(p, v);
        Put16(p + 2, v >> 16);
    }

    static void Put64(unsigned char* p, uint64_t v)
    {
        Put32(p, uint32_t(v));
        Put32(p + 4, uint32_t(v >> 32));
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

    // One channel mask of a packed pixel: its lowest bit and its width (both 0
    // for an empty mask).
    struct Channel
    {
        int Shift = 0;
        int Bits = 0;
    };
    // False when the mask's bits are not one run.
    static bool ChannelOf(uint32_t mask, Channel* c)
    {
        *c = Channel();
        if (!mask) return true;
        c->Shift = __builtin_ctz(mask);
        uint32_t run = mask >> c->Shift;
        c->Bits = __builtin_popcount(run);
        return (run & (run + 1)) == 0;
    }
    // The channel's field of a pixel value, shifted down.
    static uint32_t Field(uint32_t v, const Channel& c)
    {
        return c.Bits ? (v >> c.Shift) & (0xFFFFFFFFu >> (32 - c.Bits)) : 0;
    }
    // The field scaled to 0..255, rounded (0 for an empty mask).
    static unsigned char Scaled(uint32_t v, const Channel& c)
    {
        if (!c.Bits) return 0;
        uint64_t max = 0xFFFFFFFFu >> (32 - c.Bits);
        return (unsigned char)((Field(v, c) * 255 + max / 2) / max);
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
