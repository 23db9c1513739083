// DXT blocks: hand-written blocks with known decodes (three- and four-colour
// modes, Dxt3 and Dxt5 alpha), the encoders' end points and indices, small
// levels, and the flip of compressed levels including heights that are not
// multiples of 4; the colour encoder against the per-pixel form it replaced.
#include "io/cDxt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "io/cImage.h"

using namespace quorl;

namespace
{
// Builds a one-level image of format f and copies the given block bytes in as level 0. The check
// fails the test when the byte count differs from the level's size, so each hand-written block
// list must fill the level exactly.
cImage Blocks(cFormat::Enum f, int w, int h, std::initializer_list<unsigned char> bytes)
{
    cImage im(f, w, h, 1, 1);
    EXPECT_EQ((size_t)im.GetMipMappedSize(0, 1, cFormat::None), bytes.size());
    memcpy(im.Pixels, bytes.begin(), bytes.size());
    return im;
}

// Returns the address of pixel (x, y) in level 0, with rows of Width pixels and BytesPerPixel
// bytes each. It is meaningful only after Uncompress, when the image holds plain pixels; for
// example, Rgb8 4 wide at (1, 2) is offset (2 * 4 + 1) * 3 = 27.
const unsigned char* Px(const cImage& im, int x, int y)
{
    int bpp = cFormat::BytesPerPixel(im.Format);
    return im.Pixels + ((size_t)y * im.Width + x) * bpp;
}

void ExpectRgb(const unsigned char* p, int r, int g, int b, const char* what)
{
    EXPECT_EQ(p[0], r) << what;
    EXPECT_EQ(p[1], g) << what;
    EXPECT_EQ(p[2], b) << what;
}

// Reads 8 bytes as a little-endian value by shifting in from p[7] down to p[0]. For a Dxt1 block
// this puts colour 0 in bits 0..15, colour 1 in bits 16..31 and the 2-bit indices in the high 32
// bits.
uint64_t Le64(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}
} // namespace

TEST(cDxt, Dxt1EqualEndPointsUseThreeColourMode)
{
    // c0 = c1 = 0xFFFF; row 0 indices 0,1,2,3, other rows 0.
    cImage im = Blocks(cFormat::Dxt1, 4, 4, {0xFF, 0xFF, 0xFF, 0xFF, 0xE4, 0x00, 0x00, 0x00});
    im.Uncompress();
    ASSERT_EQ(im.Format, cFormat::Rgb8);
    // 0xFFFF decodes to 248, 252, 248, which is 31 << 3 and 63 << 2. The 565 fields are widened by
    // shifting alone. The midpoint of two equal colours is the same colour.
    ExpectRgb(Px(im, 0, 0), 248, 252, 248, "index 0");
    ExpectRgb(Px(im, 1, 0), 248, 252, 248, "index 1");
    ExpectRgb(Px(im, 2, 0), 248, 252, 248, "index 2");
    // Index byte 0xE4 is binary 11 10 01 00, read from the low bits, so pixel 3 of row 0 gets
    // index 3, which this mode decodes as black.
    ExpectRgb(Px(im, 3, 0), 0, 0, 0, "index 3 is opaque black");
    // Row 3 has index byte 0, so every pixel in it takes colour 0.
    ExpectRgb(Px(im, 3, 3), 248, 252, 248, "top row");
}

TEST(cDxt, Dxt3DecodesFourColoursAndExplicitAlpha)
{
    // Alpha rows: row 0 = 0x3210 (values 0,1,2,3), other rows 0xF; colours c0 = blue (0x001F) < c1 = red
    // (0xF800).
    cImage im = Blocks(
        cFormat::Dxt3, 4, 4,
        {0x10, 0x32, 0x0F, 0x00, 0x0F, 0x00, 0x0F, 0x00, 0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4});
    im.Uncompress();
    ASSERT_EQ(im.Format, cFormat::Rgba8);
    ExpectRgb(Px(im, 0, 0), 0, 0, 248, "c0");
    ExpectRgb(Px(im, 1, 0), 248, 0, 0, "c1");
    // Dxt3 stays in four-colour mode even with c0 < c1. Red is (2 * 0 + 248 + 1) / 3 = 83 and blue
    // is (2 * 248 + 0 + 1) / 3 = 165.
    ExpectRgb(Px(im, 2, 0), 83, 0, 165, "(2c0 + c1 + 1) / 3");
    ExpectRgb(Px(im, 3, 0), 165, 0, 83, "(c0 + 2c1 + 1) / 3");
    EXPECT_EQ(Px(im, 0, 0)[3], 0);
    // Each 4-bit alpha is widened by 17: nibble 1 gives 17, nibble 3 gives 51 and nibble 15 gives
    // 255.
    EXPECT_EQ(Px(im, 1, 0)[3], 17);
    EXPECT_EQ(Px(im, 3, 0)[3], 51);
    // Row 1 alpha is 0x000F, so only its first pixel gets nibble 15.
    EXPECT_EQ(Px(im, 0, 1)[3], 255);
    EXPECT_EQ(Px(im, 1, 1)[3], 0);
}

