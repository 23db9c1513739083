// TGA codec: hand-written streams for channel and row order, run-length
// packets (read into the answer alone), 16-bit pixels, ID fields and colour
// maps, refusals (depths, maps too large, data shorter than the picture,
// before the image, oversized sides on encode) and encode round trips.
#include "io/cCodecTga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/cFile.h"
#include "io/cImage.h"
#include "tests/io/cCodecTestKit.h"
#include "tests/io/cTiffTestKit.h"
#include "tests/support/cTestKit.h"

using namespace quorl;
using namespace quorl::codectest;

namespace
{

Bytes Header(int type, int width, int height, int depth, int descriptor = 0, int idLength = 0,
             int mapEntries = 0, int mapBits = 0, int mapFirst = 0)
{
    Bytes h;
    h.u8(idLength).u8(mapEntries ? 1 : 0).u8(type).u16(mapFirst).u16(mapEntries).u8(mapBits);
    h.u16(0).u16(0).u16(width).u16(height).u8(depth).u8(descriptor);
    return h;
}
} // namespace

TEST(cCodecTga, TrueColourHandWrittenStreamIsBottomUpAndRedFirst)
{
    Bytes b = Header(2, 2, 2, 24);
    b.raw({255, 0, 0, 0, 255, 0});  // bottom row: blue, green (B G R)
    b.raw({0, 0, 255, 10, 20, 30}); // top row: red, (30, 20, 10)
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecTga>(b, &im));
    EXPECT_TRUE(HasShape(im, cFormat::Rgb8, 2, 2, 1, 1));
    std::vector<unsigned char> want = {0, 0, 255, 0, 255, 0, 255, 0, 0, 30, 20, 10};
    EXPECT_EQ(PixelsOf(im), want);

    Bytes alpha = Header(2, 1, 1, 32);
    alpha.raw({1, 2, 3, 4});
    ASSERT_TRUE(DecodeWith<cCodecTga>(alpha, &im));
    EXPECT_EQ(im.Format, cFormat::Rgba8);
    EXPECT_EQ(PixelsOf(im), (std::vector<unsigned char>{3, 2, 1, 4}));
}

// Rows copied a block of pixels at a time: widths below, at and past whole
// blocks, each byte of the file different from its neighbours, and every
// output pixel its file pixel with the first and third bytes exchanged.
TEST(cCodecTga, EveryPixelOfAnyWidthHasRedAndBlueExchanged)
{
    for (int depth : {24, 32})
        for (int width : {1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 25, 40, 63})
        {
            const int height = 3, bpp = depth / 8;
            Bytes b = Header(2, width, height, depth);
            std::vector<unsigned char> want;
            for (int i = 0; i < width * height; i++)
            {
                unsigned char p[4];
                for (int c = 0; c < bpp; c++)
                    p[c] = (unsigned char)(i * bpp * 7 + c * 3 + 1);
                for (int c = 0; c < bpp; c++)
                    b.u8(p[c]);
                want.insert(want.end(), {p[2], p[1], p[0]});
                if (bpp == 4) want.push_back(p[3]);
            }
            cImage im;
            ASSERT_TRUE(DecodeWith<cCodecTga>(b, &im)) << depth << " bits, " << width << " wide";
            EXPECT_EQ(PixelsOf(im), want) << depth << " bits, " << width << " wide";
        }
}

TEST(cCodecTga, TopFirstDescriptorEqualsTheBottomFirstTwin)
{
    Bytes up = Header(2, 1, 3, 24);
    Bytes down = Header(2, 1, 3, 24, 0x20);
    for (unsigned r = 0; r < 3; r++)
        up.raw({r, r + 10, r + 20});
    for (int r = 2; r >= 0; r--)
        down.raw({(unsigned)r, (unsigned)r + 10, (unsigned)r + 20});
    cImage a, b;
    ASSERT_TRUE(DecodeWith<cCodecTga>(up, &a));
    ASSERT_TRUE(DecodeWith<cCodecTga>(down, &b));
    EXPECT_EQ(PixelsOf(a), PixelsOf(b));
    EXPECT_EQ(a.Pixels[2], 0); // bottom row's blue byte came first
}

