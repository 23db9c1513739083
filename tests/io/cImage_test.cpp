// The image record: size and offset rules of levels, cube faces and volume
// slices, the checked 64-bit size, name texts, deep copies, adoption and the
// rectangle copy with its refusals.
#include "io/cImage.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>

#include "core/cRect.h"

using namespace quorl;

namespace
{
// One row of the size table: a format, width, height, depth and mip count, and the byte total that
// all three size functions must report for it.
struct SizeCase
{
    cFormat::Enum format;
    // A depth of 0 makes a cube map of six faces, a depth above 1 makes a volume, and a depth of 1
    // makes a flat image.
    int w, h, d, mips;
    int total;
};
} // namespace

TEST(cImage, DefaultImageIsEmpty)
{
    cImage im;
    EXPECT_EQ(im.Pixels, nullptr);
    EXPECT_EQ(im.GetMipMappedSize(0, 0, cFormat::None), 0);
    EXPECT_EQ(im.GetPixels(0), nullptr);
    EXPECT_EQ(im.Depth, 0);
}

// Example from the first row: Rgb8 5x3 is 45 bytes, level 1 (2x1) is 6 and level 2 (1x1) is 3, so
// the total is 54. The R8 row asks for 10 levels but is counted only down to 1x1.
TEST(cImage, ChainTotalsStopAfterTheOnePixelLevel)
{
    const SizeCase cases[] = {
        {cFormat::Rgb8, 5, 3, 1, 3, 54},                  // 45 + 6 + 3
        {cFormat::R8, 4, 4, 1, 10, 21},                   // 16 + 4 + 1, then stop
        {cFormat::Rgba8, 4, 4, 0, 3, 504},                // cube: (64 + 16 + 4) * 6
        {cFormat::R8, 4, 4, 4, 3, 73},                    // volume: 64 + 8 + 1
        {cFormat::R8, 4, 4, 16, 5, 256 + 32 + 4 + 2 + 1}, // depth carries the chain past 1x1
        {cFormat::Dxt1, 5, 5, 1, 1, 32},
        {cFormat::Dxt5, 1, 1, 1, 1, 16},
        {cFormat::Pvrtc4Rgb, 4, 4, 1, 1, 32},
        {cFormat::Rgba32f, 2, 2, 1, 0, 0},
    };
    // Each row is checked three ways: the allocated image, the static CalcImageSize and
    // CheckedSize. The Rgba32f row with 0 levels sums to 0 bytes but still expects a non-null
    // block.
    for (const SizeCase& c : cases)
    {
        cImage im(c.format, c.w, c.h, c.d, c.mips);
        ASSERT_NE(im.Pixels, nullptr) << c.format;
        EXPECT_EQ(im.GetMipMappedSize(0, c.mips, cFormat::None), c.total)
            << c.format << " " << c.w << "x" << c.h;
        EXPECT_EQ(cImage::CalcImageSize(c.format, c.w, c.h, c.d, c.mips), c.total);
        EXPECT_EQ(cImage::CheckedSize(c.format, c.w, c.h, c.d, c.mips), c.total);
    }
}

