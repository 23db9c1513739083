// Channel operations: swap, remove, invert and copy per format family over
// every level; grey weights; normal maps (flat, ramps, wrap-around, the
// power-of-two resize, a scale of 0 or less, kept alpha, volumes); and the
// clipped merges with their format checks.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "core/cMath.h"
#include "io/cImage.h"
#include "tests/io/cCodecTestKit.h"

using namespace quorl;
using namespace quorl::codectest;

namespace
{
// Every test that calls this gets the same starting pixels, because FillPattern is always passed
// the fixed arguments 7 and 1.
void Fill(cImage* im)
{
    FillPattern(im, 7, 1);
}

// Builds a one-level, one-slice R8 image with one byte per pixel at y * w + x. Each height is cast
// to unsigned char, so the callers keep their heights within 0..255; for example 20 * x reaches
// 140 at x = 7.
cImage HeightMap(int w, int h, int (*height)(int x, int y))
{
    cImage im(cFormat::R8, w, h, 1, 1);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            im.Pixels[y * w + x] = (unsigned char)height(x, y);
    return im;
}
} // namespace

TEST(cImageChannels, SwapExchangesElementsOfEveryLevel)
{
    cImage rgb(cFormat::Rgb8, 4, 4, 1, 3);
    Fill(&rgb);
    std::vector<unsigned char> before = PixelsOf(rgb);
    ASSERT_TRUE(rgb.SwapChannels(0, 2));
    std::vector<unsigned char> after = PixelsOf(rgb);
    // The three levels of a 4x4 image hold 16 + 4 + 1 = 21 pixels, and at 3 bytes each that makes
    // 63 bytes, so the swap has to reach the small levels too.
    ASSERT_EQ(after.size(), (size_t)(16 + 4 + 1) * 3);
    for (size_t p = 0; p < after.size(); p += 3)
    {
        EXPECT_EQ(after[p], before[p + 2]);
        EXPECT_EQ(after[p + 1], before[p + 1]);
        EXPECT_EQ(after[p + 2], before[p]);
    }
    // Rgb8 has channels 0..2, so index 3 is out of range and so is -1; both calls return false.
    EXPECT_FALSE(rgb.SwapChannels(0, 3));
    EXPECT_FALSE(rgb.SwapChannels(-1, 0));

    // Wider elements move whole: 16-bit units and floats.
    cImage wide(cFormat::Rg16, 1, 1, 1, 1);
    // An Rg16 pixel is two 16-bit units. Getting 0xABCD back in unit 0 shows the whole unit moved,
    // not single bytes.
    const unsigned short rg[] = {0x1234, 0xABCD};
    memcpy(wide.Pixels, rg, 4);
    ASSERT_TRUE(wide.SwapChannels(0, 1));
    EXPECT_EQ(((unsigned short*)wide.Pixels)[0], 0xABCD);
    cImage f(cFormat::Rgba32f, 1, 1, 1, 1);
    const float v[] = {1, 2, 3, 4};
    memcpy(f.Pixels, v, 16);
    // The arguments are given as (3, 0), so the swap works whichever index comes first.
    ASSERT_TRUE(f.SwapChannels(3, 0));
    EXPECT_EQ(((float*)f.Pixels)[0], 4.0f);
    EXPECT_EQ(((float*)f.Pixels)[3], 1.0f);

    // A block-compressed format has no separate per-pixel elements to swap, so the call is
    // refused.
    cImage dxt(cFormat::Dxt1, 4, 4, 1, 1);
    EXPECT_FALSE(dxt.SwapChannels(0, 1));
}