TEST(cDxt, Dxt5AlphaModes)
{
    // Row 0 codes 0,1,2,3; row 1 codes 4,5,6,7 (12 bits a row from bit 16).
    uint64_t codes = 0;
    // Packs the 3-bit codes at 3c for row 0 and at 12 + 3c for row 1. Rows 2 and 3 keep code 0.
    for (int c = 0; c < 4; c++)
    {
        codes |= (uint64_t)c << (3 * c);
        codes |= (uint64_t)(c + 4) << (12 + 3 * c);
    }
    for (int mode = 0; mode < 2; mode++)
    {
        unsigned char b[16] = {0};
        // a0 = 10 <= a1 = 20 selects the six-value mode, and a0 = 20 > a1 = 10 selects the
        // eight-value mode. The colour half of the block stays zero.
        b[0] = mode == 0 ? 10 : 20;
        b[1] = mode == 0 ? 20 : 10;
        // Stores the low 48 bits of codes little-endian in bytes 2..7, after the two alpha end
        // points.
        for (int i = 0; i < 6; i++)
            b[2 + i] = (unsigned char)(codes >> (8 * i));
        cImage im(cFormat::Dxt5, 4, 4, 1, 1);
        memcpy(im.Pixels, b, 16);
        im.Uncompress();
        ASSERT_EQ(im.Format, cFormat::Rgba8);
        int a[8];
        for (int c = 0; c < 8; c++)
            a[c] = Px(im, c % 4, c / 4)[3];
        if (mode == 0)
        {
            // In six-value mode, codes 2..5 are (k * a0 + (5 - k) * a1) / 5 with k = 4..1, giving
            // 12, 14, 16 and 18; codes 6 and 7 are fixed at 0 and 255.
            const int expect[8] = {10, 20, 12, 14, 16, 18, 0, 255};
            for (int c = 0; c < 8; c++)
                EXPECT_EQ(a[c], expect[c]) << "six-value code " << c;
        }
        else
        {
            // In eight-value mode, codes 2..7 use sevenths truncated. Code 2 is (6 * 20 + 10) / 7
            // = 18, and code 4 is (4 * 20 + 3 * 10) / 7 = 110 / 7 = 15.
            const int expect[8] = {20, 10, 18, 17, 15, 14, 12, 11};
            for (int c = 0; c < 8; c++)
                EXPECT_EQ(a[c], expect[c]) << "eight-value code " << c;
        }
    }
}