TEST(cImage, LevelOffsetsAndCubeFaces)
{
    cImage im(cFormat::Rgb8, 5, 3, 1, 3);
    // Level 1 starts right after level 0's 45 bytes, and level 2 starts after another 6 bytes, at
    // 51.
    EXPECT_EQ(im.GetPixels(1) - im.Pixels, 45);
    EXPECT_EQ(im.GetPixels(2) - im.Pixels, 51);
    // A level past the three that were allocated has no pixels, while a negative level falls back
    // to the base pointer.
    EXPECT_EQ(im.GetPixels(3), nullptr);
    EXPECT_EQ(im.GetPixels(-1), im.Pixels);
    // Row sizes are width times 3 bytes: 5 * 3 = 15 at level 0 and 2 * 3 = 6 at level 1.
    EXPECT_EQ(im.GetRowSize(0, cFormat::None), 15);
    EXPECT_EQ(im.GetRowSize(1, cFormat::None), 6);
    EXPECT_EQ(im.GetPixelCount(0, 3), 15 + 2 + 1);

    cImage cube(cFormat::Rgba8, 4, 4, 0, 3);
    // Level 0 of the cube is 4 * 4 * 4 = 64 bytes a face, and all six faces come before level 1,
    // so level 1 starts at 384.
    EXPECT_EQ(cube.GetPixels(1) - cube.Pixels, 384);
    // A level-1 face is 2 * 2 * 4 = 16 bytes, so skipping two faces gives 384 + 32 = 416.
    EXPECT_EQ(cube.GetPixels(1) + 2 * cube.GetSliceSize(1, cFormat::None) - cube.Pixels,
              416); // +Y of level 1
    // Each face holds 16 + 4 + 1 = 21 pixels across the three levels.
    EXPECT_EQ(cube.GetPixelCount(0, 3), 21 * 6);

    cImage dxt(cFormat::Dxt1, 12, 8, 1, 1);
    // Dxt1 12x8 spans 3 blocks of 4x4 at 8 bytes each, so a row of blocks is 24 bytes, and 2 block
    // rows make 48.
    EXPECT_EQ(dxt.GetRowSize(0, cFormat::None), 24);
    EXPECT_EQ(dxt.GetSliceSize(0, cFormat::None), 48);
    // The format argument overrides the image's own format when measuring.
    EXPECT_EQ(dxt.GetSliceSize(0, cFormat::Pvrtc4Rgba), 48);
    // Level 2 is 3x2, and under Pvrtc4Rgb it measures 32 bytes, the same as the single 4x4
    // Pvrtc4Rgb level in the table. This is more than its 4x4 blocks alone would give.
    EXPECT_EQ(dxt.GetRowSize(2, cFormat::Pvrtc4Rgb), 32);
}

TEST(cImage, CalcImageSizeTakesTheFirstLevelAsGiven)
{
    // 0x0: CalcImageSize measures 0 bytes, an image of those numbers measures one pixel.
    EXPECT_EQ(cImage::CalcImageSize(cFormat::R8, 0, 0, 1, 1), 0);
    cImage im;
    im.Format = cFormat::R8;
    im.Depth = 1;
    EXPECT_EQ(im.GetMipMappedSize(0, 1, cFormat::None), 1);
    // Depth 0 means six faces, so 4x4 Rgba8 gives 64 * 6.
    EXPECT_EQ(cImage::CalcImageSize(cFormat::Rgba8, 4, 4, 0, 1), 64 * 6);
    // Asking for zero levels measures nothing.
    EXPECT_EQ(cImage::CalcImageSize(cFormat::Rgba8, 4, 4, 1, 0), 0);
}

TEST(cImage, MipCountFromDimensions)
{
    // Level count is floor(log2(larger side)) + 1. So 300 gives 8 + 1 = 9, 1024 gives 11, and 0x0
    // gives 0.
    const int cases[][3] = {{256, 1, 9}, {300, 20, 9}, {1, 1, 1}, {0, 0, 0}, {1, 1024, 11}};
    for (const auto& c : cases)
    {
        cImage im;
        im.Width = c[0];
        im.Height = c[1];
        EXPECT_EQ(im.GetMipMapCountFromDimensions(), c[2]) << c[0] << "x" << c[1];
    }
}