TEST(cCodecTga, RunLengthPacketsRepeatAndCopy)
{
    // 0x83: one pixel four times; 0x01: two raw pixels. 6 pixels in one row.
    Bytes b = Header(10, 6, 1, 24);
    b.raw({0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9});
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecTga>(b, &im));
    std::vector<unsigned char> want = {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7};
    EXPECT_EQ(PixelsOf(im), want);

    struct Case
    {
        const char* what;
        std::initializer_list<unsigned> data;
    } cases[] = {
        {"packet writes past the picture", {0x86, 1, 2, 3}},
        {"raw packet reads past the data", {0x05, 1, 2, 3, 4, 5, 6}},
        {"repeat packet without its pixel", {0x83, 1, 2, 3, 0x81, 4}},
        {"data ends before the picture is full", {0x83, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        Bytes bad = Header(10, 6, 1, 24);
        bad.raw(c.data);
        EXPECT_FALSE(DecodeWith<cCodecTga>(bad, &im)) << c.what;
        EXPECT_EQ(im.Pixels, nullptr) << c.what;
    }
}

TEST(cCodecTga, SixteenBitPixelsTakeAlphaFromBit15)
{
    Bytes b = Header(2, 3, 1, 16);
    b.u16(0xFFFF).u16(0x7C00).u16(0x03E0);
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecTga>(b, &im));
    EXPECT_EQ(im.Format, cFormat::Rgba8);
    std::vector<unsigned char> want = {248, 248, 248, 255, 248, 0, 0, 0, 0, 248, 0, 0};
    EXPECT_EQ(PixelsOf(im), want);
}

// A 16-bit grey file holds grey then alpha: read as a grey + alpha picture
// (red = green = blue = grey), raw and run-length, either way up.
TEST(cCodecTga, SixteenBitGreyIsGreyPlusAlpha)
{
    // Bottom row (10, 255), (20, 128); top row (30, 0), (40, 64).
    const std::vector<unsigned> bottom = {10, 255, 20, 128}, top = {30, 0, 40, 64};
    const std::vector<unsigned char> want = {10, 10, 10, 255, 20, 20, 20, 128, 30, 30, 30, 0, 40, 40, 40, 64};
    for (int type : {3, 11})
        for (int descriptor : {0, 0x20})
        {
            Bytes b = Header(type, 2, 2, 16, descriptor);
            for (const std::vector<unsigned>* row :
                 descriptor ? std::vector{&top, &bottom} : std::vector{&bottom, &top})
            {
                if (type == 11) b.u8(0x01); // a raw packet of the row's two pixels
                for (unsigned v : *row)
                    b.u8(v);
            }
            cImage im;
            ASSERT_TRUE(DecodeWith<cCodecTga>(b, &im)) << type << " " << descriptor;
            EXPECT_EQ(im.Format, cFormat::Rgba8);
            EXPECT_EQ(PixelsOf(im), want) << type << " " << descriptor;
        }
}

// Descriptor bit 4: pixels right to left. Each such file equals its
// left-to-right twin, for every depth, raw and run-length, either way up.
TEST(cCodecTga, RightToLeftRowsEqualTheirLeftToRightTwin)
{
    const int width = 3, height = 2;
    for (int depth : {8, 16, 24, 32})
        for (bool rle : {false, true})
            for (int up : {0, 0x20})
            {
                int type = (depth == 8 ? 3 : 2) | (rle ? 8 : 0);
                Bytes ltr = Header(type, width, height, depth, up);
                Bytes rtl = Header(type, width, height, depth, up | 0x10);
                const int bpp = depth / 8;
                for (int r = 0; r < height; r++)
                {
                    if (rle)
                    {
                        ltr.u8(width - 1);
                        rtl.u8(width - 1);
                    }
                    for (int x = 0; x < width; x++)
                        for (int c = 0; c < bpp; c++)
                        {
                            ltr.u8((r * width + x) * 16 + c + 1);
                            rtl.u8((r * width + width - 1 - x) * 16 + c + 1);
                        }
                }
                cImage a, b;
                ASSERT_TRUE(DecodeWith<cCodecTga>(ltr, &a));
                ASSERT_TRUE(DecodeWith<cCodecTga>(rtl, &b));
                EXPECT_EQ(PixelsOf(b), PixelsOf(a)) << depth << " bits, rle " << rle << ", descriptor " << up;
            }
}