TEST(cDxt, FlatImagesEncodeAsThePartSays)
{
    cImage grey(cFormat::R8, 4, 4, 1, 1);
    memset(grey.Pixels, 100, 16);
    // An R8 source compresses to Dxt1. The checks below show its single channel encoded in all
    // three colour fields.
    grey.Compress();
    ASSERT_EQ(grey.Format, cFormat::Dxt1);
    uint64_t b = Le64(grey.Pixels);
    // The end points straddle grey 100: c0 is (13, 26, 13) and c1 is (12, 24, 12).
    EXPECT_EQ(b & 0xFFFF, (13u << 11) | (26u << 5) | 13u);
    EXPECT_EQ((b >> 16) & 0xFFFF, (12u << 11) | (24u << 5) | 12u);
    EXPECT_EQ(b >> 32, 0x55555555u); // every index 1
    grey.Uncompress();
    // Index 1 picks c1, whose red decodes to 12 << 3 = 96.
    EXPECT_EQ(Px(grey, 2, 2)[0], 96);

    cImage white(cFormat::R8, 4, 4, 1, 1);
    memset(white.Pixels, 255, 16);
    white.Compress();
    b = Le64(white.Pixels);
    // For white, c0 is the largest 565 value and c1 sits one step below in each field; all indices
    // are 0.
    EXPECT_EQ(b & 0xFFFF, (31u << 11) | (62u << 5) | 31u);
    EXPECT_EQ((b >> 16) & 0xFFFF, (30u << 11) | (60u << 5) | 30u);
    EXPECT_EQ(b >> 32, 0u);
    white.Uncompress();
    ExpectRgb(Px(white, 0, 0), 248, 248, 248, "grey 31 (green 62)");

    cImage opaque(cFormat::Rgba8, 4, 4, 1, 1);
    memset(opaque.Pixels, 255, 64);
    opaque.Compress();
    // Rgba8 compresses to Dxt5. Alpha end points 255 > 254 give the eight-value mode, and code 0
    // everywhere yields 255.
    ASSERT_EQ(opaque.Format, cFormat::Dxt5);
    EXPECT_EQ(opaque.Pixels[0], 255);
    EXPECT_EQ(opaque.Pixels[1], 254);
    for (int i = 2; i < 8; i++)
        EXPECT_EQ(opaque.Pixels[i], 0);

    // One colour: the end points differ only in the lowest green bit.
    cImage one(cFormat::Rgb8, 4, 4, 1, 1);
    for (int i = 0; i < 16; i++)
    {
        one.Pixels[3 * i] = 200;
        one.Pixels[3 * i + 1] = 100;
        one.Pixels[3 * i + 2] = 50;
    }
    one.Compress();
    b = Le64(one.Pixels);
    // XOR 0x20 is the lowest green bit, since green occupies bits 5..10. Keeping c0 > c1 holds the
    // block in four-colour mode.
    EXPECT_EQ((b & 0xFFFF) ^ ((b >> 16) & 0xFFFF), 0x20u);
    EXPECT_GT(b & 0xFFFF, (b >> 16) & 0xFFFF);
}

TEST(cDxt, ColourEndPointsFromPrincipalChannelAndLineFit)
{
    // Red rises as green falls; equal ranges make red the principal channel.
    unsigned char px[16 * 3];
    for (int i = 0; i < 16; i++)
    {
        px[3 * i] = (unsigned char)(16 * i);
        px[3 * i + 1] = (unsigned char)(255 - 16 * i);
        px[3 * i + 2] = 0;
    }
    // The arguments are columns, rows, byte step between pixels, byte step between rows, and
    // pixels. Green equals 255 minus red exactly, so the line fit gives green 15 at red 240 and
    // green 255 at red 0.
    uint64_t b = EncodeDXTColorBlock(4, 4, 3, 12, px);
    // (240 >> 3) << 11 is 0xF000, and (15 >> 2) << 5 is 0x60.
    EXPECT_EQ(b & 0xFFFF, 0xF060u);          // A = (240, 15, 0)
    EXPECT_EQ((b >> 16) & 0xFFFF, 0x07E0u);  // B = (0, 255, 0)
    EXPECT_EQ((b >> 32) & 3, 1u);            // pixel 0 is B
    // Pixel (3, 3) sits at bit 8 * 3 + 2 * 3 = 30 of the index word.
    EXPECT_EQ((b >> (32 + 24 + 6)) & 3, 0u); // pixel 15 is A

    // A < B in 565 swaps the end points and flips the lowest index bit.
    unsigned char two[2 * 3] = {120, 0, 10, 0, 0, 250}; // blue is principal, red falls as blue rises
    // Blue has the widest range (240 against red 120), so A takes blue 250 and B blue 10. With two
    // points the red fit is exact: red 0 at blue 250 and red 120 at blue 10.
    b = EncodeDXTColorBlock(2, 1, 3, 6, two);
    EXPECT_EQ(b & 0xFFFF, 0x7801u);         // c0 = B = (120, 0, 10)
    EXPECT_EQ((b >> 16) & 0xFFFF, 0x001Fu); // c1 = A = (0, 0, 250)
    // B was index 1 and A index 0 before the swap. XOR with 0x55555555 turns these into 0 and 1,
    // which puts 1 at bit 2, giving 0x4.
    EXPECT_EQ((b >> 32) & 0xF, 0x4u);       // pixel 0 index 0, pixel 1 index 1
}