TEST(cImage, CheckedSizeRefusesHugeNegativeAndDepthFormats)
{
    // The limit is below 2^31, so every accepted size fits in an int.
    EXPECT_EQ(cImage::CheckedSize(cFormat::Rgba8, 32768, 16384, 1, 1), -1); // exactly 2^31
    EXPECT_EQ(cImage::CheckedSize(cFormat::Rgba8, 32768, 16383, 1, 1), 32768LL * 16383 * 4);
    // This product would exceed even 64 bits, so CheckedSize must refuse it before it wraps.
    EXPECT_EQ(cImage::CheckedSize(cFormat::Rgba32f, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 1), -1);
    // One face is 20000 * 20000 * 3 = 1.2e9 bytes, which fits, but six faces make 7.2e9.
    EXPECT_EQ(cImage::CheckedSize(cFormat::Rgb8, 20000, 20000, 0, 1), -1); // six faces push it over
    EXPECT_EQ(cImage::CheckedSize(cFormat::R8, -1, 4, 1, 1), -1);
    EXPECT_EQ(cImage::CheckedSize(cFormat::R8, 4, 4, 1, -1), -1);
    // Depth formats and a number past the last format (24) have no byte size and are refused.
    EXPECT_EQ(cImage::CheckedSize(cFormat::Depth24, 4, 4, 1, 1), -1);
    EXPECT_EQ(cImage::CheckedSize((cFormat::Enum)25, 4, 4, 1, 1), -1);

    cImage im(cFormat::R8, 2, 2, 1, 1);
    // A refused Create still releases the old 2x2 block and resets the numbers.
    EXPECT_FALSE(im.Create(cFormat::Rgba8, 65536, 65536, 1, 1));
    EXPECT_EQ(im.Pixels, nullptr);
    EXPECT_EQ(im.Width, 0);
}

TEST(cImage, FormatAndDimensionNames)
{
    EXPECT_STREQ(cFormat::ToString(cFormat::Rgba8), "Rgba8");
    EXPECT_STREQ(cFormat::ToString(cFormat::Dxt5), "Dxt5");
    // Pvrtc4Rgb has no name, and neither does a negative number.
    EXPECT_EQ(cFormat::ToString(cFormat::Pvrtc4Rgb), nullptr);
    EXPECT_EQ(cFormat::ToString((cFormat::Enum)-1), nullptr);
    // Formats 0 to 22 round-trip through their names. This stops just before the two PVRTC
    // formats, 23 and 24.
    for (int f = 0; f <= 22; f++)
        EXPECT_EQ(cFormat::ToFormat(cFormat::ToString((cFormat::Enum)f)), f);
    // Name lookup ignores case but needs the whole name, so "Rgba" does not match Rgba8.
    EXPECT_EQ(cFormat::ToFormat("rgba8"), cFormat::Rgba8);
    EXPECT_EQ(cFormat::ToFormat("DEPTH24STENCIL8"), cFormat::Depth24Stencil8);
    EXPECT_EQ(cFormat::ToFormat("nOnE"), cFormat::None);
    EXPECT_EQ(cFormat::ToFormat("Rgba"), cFormat::None);
    EXPECT_STREQ(cDimension::ToString(cDimension::D1), "1D");
    EXPECT_STREQ(cDimension::ToString(cDimension::Cube), "Cube");
    EXPECT_EQ(cDimension::ToString((cDimension::Enum)5), nullptr);
    EXPECT_EQ(cFormat::ChannelCount(cFormat::Dxt1), 3);
    EXPECT_EQ(cFormat::BytesPerPixel(cFormat::Rgb32f), 12);
    // Depth formats report -1 bytes a pixel, the same as block formats.
    EXPECT_EQ(cFormat::BytesPerPixel(cFormat::Depth16), -1);
}

TEST(cImage, FormatFamilyPredicates)
{
    // One letter a format, 0..24: h half, d depth, x DXT block, p PVRTC block, - none of them.
    const char families[] = "---------hhhh----dddxxxpp";
    // Indexed by the format minus Dxt1, so the five block formats must be consecutive from Dxt1
    // (20) to Pvrtc4Rgba (24).
    const int blockBytes[] = {8, 16, 16, 8, 8}; // Dxt1, Dxt3, Dxt5, Pvrtc4Rgb, Pvrtc4Rgba
    for (int i = 0; i <= 24; i++)
    {
        cFormat::Enum f = (cFormat::Enum)i;
        char c = families[i];
        EXPECT_EQ(cFormat::IsHalf(f), c == 'h') << i;
        EXPECT_EQ(cFormat::IsDepth(f), c == 'd') << i;
        EXPECT_EQ(cFormat::IsBlock(f), c == 'x' || c == 'p') << i;
        EXPECT_EQ(cFormat::IsPvrtc(f), c == 'p') << i;
        // Every block format has -1 bytes a pixel and a block size of its own.
        if (cFormat::IsBlock(f))
        {
            EXPECT_EQ(cFormat::BytesPerPixel(f), -1) << i;
            EXPECT_EQ(cFormat::BlockBytes(f), blockBytes[i - cFormat::Dxt1]) << i;
        }
    }
}

