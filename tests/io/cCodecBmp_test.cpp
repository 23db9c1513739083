// BMP codec: hand-written streams for byte, channel and row order, palettes
// and their bit orders, padding, the pixel offset, header refusals, headers
// that claim more than the file holds, and encode layouts with their round
// trips.
#include "io/cCodecBmp.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/cFile.h"
#include "io/cImage.h"
#include "tests/io/cCodecTestKit.h"

using namespace quorl;
using namespace quorl::codectest;

namespace
{

// The 14 + 40 header bytes. The pixel offset points just past the masks and
// palette that the caller appends (plus gap bytes); sizes are not read.
Bytes Header(int width, int height, int bits, int compression = 0, unsigned colorsUsed = 0, unsigned gap = 0)
{
    unsigned entries = bits <= 8 ? (colorsUsed ? colorsUsed : 1u << bits) : 0;
    Bytes h;
    h.u16(0x4D42).u32(0).u32(0).u32(54 + (compression == 3 ? 12 : 0) + entries * 4 + gap);
    h.u32(40).u32((unsigned)width).u32((unsigned)height).u16(1).u16(bits).u32(compression);
    h.u32(0).u32(0).u32(0).u32(colorsUsed).u32(0);
    return h;
}

// An image that holds something, to see that a refusal leaves it empty.
void Prefill(cImage* im)
{
    im->Create(cFormat::R8, 2, 2, 1, 1);
}
} // namespace

TEST(cCodecBmp, TwentyFourBitHandWrittenStreamIsBottomUpAndRedFirst)
{
    // 2x2: bottom row (blue, green), top row (red, white); rows of 6 bytes + 2 padding.
    Bytes b = Header(2, 2, 24);
    b.raw({255, 0, 0, 0, 255, 0, 0, 0});     // B G R: blue, green
    b.raw({0, 0, 255, 255, 255, 255, 0, 0}); // red, white
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecBmp>(b, &im));
    EXPECT_TRUE(HasShape(im, cFormat::Rgb8, 2, 2, 1, 1));
    std::vector<unsigned char> want = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    EXPECT_EQ(PixelsOf(im), want);
}

TEST(cCodecBmp, TheLastRowsPaddingMustBePresent)
{
    Bytes b = Header(1, 2, 24);
    b.raw({1, 2, 3, 0, 4, 5, 6, 0});
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecBmp>(b, &im));
    std::vector<unsigned char> want = {3, 2, 1, 6, 5, 4};
    EXPECT_EQ(PixelsOf(im), want);

    b.b.pop_back(); // the last padding byte
    EXPECT_FALSE(DecodeWith<cCodecBmp>(b, &im));
    EXPECT_EQ(im.Pixels, nullptr);
    EXPECT_EQ(im.Width, 0);
}

TEST(cCodecBmp, TopDownFileEqualsItsBottomUpTwin)
{
    Bytes up = Header(2, 3, 32);
    Bytes down = Header(2, -3, 32);
    for (int row = 0; row < 3; row++)
        for (int x = 0; x < 2; x++)
            up.raw({(unsigned)(row * 10 + x), 1, 2, 3});
    for (int row = 2; row >= 0; row--)
        for (int x = 0; x < 2; x++)
            down.raw({(unsigned)(row * 10 + x), 1, 2, 3});
    cImage a, b;
    ASSERT_TRUE(DecodeWith<cCodecBmp>(up, &a));
    ASSERT_TRUE(DecodeWith<cCodecBmp>(down, &b));
    EXPECT_EQ(b.Height, 3);
    EXPECT_EQ(PixelsOf(a), PixelsOf(b));
    // Bottom-left pixel: B=0 G=1 R=2 A=3 becomes R G B A = 2 1 0 3.
    EXPECT_EQ(a.Pixels[0], 2);
    EXPECT_EQ(a.Pixels[2], 0);
    EXPECT_EQ(a.Pixels[3], 3);
}