TEST(cCodecTga, IdFieldIsSkippedAndTheColourMapFollowsIt)
{
    // 20 ID bytes, then a 3-entry 24-bit map (B G R), then indices 2, 0, 7.
    Bytes b = Header(1, 3, 1, 8, 0, 20, 3, 24);
    for (int i = 0; i < 20; i++)
        b.u8(0xEE);
    b.raw({1, 2, 3, 4, 5, 6, 7, 8, 9});
    b.raw({2, 0, 7});
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecTga>(b, &im));
    EXPECT_EQ(im.Format, cFormat::Rgb8);
    // Index 7 is past the loaded map: black.
    std::vector<unsigned char> want = {9, 8, 7, 3, 2, 1, 0, 0, 0};
    EXPECT_EQ(PixelsOf(im), want);

    Bytes grey = Header(3, 2, 1, 8);
    grey.raw({17, 34});
    ASSERT_TRUE(DecodeWith<cCodecTga>(grey, &im));
    EXPECT_EQ(im.Format, cFormat::R8);
    EXPECT_EQ(PixelsOf(im), (std::vector<unsigned char>{17, 34}));
}

TEST(cCodecTga, RefusalsLeaveTheImageEmpty)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    Bytes bigMap = Header(1, 1, 1, 8, 0, 0, 512, 24);
    for (int i = 0; i < 1536 + 1; i++)
        bigMap.u8(0);
    Bytes shortData = Header(2, 4, 4, 24);
    shortData.raw({1, 2, 3});
    Bytes hugeRle = Header(10, 65535, 65535, 8);
    hugeRle.raw({0xFF, 1});
    Bytes depth15 = Header(2, 1, 1, 15);
    depth15.raw({0, 0});
    Bytes depth64 = Header(2, 1, 1, 64);
    for (int i = 0; i < 8; i++)
        depth64.u8(0);
    Bytes shortHeader;
    shortHeader.raw({0, 0, 2, 0, 0, 0, 0, 0, 0, 0});
    Case cases[] = {
        {"colour map of 1536 bytes", bigMap},
        {"fewer pixel bytes than the picture", shortData},
        {"run-length picture far larger than its data", hugeRle},
        {"depth 15", depth15},
        {"depth 64", depth64},
        {"short header", shortHeader},
    };
    for (Case& c : cases)
    {
        cImage im(cFormat::R8, 2, 2, 1, 1);
        EXPECT_FALSE(DecodeWith<cCodecTga>(c.bytes, &im)) << c.what;
        EXPECT_EQ(im.Pixels, nullptr) << c.what;
    }
}

