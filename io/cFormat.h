// Pixel formats of the image record and the dimension names.
// The tables are indexed without a range check: an image only ever holds
// a format value of 0..24. Depth and block formats have -1 bytes a pixel.
#pragma once

namespace quorl
{

// Both enumerations have a fixed int base: any int is a value of the type, so an unnamed value is refused
// where it is used, not undefined.
struct cFormat
{
    enum Enum : int
    {
        None = 0,
        R8 = 1,
        Rg8 = 2,
        Rgb8 = 3,
        Rgba8 = 4,
        R16 = 5,
        Rg16 = 6,
        Rgb16 = 7,
        Rgba16 = 8,
        R16f = 9,
        Rg16f = 10,
        Rgb16f = 11,
        Rgba16f = 12,
        R32f = 13,
        Rg32f = 14,
        Rgb32f = 15,
        Rgba32f = 16,
        Depth16 = 17,
        Depth24 = 18,
        Depth24Stencil8 = 19,
        Dxt1 = 20,
        Dxt3 = 21,
        Dxt5 = 22,
        Pvrtc4Rgb = 23,
        Pvrtc4Rgba = 24
    };

    static const int Count[25]; // channels of each format
    static const int Bytes[25]; // bytes a pixel, -1 for depth and block formats

    static int ChannelCount(Enum format) { return Count[format]; }
    static int BytesPerPixel(Enum format) { return Bytes[format]; }

    // The format families that every size rule and operation tests for.
    static bool IsHalf(Enum format) { return format >= R16f && format <= Rgba16f; }
    static bool IsDepth(Enum format) { return format >= Depth16 && format <= Depth24Stencil8; }
    // 4x4-block formats: Dxt1, Dxt3, Dxt5 and the two PVRTC formats.
    static bool IsBlock(Enum format) { return format >= Dxt1 && format <= Pvrtc4Rgba; }
    // The PVRTC formats: no name, no codec, at least 32 bytes a level.
    static bool IsPvrtc(Enum format) { return format == Pvrtc4Rgb || format == Pvrtc4Rgba; }
    // Bytes of one 4x4 block of a block format: 16 for Dxt3 and Dxt5, else 8.
    static int BlockBytes(Enum format) { return format == Dxt3 || format == Dxt5 ? 16 : 8; }

    // Name text of 0..22, null for the PVRTC formats and anything else.
    static const char* ToString(Enum format);
    // Value of a name text without case; None when nothing matches. name must not be null.
    static Enum ToFormat(const char* name);
};

struct cDimension
{
    enum Enum : int
    {
        None = 0, // "None"
        D1 = 1,   // "1D"
        D2 = 2,   // "2D"
        D3 = 3,   // "3D"
        Cube = 4  // "Cube"
    };

    // Name text of 0..4, null for any other value.
    static const char* ToString(Enum dim);
};

} // namespace quorl
