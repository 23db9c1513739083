// Mip chains, flipping, resampling, halving and volume atlases: the table
// cases of power-of-two fitting and resampling, box-filter values per family,
// the refusals, and the sizes that must never read or write outside a block
// (odd mip sizes, volume levels, steps of 0); the integer box filter against
// the eight-sample form it replaced.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/cLog.h"
#include "core/cMath.h"
#include "core/cStr.h"
#include "io/cImage.h"

using namespace quorl;

namespace
{
// Fills every byte of every stored level with i * 31 + seed, wrapped to a byte (seed 1 gives 1,
// 32, 63, ...). The size comes from the whole chain, so cube faces and volume slices are covered
// too.
void Fill(cImage& im, unsigned seed)
{
    int n = im.GetMipMappedSize(0, im.MipMapCount, cFormat::None);
    for (int i = 0; i < n; i++)
        im.Pixels[i] = (unsigned char)(i * 31 + seed);
}

// Returns the raw 16-bit pattern of element i, not its value, so tests can compare exact half bit
// patterns. memcpy avoids an unaligned or type-punned read.
unsigned short Half(const cImage& im, int i)
{
    unsigned short h;
    memcpy(&h, im.Pixels + 2 * i, 2);
    return h;
}
} // namespace

TEST(cImageMip, RemoveMipMapsKeepsLevelZeroOfEveryFace)
{
    // A 4x4 Rgba8 face holds 4 * 4 * 4 = 64 bytes. The check compares the first 64 * 6 bytes, so
    // level 0 of all six faces must stay first in the block and keep its bytes once the smaller
    // levels are dropped.
    cImage cube(cFormat::Rgba8, 4, 4, 0, 3);
    Fill(cube, 1);
    cImage orig(cube);
    cube.RemoveMipMaps();
    EXPECT_EQ(cube.MipMapCount, 1);
    EXPECT_EQ(memcmp(cube.Pixels, orig.Pixels, 64 * 6), 0);
}

TEST(cImageMip, MakePowerOfTwoSizes)
{
    // Each row is {width, height, expected width, expected height}. The rows fit each side to the
    // nearest power of two, ties going up: 100 goes to 128 (28 away, against 36 to 64), 90 to 64,
    // 96 (halfway between 64 and 128) to 128, and 3 to 4.
    const int cases[][4] = {{100, 90, 128, 64}, {96, 5, 128, 4}, {3, 3, 4, 4}, {256, 7, 256, 8}};
    for (const auto& c : cases)
    {
        cImage im(cFormat::Rgb8, c[0], c[1], 1, 1);
        Fill(im, 0);
        ASSERT_TRUE(im.MakePowerOfTwo());
        EXPECT_EQ(im.Width, c[2]) << c[0];
        EXPECT_EQ(im.Height, c[3]) << c[1];
    }
    // Already powers of two: nothing moves, whatever the format or dimension.
    cImage dxt(cFormat::Dxt5, 256, 128, 1, 1);
    // An unchanged Pixels pointer shows that no new block was allocated for a size that already
    // fits.
    unsigned char* block = dxt.Pixels;
    EXPECT_TRUE(dxt.MakePowerOfTwo());
    EXPECT_EQ(dxt.Pixels, block);
    // A cube map of power-of-two faces passes untouched, but a 12x12 cube is refused rather than
    // refitted.
    cImage cube(cFormat::Rgb8, 16, 16, 0, 1);
    EXPECT_TRUE(cube.MakePowerOfTwo());
    cImage cube2(cFormat::Rgb8, 12, 12, 0, 1);
    EXPECT_FALSE(cube2.MakePowerOfTwo());
}