TEST(cCodecTga, GreyEncodesAsAColourMapAndDecodesToRgb)
{
    cImage grey(cFormat::R8, 3, 2, 1, 1);
    for (int i = 0; i < 6; i++)
        grey.Pixels[i] = (unsigned char)(40 * i + 5);
    cFile f;
    cCodecTga codec;
    ASSERT_TRUE(codec.Encode(grey, &f));
    ASSERT_EQ(f.GetSize(), 18 + 768 + 6);
    const unsigned char* d = f.Data.Data();
    EXPECT_EQ(d[1], 1);                 // colour map type
    EXPECT_EQ(d[2], 1);                 // colour-mapped
    EXPECT_EQ(d[5] | (d[6] << 8), 256); // entries
    EXPECT_EQ(d[7], 24);
    EXPECT_EQ(d[16], 8);
    EXPECT_EQ(d[17], 0);

    f.Pos = 0;
    cImage back;
    ASSERT_TRUE(codec.Decode(f, &back));
    EXPECT_EQ(back.Format, cFormat::Rgb8);
    for (int i = 0; i < 6; i++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(back.Pixels[i * 3 + c], 40 * i + 5);
}

// Widths below and past a block of the row copy; the file holds each pixel
// blue first.
TEST(cCodecTga, ColourRoundTripsKeepEveryByte)
{
    for (cFormat::Enum format : {cFormat::Rgb8, cFormat::Rgba8})
        for (int width : {4, 17})
        {
            cImage im(format, width, 3, 1, 1);
            FillPattern(&im, 7, 3);
            cFile f;
            cImage back;
            cCodecTga codec;
            ASSERT_TRUE(RoundTrip(codec, im, &f, &back)) << format << ", " << width << " wide";
            int bytes = im.GetMipMappedSize(0, 1, cFormat::None), bpp = cFormat::BytesPerPixel(format);
            ASSERT_EQ(f.GetSize(), 18 + bytes);
            std::vector<unsigned char> blueFirst = PixelsOf(im);
            for (int i = 0; i < bytes; i += bpp)
                std::swap(blueFirst[i], blueFirst[i + 2]);
            EXPECT_EQ(std::vector<unsigned char>(&f.Data[18], &f.Data[18] + bytes), blueFirst)
                << format << ", " << width << " wide";
            EXPECT_EQ(back.Format, format);
            EXPECT_EQ(PixelsOf(back), PixelsOf(im));
        }
}

TEST(cCodecTga, EncodeRefusesWhatTheHeaderCannotHold)
{
    cCodecTga codec;
    cImage wide(cFormat::R8, 65536, 1, 1, 1);
    cImage tall(cFormat::R8, 1, 65536, 1, 1);
    cImage wrong(cFormat::Rgba16, 2, 2, 1, 1);
    for (const cImage* im : {&wide, &tall, &wrong})
    {
        cFile f;
        EXPECT_FALSE(codec.Encode(*im, &f));
        EXPECT_EQ(f.GetSize(), 0);
    }
    cImage edge(cFormat::R8, 65535, 1, 1, 1);
    cFile f;
    EXPECT_TRUE(codec.Encode(edge, &f));
}

TEST(cCodecTga, MagicKnowsOnlyPlainTrueColour)
{
    cCodecTga codec;
    EXPECT_EQ(codec.CheckMagic(0x00020000, "tga"), 1);
    EXPECT_EQ(codec.CheckMagic(0x000A0000, "tga"), -1); // run-length
    EXPECT_EQ(codec.CheckMagic(0x00010100, "tga"), -1);
}

TEST(cCodecTga, RunLengthPacketsMayCrossRowsOfATopFirstFile)
{
    // 3 x 2, 32 bits, rows top first: one repeat packet of four pixels runs
    // from the top row into the bottom one, then a raw packet of two.
    Bytes b = Header(10, 3, 2, 32, 0x20);
    b.raw({0x83, 1, 2, 3, 4, 0x01, 5, 6, 7, 8, 9, 10, 11, 12});
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecTga>(b, &im));
    EXPECT_TRUE(HasShape(im, cFormat::Rgba8, 3, 2, 1, 1));
    std::vector<unsigned char> want = {
        3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, // bottom row: the last repeat, then the raw pair
        3, 2, 1, 4, 3, 2, 1, 4, 3,  2,  1, 4,  // top row: three of the repeat
    };
    EXPECT_EQ(PixelsOf(im), want);
}

namespace
{
// 16-bit map entries and the colours they give: 5-5-5 fields widened as
// v * 255 / 31 rounded down (16 gives 131, not 132), bit 15 ignored.
struct Entry16
{
    unsigned v;
    unsigned char r, g, b;
};
const Entry16 kEntries16[] = {
    {0x7FFF, 255, 255, 255}, {0xFFFF, 255, 255, 255}, {0x8000, 0, 0, 0},    {0x7C00, 255, 0, 0},
    {0x03E0, 0, 255, 0},     {0x001F, 0, 0, 255},     {0x0421, 8, 8, 8},    {0x4210, 131, 131, 131},
    {0x3DEF, 123, 123, 123}, {0x7831, 246, 8, 139},   {0x1CA6, 57, 41, 49}, {0x2B5A, 82, 213, 213},
    {0xC4E5, 139, 57, 41},   {0x6318, 197, 197, 197}, {0x0C63, 24, 24, 24},
};
} // namespace

// A 5 x 3 indexed file with a full 256-entry map of 16-bit entries (512
// bytes): the table's entries sit at indices spread over the map, up to 255,
// and every other entry is a colour no pixel names.
TEST(cCodecTga, SixteenBitColourMapEntriesAreFiveBitsAChannel)
{
    const int indices[15] = {0, 1, 37, 99, 128, 169, 170, 171, 200, 222, 240, 250, 253, 254, 255};
    std::vector<unsigned> map(256, 0x5294);
    for (int k = 0; k < 15; k++)
        map[indices[k]] = kEntries16[k].v;
    Bytes b = Header(1, 5, 3, 8, 0, 0, 256, 16);
    for (unsigned v : map)
        b.u16(v);
    for (int i : indices)
        b.u8(i);
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecTga>(b, &im));
    EXPECT_TRUE(HasShape(im, cFormat::Rgb8, 5, 3, 1, 1));
    std::vector<unsigned char> want;
    for (const Entry16& e : kEntries16)
        want.insert(want.end(), {e.r, e.g, e.b});
    EXPECT_EQ(PixelsOf(im), want);
}