TEST(cDxt, TwoColourRoundTripAndSmallLevels)
{
    cImage im(cFormat::Rgb8, 4, 4, 1, 3); // 4x4, 2x2, 1x1
    const unsigned char c1[3] = {200, 40, 16}, c2[3] = {8, 180, 240};
    // The three levels hold 16 + 4 + 1 = 21 pixels.
    int total = im.GetPixelCount(0, 3);
    for (int i = 0; i < total; i++)
        memcpy(im.Pixels + 3 * i, (i % 3) ? c1 : c2, 3);
    cImage orig(im);
    im.Compress();
    ASSERT_EQ(im.Format, cFormat::Dxt1);
    // The 2x2 and 1x1 levels each still take a whole 8-byte block: 3 * 8 = 24.
    EXPECT_EQ(im.GetMipMappedSize(0, 3, cFormat::None), 24);
    im.Uncompress();
    ASSERT_EQ(im.Format, cFormat::Rgb8);
    ASSERT_EQ(im.MipMapCount, 3);
    // Each 4x4 block holds only c1 and c2, and smaller levels a subset, so each block's colours
    // are exactly the two end points. Only 565 rounding, up to 7 per channel, remains.
    for (int i = 0; i < total * 3; i++)
        ASSERT_LE(abs(im.Pixels[i] - orig.Pixels[i]), 8) << "sample " << i;

    // Compress of a block image and Uncompress of a pixel image change nothing.
    cImage rgb(orig);
    rgb.Uncompress();
    EXPECT_EQ(memcmp(rgb.Pixels, orig.Pixels, (size_t)total * 3), 0);
    cImage dxt(cFormat::Dxt1, 4, 4, 1, 1);
    memset(dxt.Pixels, 0x5A, 8);
    dxt.Compress();
    EXPECT_EQ(dxt.Format, cFormat::Dxt1);
    EXPECT_EQ(dxt.Pixels[7], 0x5A);

    cImage pvr(cFormat::Pvrtc4Rgb, 4, 4, 1, 1);
    // Pvrtc4Rgb is left as it is by Uncompress, and Flip reports false for it.
    pvr.Uncompress();
    EXPECT_EQ(pvr.Format, cFormat::Pvrtc4Rgb);
    EXPECT_FALSE(pvr.Flip());
}

TEST(cDxt, FlipMovesBlockRowsAndIndexRows)
{
    // 4x8 Dxt1: two blocks, index bytes 1..4 and 5..8.
    cImage im =
        Blocks(cFormat::Dxt1, 4, 8, {0x10, 0x00, 0x01, 0x00, 1, 2, 3, 4, 0x20, 0x00, 0x02, 0x00, 5, 6, 7, 8});
    cImage orig(im);
    ASSERT_TRUE(im.Flip());
    // The block rows trade places, and inside each block the four index bytes, one per pixel row,
    // are reversed. Colour bytes are left as they are.
    const unsigned char expect[16] = {0x20, 0x00, 0x02, 0x00, 8, 7, 6, 5, 0x10, 0x00, 0x01, 0x00, 4, 3, 2, 1};
    EXPECT_EQ(memcmp(im.Pixels, expect, 16), 0);
    ASSERT_TRUE(im.Flip());
    EXPECT_EQ(memcmp(im.Pixels, orig.Pixels, 16), 0);

    // Height 2 exchanges index rows 0 and 1 only; Dxt5 codes move with them.
    unsigned char b[16] = {30, 10, 0, 0, 0, 0, 0, 0, 0x10, 0x00, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44};
    uint64_t codes = 0x123ull | (0x456ull << 12) | (0x789ull << 24) | (0xABCull << 36);
    for (int i = 0; i < 6; i++)
        b[2 + i] = (unsigned char)(codes >> (8 * i));
    unsigned char dst[16], src[16];
    memcpy(dst, b, 16);
    memcpy(src, b, 16);
    // The arguments are destination, source, width, height and format.
    FlipCompressedImage(dst, src, 4, 2, cFormat::Dxt5);
    EXPECT_EQ(dst[0], 30);
    // With height 2, only pixel rows 0 and 1 are used, so index bytes 12 and 13 swap while byte 14
    // stays. The 12-bit alpha code rows 0 and 1 swap the same way.
    EXPECT_EQ(dst[12], 0x22);
    EXPECT_EQ(dst[13], 0x11);
    EXPECT_EQ(dst[14], 0x33);
    uint64_t got = 0;
    for (int i = 5; i >= 0; i--)
        got = got << 8 | dst[2 + i];
    EXPECT_EQ(got, 0x456ull | (0x123ull << 12) | (0x789ull << 24) | (0xABCull << 36));
}