TEST(cImageMip, CreateMipMapsBoxFilterPerFamily)
{
    // 8x4 gives 8x4, 4x2, 2x1 and 1x1, so asking for 100 levels stops at 4. In the eight-sample
    // form, the 2x1 to 1x1 step repeats each of the two samples four times: (a + b) * 4 >> 3.
    cImage im(cFormat::Rgba8, 8, 4, 1, 1);
    Fill(im, 3);
    ASSERT_TRUE(im.CreateMipMaps(100));
    ASSERT_EQ(im.MipMapCount, 4);
    const unsigned char* l2 = im.GetPixels(2); // 2x1
    const unsigned char* l3 = im.GetPixels(3); // 1x1
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(l3[k], ((l2[k] + l2[4 + k]) * 4) >> 3) << k;

    // On a flat image the clamped slice index repeats the one slice, so the four samples are
    // counted twice: (1 + 2 + 3 + 4) * 2 = 20.
    cImage r8(cFormat::R8, 2, 2, 1, 1);
    const unsigned char v[4] = {1, 2, 3, 4};
    memcpy(r8.Pixels, v, 4);
    ASSERT_TRUE(r8.CreateMipMaps(2));
    EXPECT_EQ(r8.GetPixels(1)[0], 2); // 20 >> 3

    cImage r16(cFormat::R16, 2, 2, 1, 1);
    // (1000 + 2000 + 3000 + 4001) * 2 = 20002, and 20002 >> 3 = 2500. The shift drops the .25,
    // where the exact mean would be 2500.125.
    const unsigned short s[4] = {1000, 2000, 3000, 4001};
    memcpy(r16.Pixels, s, 8);
    ASSERT_TRUE(r16.CreateMipMaps(2));
    unsigned short s1;
    memcpy(&s1, r16.GetPixels(1), 2);
    EXPECT_EQ(s1, 2500);

    // The float family keeps the exact mean: (1 + 2 + 3 + 4) / 4 = 2.5.
    cImage f(cFormat::R32f, 2, 2, 1, 1);
    const float fv[4] = {1, 2, 3, 4};
    memcpy(f.Pixels, fv, 16);
    ASSERT_TRUE(f.CreateMipMaps(2));
    float f1;
    memcpy(&f1, f.GetPixels(1), 4);
    EXPECT_EQ(f1, 2.5f);

    // Half floats are averaged as values, not as bit patterns.
    cImage h(cFormat::R16f, 2, 2, 1, 1);
    const float hv[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; i++)
    {
        unsigned short b = cMath::Float2Half(hv[i]);
        memcpy(h.Pixels + 2 * i, &b, 2);
    }
    ASSERT_TRUE(h.CreateMipMaps(2));
    // Level 0 fills half elements 0 to 3, so element 4 is the single sample of level 1.
    EXPECT_EQ(cMath::Half2Float(Half(h, 4)), 2.5f);
}

TEST(cImageMip, CreateMipMapsShrinksRefusesAndStaysInsideOddLevels)
{
    // Block-compressed formats are refused instead of being filtered.
    cImage dxt(cFormat::Dxt1, 8, 8, 1, 1);
    EXPECT_FALSE(dxt.CreateMipMaps(4));

    // Asking for fewer levels than the image has shrinks the chain to that count, while a count of
    // 0 is refused.
    cImage five(cFormat::R8, 16, 16, 1, 5);
    EXPECT_TRUE(five.CreateMipMaps(1));
    EXPECT_EQ(five.MipMapCount, 1);
    EXPECT_FALSE(five.CreateMipMaps(0));

    // Odd sizes: each level is written within its own size (ASan checks the rest).
    cImage odd(cFormat::Rgb8, 5, 3, 1, 1);
    memset(odd.Pixels, 200, 45);
    ASSERT_TRUE(odd.CreateMipMaps(10));
    ASSERT_EQ(odd.MipMapCount, 3);
    EXPECT_EQ(odd.GetPixels(1)[5], 200);
    EXPECT_EQ(odd.GetPixels(2)[2], 200);

    // A cube map is filtered face by face: six flat faces stay six flat colours.
    cImage cube(cFormat::R8, 4, 4, 0, 1);
    for (int f = 0; f < 6; f++)
        memset(cube.Pixels + 16 * f, 40 * f, 16);
    ASSERT_TRUE(cube.CreateMipMaps(3));
    for (int L = 1; L < 3; L++)
    {
        // GetSliceSize gives one face's bytes at level L, so f * face + face - 1 is the last byte
        // of face f. It stays 40 * f only if the filter never mixes neighbouring faces.
        int face = cube.GetSliceSize(L, cFormat::None);
        for (int f = 0; f < 6; f++)
            EXPECT_EQ(cube.GetPixels(L)[f * face + face - 1], 40 * f) << "level " << L << " face " << f;
    }

    // A volume halves its slices too.
    cImage vol(cFormat::R8, 2, 2, 2, 1);
    // All eight voxels feed the one output voxel: 0 + 8 + ... + 56 = 224, and 224 >> 3 = 28.
    const unsigned char vv[8] = {0, 8, 16, 24, 32, 40, 48, 56};
    memcpy(vol.Pixels, vv, 8);
    ASSERT_TRUE(vol.CreateMipMaps(2));
    EXPECT_EQ(vol.GetPixels(1)[0], 28);
}