// A 7 x 5 run-length file with 64 entries of 15 bits: the map takes 128
// bytes (two an entry), and the packets start right after it.
TEST(cCodecTga, FifteenBitColourMapTakesTwoBytesAnEntry)
{
    Bytes b = Header(9, 7, 5, 8, 0, 3, 64, 15);
    b.raw({0xAB, 0xCD, 0xEF}); // ID
    for (int i = 0; i < 64; i++)
        b.u16(i == 5 ? 0x7C00 : i == 63 ? 0x03E0 : i == 40 ? 0x4210 : 0x001F);
    // 35 pixels: index 5 eight times, raw 63 40 5, index 40 twenty-four times.
    b.raw({0x87, 5, 0x02, 63, 40, 5, 0x97, 40});
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecTga>(b, &im));
    EXPECT_TRUE(HasShape(im, cFormat::Rgb8, 7, 5, 1, 1));
    std::vector<unsigned char> want;
    auto add = [&](int count, std::initializer_list<unsigned char> rgb)
    {
        for (int i = 0; i < count; i++)
            want.insert(want.end(), rgb);
    };
    add(8, {255, 0, 0});
    add(1, {0, 255, 0});
    add(1, {131, 131, 131});
    add(1, {255, 0, 0});
    add(24, {131, 131, 131});
    EXPECT_EQ(PixelsOf(im), want);
}

TEST(cCodecTga, ThirtyTwoBitColourMapEntriesDropTheirAlpha)
{
    // 256 entries of 4 bytes fill the whole 1024-byte area.
    Bytes b = Header(1, 3, 1, 8, 0, 0, 256, 32);
    for (int i = 0; i < 256; i++)
        b.raw({(unsigned)i, (unsigned)(i ^ 0x55), (unsigned)(255 - i), (unsigned)(i * 7)});
    b.raw({0, 9, 255});
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecTga>(b, &im));
    EXPECT_TRUE(HasShape(im, cFormat::Rgb8, 3, 1, 1, 1));
    std::vector<unsigned char> want = {255, 0x55, 0, 246, 9 ^ 0x55, 9, 0, 255 ^ 0x55, 255};
    EXPECT_EQ(PixelsOf(im), want);
}

// The map lies between the ID and the pixels whatever the picture: a
// true-colour file that carries one reads its pixels right after it only
// when each entry is measured in whole bytes. The 1024-byte area holds the
// ID and the map together.
TEST(cCodecTga, ColourMapsAreMeasuredInWholeBytes)
{
    struct Case
    {
        int bits, entries, idLength;
        bool reads;
    } cases[] = {
        {15, 3, 0, true},    {15, 511, 2, true},  {15, 512, 0, true}, {15, 512, 1, false},
        {16, 5, 7, true},    {16, 513, 0, false}, {24, 7, 1, true},   {24, 341, 1, true},
        {24, 341, 2, false}, {32, 9, 0, true},    {32, 255, 4, true}, {32, 256, 1, false},
    };
    for (const Case& c : cases)
    {
        Bytes b = Header(2, 2, 1, 24, 0, c.idLength, c.entries, c.bits);
        for (int i = 0; i < c.idLength; i++)
            b.u8(0xEE);
        for (int i = 0; i < c.entries * ((c.bits + 7) / 8); i++)
            b.u8(0x77);
        b.raw({1, 2, 3, 4, 5, 6});
        cImage im;
        bool ok = DecodeWith<cCodecTga>(b, &im);
        EXPECT_EQ(ok, c.reads) << c.entries << " entries of " << c.bits << " bits after " << c.idLength
                               << " ID bytes";
        if (ok)
            EXPECT_EQ(PixelsOf(im), (std::vector<unsigned char>{3, 2, 1, 6, 5, 4}))
                << c.entries << " x " << c.bits;
        else
            EXPECT_EQ(im.Pixels, nullptr);
    }

    // Indices into entries of any other size have no colour to give.
    for (int bits : {8, 12, 20, 48})
    {
        Bytes b = Header(1, 2, 1, 8, 0, 0, 4, bits);
        for (int i = 0; i < 4 * ((bits + 7) / 8); i++)
            b.u8(0x77);
        b.raw({0, 1});
        cImage im(cFormat::R8, 1, 1, 1, 1);
        EXPECT_FALSE(DecodeWith<cCodecTga>(b, &im)) << bits << "-bit entries";
        EXPECT_EQ(im.Pixels, nullptr) << bits << "-bit entries";
    }
}