TEST(cDxt, FlipOfLevelsWithOddBlockHeightsKeepsThePicture)
{
    // Heights 3 and 6 occur as mip levels of 12x12; the flip must still turn the picture over.
    const int heights[] = {3, 6, 7};
    // A height of 3, 6 or 7 leaves the last block row only partly used. For example, with h = 6,
    // flipped row 0 must come from reference row 5, which sits in the second block row.
    for (int h : heights)
    {
        cImage im(cFormat::Rgba8, 8, h, 1, 1);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < 8; x++)
            {
                unsigned char* p = im.Pixels + 4 * (y * 8 + x);
                // Only row 0 is white and alpha climbs by 36 a row, so a row landing in the wrong
                // place shows as a large error.
                unsigned char v = y == 0 ? 255 : 0;
                p[0] = p[1] = p[2] = v;
                p[3] = (unsigned char)(y * 36);
            }
        im.Compress();
        ASSERT_EQ(im.Format, cFormat::Dxt5);
        cImage ref(im);
        ref.Uncompress();
        cImage flipped(im);
        cImage scratch(im);
        // scratch is a same-sized copy, handed over as the source buffer.
        FlipCompressedImage(flipped.Pixels, scratch.Pixels, 8, h, cFormat::Dxt5);
        flipped.Uncompress();
        for (int y = 0; y < h; y++)
            for (int x = 0; x < 8; x++)
                for (int k = 0; k < 4; k++)
                    ASSERT_LE(abs(Px(flipped, x, y)[k] - Px(ref, x, h - 1 - y)[k]), 8)
                        << "height " << h << " pixel " << x << "," << y << " channel " << k;
    }
}

TEST(cDxt, Dxt3FlipMovesAlphaRowsWithTheIndexRows)
{
    // Alpha rows 0x1111, 0x2222, 0x3333, 0x4444; index rows 1, 2, 3, 4.
    unsigned char b[16] = {0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44,
                           0x00, 0xF8, 0x1F, 0x00, 1,    2,    3,    4};
    unsigned char dst[16], src[16];
    memcpy(dst, b, 16);
    memcpy(src, b, 16);
    // Both the 2-byte alpha rows and the index bytes reverse together. The colour end points stay.
    FlipCompressedImage(dst, src, 4, 4, cFormat::Dxt3);
    const unsigned char expect[16] = {0x44, 0x44, 0x33, 0x33, 0x22, 0x22, 0x11, 0x11,
                                      0x00, 0xF8, 0x1F, 0x00, 4,    3,    2,    1};
    EXPECT_EQ(memcmp(dst, expect, 16), 0);
}