TEST(cImageMip, FlipReversesRowsOfEveryLevelFaceAndSlice)
{
    cImage cube(cFormat::Rgba8, 4, 4, 0, 3);
    Fill(cube, 5);
    cImage orig(cube);
    ASSERT_TRUE(cube.Flip());
    for (int L = 0; L < 3; L++)
    {
        // Row and face sizes in bytes at level L: 16 and 64 at level 0, 8 and 16 at level 1, 4 and
        // 4 at level 2. Across six faces that is 6 * 84 = 504 bytes, the size compared after the
        // second flip.
        int w = 4 >> L, h = 4 >> L, row = w * 4, face = row * h;
        for (int f = 0; f < 6; f++)
            for (int y = 0; y < h; y++)
                ASSERT_EQ(memcmp(cube.GetPixels(L) + f * face + y * row,
                                 orig.GetPixels(L) + f * face + (h - 1 - y) * row, row),
                          0)
                    << "level " << L << " face " << f << " row " << y;
    }
    ASSERT_TRUE(cube.Flip());
    EXPECT_EQ(memcmp(cube.Pixels, orig.Pixels, 504), 0);

    cImage vol(cFormat::R8, 2, 2, 2, 2); // level 0: two 2x2 slices; level 1: one 1x1
    const unsigned char v[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    memcpy(vol.Pixels, v, 9);
    ASSERT_TRUE(vol.Flip());
    // Each 2x2 slice swaps its two rows while the slices keep their order (1 2 3 4 becomes 3 4 1
    // 2, and 5 6 7 8 becomes 7 8 5 6). The 1x1 level-1 byte 9 stays in place.
    const unsigned char fv[9] = {3, 4, 1, 2, 7, 8, 5, 6, 9};
    EXPECT_EQ(memcmp(vol.Pixels, fv, 9), 0);

    // A single row flips onto itself and still counts as success.
    cImage line(cFormat::R8, 4, 1, 1, 1);
    memcpy(line.Pixels, v, 4);
    EXPECT_TRUE(line.Flip());
    EXPECT_EQ(memcmp(line.Pixels, v, 4), 0);
}

TEST(cImageMip, FlipRefusesCompressedSizesThatAreNotMultiplesOf4)
{
    // A width of 5 does not fill whole 4x4 blocks. The refusal logs a message and keeps the
    // original block.
    cImage dxt(cFormat::Dxt1, 5, 4, 1, 1);
    unsigned char* block = dxt.Pixels;
    EXPECT_FALSE(dxt.Flip());
    EXPECT_EQ(dxt.Pixels, block);
    EXPECT_TRUE(cLog::GetText().Contains("Compressed images must have dimensions that are multiples of 4"));

    // A depth format, set up by hand without a pixel block, is refused.
    cImage depth;
    depth.Format = cFormat::Depth16;
    depth.Width = depth.Height = 4;
    depth.Depth = 1;
    EXPECT_FALSE(depth.Flip());
}

TEST(cImageMip, ResizeFilterAndNearest)
{
    // With corners aligned, output column i samples source position (S - 1) * i / (D - 1): 0, 0.5
    // and 1, which give 10, the midpoint 15, and 20.
    cImage r8(cFormat::R8, 2, 1, 1, 1);
    r8.Pixels[0] = 10;
    r8.Pixels[1] = 20;
    ASSERT_TRUE(r8.Resize(3, 1));
    EXPECT_EQ(r8.Pixels[0], 10);
    EXPECT_EQ(r8.Pixels[1], 15);
    EXPECT_EQ(r8.Pixels[2], 20);

    // A flat image stays exactly flat.
    cImage flat(cFormat::Rgb8, 7, 5, 1, 1);
    memset(flat.Pixels, 255, 105);
    ASSERT_TRUE(flat.Resize(13, 3));
    for (int i = 0; i < 13 * 3 * 3; i++)
        ASSERT_EQ(flat.Pixels[i], 255) << i;

    // Half floats are copied from the nearest element: (S - 1) * i / D.
    const struct
    {
        // Each pattern 0x3C00 + i is distinct, so the source column read back is the offset. For 4
        // to 4, 3 * i / 4 gives 0, 0, 1, 2; for 8 to 4, 7 * i / 4 gives 0, 1, 3, 5.
        int from, to;
        int cols[4];
    } cases[] = {{4, 4, {0, 0, 1, 2}}, {8, 4, {0, 1, 3, 5}}};
    for (const auto& c : cases)
    {
        cImage h(cFormat::R16f, c.from, 1, 1, 1);
        for (int i = 0; i < c.from; i++)
        {
            unsigned short b = (unsigned short)(0x3C00 + i);
            memcpy(h.Pixels + 2 * i, &b, 2);
        }
        ASSERT_TRUE(h.Resize(c.to, 1));
        for (int i = 0; i < c.to; i++)
            EXPECT_EQ(Half(h, i), 0x3C00 + c.cols[i]) << c.from << "->" << c.to << " column " << i;
    }

    // A cube map cannot be resized. The test expects the mip levels to be gone even though the
    // call reports failure.
    cImage cube(cFormat::Rgb8, 4, 4, 0, 2);
    EXPECT_FALSE(cube.Resize(2, 2));
    EXPECT_EQ(cube.MipMapCount, 1); // the dropped levels stay dropped

    // 8x8 Dxt1 is four 8-byte blocks, 32 bytes. Resizing succeeds by first decompressing to Rgb8.
    cImage dxt(cFormat::Dxt1, 8, 8, 1, 1);
    memset(dxt.Pixels, 0, 32);
    ASSERT_TRUE(dxt.Resize(4, 4));
    EXPECT_EQ(dxt.Format, cFormat::Rgb8);
}

TEST(cImageMip, Decrease2XHalvesEveryLevel)
{
    // A 256-wide chain has 9 levels, from 256 down to 1. Halving each level loses the last one and
    // leaves 8.
    cImage im(cFormat::Rgba8, 256, 256, 1, 9);
    Fill(im, 0);
    ASSERT_TRUE(im.Decrease2X());
    EXPECT_EQ(im.Width, 128);
    EXPECT_EQ(im.Height, 128);
    EXPECT_EQ(im.MipMapCount, 8);

    // A width of 1 halves to 0, so no level survives: the count and width become 0 and there is no
    // pixel block.
    cImage thin(cFormat::R8, 1, 8, 1, 1);
    ASSERT_TRUE(thin.Decrease2X());
    EXPECT_EQ(thin.MipMapCount, 0);
    EXPECT_EQ(thin.Width, 0);
    EXPECT_EQ(thin.GetPixels(0), nullptr);

    // A volume with levels: each level keeps its own slice count.
    cImage vol(cFormat::R8, 4, 4, 4, 3);
    Fill(vol, 9);
    ASSERT_TRUE(vol.Decrease2X());
    EXPECT_EQ(vol.MipMapCount, 2);
    EXPECT_EQ(vol.Depth, 4);
    // Old level 0 (4x4x4) becomes 2x2x4 = 16 bytes, and old level 1 (2x2x2) becomes 1x1x2 = 2
    // bytes. Old level 2 is dropped, and only width and height are halved.
    EXPECT_EQ(vol.GetMipMappedSize(0, 2, cFormat::None), 2 * 2 * 4 + 1 * 1 * 2);

    cImage cube(cFormat::R8, 4, 4, 0, 1);
    EXPECT_FALSE(cube.Decrease2X());
    cImage half(cFormat::R16f, 8, 2, 1, 1);
    for (int i = 0; i < 16; i++)
    {
        unsigned short b = (unsigned short)(0x3C00 + i % 8);
        memcpy(half.Pixels + 2 * i, &b, 2);
    }
    ASSERT_TRUE(half.Decrease2X());
    // Rows hold patterns 0x3C00 to 0x3C07. Halving 8 columns to 4 takes column 7 * 2 / 4 = 3 for
    // output element 2, which is the same nearest-element rule that Resize uses.
    EXPECT_EQ(Half(half, 2), 0x3C03);
}

TEST(cImageMip, Make2DAtlases)
{
    cImage vol(cFormat::R8, 16, 16, 16, 1);
    // Slice s is filled with the value s, so each atlas tile shows which slice it came from.
    for (int s = 0; s < 16; s++)
        memset(vol.Pixels + 256 * s, s, 256);
    cImage sq(vol);
    // Sixteen 16x16 tiles in a square grid make 4 x 4 tiles of 64x64 pixels.
    ASSERT_TRUE(sq.Make2D(true, 1));
    EXPECT_EQ(sq.Width, 64);
    EXPECT_EQ(sq.Height, 64);
    EXPECT_EQ(sq.Depth, 1);
    EXPECT_EQ(sq.Pixels[0], 0);            // bottom left
    EXPECT_EQ(sq.Pixels[16], 1);           // next tile to the right
    EXPECT_EQ(sq.Pixels[16 * 64], 4);      // second tile row
    EXPECT_EQ(sq.Pixels[64 * 64 - 1], 15); // top right

    cImage eight(vol);
    // Step 2 keeps every second slice, leaving 8 tiles, and no square grid holds 8. The refusal
    // leaves the depth at 16.
    EXPECT_FALSE(eight.Make2D(true, 2));
    EXPECT_EQ(eight.Depth, 16);

    cImage wide(vol);
    ASSERT_TRUE(wide.Make2D(false, 2));
    EXPECT_EQ(wide.Width, 128);
    EXPECT_EQ(wide.Height, 16);
    // Row 15 is the top row of each 16-high tile. Tile t holds slice 2t, which confirms the step
    // of 2.
    for (int t = 0; t < 8; t++)
        EXPECT_EQ(wide.Pixels[16 * t + 128 * 15], 2 * t) << t;

    cImage four(cFormat::R8, 2, 2, 4, 1);
    for (int s = 0; s < 4; s++)
        memset(four.Pixels + 4 * s, s, 4);
    // A negative step repeats each slice twice: 4 slices become 8 tiles of 2 pixels, a 16-wide row
    // that reads 0 0 0 0 1 1 1 1 and so on.
    ASSERT_TRUE(four.Make2D(false, -2));
    EXPECT_EQ(four.Width, 16);
    const unsigned char row[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    EXPECT_EQ(memcmp(four.Pixels, row, 16), 0);

    cImage bad(vol);
    // A step of 0 and a step of 17 (more than the 16 slices) are both refused, as is a flat image
    // with depth 1.
    EXPECT_FALSE(bad.Make2D(false, 0));
    EXPECT_FALSE(bad.Make2D(false, 17));
    cImage flat(cFormat::R8, 4, 4, 1, 1);
    EXPECT_FALSE(flat.Make2D(false, 1));
}

TEST(cImageMip, CreateSevenLodsWithoutPath)
{
    cImage im;
    im.CreateSevenLods(nullptr);
    EXPECT_EQ(im.Format, cFormat::Dxt1);
    EXPECT_EQ(im.Width, 64);
    EXPECT_EQ(im.MipMapCount, 7);
    // The tolerance of 8 allows for Dxt1 block loss once the levels are decompressed.
    im.Uncompress();
    const unsigned char* l1 = im.GetPixels(1);
    EXPECT_NEAR(l1[0], 255, 8);
    EXPECT_NEAR(l1[1], 127, 8);
    EXPECT_NEAR(l1[2], 0, 8);
    const unsigned char* l6 = im.GetPixels(6);
    EXPECT_NEAR(l6[0], 127, 8);
    EXPECT_NEAR(l6[2], 255, 8);
}

TEST(cImageMip, EveryOperationStaysInsideTheBlockForAnySize)
{
    // Sizes that are not powers of two, cube maps and volumes with their chains:
    // AddressSanitizer reports any read or write outside a block.
    const cFormat::Enum formats[] = {cFormat::R8,   cFormat::Rgb8,    cFormat::Rgba8,
                                     cFormat::Rg16, cFormat::Rgba16f, cFormat::Rgb32f};
    // Depth 0 makes a cube map, 1 a flat image, and 2, 3 and 5 volumes, including depths that are
    // not powers of two.
    const int depths[] = {0, 1, 2, 3, 5};
    for (cFormat::Enum f : formats)
        for (int w : {1, 4, 7, 12, 13})
            for (int h : {1, 5, 8, 12})
                for (int d : depths)
                {
                    cImage base(f, w, h, d, 1);
                    Fill(base, (unsigned)(w * 7 + h));
                    cImage mips(base);
                    ASSERT_TRUE(mips.CreateMipMaps(100)) << w << "x" << h << "x" << d;
                    EXPECT_EQ(mips.MipMapCount, mips.GetMipMapCountFromDimensions());

                    cImage flipped(mips);
                    EXPECT_TRUE(flipped.Flip());
                    EXPECT_TRUE(flipped.Flip());
                    EXPECT_EQ(memcmp(flipped.Pixels, mips.Pixels,
                                     (size_t)mips.GetMipMappedSize(0, mips.MipMapCount, cFormat::None)),
                              0);

                    cImage half(mips);
                    // Decrease2X is checked only where it is allowed, since cube maps are refused.
                    if (d != 0)
                    {
                        EXPECT_TRUE(half.Decrease2X());
                    }
                    cImage resized(mips);
                    // Resize and the atlas must report success only for the shapes allowed: not a
                    // cube for Resize, and at least two slices for Make2D.
                    EXPECT_EQ(resized.Resize(w + 2, h + 1), d != 0);
                    cImage atlas(base);
                    EXPECT_EQ(atlas.Make2D(false, 1), d >= 2);
                    cImage conv(mips);
                    EXPECT_TRUE(conv.ToFormat(cFormat::Rgba8));
                    // Compression is tried only on the 8-bit families. A compressed flip must
                    // succeed exactly when both sides are multiples of 4.
                    if (f == cFormat::R8 || f == cFormat::Rgb8 || f == cFormat::Rgba8)
                    {
                        cImage dxt(mips);
                        dxt.Compress();
                        EXPECT_TRUE(dxt.Format == cFormat::Dxt1 || dxt.Format == cFormat::Dxt5);
                        cImage flippedDxt(dxt);
                        EXPECT_EQ(flippedDxt.Flip(), w % 4 == 0 && h % 4 == 0);
                        dxt.Uncompress();
                        EXPECT_TRUE(dxt.Format == cFormat::Rgb8 || dxt.Format == cFormat::Rgba8);
                    }
                }
}

TEST(cImageMip, Decrease2XResamplesWithAlignedCorners)
{
    // 4x2 -> 2x1: columns 0 and 3 of the bottom row (f = 3 across, 1 up).
    cImage im(cFormat::R8, 4, 2, 1, 1);
    const unsigned char v[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    memcpy(im.Pixels, v, 8);
    ASSERT_TRUE(im.Decrease2X());
    ASSERT_EQ(im.MipMapCount, 1);
    EXPECT_EQ(im.Pixels[0], 10);
    EXPECT_EQ(im.Pixels[1], 40);

    // Level 1 of the new chain comes from old level 1, not from old level 0.
    cImage two(cFormat::R8, 4, 4, 1, 2);
    memset(two.Pixels, 5, 16);
    memset(two.GetPixels(1), 99, 4);
    ASSERT_TRUE(two.Decrease2X());
    ASSERT_EQ(two.MipMapCount, 2);
    EXPECT_EQ(two.GetPixels(0)[3], 5);
    EXPECT_EQ(two.GetPixels(1)[0], 99);
}

TEST(cImageMip, Make2DLaysOutCompressedSlicesByBlockRows)
{
    // A 4x8x2 Dxt1 volume: each slice two blocks high; the atlas puts the
    // slices side by side, so each block row holds one block of each slice.
    cImage vol(cFormat::Dxt1, 4, 8, 2, 1);
    // Each 4x8 slice is one block wide and two blocks high, 8 bytes per block, giving four blocks
    // in slice order.
    for (int b = 0; b < 4; b++)
        memset(vol.Pixels + 8 * b, 0x10 * (b + 1), 8); // slice 0: 0x10, 0x20; slice 1: 0x30, 0x40
    ASSERT_TRUE(vol.Make2D(false, 1));
    EXPECT_EQ(vol.Width, 8);
    EXPECT_EQ(vol.Height, 8);
    ASSERT_EQ(vol.GetMipMappedSize(0, 1, cFormat::None), 32);
    // The atlas is 8x8 with two blocks per block row: block row 0 holds block 0 of each slice, and
    // block row 1 holds block 1 of each slice.
    const unsigned char order[4] = {0x10, 0x30, 0x20, 0x40};
    for (int b = 0; b < 4; b++)
        EXPECT_EQ(vol.Pixels[8 * b], order[b]) << "block " << b;

    // A width of 6 is not a whole number of 4-wide blocks, and the Pvrtc format is refused
    // outright.
    cImage odd(cFormat::Dxt5, 6, 4, 2, 1);
    EXPECT_FALSE(odd.Make2D(false, 1));
    cImage pvr(cFormat::Pvrtc4Rgb, 4, 4, 2, 1);
    EXPECT_FALSE(pvr.Make2D(false, 1));
}

// ---- The integer box filter against the eight-sample form it replaced

namespace
{
// One level of the integer box filter as every level was built before the
// four-sample slice loop: eight clamped samples, summed, >> 3.
template <class T> void ReferenceBoxLevel(const T* src, T* dst, int w, int h, int s, int ch)
{
    // Each destination side is half the source side but at least 1, so a 1-wide side stays 1.
    int dw = w >> 1 < 1 ? 1 : w >> 1, dh = h >> 1 < 1 ? 1 : h >> 1, ds = s >> 1 < 1 ? 1 : s >> 1;
    for (int z = 0; z < ds; z++)
    {
        // On an odd or 1-wide side the second index is clamped to the last sample, which is then
        // counted twice. For s = 1, z1 = 0, so one slice supplies all eight samples.
        int z0 = 2 * z, z1 = 2 * z + 1 < s ? 2 * z + 1 : s - 1;
        for (int y = 0; y < dh; y++)
        {
            int y0 = 2 * y, y1 = 2 * y + 1 < h ? 2 * y + 1 : h - 1;
            for (int x = 0; x < dw; x++)
            {
                int x0 = 2 * x, x1 = 2 * x + 1 < w ? 2 * x + 1 : w - 1;
                // These are the linear indices of the 2x2x2 source cube. size_t keeps the products
                // from overflowing int on large images.
                size_t p[8] = {((size_t)z0 * h + y0) * w + x0, ((size_t)z0 * h + y0) * w + x1,
                               ((size_t)z0 * h + y1) * w + x0, ((size_t)z0 * h + y1) * w + x1,
                               ((size_t)z1 * h + y0) * w + x0, ((size_t)z1 * h + y0) * w + x1,
                               ((size_t)z1 * h + y1) * w + x0, ((size_t)z1 * h + y1) * w + x1};
                for (int k = 0; k < ch; k++)
                {
                    // Eight 16-bit samples sum to at most 8 * 65535, which fits in unsigned. The
                    // shift by 3 truncates the mean.
                    unsigned sum = 0;
                    for (int i = 0; i < 8; i++)
                        sum += src[p[i] * ch + k];
                    *dst++ = (T)(sum >> 3);
                }
            }
        }
    }
}

// The whole chain by the reference filter, level by level and face by face.
std::vector<unsigned char> ReferenceChain(const cImage& level0, int n)
{
    // Only level 0 is copied in; each later level is built from the one before it, not from level
    // 0.
    cImage chain(level0.Format, level0.Width, level0.Height, level0.Depth, n);
    memcpy(chain.Pixels, level0.Pixels, (size_t)level0.GetMipMappedSize(0, 1, cFormat::None));
    const bool cube = chain.Depth == 0;
    const int ch = cFormat::ChannelCount(chain.Format);
    auto dim = [](int v, int l) { return v >> l < 1 ? 1 : v >> l; };
    for (int L = 1; L < n; L++)
    {
        // A cube face is a single slice at every level, while a volume halves its depth along with
        // its sides.
        int w = dim(chain.Width, L - 1), h = dim(chain.Height, L - 1), d = cube ? 1 : dim(chain.Depth, L - 1);
        for (int f = 0; f < (cube ? 6 : 1); f++)
        {
            // For a volume f is only 0, so the slice size never offsets the start.
            const unsigned char* src =
                chain.GetPixels(L - 1) + (size_t)f * chain.GetSliceSize(L - 1, cFormat::None);
            unsigned char* dst = chain.GetPixels(L) + (size_t)f * chain.GetSliceSize(L, cFormat::None);
            // Families after Rgba8 are filtered as 16-bit integers; the cases below pass only
            // Rgba16 and Rg16 here.
            if (chain.Format <= cFormat::Rgba8)
                ReferenceBoxLevel(src, dst, w, h, d, ch);
            else
                ReferenceBoxLevel((const unsigned short*)src, (unsigned short*)dst, w, h, d, ch);
        }
    }
    int total = chain.GetMipMappedSize(0, n, cFormat::None);
    return std::vector<unsigned char>(chain.Pixels, chain.Pixels + total);
}

// True when each of the four samples of level 0's 2 x 2 squares takes all
// 256 values in every channel.
bool EverySampleTakesEveryValue(const cImage& im)
{
    int ch = cFormat::ChannelCount(im.Format);
    // There is one flag per sample position in a 2x2 square ((y & 1) * 2 + (x & 1)), per channel
    // and per byte value.
    std::vector<bool> seen((size_t)4 * ch * 256);
    for (int y = 0; y < im.Height; y++)
        for (int x = 0; x < im.Width; x++)
            for (int k = 0; k < ch; k++)
                seen[((size_t)((y & 1) * 2 + (x & 1)) * ch + k) * 256 +
                     im.Pixels[((size_t)y * im.Width + x) * ch + k]] = true;
    for (bool b : seen)
        if (!b) return false;
    return true;
}
} // namespace

TEST(cImageMip, IntegerBoxFilterGivesTheBytesOfTheEightSampleForm)
{
    struct Case
    {
        cFormat::Enum format;
        int w, h, d;
    } cases[] = {
        {cFormat::Rgba8, 512, 512, 1}, // every byte value in every sample position of every channel
        {cFormat::Rgb8, 64, 32, 1},    {cFormat::Rg8, 16, 64, 1},  {cFormat::R8, 128, 128, 1},
        {cFormat::Rgba8, 13, 7, 1},    {cFormat::Rgba8, 1, 16, 1}, {cFormat::Rgb8, 16, 1, 1},
        {cFormat::Rgba8, 8, 8, 0},     {cFormat::Rgba8, 8, 8, 4},  {cFormat::Rgba16, 32, 16, 1},
        {cFormat::Rg16, 9, 6, 1},
    };
    for (const Case& c : cases)
    {
        cImage im(c.format, c.w, c.h, c.d, 1);
        int bytes = im.GetMipMappedSize(0, 1, cFormat::None);
        unsigned seed = 99;
        for (int i = 0; i < bytes; i++)
        {
            // A linear congruential step; its top byte is used as the pixel byte, so every run
            // sees the same image.
            seed = seed * 1664525u + 1013904223u;
            im.Pixels[i] = (unsigned char)(seed >> 24);
        }
        // Flat corners of the 512 x 512 image: sums of 4 x 255 and of 0.
        if (c.w == 512)
            for (int y = 0; y < 8; y++)
            {
                // Rows 0 to 7 start with 8 white pixels (32 bytes) and then 8 black ones. These
                // line up with the 2x2 squares of levels 1 to 3, so the sums reach 4 x 255 and 0
                // exactly.
                memset(im.Pixels + (size_t)y * 512 * 4, 255, 32);
                memset(im.Pixels + (size_t)y * 512 * 4 + 32, 0, 32);
            }
        if (c.w == 512)
        {
            // This checks that the generated bytes really cover every value, before the comparison
            // relies on that coverage.
            ASSERT_TRUE(EverySampleTakesEveryValue(im));
        }
        // The reference is taken before CreateMipMaps rewrites the block. The level count from the
        // dimensions is where a request for 100 levels stops.
        std::vector<unsigned char> want = ReferenceChain(im, im.GetMipMapCountFromDimensions());
        ASSERT_TRUE(im.CreateMipMaps(100));
        // The sizes must match first, so the memcmp never reads past either block.
        ASSERT_EQ((size_t)im.GetMipMappedSize(0, im.MipMapCount, cFormat::None), want.size());
        EXPECT_EQ(memcmp(im.Pixels, want.data(), want.size()), 0)
            << cFormat::ToString(c.format) << " " << c.w << "x" << c.h << "x" << c.d;
    }
}