TEST(cCodecBmp, UsualBitFieldMasksReadAsCompressionZero)
{
    Bytes plain = Header(2, 1, 32, 0);
    Bytes fields = Header(2, 1, 32, 3);
    fields.u32(0xFF0000).u32(0xFF00).u32(0xFF);
    for (Bytes* b : {&plain, &fields})
        b->raw({10, 20, 30, 0, 40, 50, 60, 70});
    cImage a, c;
    ASSERT_TRUE(DecodeWith<cCodecBmp>(plain, &a));
    ASSERT_TRUE(DecodeWith<cCodecBmp>(fields, &c));
    EXPECT_EQ(a.Format, cFormat::Rgba8);
    std::vector<unsigned char> want = {30, 20, 10, 0, 60, 50, 40, 70};
    EXPECT_EQ(PixelsOf(a), want);
    EXPECT_EQ(PixelsOf(c), want);

    // Only two of the three masks present.
    Bytes cut = Header(2, 1, 32, 3);
    cut.u32(0xFF0000).u32(0xFF00);
    EXPECT_FALSE(DecodeWith<cCodecBmp>(cut, &c));
}

// Masks other than the usual ones: each channel shifted down and scaled to
// 8 bits, the picture opaque. Byte-wide masks in another order give their
// compression-0 twin exactly; wider and narrower ones round.
TEST(cCodecBmp, OtherBitFieldMasksAreApplied)
{
    const int width = 256;
    Bytes plain = Header(width, 1, 32, 0);
    Bytes moved = Header(width, 1, 32, 3);
    moved.u32(0xFF000000).u32(0xFF0).u32(0xFF0000);
    for (unsigned x = 0; x < width; x++)
    {
        unsigned r = x, g = 255 - x, b = (x * 7) & 255;
        plain.raw({b, g, r, 255});
        moved.u32((r << 24) | (g << 4) | (b << 16) | 0xF00F); // bits outside the masks are ignored
    }
    cImage a, c;
    ASSERT_TRUE(DecodeWith<cCodecBmp>(plain, &a));
    ASSERT_TRUE(DecodeWith<cCodecBmp>(moved, &c));
    EXPECT_EQ(c.Format, cFormat::Rgba8);
    EXPECT_EQ(PixelsOf(c), PixelsOf(a));

    struct Case
    {
        const char* what;
        uint32_t masks[3];
        uint32_t pixel;
        std::vector<unsigned char> want;
    } cases[] = {
        {"11-11-10, full", {0xFFE00000, 0x1FFC00, 0x3FF}, 0xFFFFFFFF, {255, 255, 255, 255}},
        {"11-11-10, halves",
         {0xFFE00000, 0x1FFC00, 0x3FF},
         (1024u << 21) | (1u << 10) | 512,
         {128, 0, 128, 255}},
        {"7-18-7", {0xFE000000, 0x1FFFF80, 0x7F}, (64u << 25) | (131071u << 7) | 127, {129, 127, 255, 255}},
        {"red and blue exchanged", {0xFF, 0xFF00, 0xFF0000}, 0x00302010, {0x10, 0x20, 0x30, 255}},
    };
    for (const Case& k : cases)
    {
        Bytes f = Header(1, 1, 32, 3);
        f.u32(k.masks[0]).u32(k.masks[1]).u32(k.masks[2]).u32(k.pixel);
        ASSERT_TRUE(DecodeWith<cCodecBmp>(f, &c)) << k.what;
        EXPECT_EQ(PixelsOf(c), k.want) << k.what;
    }

    // Masks that are not one run of bits each, or that overlap, are refused.
    for (std::vector<uint32_t> masks :
         {std::vector<uint32_t>{0xF0F000, 0xFF0, 0xF}, {0xFF0000, 0xFFFF00, 0xFF}})
    {
        Bytes f = Header(1, 1, 32, 3);
        f.u32(masks[0]).u32(masks[1]).u32(masks[2]).u32(0);
        Prefill(&c);
        EXPECT_FALSE(DecodeWith<cCodecBmp>(f, &c)) << std::hex << masks[0] << " " << masks[1];
        EXPECT_EQ(c.Pixels, nullptr);
    }
}