TEST(cDxt, Dxt3LevelsOfOddHeightAreFlippedByRecoding)
{
    // Explicit alpha that changes by row and one colour per block: the re-encode
    // keeps alpha exactly and the colour within the 565 step.
    for (int h : {3, 6, 7})
    {
        // Number of block rows, rounded up: h = 7 gives 2.
        int bh = (h + 3) / 4;
        cImage im(cFormat::Dxt3, 8, h, 1, 1);
        for (int by = 0; by < bh; by++)
            for (int bx = 0; bx < 2; bx++)
            {
                unsigned char* b = im.Pixels + 16 * (by * 2 + bx);
                for (int r = 0; r < 4; r++)
                {
                    // Each image row gets its own odd nibble, repeated four times. For example, by
                    // = 1 and r = 2 give (6 * 2 + 1) & 15 = 13.
                    unsigned v = (unsigned)((4 * by + r) * 2 + 1) & 15;
                    unsigned row = v | v << 4 | v << 8 | v << 12;
                    b[2 * r] = (unsigned char)row;
                    b[2 * r + 1] = (unsigned char)(row >> 8);
                }
                // c1 is 0 and every index is 0, so every pixel shows c0.
                const unsigned colour = bx ? 0xF800u : 0x07E0u; // red or green, index 0 everywhere
                b[8] = (unsigned char)colour;
                b[9] = (unsigned char)(colour >> 8);
                b[10] = b[11] = 0;
                memset(b + 12, 0, 4);
            }
        cImage ref(im);
        ref.Uncompress();
        cImage flipped(im);
        cImage scratch(im);
        FlipCompressedImage(flipped.Pixels, scratch.Pixels, 8, h, cFormat::Dxt3);
        flipped.Uncompress();
        ASSERT_EQ(flipped.Format, cFormat::Rgba8);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < 8; x++)
            {
                const unsigned char *p = Px(flipped, x, y), *q = Px(ref, x, h - 1 - y);
                // Alpha must match exactly, while colour may move by one 565 step.
                ASSERT_EQ(p[3], q[3]) << "height " << h << " pixel " << x << "," << y;
                for (int k = 0; k < 3; k++)
                    ASSERT_LE(abs(p[k] - q[k]), 8)
                        << "height " << h << " pixel " << x << "," << y << " channel " << k;
            }
    }
}

// ---- The colour encoder against the per-pixel form it replaced

namespace
{
// The colour encoder as it was before it gathered its pixels once: one pass
// per channel for the bounds and each fit, the search read from the source.
// The fast form must give these bytes for every block.
uint64_t ReferenceColorBlock(int cols, int rows, int ps, int rs, const unsigned char* p)
{
    // Channel bounds cover only the first three bytes of each of the cols by rows pixels.
    int mn[3] = {255, 255, 255}, mx[3] = {0, 0, 0};
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
        {
            const unsigned char* q = p + r * rs + c * ps;
            for (int k = 0; k < 3; k++)
            {
                if (q[k] < mn[k]) mn[k] = q[k];
                if (q[k] > mx[k]) mx[k] = q[k];
            }
        }
    int range[3] = {mx[0] - mn[0], mx[1] - mn[1], mx[2] - mn[2]};
    // The principal channel is the one with the widest range, with ties going to the lower
    // channel. For example, equal red and green ranges pick red. Its range is therefore at least
    // every other channel's range.
    int pc = (range[2] > range[0] && range[2] > range[1]) ? 2 : (range[1] > range[0] ? 1 : 0);

    int A[3], B[3];
    A[pc] = mx[pc];
    B[pc] = mn[pc];
    for (int k = 0; k < 3; k++)
    {
        if (k == pc) continue;
        // A constant channel needs no fit. Because the principal range is the widest, reaching the
        // fit means the principal channel varies, so E below is never zero.
        if (mn[k] == mx[k])
        {
            A[k] = B[k] = mn[k];
            continue;
        }
        // The sums use 64 bits because products such as sy * sxx exceed 32 bits. With 16 pixels,
        // sy can reach 4080 and sxx can reach 1040400.
        int64_t n = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++)
            {
                const unsigned char* q = p + r * rs + c * ps;
                int64_t x = q[pc], y = q[k];
                n++;
                sx += x;
                sxx += x * x;
                sy += y;
                sxy += x * y;
            }
        int64_t E = n * sxx - sx * sx;
        int64_t C = sy * sxx - sxy * sx;
        int64_t D = n * sxy - sy * sx;
        // This is the least-squares line y = (C + D x) / E, evaluated at the principal end points.
        // The division truncates toward zero, then the result is clamped to 0..255.
        int64_t a = (C + D * A[pc]) / E, b = (C + D * B[pc]) / E;
        A[k] = (int)(a < 0 ? 0 : a > 255 ? 255 : a);
        B[k] = (int)(b < 0 ? 0 : b > 255 ? 255 : b);
    }