// The map's first entry index (header bytes 3-4) names the index of its
// first entry: index i takes entry i - first, and indices below the first
// entry or past the map are black. Four entries, blue, green, red, white, in
// every entry size, raw and run-length, the map placed from 0, 5, 200, across
// index 255 and past every index.
TEST(cCodecTga, ColourMapStartsAtItsFirstEntryIndex)
{
    struct Size
    {
        int bits;
        std::vector<unsigned> entries; // little-endian: blue, green, red (alpha) bytes, or 5-5-5
    } sizes[] = {
        {15, {0x001F, 0x03E0, 0x7C00, 0x7FFF}},
        {16, {0x801F, 0x03E0, 0xFC00, 0xFFFF}},
        {24, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}},
        {32, {0x800000FF, 0x0000FF00, 0xFFFF0000, 0x01FFFFFF}},
    };
    const unsigned char colours[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    for (int first : {0, 5, 200, 254, 300})
        for (const Size& size : sizes)
            for (bool rle : {false, true})
            {
                // Indices around the map and at both ends of the range.
                std::vector<int> indices = {first, first + 1, first + 2, first + 3, first + 4, 0, 255, 4};
                if (first > 0) indices.push_back(first - 1);
                for (int& i : indices)
                    i &= 255;
                std::vector<unsigned char> want;
                for (int i : indices)
                {
                    int k = i - first;
                    bool in = k >= 0 && k < 4;
                    for (int c = 0; c < 3; c++)
                        want.push_back(in ? colours[k][c] : 0);
                }
                Bytes b = Header(rle ? 9 : 1, int(indices.size()), 1, 8, 0, 0, 4, size.bits, first);
                for (unsigned v : size.entries)
                    for (int c = 0; c < (size.bits + 7) / 8; c++)
                        b.u8((v >> (8 * c)) & 255);
                for (int i : indices)
                {
                    if (rle) b.u8(0x80); // a repeat packet of one pixel
                    b.u8(i);
                }
                cImage im;
                SCOPED_TRACE(::testing::Message() << "first " << first << ", " << size.bits << "-bit entries"
                                                  << (rle ? ", run-length" : ", raw"));
                ASSERT_TRUE(DecodeWith<cCodecTga>(b, &im));
                EXPECT_TRUE(HasShape(im, cFormat::Rgb8, int(indices.size()), 1, 1, 1));
                EXPECT_EQ(PixelsOf(im), want);
            }
}

namespace
{
// A run-length file of `pixels` pixels (bpp bytes each, the picture's value
// `v`) coded as full 128-pixel runs, then as a last shorter run.
Bytes Runs(Bytes b, int64_t pixels, int bpp, unsigned v)
{
    for (; pixels > 0; pixels -= 128)
    {
        b.u8(0x80 | (unsigned)((pixels < 128 ? pixels : 128) - 1));
        for (int k = 0; k < bpp; k++)
            b.u8(v);
    }
    return b;
}

// What a decode held at its peak beside the answer's raster; -1 without the
// sanitizers' hooks.
int64_t HeldBeside(const Bytes& bytes, cImage* im, bool* ok)
{
    cFile f;
    f.Copy(bytes.b.data(), (int)bytes.b.size(), "t.tga");
    cCodecTga codec;
    const int64_t peak = tifftest::PeakHeld([&] { *ok = codec.Decode(f, im); });
    if (peak < 0) return -1;
    return peak - (im->Pixels ? cImage::CheckedSize(im->Format, im->Width, im->Height, 1, 1) : 0);
}
} // namespace