TEST(cCodecBmp, PaletteIndicesMustBeBelowTheEntryCount)
{
    auto file = [](unsigned index)
    {
        Bytes b = Header(1, 1, 8, 0, 16);
        for (unsigned i = 0; i < 16; i++)
            b.raw({i, 100 + i, 200 + i, 0}); // B G R reserved
        b.raw({index, 0, 0, 0});
        return b;
    };
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecBmp>(file(15), &im));
    EXPECT_EQ(im.Format, cFormat::Rgb8);
    EXPECT_EQ(im.Pixels[0], 215);
    EXPECT_EQ(im.Pixels[1], 115);
    EXPECT_EQ(im.Pixels[2], 15);
    EXPECT_FALSE(DecodeWith<cCodecBmp>(file(16), &im));
    EXPECT_EQ(im.Pixels, nullptr);
}

TEST(cCodecBmp, OneAndFourBitPixelsAreMostSignificantFirst)
{
    // 1 bit, width 10: bits 1011000001 -> bytes 0xB0 0x40, row padded to 4.
    Bytes one = Header(10, 1, 1);
    one.raw({0, 0, 0, 0, 255, 255, 255, 0});
    one.raw({0xB0, 0x40, 0, 0});
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecBmp>(one, &im));
    const int bits[10] = {1, 0, 1, 1, 0, 0, 0, 0, 0, 1};
    for (int x = 0; x < 10; x++)
        EXPECT_EQ(im.Pixels[x * 3], bits[x] ? 255 : 0) << x;

    // 4 bits, width 3: nibbles 2, 1, 3 -> bytes 0x21 0x30, padded to 4.
    Bytes four = Header(3, 1, 4);
    for (unsigned i = 0; i < 16; i++)
        four.raw({0, 0, i * 10, 0});
    four.raw({0x21, 0x30, 0, 0});
    ASSERT_TRUE(DecodeWith<cCodecBmp>(four, &im));
    EXPECT_EQ(im.Pixels[0], 20);
    EXPECT_EQ(im.Pixels[3], 10);
    EXPECT_EQ(im.Pixels[6], 30);
}

TEST(cCodecBmp, HeaderFaultsAreRefusedAndLeaveTheImageEmpty)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    Bytes bad_type = Header(1, 1, 24);
    bad_type.b[0] = 'X';
    Bytes bad_size = Header(1, 1, 24);
    bad_size.b[14] = 41;
    Bytes bad_planes = Header(1, 1, 24);
    bad_planes.b[26] = 2;
    Bytes short_info = Header(1, 1, 24);
    short_info.b.resize(50);
    Case cases[] = {
        {"type", bad_type},
        {"info size", bad_size},
        {"planes", bad_planes},
        {"16 bits", Header(1, 1, 16)},
        {"compression 1", Header(1, 1, 8, 1)},
        {"short header", short_info},
        {"negative width", Header(-1, 1, 24)},
        {"INT_MIN height", Header(1, INT_MIN, 24)},
        {"zero height", Header(1, 0, 24)},
    };
    for (Case& c : cases)
    {
        c.bytes.raw({1, 2, 3, 0});
        cImage im;
        Prefill(&im);
        EXPECT_FALSE(DecodeWith<cCodecBmp>(c.bytes, &im)) << c.what;
        EXPECT_EQ(im.Pixels, nullptr) << c.what;
    }
}