TEST(cImageChannels, RemoveChannelsCountsOnlyChannelsTheFormatHas)
{
    // A true flag marks a channel to keep. Flags for channels the format does not have are
    // ignored, and when no flag names a channel the format has, the call returns false and leaves
    // the format as it was.
    struct Case
    {
        cFormat::Enum format;
        bool r, g, b, a;
        // The expected return value of RemoveChannels.
        bool ok;
        // The format expected after the call, which is the original format when the call is
        // refused.
        cFormat::Enum result;
    } cases[] = {
        {cFormat::Rgba8, true, true, true, false, true, cFormat::Rgb8},
        {cFormat::Rgb8, true, true, true, true, true, cFormat::Rgb8}, // alpha flag does not count
        {cFormat::R8, false, true, false, false, false, cFormat::R8}, // no flag counts
        {cFormat::Rgba32f, false, false, false, true, true, cFormat::R32f},
        {cFormat::Rgba16f, false, true, false, true, true, cFormat::Rg16f},
        {cFormat::Rgb16, true, false, true, false, true, cFormat::Rg16},
        {cFormat::Dxt5, true, false, false, false, false, cFormat::Dxt5},
    };
    for (const Case& c : cases)
    {
        cImage im(c.format, 2, 2, 1, 2);
        Fill(&im);
        EXPECT_EQ(im.RemoveChannels(c.r, c.g, c.b, c.a), c.ok) << c.format;
        EXPECT_EQ(im.Format, c.result) << c.format;
        // The level count has to survive the narrowing for every case, the refused ones included.
        EXPECT_EQ(im.MipMapCount, 2);
    }

    // The kept elements in order, for every level.
    cImage rgba(cFormat::Rgba32f, 2, 1, 1, 2);
    // A 2x1 image with two levels holds 2 + 1 pixels of four floats, 12 values in all. Keeping g
    // and a gives (2,4), (6,8) and then the level-1 pixel (10,12).
    const float v[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    memcpy(rgba.Pixels, v, sizeof v);
    ASSERT_TRUE(rgba.RemoveChannels(false, true, false, true));
    EXPECT_EQ(rgba.Format, cFormat::Rg32f);
    std::vector<float> got((float*)rgba.Pixels, (float*)rgba.Pixels + 6);
    EXPECT_EQ(got, (std::vector<float>{2, 4, 6, 8, 10, 12}));
}

TEST(cImageChannels, InvertPerFamily)
{
    // For 16-bit integers the inverse is 65535 minus the value, so the two ends swap.
    cImage r16(cFormat::R16, 2, 1, 1, 1);
    unsigned short* p = (unsigned short*)r16.Pixels;
    p[0] = 0;
    p[1] = 65535;
    ASSERT_TRUE(r16.InvertChannel(0));
    EXPECT_EQ(p[0], 65535);
    EXPECT_EQ(p[1], 0);

    cImage half(cFormat::R16f, 1, 1, 1, 1);
    *(unsigned short*)half.Pixels = cMath::Float2Half(0.25f);
    ASSERT_TRUE(half.InvertChannel(0));
    EXPECT_EQ(cMath::Half2Float(*(unsigned short*)half.Pixels), 0.75f);

    cImage rgb(cFormat::Rgb8, 1, 1, 1, 1);
    rgb.Pixels[0] = 10;
    rgb.Pixels[1] = 20;
    rgb.Pixels[2] = 30;
    // Inverting an 8-bit channel gives 255 - 20 = 235 and leaves the neighbouring channels alone.
    ASSERT_TRUE(rgb.InvertChannel(1));
    EXPECT_EQ(rgb.Pixels[0], 10);
    EXPECT_EQ(rgb.Pixels[1], 235);
    EXPECT_FALSE(rgb.InvertChannel(3));

    cImage f(cFormat::Rg32f, 1, 1, 1, 1);
    ((float*)f.Pixels)[1] = 0.125f;
    ASSERT_TRUE(f.InvertChannel(1));
    EXPECT_EQ(((float*)f.Pixels)[1], 0.875f);
}

TEST(cImageChannels, CopyChannelCopiesRawElements)
{
    // Each Rgba16 pixel has four units, so p[0..3] is level 0 pixel 0, p[4..7] is level 0 pixel 1,
    // and p[8..11] is the 1x1 level.
    cImage im(cFormat::Rgba16, 2, 1, 1, 2); // 2 + 1 pixels
    unsigned short* p = (unsigned short*)im.Pixels;
    for (int i = 0; i < 12; i++)
        p[i] = (unsigned short)(1000 * (i + 1));
    // The value moves from channel 3 into channel 0: p[0] takes pixel 0's 4000, the source p[3]
    // stays the same, and channel 1 keeps its 2000.
    ASSERT_TRUE(im.CopyChannel(3, 0));
    EXPECT_EQ(p[0], 4000);
    EXPECT_EQ(p[4], 8000);
    EXPECT_EQ(p[8], 12000); // the second level too
    EXPECT_EQ(p[3], 4000);
    EXPECT_EQ(p[1], 2000);
    // Rgba16 has channels 0..3, so a destination of 4 is refused.
    EXPECT_FALSE(im.CopyChannel(0, 4));
}

TEST(cImageChannels, GreyUsesIntegerWeights)
{
    struct Case
    {
        unsigned char r, g, b;
        unsigned char grey;
    } cases[] = {{255, 255, 255, 255}, {255, 0, 0, 77}, {0, 0, 255, 28}, {0, 255, 0, 150}, {0, 0, 0, 0}};
    for (const Case& c : cases)
    {
        cImage im(cFormat::Rgba8, 1, 1, 1, 1);
        im.Pixels[0] = c.r;
        im.Pixels[1] = c.g;
        im.Pixels[2] = c.b;
        im.Pixels[3] = 9;
        ASSERT_TRUE(im.ToGrayScale());
        EXPECT_EQ(im.Format, cFormat::R8);
        EXPECT_EQ(im.Pixels[0], c.grey) << (int)c.r << " " << (int)c.g << " " << (int)c.b;
    }
    cImage wide(cFormat::Rgb16, 1, 1, 1, 1);
    unsigned short* w = (unsigned short*)wide.Pixels;
    w[0] = 65535;
    w[1] = 65535;
    w[2] = 65535;
    ASSERT_TRUE(wide.ToGrayScale());
    EXPECT_EQ(wide.Format, cFormat::R16);
    EXPECT_EQ(*(unsigned short*)wide.Pixels, 65535);

    // Formats with fewer than three channels, and the float formats, are refused, and they keep
    // their format.
    for (cFormat::Enum format : {cFormat::R8, cFormat::Rg16, cFormat::Rgb32f, cFormat::Rgba16f})
    {
        cImage im(format, 1, 1, 1, 1);
        EXPECT_FALSE(im.ToGrayScale()) << format;
        EXPECT_EQ(im.Format, format);
    }
}

TEST(cImageChannels, FlatHeightMapsPointStraightUpWhateverTheScale)
{
    // A scale of 0 would give 0/0 on flat areas; a negative one a downward normal.
    for (float scale : {1.0f, 4.0f, 0.0f, -2.0f})
    {
        // The lambda captures nothing, so it converts to the plain function pointer that HeightMap
        // takes.
        cImage im = HeightMap(8, 8, [](int, int) { return 90; });
        ASSERT_TRUE(im.ToNormalMap(cFormat::Rgba8, scale, false)) << scale;
        ASSERT_EQ(im.Format, cFormat::Rgba8);
        for (int i = 0; i < 64; i++)
        {
            // A flat area gives the normal (0, 0, 1), stored as 127, 127, 255, and alpha carries
            // the height of 90.
            EXPECT_EQ(im.Pixels[i * 4], 127) << scale;
            EXPECT_EQ(im.Pixels[i * 4 + 1], 127) << scale;
            EXPECT_EQ(im.Pixels[i * 4 + 2], 255) << scale;
            EXPECT_EQ(im.Pixels[i * 4 + 3], 90) << scale;
        }
    }
}

TEST(cImageChannels, RampsLeanAwayFromTheRise)
{
    // The height rises by 20 a column, so the normals tip toward negative x and red drops below
    // 127.
    auto right = [](int x, int) { return 20 * x; };
    cImage a = HeightMap(8, 8, right);
    ASSERT_TRUE(a.ToNormalMap(cFormat::Rgba8, 1.0f, false));
    // Inside the ramp (away from the wrap at the edges).
    int mid = (4 * 8 + 4) * 4;
    EXPECT_LT(a.Pixels[mid], 127);     // nx < 0
    EXPECT_EQ(a.Pixels[mid + 1], 127); // no vertical slope
    EXPECT_LT(a.Pixels[mid + 2], 255);

    cImage b = HeightMap(8, 8, right);
    ASSERT_TRUE(b.ToNormalMap(cFormat::Rg8, 1.0f, false));
    EXPECT_EQ(b.Format, cFormat::Rg8);
    EXPECT_EQ(b.Pixels[(4 * 8 + 4) * 2], 127);     // first byte: ny
    EXPECT_LT(b.Pixels[(4 * 8 + 4) * 2 + 1], 127); // second byte: nx

    // Rising upward: green (ny) below 127.
    cImage c = HeightMap(8, 8, [](int, int y) { return 20 * y; });
    ASSERT_TRUE(c.ToNormalMap(cFormat::Rgba8, 1.0f, false));
    EXPECT_EQ(c.Pixels[mid], 127);
    EXPECT_LT(c.Pixels[mid + 1], 127);

    // The neighbourhood wraps: at the right edge the rise turns into a fall.
    EXPECT_GT(a.Pixels[(4 * 8 + 7) * 4], 127);

    // One row wraps onto itself: no vertical response anywhere.
    cImage row = HeightMap(8, 1, [](int x, int) { return x * x * 3; });
    ASSERT_TRUE(row.ToNormalMap(cFormat::Rgba8, 1.0f, false));
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(row.Pixels[x * 4 + 1], 127) << x;
}

TEST(cImageChannels, NormalMapResizesToPowersOfTwoAndKeepsAlpha)
{
    // The size goes to powers of two, with 6 becoming 8 and 5 becoming 4. A flat map fills the
    // resized image.
    cImage odd = HeightMap(6, 5, [](int, int) { return 50; });
    ASSERT_TRUE(odd.ToNormalMap(cFormat::Rg8, 1.0f, false));
    EXPECT_EQ(odd.Width, 8);
    EXPECT_EQ(odd.Height, 4);

    cImage rgba(cFormat::Rgba8, 4, 4, 1, 3);
    Fill(&rgba);
    for (int i = 0; i < 16; i++)
    {
        // All three colour bytes are 100, so the source height is flat at 100 while alpha varies
        // by pixel.
        rgba.Pixels[i * 4] = rgba.Pixels[i * 4 + 1] = rgba.Pixels[i * 4 + 2] = 100;
        rgba.Pixels[i * 4 + 3] = (unsigned char)(i * 10);
    }
    // The copy is made before the first conversion so that the run without kept alpha starts from
    // the same pixels.
    cImage noAlpha(rgba);
    ASSERT_TRUE(rgba.ToNormalMap(cFormat::Rgba8, 1.0f, true));
    // The input had three levels, but the normal map comes out with only one.
    EXPECT_EQ(rgba.MipMapCount, 1);
    for (int i = 0; i < 16; i++)
    {
        EXPECT_EQ(rgba.Pixels[i * 4 + 2], 255);
        EXPECT_EQ(rgba.Pixels[i * 4 + 3], i * 10); // the old alpha, not the height
    }
    ASSERT_TRUE(noAlpha.ToNormalMap(cFormat::Rgba8, 1.0f, false));
    EXPECT_EQ(noAlpha.Pixels[3], 100); // the height

    // A 2D map refuses Rgb8 output and stays the grey height map.
    cImage grey = HeightMap(4, 4, [](int x, int) { return x; });
    // The image is 2D, so the Rgb8 request fails. An Rg16 input is refused as well, even with a
    // valid output format.
    EXPECT_FALSE(grey.ToNormalMap(cFormat::Rgb8, 1.0f, false));
    EXPECT_EQ(grey.Format, cFormat::R8);
    cImage wide(cFormat::Rg16, 4, 4, 1, 1);
    EXPECT_FALSE(wide.ToNormalMap(cFormat::Rgba8, 1.0f, false));
}

TEST(cImageChannels, VolumesBuildSliceBySlice)
{
    cImage volume(cFormat::R8, 4, 4, 2, 1);
    for (int i = 0; i < 16; i++)
    {
        volume.Pixels[i] = 60;                               // slice 0 flat
        // Heights 0, 30, 60 and 90 repeat along each row of slice 1.
        volume.Pixels[16 + i] = (unsigned char)(i % 4 * 30); // slice 1 a ramp to the right
    }
    // The height volume is copied before conversion, for the slice check and the Rgb8 run below.
    cImage rgb(volume);
    ASSERT_TRUE(volume.ToNormalMap(cFormat::Rgba8, 8.0f, false));
    EXPECT_EQ(volume.Format, cFormat::Rgba8);
    EXPECT_EQ(volume.Depth, 2);
    EXPECT_EQ(volume.MipMapCount, 1);
    EXPECT_EQ(volume.Pixels[0], 127);
    EXPECT_EQ(volume.Pixels[2], 255);
    // Slice 0 is flat at 60, so its first pixel points straight up and its alpha holds 60.
    EXPECT_EQ(volume.Pixels[3], 60);
    // Slice 1 is built with scale 1 whatever the caller passed.
    cImage slice(cImage::CopyCtor, rgb.Pixels + 16, cFormat::R8, 4, 4, 1, 1);
    ASSERT_TRUE(slice.ToNormalMap(cFormat::Rgba8, 1.0f, false));
    // Slice 1 begins at byte 64 of the output, that is 16 Rgba8 pixels of slice 0.
    EXPECT_EQ(memcmp(volume.Pixels + 64, slice.Pixels, 64), 0);

    // Unlike a 2D map, a volume accepts Rgb8 output, while Rg8 output is refused for it.
    ASSERT_TRUE(rgb.ToNormalMap(cFormat::Rgb8, 1.0f, false));
    EXPECT_EQ(rgb.Format, cFormat::Rgb8);
    EXPECT_EQ(rgb.Pixels[2], 255);
    cImage refused(cFormat::R8, 4, 4, 2, 1);
    Fill(&refused);
    EXPECT_FALSE(refused.ToNormalMap(cFormat::Rg8, 1.0f, false));
}

TEST(cImageChannels, MergesClipAndBlend)
{
    cImage dst(cFormat::Rgba8, 4, 2, 1, 1);
    memset(dst.Pixels, 100, 32);
    cImage src(cFormat::Rgba8, 3, 1, 1, 1);
    // The source pixels have coverage 0, 255 and 255 in their fourth byte.
    const unsigned char s[] = {200, 0, 50, 0, 200, 0, 50, 255, 10, 20, 30, 255};
    memcpy(src.Pixels, s, sizeof s);

    // At x = -2 the two leftmost source columns are skipped; coverage 255 copies.
    dst.MergeRgba8(src, -2, 1, false);
    // Source column 2 lands at destination (0, 1), byte (1 * 4 + 0) * 4 = 16. Byte 20 is
    // destination (1, 1), which no source column reaches.
    EXPECT_EQ(dst.Pixels[16], 10);
    EXPECT_EQ(dst.Pixels[17], 20);
    EXPECT_EQ(dst.Pixels[18], 30);
    EXPECT_EQ(dst.Pixels[19], 100); // destination alpha kept
    EXPECT_EQ(dst.Pixels[20], 100);
    // Coverage 0 leaves the destination; coverage 255 at column 1.
    dst.MergeRgba8(src, 0, 0, false);
    EXPECT_EQ(dst.Pixels[0], 100);
    EXPECT_EQ(dst.Pixels[4], 200);
    EXPECT_EQ(dst.Pixels[5], 0);

    // Green as the mask: white at the green's coverage (3-byte source).
    cImage mask(cFormat::Rgb8, 1, 1, 1, 1);
    mask.Pixels[0] = 0;
    mask.Pixels[1] = 255;
    mask.Pixels[2] = 0;
    // With the green flag, the 3-byte mask's green of 255 is the coverage, and the colour written
    // is white, at destination (3, 0), byte 12.
    dst.MergeRgba8(mask, 3, 0, true);
    EXPECT_EQ(dst.Pixels[12], 255);

    cImage rgbDst(cFormat::Rgb8, 3, 3, 1, 1);
    memset(rgbDst.Pixels, 0, 27);
    cImage rgbSrc(cFormat::Rgb8, 2, 2, 1, 1);
    memset(rgbSrc.Pixels, 9, 12);
    rgbDst.MergeRgb8(rgbSrc, 2, -1); // only source (0, 1) lands, at (2, 0)
    int nines = 0;
    for (int i = 0; i < 27; i++)
        nines += rgbDst.Pixels[i] == 9;
    EXPECT_EQ(nines, 3);
    // Destination (2, 0) is byte (0 * 3 + 2) * 3 = 6, and its three bytes are the only nines.
    EXPECT_EQ(rgbDst.Pixels[6], 9);

    // Formats the merges do not take change nothing (and read nothing).
    cImage small(cFormat::R8, 2, 2, 1, 1);
    memset(small.Pixels, 1, 4);
    std::vector<unsigned char> before = PixelsOf(rgbDst);
    rgbDst.MergeRgb8(small, 0, 0);
    rgbDst.MergeRgba8(small, 0, 0, false);
    EXPECT_EQ(PixelsOf(rgbDst), before);
    // An R8 destination is not taken either, so its first byte keeps its 1.
    small.MergeRgba8(rgbSrc, 0, 0, false);
    EXPECT_EQ(small.Pixels[0], 1);
}

TEST(cImageChannels, CubeMapsBuildEveryFaceFromItself)
{
    // Each face flat at its own height, its alpha its own too: every face
    // points straight up and keeps its alpha, none is left unbuilt.
    cImage cube(cFormat::Rgba8, 4, 4, 0, 1);
    for (int f = 0; f < 6; f++)
        for (int i = 0; i < 16; i++)
        {
            unsigned char* p = cube.Pixels + (f * 16 + i) * 4;
            p[0] = p[1] = p[2] = (unsigned char)(20 + 30 * f);
            p[3] = (unsigned char)(40 * f + 1);
        }
    ASSERT_TRUE(cube.ToNormalMap(cFormat::Rgba8, 1.0f, true));
    EXPECT_EQ(cube.Depth, 0);
    EXPECT_EQ(cube.Format, cFormat::Rgba8);
    for (int f = 0; f < 6; f++)
        for (int i = 0; i < 16; i++)
        {
            const unsigned char* p = cube.Pixels + (f * 16 + i) * 4;
            EXPECT_EQ(p[0], 127) << f;
            EXPECT_EQ(p[1], 127) << f;
            EXPECT_EQ(p[2], 255) << f;
            EXPECT_EQ(p[3], 40 * f + 1) << f;
        }

    // A ramp on one face wraps within that face only.
    cImage grey(cFormat::R8, 4, 4, 0, 1);
    memset(grey.Pixels, 50, 6 * 16);
    for (int i = 0; i < 16; i++)
        grey.Pixels[2 * 16 + i] = (unsigned char)(i % 4 * 40);
    ASSERT_TRUE(grey.ToNormalMap(cFormat::Rg8, 1.0f, false));
    for (int f = 0; f < 6; f++)
    {
        // Pixel (1, 1) of face f in Rg8: (f * 16 + 5) * 2. Byte 1 is nx, which dips below 127 only
        // on face 2, the face with the ramp.
        const unsigned char* p = grey.Pixels + (f * 16 + 1 * 4 + 1) * 2;
        if (f == 2)
        {
            EXPECT_LT(p[1], 127);
        }
        else
        {
            EXPECT_EQ(p[1], 127) << f;
        }
    }
}

TEST(cImageChannels, BlockImagesAreDecodedBeforeTheNormalMap)
{
    cImage im(cFormat::Rgb8, 8, 8, 1, 2);
    // Every byte of the level data is set to 100, so after the Dxt1 round trip the height decodes
    // flat.
    memset(im.Pixels, 100, im.GetMipMappedSize(0, 2, cFormat::None));
    im.Compress();
    ASSERT_EQ(im.Format, cFormat::Dxt1);
    ASSERT_TRUE(im.ToNormalMap(cFormat::Rg8, 1.0f, false));
    EXPECT_EQ(im.Format, cFormat::Rg8);
    // Decoding the Dxt1 data and building the map leaves a single Rg8 level, whose every pixel is
    // flat.
    EXPECT_EQ(im.MipMapCount, 1);
    for (int i = 0; i < 64; i++)
    {
        EXPECT_EQ(im.Pixels[i * 2], 127);
        EXPECT_EQ(im.Pixels[i * 2 + 1], 127);
    }
}

TEST(cImageChannels, PartialCoverageBlendsAndTruncates)
{
    // a = 130/255: 100 * a = 50.98, truncated to 50; the destination's
    // weight 1 - a on 200 gives 98.04, so 98 + 50.98 = 149.02 -> 149.
    struct Case
    {
        cFormat::Enum dstFormat;
        unsigned char dst;
        unsigned char want;
    } cases[] = {{cFormat::Rgb8, 0, 50}, {cFormat::Rgba8, 0, 50}, {cFormat::Rgb8, 200, 149}};
    for (const Case& c : cases)
    {
        cImage dst(c.dstFormat, 1, 1, 1, 1);
        memset(dst.Pixels, c.dst, cFormat::BytesPerPixel(c.dstFormat));
        // The Rgba8 destination gets alpha 77 so the test can show the merge leaves destination
        // alpha untouched.
        if (c.dstFormat == cFormat::Rgba8) dst.Pixels[3] = 77;
        cImage src(cFormat::Rgba8, 1, 1, 1, 1);
        const unsigned char s[] = {100, 100, 100, 130};
        memcpy(src.Pixels, s, 4);
        dst.MergeRgba8(src, 0, 0, false);
        for (int ch = 0; ch < 3; ch++)
            EXPECT_EQ(dst.Pixels[ch], c.want) << c.dstFormat << " " << (int)c.dst;
        if (c.dstFormat == cFormat::Rgba8)
        {
            EXPECT_EQ(dst.Pixels[3], 77);
        }
    }
}

TEST(cImageChannels, MergesFarOutsideTheImageChangeNothing)
{
    cImage dst(cFormat::Rgb8, 2, 2, 1, 1);
    memset(dst.Pixels, 3, 12);
    cImage src(cFormat::Rgb8, 2, 2, 1, 1);
    memset(src.Pixels, 9, 12);
    // At the int limits, and at (-2, 0) and (2, 2), no source pixel falls inside the 2x2
    // destination, so all three merge forms must leave every byte at 3.
    const int far[][2] = {{INT_MIN, 0},       {0, INT_MIN}, {INT_MAX, 0}, {0, INT_MAX},
                          {INT_MIN, INT_MAX}, {-2, 0},      {2, 2}};
    for (const auto& at : far)
    {
        dst.MergeRgb8(src, at[0], at[1]);
        dst.MergeRgba8(src, at[0], at[1], false);
        dst.MergeRgba8(src, at[0], at[1], true);
        EXPECT_EQ(PixelsOf(dst), std::vector<unsigned char>(12, 3)) << at[0] << "," << at[1];
    }
}

TEST(cImageChannels, NarrowingNeedsABlockToReadFrom)
{
    // Numbers without a block: nothing to narrow, so no uninitialised block
    // is reported as the result.
    for (bool grey : {false, true})
    {
        cImage im;
        // Setting a null block records the format and size with no pixel storage behind them.
        im.Set(nullptr, cFormat::Rgba8, 2, 2, 1, 1);
        EXPECT_FALSE(grey ? im.ToGrayScale() : im.RemoveChannels(true, true, true, false)) << grey;
        EXPECT_EQ(im.Pixels, nullptr);
        // On refusal, Pixels stays null and the format is left unchanged.
        EXPECT_EQ(im.Format, cFormat::Rgba8);
    }
    // No level at all: an empty block in the narrower format.
    cImage none;
    // With zero levels there is nothing to read. Keeping red then succeeds, switches to R8 and
    // allocates a non-null, empty block.
    none.Set(nullptr, cFormat::Rgba8, 2, 2, 1, 0);
    EXPECT_TRUE(none.RemoveChannels(true, false, false, false));
    EXPECT_EQ(none.Format, cFormat::R8);
    EXPECT_NE(none.Pixels, nullptr);
}