// Run-length data that cannot give the picture it announces, each refused
// with a line before the image is made: the whole picture's runs are in the
// data's length, but a quarter of it is runs and the rest zero bytes (each a
// one-pixel raw packet); a cut in a raw packet; a last packet past the
// picture; runs of a quarter of the picture alone.
TEST(cCodecTga, RunLengthDataShortOfThePictureIsRefusedBeforeTheImage)
{
    if (tifftest::PeakHeld([] {}) < 0) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    const int side = 4000;
    const int64_t pixels = (int64_t)side * side;
    for (int depth : {8, 16, 24, 32})
    {
        const int bpp = depth / 8;
        const Bytes header = Header(depth == 8 ? 11 : 10, side, side, depth);
        const size_t full = Runs(header, pixels, bpp, 0x55).b.size();
        Bytes padded = Runs(header, pixels / 4, bpp, 0x55);
        padded.b.resize(full, 0);
        Bytes cutRaw = Runs(header, pixels - 128, bpp, 0x55);
        cutRaw.u8(0x7F);
        for (int k = 0; k < 100 * bpp; k++)
            cutRaw.u8(1);
        Bytes pastTheEnd = Runs(header, pixels - 1, bpp, 0x55);
        pastTheEnd.u8(0x81);
        for (int k = 0; k < bpp; k++)
            pastTheEnd.u8(1);
        const Bytes quarter = Runs(header, pixels / 4, bpp, 0x55);
        const std::pair<const char*, const Bytes*> cases[] = {{"a quarter padded by zero bytes", &padded},
                                                              {"cut in its last raw packet", &cutRaw},
                                                              {"a last packet past the picture", &pastTheEnd},
                                                              {"a quarter of its runs", &quarter}};
        for (const auto& c : cases)
        {
            cImage im(cFormat::R8, 2, 2, 1, 1);
            bool ok = true;
            int64_t held = 0;
            const std::string log = testkit::Logged([&] { held = HeldBeside(*c.second, &im, &ok); });
            EXPECT_FALSE(ok) << depth << " bits, " << c.first;
            EXPECT_EQ(im.Pixels, nullptr) << depth << " bits, " << c.first;
            EXPECT_NE(log.find("cCodecTga"), std::string::npos)
                << depth << " bits, " << c.first << ": " << log;
            // No block of the picture's size was made: far less than its pixels.
            EXPECT_LT(held, pixels / 16) << depth << " bits, " << c.first;
        }
    }
}

// A run-length file holds no second picture beside its answer, at every
// depth, and reads as its uncompressed twin: raw and repeat packets of every
// length that cross rows, bottom first and top first.
TEST(cCodecTga, RunLengthReadsIntoTheAnswerAloneAsItsUncompressedTwin)
{
    const int width = 997, height = 601;
    for (int depth : {8, 16, 24, 32})
        for (int descriptor : {0, 0x20})
        {
            const int bpp = depth / 8;
            Bytes plain = Header(depth == 8 ? 3 : 2, width, height, depth, descriptor);
            Bytes rle = Header(depth == 8 ? 11 : 10, width, height, depth, descriptor);
            uint32_t x = 12345;
            auto next = [&]
            {
                x = x * 1103515245u + 12345u;
                return x >> 16;
            };
            for (int64_t left = (int64_t)width * height; left > 0;)
            {
                const int n = (int)std::min<int64_t>(left, 1 + next() % 128);
                const bool run = next() & 1;
                rle.u8((run ? 0x80 : 0) | (unsigned)(n - 1));
                unsigned char pixel[4];
                for (int i = 0; i < n; i++)
                {
                    if (!run || i == 0)
                        for (int k = 0; k < bpp; k++)
                            rle.u8(pixel[k] = (unsigned char)next());
                    plain.b.insert(plain.b.end(), pixel, pixel + bpp);
                }
                left -= n;
            }
            cImage want, got;
            ASSERT_TRUE(DecodeWith<cCodecTga>(plain, &want)) << depth;
            bool ok = false;
            const int64_t held = HeldBeside(rle, &got, &ok);
            ASSERT_TRUE(ok) << depth << " bits, descriptor " << descriptor;
            EXPECT_EQ(PixelsOf(got), PixelsOf(want)) << depth << " bits, descriptor " << descriptor;
            // A row's worth beside the answer, not the file's expanded pixels.
            if (held >= 0)
            {
                EXPECT_LT(held, 64 * 1024) << depth << " bits, descriptor " << descriptor;
            }
        }
}