TEST(cCodecBmp, HeadersClaimingMoreThanTheFileHoldsAreRefused)
{
    cImage im;
    // About 5*10^8 palette entries in a 58-byte file.
    Bytes palette = Header(1, 1, 8, 0, 500000000);
    palette.raw({0, 0, 0, 0});
    EXPECT_FALSE(DecodeWith<cCodecBmp>(palette, &im));
    // A colours-used count that is negative as a signed number.
    Bytes negative = Header(1, 1, 8, 0, 0x80000000u);
    negative.raw({0, 0, 0, 0});
    EXPECT_FALSE(DecodeWith<cCodecBmp>(negative, &im));
    // 40000 x 40000 pixels (a 4.8 GB block) and 20000 x 20000 (1.2 GB, below
    // the block limit) from a few bytes of rows.
    Bytes huge = Header(40000, 40000, 24);
    huge.raw({1, 2, 3, 0});
    EXPECT_FALSE(DecodeWith<cCodecBmp>(huge, &im));
    Bytes large = Header(20000, 20000, 24);
    large.raw({1, 2, 3, 0});
    EXPECT_FALSE(DecodeWith<cCodecBmp>(large, &im));
    EXPECT_EQ(im.Pixels, nullptr);
}

TEST(cCodecBmp, GreyEncodeLayoutAndDecodeToRgb)
{
    cImage grey(cFormat::R8, 5, 2, 1, 1);
    for (int i = 0; i < 10; i++)
        grey.Pixels[i] = (unsigned char)(i * 20);
    cFile f;
    cCodecBmp codec;
    ASSERT_TRUE(codec.Encode(grey, &f));
    ASSERT_EQ(f.GetSize(), 1078 + 8 * 2);
    const unsigned char* d = f.Data.Data();
    auto u32 = [&](int o) { return d[o] | (d[o + 1] << 8) | (d[o + 2] << 16) | (d[o + 3] << 24); };
    EXPECT_EQ(u32(2), 1078 + 16);    // file size
    EXPECT_EQ(u32(10), 1078);        // pixel offset
    EXPECT_EQ(u32(22), 2);           // height, positive
    EXPECT_EQ(d[28], 8);             // bits
    EXPECT_EQ(u32(34), 16);          // image size
    EXPECT_EQ(u32(46), 256);         // colours used
    EXPECT_EQ(d[54 + 4 * 7], 7);     // palette entry 7 is grey 7
    EXPECT_EQ(d[1078 + 8 + 1], 120); // second row, second pixel
    EXPECT_EQ(d[1078 + 5], 0);       // padding

    f.Pos = 0;
    cImage back;
    ASSERT_TRUE(codec.Decode(f, &back));
    EXPECT_EQ(back.Format, cFormat::Rgb8);
    for (int i = 0; i < 10; i++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(back.Pixels[i * 3 + c], i * 20);
}

TEST(cCodecBmp, ColourRoundTripsKeepEveryByte)
{
    struct Case
    {
        cFormat::Enum format;
        int fileRow; // bytes a row in the file
    } cases[] = {
        {cFormat::Rgb8, 16},  // 15 pixel bytes padded to 16
        {cFormat::Rgba8, 20}, // never padded
    };
    for (const Case& c : cases)
    {
        cImage im(c.format, 5, 2, 1, 1);
        FillPattern(&im, 13, 1);
        cFile f;
        cImage back;
        cCodecBmp codec;
        ASSERT_TRUE(RoundTrip(codec, im, &f, &back)) << c.format;
        EXPECT_EQ(f.GetSize(), 54 + 2 * c.fileRow) << c.format;
        EXPECT_EQ(f.Data[54], im.Pixels[2]); // blue first in the file
        EXPECT_EQ(f.Data[54 + c.fileRow], im.Pixels[5 * cFormat::BytesPerPixel(c.format) + 2]);
        EXPECT_EQ(back.Format, c.format);
        EXPECT_EQ(PixelsOf(back), PixelsOf(im)) << c.format;
    }
}

TEST(cCodecBmp, EncodeRefusesOtherFormatsAndWritesNothing)
{
    cCodecBmp codec;
    ExpectEncodeRefuses(codec, {cFormat::Rgb16, cFormat::Rg8, cFormat::R16, cFormat::Rgba32f, cFormat::Dxt1});
}

TEST(cCodecBmp, MagicIsBmOnly)
{
    cCodecBmp codec;
    EXPECT_EQ(codec.CheckMagic(0x12344D42, "bmp"), 1);
    EXPECT_EQ(codec.CheckMagic(0x00004D42, nullptr), 1);
    EXPECT_EQ(codec.CheckMagic(0x0000424D, "bmp"), 0);
    EXPECT_EQ(codec.CheckMagic(0, "bmp"), 0);
}

TEST(cCodecBmp, PixelsStartAtTheFileHeadersOffset)
{
    // A gap (a profile, alignment) between the headers or palette and the
    // pixels is skipped; the bytes in it never reach the picture.
    Bytes rgb = Header(1, 1, 24, 0, 0, 5);
    rgb.raw({9, 9, 9, 9, 9}).raw({1, 2, 3, 0});
    Bytes paletted = Header(1, 1, 8, 0, 2, 3);
    paletted.raw({10, 20, 30, 0, 40, 50, 60, 0}).raw({0, 0, 0}).raw({1, 0, 0, 0});
    Bytes masked = Header(1, 1, 32, 3, 0, 4);
    masked.u32(0xFF0000).u32(0xFF00).u32(0xFF).raw({7, 7, 7, 7}).raw({1, 2, 3, 4});
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecBmp>(rgb, &im));
    EXPECT_EQ(PixelsOf(im), (std::vector<unsigned char>{3, 2, 1}));
    ASSERT_TRUE(DecodeWith<cCodecBmp>(paletted, &im));
    EXPECT_EQ(PixelsOf(im), (std::vector<unsigned char>{60, 50, 40}));
    ASSERT_TRUE(DecodeWith<cCodecBmp>(masked, &im));
    EXPECT_EQ(PixelsOf(im), (std::vector<unsigned char>{3, 2, 1, 4}));

    // Offsets into the headers, the masks or the palette, at the end and past
    // it are refused.
    struct Case
    {
        const char* what;
        Bytes bytes;
        unsigned offset;
    } cases[] = {
        {"zero", Header(1, 1, 24), 0},
        {"into the information header", Header(1, 1, 24), 50},
        {"into the masks", masked, 60},
        {"into the palette", paletted, 58},
        {"at the end", rgb, (unsigned)rgb.b.size()},
        {"past the end", rgb, 1000},
        {"negative as a signed number", rgb, 0xFFFFFFF0u},
    };
    for (Case& c : cases)
    {
        if (c.bytes.b.size() == 54) c.bytes.raw({1, 2, 3, 0});
        for (int i = 0; i < 4; i++)
            c.bytes.b[10 + i] = (unsigned char)(c.offset >> (8 * i));
        Prefill(&im);
        EXPECT_FALSE(DecodeWith<cCodecBmp>(c.bytes, &im)) << c.what;
        EXPECT_EQ(im.Pixels, nullptr) << c.what;
    }
}

TEST(cCodecBmp, DecodingStartsAtTheFilesPosition)
{
    // Two stray bytes before the stream; the header checks and the size
    // checks count from the position.
    Bytes b;
    b.raw({'x', 'y'});
    Bytes stream = Header(1, 1, 24);
    stream.raw({1, 2, 3, 0});
    b.b.insert(b.b.end(), stream.b.begin(), stream.b.end());
    cFile f;
    b.To(&f);
    f.Pos = 2;
    cCodecBmp codec;
    cImage im;
    ASSERT_TRUE(codec.Decode(f, &im));
    EXPECT_EQ(PixelsOf(im), (std::vector<unsigned char>{3, 2, 1}));
    f.Pos = 0;
    EXPECT_FALSE(codec.Decode(f, &im));
}