    int pal[4][3];
    for (int k = 0; k < 3; k++)
    {
        pal[0][k] = A[k];
        pal[1][k] = B[k];
        // The palette is built from the 8-bit end points with truncated thirds.
        pal[2][k] = (2 * A[k] + B[k]) / 3;
        pal[3][k] = (A[k] + 2 * B[k]) / 3;
    }
    uint32_t indices = 0;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
        {
            const unsigned char* q = p + r * rs + c * ps;
            int best = 0, bestD = 0x7FFFFFFF;
            for (int i = 0; i < 4; i++)
            {
                int d0 = q[0] - pal[i][0], d1 = q[1] - pal[i][1], d2 = q[2] - pal[i][2];
                int d = d0 * d0 + d1 * d1 + d2 * d2;
                // The strict < keeps the lowest index on equal distances.
                if (d < bestD)
                {
                    bestD = d;
                    best = i;
                }
            }
            // Rows are 8 bits apart whatever cols is, and pixels outside the block keep index 0.
            indices |= (uint32_t)best << (8 * r + 2 * c);
        }

    unsigned a565 = ((A[0] & 0xF8) << 8) | ((A[1] & 0xFC) << 3) | (A[2] >> 3);
    unsigned b565 = ((B[0] & 0xF8) << 8) | ((B[1] & 0xFC) << 3) | (B[2] >> 3);
    unsigned c0, c1;
    // c0 > c1 is the order that selects four-colour decoding.
    if (a565 > b565)
    {
        c0 = a565;
        c1 = b565;
    }
    else if (a565 == b565)
    {
        // Equal 565 ends are forced apart by the lowest green bit. Indices are unchanged, so index
        // 0 reads the colour with that bit set.
        c0 = a565 | 0x20;
        c1 = a565 & ~0x20u;
    }
    else
    {
        c0 = b565;
        c1 = a565;
        // Flipping the low bit of every index maps 0 to 1 and 2 to 3, which matches the swapped
        // end points. All 16 slots are affected, including those outside the block.
        indices ^= 0x55555555u;
    }
    return (uint64_t)c0 | ((uint64_t)c1 << 16) | ((uint64_t)indices << 32);
}

// Blocks that reach every branch: any colours, a few colours (distance ties),
// narrow spreads around one colour (equal 565 ends), one channel moving, the
// extremes, and every block size and both pixel strides.
void FillBlock(unsigned seed, int kind, unsigned char* px, int n, int ps)
{
    auto next = [&seed]
    {
        // A linear congruential step, returning its top 8 bits.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 24;
    };
    unsigned char base[3] = {(unsigned char)next(), (unsigned char)next(), (unsigned char)next()};
    unsigned char few[3][3];
    for (auto& c : few)
        for (auto& v : c)
            v = (unsigned char)next();
    // In kind 3, this is the one channel that varies.
    int moving = (int)(next() % 3);
    for (int i = 0; i < n; i++)
        for (int k = 0; k < ps; k++)
        {
            unsigned char& v = px[i * ps + k];
            switch (kind)
            {
            case 0:
                v = (unsigned char)next();
                break;
            case 1:
                // Each byte draws its own choice of the three colours, so channels can mix across
                // them. With a stride of 4, byte 3 uses channel 0's value.
                v = few[next() % 3][k % 3];
                break;
            case 2:
                v = (unsigned char)std::min(255, std::max(0, base[k % 3] + (int)(next() % 7) - 3));
                break;
            case 3:
                v = k == moving ? (unsigned char)next() : base[k % 3];
                break;
            default:
                v = (next() & 1) ? 255 : 0;
                break;
            }
        }
}
} // namespace

TEST(cDxt, ColourEncoderGivesTheBytesOfThePerPixelForm)
{
    unsigned char px[16 * 4];
    unsigned seed = 1;
    for (int round = 0; round < 4000; round++)
        for (int kind = 0; kind < 5; kind++)
            for (int ps : {3, 4})
            {
                // Every 16 rounds cover all 16 block sizes from 1x1 to 4x4. All 16 pixels are
                // always filled, and the row stride of 4 * ps lays them out as a 4x4 grid.
                int cols = 1 + round % 4, rows = 1 + (round / 4) % 4;
                FillBlock(seed++, kind, px, 16, ps);
                // The seed of each failing block is printed so the case can be rebuilt.
                uint64_t want = ReferenceColorBlock(cols, rows, ps, 4 * ps, px);
                uint64_t got = EncodeDXTColorBlock(cols, rows, ps, 4 * ps, px);
                ASSERT_EQ(got, want) << "kind " << kind << ", " << cols << "x" << rows << ", stride " << ps
                                     << ", seed " << seed - 1;
            }
}