TEST(cImage, CopiesAreDeepAndSelfSafe)
{
    cImage a(cFormat::Rgb8, 5, 3, 1, 3);
    // Each byte holds its own offset, so later checks can tell where a copied byte came from.
    for (int i = 0; i < 54; i++)
        a.Pixels[i] = (unsigned char)i;
    cImage b(a);
    ASSERT_NE(b.Pixels, a.Pixels);
    EXPECT_EQ(memcmp(a.Pixels, b.Pixels, 54), 0);
    EXPECT_EQ(b.MipMapCount, 3);

    cImage c;
    c = a;
    ASSERT_NE(c.Pixels, a.Pixels);
    EXPECT_EQ(memcmp(a.Pixels, c.Pixels, 54), 0);
    c.Pixels[0] = 99;
    EXPECT_EQ(a.Pixels[0], 0);

    cImage& self = c;
    // Self-assignment and Copy of itself must keep both the block and the numbers.
    c = self;
    c.Copy(c);
    EXPECT_EQ(c.Pixels[53], 53);
    EXPECT_EQ(c.Width, 5);

    // Copy from a part of its own block: the source stays readable until the copy is made.
    c.Copy(c.GetPixels(1), cFormat::Rgb8, 2, 1, 1, 1);
    EXPECT_EQ(c.Width, 2);
    // Level 1 of c starts at byte 45, so the 2x1 Rgb8 copy takes bytes 45 to 50.
    EXPECT_EQ(c.Pixels[0], 45);
    EXPECT_EQ(c.Pixels[5], 50);

    // CopyCtor reads one level from a's block into a new block of its own.
    cImage d(cImage::CopyCtor, a.Pixels, cFormat::Rgb8, 5, 3, 1, 1);
    EXPECT_NE(d.Pixels, a.Pixels);
    EXPECT_EQ(d.Pixels[44], 44);
}

TEST(cImage, SetAdoptsOrLetsGo)
{
    // 16 bytes is exactly one 2x2 Rgba8 level.
    unsigned char* block = cImage::AllocBlock(16);
    block[3] = 7;
    cImage a(cImage::SetCtor, block, cFormat::Rgba8, 2, 2, 1, 1);
    EXPECT_EQ(a.Pixels, block);

    // The own block again: only the numbers change.
    a.Set(a.Pixels, cFormat::R8, 4, 4, 1, 1);
    EXPECT_EQ(a.Pixels, block);
    EXPECT_EQ(a.Format, cFormat::R8);

    // Set with null gives the block up without freeing it, so the caller still has to release it
    // with FreeBlock.
    a.Set(nullptr, cFormat::Rgb8, 3, 1, 1, 1);
    EXPECT_EQ(a.Pixels, nullptr);
    EXPECT_EQ(a.Width, 3);
    EXPECT_EQ(block[3], 7); // still ours
    cImage::FreeBlock(block);

    // Free resets the numbers as well as the block.
    a.Free();
    EXPECT_EQ(a.Width, 0);
    EXPECT_EQ(a.Format, cFormat::None);
}

TEST(cImage, RectangleCopyTruncatesAndRefusesOutside)
{
    cImage src(cFormat::R8, 4, 3, 1, 1);
    for (int i = 0; i < 12; i++)
        src.Pixels[i] = (unsigned char)(10 + i);

    // The start is truncated to column 0, row 0. The size is truncated too: 3.7 - 0.5 = 3.2 gives
    // 3 columns and 2.2 - 0.5 = 1.7 gives 1 row.
    cImage cut(src, cRect(0.5f, 0.5f, 3.7f, 2.2f));
    ASSERT_NE(cut.Pixels, nullptr);
    EXPECT_EQ(cut.Width, 3);
    EXPECT_EQ(cut.Height, 1);
    EXPECT_EQ(cut.Pixels[0], 10);
    EXPECT_EQ(cut.Pixels[2], 12);

    // Starting at (1,1) with 2x2 takes 15 and 16 from row 1 and 19 and 20 from row 2.
    cImage mid(src, cRect(1, 1, 3, 3));
    ASSERT_NE(mid.Pixels, nullptr);
    const unsigned char expect[4] = {15, 16, 19, 20};
    EXPECT_EQ(memcmp(mid.Pixels, expect, 4), 0);

    // The refused rectangles have a negative start, run past the width or the height, have zero
    // width, have a max below their min, or have a huge extent.
    const cRect bad[] = {cRect(-1, 0, 2, 2), cRect(0, 0, 5, 1),     cRect(2, 2, 2, 3),
                         cRect(3, 1, 1, 2),  cRect(0, 0, 1e20f, 1), cRect(0, 2, 1, 4)};
    for (const cRect& r : bad)
    {
        cImage im(src, r);
        EXPECT_EQ(im.Pixels, nullptr) << r.MinX << "," << r.MinY << " " << r.MaxX << "," << r.MaxY;
        EXPECT_EQ(im.Width, 0);
    }

    cImage block(cFormat::Dxt1, 8, 8, 1, 1);
    // Block formats are refused for rectangle copies whatever the rectangle.
    cImage none(block, cRect(0, 0, 4, 4));
    EXPECT_EQ(none.Pixels, nullptr);
}

TEST(cImage, RectangleCopyOfItselfNaNAndOtherDimensions)
{
    cImage im(cFormat::Rg8, 3, 2, 1, 1);
    for (int i = 0; i < 12; i++)
        im.Pixels[i] = (unsigned char)i;
    // Row 1 starts at byte 6 (3 pixels of 2 bytes), so column 1 of it is bytes 8 to 11, read while
    // im is also the destination.
    im.Copy(im, cRect(1, 1, 3, 2)); // the source is the image itself
    ASSERT_NE(im.Pixels, nullptr);
    EXPECT_EQ(im.Width, 2);
    EXPECT_EQ(im.Height, 1);
    const unsigned char top[4] = {8, 9, 10, 11};
    EXPECT_EQ(memcmp(im.Pixels, top, 4), 0);

    const float nan = __builtin_nanf("");
    cImage src(cFormat::R8, 4, 4, 1, 1);
    memset(src.Pixels, 1, 16);
    // A NaN in any corner is refused.
    const cRect bad[] = {cRect(nan, 0, 2, 2), cRect(0, 0, nan, 2), cRect(0, nan, 2, 2), cRect(0, 0, 2, nan)};
    for (const cRect& r : bad)
    {
        cImage cut(src, r);
        EXPECT_EQ(cut.Pixels, nullptr);
    }

    // A cube map and a volume give their first face or slice.
    for (int depth : {0, 3})
    {
        cImage multi(cFormat::R8, 2, 2, depth, 1);
        int faces = depth == 0 ? 6 : depth;
        for (int f = 0; f < faces; f++)
            memset(multi.Pixels + 4 * f, 10 + f, 4);
        cImage cut(multi, cRect(0, 0, 2, 2));
        ASSERT_NE(cut.Pixels, nullptr) << depth;
        EXPECT_EQ(cut.Depth, 1);
        const unsigned char first[4] = {10, 10, 10, 10};
        EXPECT_EQ(memcmp(cut.Pixels, first, 4), 0) << depth;
    }
}

TEST(cImage, CopyOfARecordWithoutBlockTakesTheNumbersOnly)
{
    cImage owner(cFormat::Rgb8, 2, 2, 1, 1);
    unsigned char* block = owner.Pixels;
    cImage bare;
    bare.Set(block, cFormat::Rgb8, 2, 2, 1, 1);
    // bare keeps the numbers but no longer refers to the block.
    bare.Set(nullptr, cFormat::Rgb8, 2, 2, 1, 1); // lets go; owner still frees the block

    cImage copy(cFormat::R8, 8, 8, 1, 1);
    // Copying a record without a block releases the target's 8x8 block and takes only the numbers.
    copy.Copy(bare);
    EXPECT_EQ(copy.Pixels, nullptr);
    EXPECT_EQ(copy.Width, 2);
    EXPECT_EQ(copy.Format, cFormat::Rgb8);
    EXPECT_EQ(owner.Pixels, block);

    // Copying from a null block leaves the image empty instead of reading it.
    copy.Copy(nullptr, cFormat::Rgb8, 2, 2, 1, 1);
    EXPECT_EQ(copy.Pixels, nullptr);
    EXPECT_EQ(copy.Width, 0);
}

TEST(cImage, SizeFunctionsAgreeWithTheCheckedSize)
{
    // Every valid image: the allocation size, the layout sum and the last level's
    // offset plus size agree, for each family, dimension and chain length.
    const cFormat::Enum formats[] = {cFormat::R8,   cFormat::Rgb16f, cFormat::Rgba32f,
                                     cFormat::Dxt1, cFormat::Dxt5,   cFormat::Pvrtc4Rgba};
    for (cFormat::Enum f : formats)
        for (int w : {1, 3, 8, 13})
            for (int h : {1, 6, 16})
                for (int d : {0, 1, 5})
                    for (int mips : {1, 2, 6})
                    {
                        cImage im(f, w, h, d, mips);
                        ASSERT_NE(im.Pixels, nullptr);
                        int64_t checked = cImage::CheckedSize(f, w, h, d, mips);
                        int total = im.GetMipMappedSize(0, mips, cFormat::None);
                        EXPECT_EQ(checked, total) << f << " " << w << "x" << h << "x" << d << " " << mips;
                        EXPECT_EQ(cImage::CalcImageSize(f, w, h, d, mips), total);
                        // Levels follow one another without gaps up to the 1x1x1 level.
                        int offset = 0;
                        for (int L = 0; L < mips; L++)
                        {
                            ASSERT_EQ(im.GetPixels(L) - im.Pixels, offset) << f << " level " << L;
                            offset += im.GetMipMappedSize(L, 1, cFormat::None);
                            // A cube keeps one slice per face at every level, while a volume
                            // halves its depth, never below 1.
                            int s = d == 0 ? 1 : std::max(1, d >> L);
                            // This stops where the chain stops, at the first level whose three
                            // sides have all reached 1.
                            if (std::max(1, w >> L) == 1 && std::max(1, h >> L) == 1 && s == 1) break;
                        }
                        EXPECT_EQ(offset, total) << f << " " << w << "x" << h << "x" << d << " " << mips;
                    }
}

TEST(cImage, SizesOfHandSetNumbersPastTheLimitSaturate)
{
    // Numbers no allocation would accept (set by hand): the 32-bit sizes stop
    // at INT_MAX instead of wrapping to a small count.
    cImage im;
    im.Format = cFormat::Rgba8;
    im.Width = im.Height = 65536; // 2^34 bytes, which wraps to 0 in 32 bits
    im.Depth = 1;
    im.MipMapCount = 1;
    // Each 32-bit size function clamps at INT_MAX.
    EXPECT_EQ(im.GetMipMappedSize(0, 1, cFormat::None), 0x7FFFFFFF);
    EXPECT_EQ(im.GetSliceSize(0, cFormat::None), 0x7FFFFFFF);
    EXPECT_EQ(im.GetPixelCount(0, 1), 0x7FFFFFFF);
    // The six cube faces saturate the same way.
    EXPECT_EQ(cImage::CalcImageSize(cFormat::Rgba8, 65536, 65536, 0, 1), 0x7FFFFFFF);
    // CheckedSize refuses with -1 instead of clamping.
    EXPECT_EQ(cImage::CheckedSize(cFormat::Rgba8, 65536, 65536, 1, 1), -1);
}
