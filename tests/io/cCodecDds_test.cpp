// DDS codec: round trips of every format and shape, cube face order, the
// hand-written header words, red/blue and 16-bit format choices, the 2D flip
// (and its refusal for odd block sizes), the clamped mip count and headers
// that claim more than the file holds.
#include "io/cCodecDds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cLog.h"
#include "core/cStr.h"
#include "io/cImage.h"
#include "tests/io/cCodecTestKit.h"

using namespace quorl;
using namespace quorl::codectest;

namespace
{

// The header fields the tests vary. The defaults describe a 1 x 1 picture with depth 0, no mip
// count, no FourCC, no bit count, zero masks and zero caps2, so each case sets only what it tests.
struct HeaderFields
{
    unsigned width = 1, height = 1, depth = 0, mips = 0;
    unsigned fourCC = 0, bits = 0;
    // Red, green, blue and alpha masks in that order, written to the mask words at offsets 92, 96,
    // 100 and 104.
    unsigned masks[4] = {0, 0, 0, 0};
    unsigned caps2 = 0;
};

// Builds the 128-byte header as 32 little-endian words in this order: magic, size 124, flags,
// height before width, pitch 0, depth, mip count, 11 reserved words, the 32-byte pixel format and
// the caps words. The offsets that Word reads follow from this order: depth at 24, mip count at
// 28, bit count at 88 and caps2 at 112.
Bytes Header(const HeaderFields& h)
{
    Bytes b;
    b.u32(0x20534444).u32(124).u32(0x1007).u32(h.height).u32(h.width).u32(0).u32(h.depth).u32(h.mips);
    for (int i = 0; i < 11; i++)
        b.u32(0);
    // The pixel-format flags word is left 0, so a decode that succeeds on these headers has picked
    // its format from the FourCC, the bit count and the masks.
    b.u32(32).u32(0).u32(h.fourCC).u32(h.bits);
    for (unsigned m : h.masks)
        b.u32(m);
    b.u32(0x1000).u32(h.caps2).u32(0).u32(0).u32(0);
    return b;
}

// A file of the header followed by n data bytes 0, 1, 2 ...; a negative n
// cuts the header to 100 bytes.
void WriteFile(const HeaderFields& h, int n, cFile* f)
{
    Bytes b = Header(h);
    // Cutting to 100 bytes leaves the header short of its 128 bytes. No data follows, because the
    // loop below does not run for a negative n.
    if (n < 0) b.b.resize(100);
    for (int i = 0; i < n; i++)
        b.u8(i);
    b.To(f);
}

// Reads a little-endian word at a byte offset of the encoded file. The caller must keep offset + 4
// within the data.
unsigned Word(const cFile& f, int offset)
{
    const unsigned char* d = f.Data.Data() + offset;
    // The top byte is cast to unsigned before the shift of 24, because a byte of 0x80 or more
    // shifted as an int would overflow into the sign bit.
    return d[0] | (d[1] << 8) | (d[2] << 16) | ((unsigned)d[3] << 24);
}

void Fill(cImage* im)
{
    FillPattern(im, 31, 7);
}
} // namespace

TEST(cCodecDds, EveryFormatAndShapeRoundTrips)
{
    // Sixteen formats, three shapes and two mip counts give 96 round trips. The size check shows
    // the file is the 128-byte header plus exactly the mip-mapped pixel bytes. The block formats
    // use 8x4 and 4x4, which are multiples of 4, so none of them takes the unflipped path tested
    // further down.
    const cFormat::Enum formats[] = {cFormat::R8,      cFormat::Rg8,     cFormat::Rgb8,   cFormat::Rgba8,
                                     cFormat::R16,     cFormat::Rg16,    cFormat::Rgba16, cFormat::R16f,
                                     cFormat::Rg16f,   cFormat::Rgba16f, cFormat::R32f,   cFormat::Rg32f,
                                     cFormat::Rgba32f, cFormat::Dxt1,    cFormat::Dxt3,   cFormat::Dxt5};
    struct Shape
    {
        const char* what;
        int w, h, d;
    } shapes[] = {{"2D", 8, 4, 1}, {"volume", 4, 4, 4}, {"cube", 4, 4, 0}};
    cCodecDds codec;
    for (cFormat::Enum format : formats)
        for (const Shape& s : shapes)
            for (int mips : {1, 3})
            {
                cImage im(format, s.w, s.h, s.d, mips);
                ASSERT_NE(im.Pixels, nullptr);
                Fill(&im);
                cFile f;
                ASSERT_TRUE(codec.Encode(im, &f)) << format << " " << s.what;
                EXPECT_EQ(f.GetSize(), 128 + im.GetMipMappedSize(0, mips, cFormat::None));
                f.Pos = 0;
                cImage back;
                ASSERT_TRUE(codec.Decode(f, &back)) << format << " " << s.what;
                EXPECT_TRUE(HasShape(back, format, s.w, s.h, s.d, mips)) << s.what;
                EXPECT_EQ(PixelsOf(back), PixelsOf(im)) << format << " " << s.what << " " << mips;
            }
}

TEST(cCodecDds, CubeFacesAreWrittenFaceByFaceAndReadBackInPlace)
{
    // A 2 x 2 cube with two levels: a face is 4 bytes at level 0 and 1 byte at level 1. In memory
    // each level holds its six faces one after another.
    cImage cube(cFormat::R8, 2, 2, 0, 2);
    for (int level = 0; level < 2; level++)
    {
        int face = cube.GetSliceSize(level, cFormat::None);
        // Every byte of face f at level l is 10f + l, so a byte's value tells where it came from.
        for (int f = 0; f < 6; f++)
            memset(cube.GetPixels(level) + f * face, 10 * f + level, face);
    }
    cFile file;
    cCodecDds codec;
    ASSERT_TRUE(codec.Encode(cube, &file));
    // File order: +X level 0 (4 bytes), +X level 1 (1 byte), -X level 0 ...
    const unsigned char* d = file.Data.Data() + 128;
    // The file keeps all levels of a face together, 4 + 1 = 5 bytes a face. For face 2, level 0 is
    // at d[10] (value 20) and level 1 is at d[14] (value 21).
    for (int f = 0; f < 6; f++)
    {
        EXPECT_EQ(d[f * 5], 10 * f) << f;
        EXPECT_EQ(d[f * 5 + 4], 10 * f + 1) << f;
    }
    file.Pos = 0;
    cImage back;
    ASSERT_TRUE(codec.Decode(file, &back));
    EXPECT_EQ(PixelsOf(back), PixelsOf(cube));
}

TEST(cCodecDds, HeaderWordsForCubesVolumesAndMips)
{
    struct Case
    {
        const char* what;
        int w, h, d, mips;
        // Compared with plain 2D, mips add 0x20000 to the flags and make caps 0x401008. A cube
        // sets caps 0x1008 and caps2 0xFE00. A volume adds 0x800000 to the flags, writes its depth
        // and sets caps2 0x200000. The mip word stays 0 for a single level.
        unsigned flags, depth, mipWord, caps, caps2;
    } cases[] = {
        {"2D", 4, 4, 1, 1, 0x1007, 0, 0, 0x1000, 0},
        {"2D mips", 4, 4, 1, 3, 0x21007, 0, 3, 0x401008, 0},
        {"cube", 4, 4, 0, 1, 0x1007, 0, 0, 0x1008, 0xFE00},
        {"cube mips", 4, 4, 0, 3, 0x21007, 0, 3, 0x401008, 0xFE00},
        {"volume", 4, 4, 8, 1, 0x801007, 8, 0, 0x1008, 0x200000},
    };
    cCodecDds codec;
    for (const Case& c : cases)
    {
        cImage im(cFormat::Rgba8, c.w, c.h, c.d, c.mips);
        Fill(&im);
        cFile f;
        ASSERT_TRUE(codec.Encode(im, &f));
        EXPECT_EQ(Word(f, 0), 0x20534444u) << c.what;
        EXPECT_EQ(Word(f, 4), 124u) << c.what;
        EXPECT_EQ(Word(f, 8), c.flags) << c.what;
        EXPECT_EQ(Word(f, 24), c.depth) << c.what;
        EXPECT_EQ(Word(f, 28), c.mipWord) << c.what;
        // Every case is Rgba8, so the pixel format is the same in each: 32 bits, red mask 0xFF0000
        // and alpha mask 0xFF000000. In the little-endian word this puts the bytes in the file as
        // blue, green, red, alpha.
        EXPECT_EQ(Word(f, 76), 32u) << c.what;
        EXPECT_EQ(Word(f, 80), 0x41u) << c.what;
        EXPECT_EQ(Word(f, 88), 32u) << c.what;
        EXPECT_EQ(Word(f, 92), 0xFF0000u) << c.what;
        EXPECT_EQ(Word(f, 104), 0xFF000000u) << c.what;
        EXPECT_EQ(Word(f, 108), c.caps) << c.what;
        EXPECT_EQ(Word(f, 112), c.caps2) << c.what;
    }
    // The two-channel format writes pixel-format flags 0x20001 and puts 0xFF00 in both the green
    // and the alpha mask slots. FormatChoiceByFourCCAndBits shows that a 16-bit header with alpha
    // mask 0xFF00 decodes as Rg8, not R16, which is what lets this file read back as Rg8.
    cImage rg(cFormat::Rg8, 1, 1, 1, 1);
    rg.Pixels[0] = rg.Pixels[1] = 0;
    cFile f;
    ASSERT_TRUE(codec.Encode(rg, &f));
    EXPECT_EQ(Word(f, 80), 0x20001u);
    EXPECT_EQ(Word(f, 96), 0xFF00u);
    EXPECT_EQ(Word(f, 100), 0xFFu);
    EXPECT_EQ(Word(f, 104), 0xFF00u);
}

TEST(cCodecDds, HandWrittenBlueFirstFileIsFlippedAndSwapped)
{
    HeaderFields h;
    h.width = 1;
    h.height = 2;
    h.bits = 24;
    h.masks[0] = 0xFF0000;
    h.masks[1] = 0xFF00;
    h.masks[2] = 0xFF;
    // Rows are stored top first and come out bottom first, and red in the high mask also reverses
    // each pixel's three bytes. Top {1,2,3} becomes {3,2,1}, bottom {4,5,6} becomes {6,5,4}, and
    // the bottom row leads.
    Bytes b = Header(h);
    b.raw({1, 2, 3}); // top row, B G R
    b.raw({4, 5, 6}); // bottom row
    cFile f;
    b.To(&f);
    cCodecDds codec;
    cImage im;
    ASSERT_TRUE(codec.Decode(f, &im));
    EXPECT_EQ(im.Format, cFormat::Rgb8);
    EXPECT_EQ(PixelsOf(im), (std::vector<unsigned char>{6, 5, 4, 3, 2, 1}));

    // Red first (blue mask 0xFF0000): no exchange.
    h.masks[0] = 0xFF;
    h.masks[2] = 0xFF0000;
    // With red in the lowest byte, only the row order changes.
    Bytes red = Header(h);
    red.raw({1, 2, 3, 4, 5, 6});
    red.To(&f);
    ASSERT_TRUE(codec.Decode(f, &im));
    EXPECT_EQ(PixelsOf(im), (std::vector<unsigned char>{4, 5, 6, 1, 2, 3}));
}

TEST(cCodecDds, FormatChoiceByFourCCAndBits)
{
    struct Case
    {
        const char* what;
        unsigned fourCC, bits, alphaMask;
        cFormat::Enum format; // None: refused
    } cases[] = {
        {"16 bits, alpha mask 0xFF00", 0, 16, 0xFF00, cFormat::Rg8},
        {"16 bits, no alpha mask", 0, 16, 0, cFormat::R16},
        {"8 bits", 0, 8, 0, cFormat::R8},
        {"32 bits", 0, 32, 0, cFormat::Rgba8},
        {"FourCC 113", 113, 0, 0, cFormat::Rgba16f},
        {"FourCC 34", 34, 0, 0, cFormat::Rg16},
        {"DXT5", 0x35545844, 0, 0, cFormat::Dxt5},
        {"DXT2 with no bits", 0x32545844, 0, 0, cFormat::None},
        {"12 bits", 0, 12, 0, cFormat::None},
    };
    cCodecDds codec;
    for (const Case& c : cases)
    {
        // Each case is a 1 x 1 header followed by 16 data bytes. That covers one DXT5 block, the
        // largest pixel here, so a refusal comes from the format and not from short data.
        HeaderFields h;
        h.fourCC = c.fourCC;
        h.bits = c.bits;
        h.masks[3] = c.alphaMask;
        cFile f;
        WriteFile(h, 16, &f);
        cImage im;
        bool ok = codec.Decode(f, &im);
        EXPECT_EQ(ok, c.format != cFormat::None) << c.what;
        // On a refusal the image's format is None, the same value the table uses to mark refused
        // cases.
        EXPECT_EQ(im.Format, c.format) << c.what;
    }
}

// Masks that name colour channels the bit count's format does not hold are
// unpacked through them: colours widened by a shift (as DXT's), alpha scaled
// (1 bit to 0 or 255, 4 bits in steps of 17). Rows still come top first.
TEST(cCodecDds, ColourMasksAreUnpackedToBytes)
{
    // Worked 5-6-5 case: the bottom pixel 0x07FF fills green (63) and blue (31) and becomes 0,
    // 252, 248, since a shift turns 63 into 252 and 31 into 248 rather than 255. The top pixel
    // 0xF800 gives 248, 0, 0.
    struct Case
    {
        const char* what;
        unsigned bits, red, green, blue, alpha;
        unsigned top, bottom;            // one pixel each, as stored
        std::vector<unsigned char> want; // bottom row first; four bytes a pixel with an alpha mask
    } cases[] = {
        {"5-6-5", 16, 0xF800, 0x7E0, 0x1F, 0, 0xF800, 0x07FF, {0, 252, 248, 248, 0, 0}},
        {"5-5-5", 16, 0x7C00, 0x3E0, 0x1F, 0, 0x7C00, 0x03FF, {0, 248, 248, 248, 0, 0}},
        {"5-5-5-1", 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 0x8421, 0x7FFF, {248, 248, 248, 0, 8, 8, 8, 255}},
        {"4-4-4-4", 16, 0xF00, 0xF0, 0xF, 0xF000, 0x5A3F, 0xF000, {0, 0, 0, 255, 160, 48, 240, 85}},
        {"2-2-2-2", 8, 0x03, 0x0C, 0x30, 0xC0, 0xFF, 0x1B, {192, 128, 64, 0, 192, 192, 192, 255}},
        {"3-3-2", 8, 0xE0, 0x1C, 0x3, 0, 0xFF, 0x25, {32, 32, 64, 224, 224, 192}},
        {"10-10-10-2",
         32,
         0x3FF00000,
         0xFFC00,
         0x3FF,
         0xC0000000,
         0xFFF00000,
         0x400FFFFF,
         {0, 255, 255, 85, 255, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        HeaderFields h;
        h.height = 2;
        h.bits = c.bits;
        unsigned masks[4] = {c.red, c.green, c.blue, c.alpha};
        std::copy(masks, masks + 4, h.masks);
        Bytes b = Header(h);
        // Each pixel is written as bits / 8 little-endian bytes, top row first.
        for (unsigned v : {c.top, c.bottom})
            for (unsigned k = 0; k < c.bits / 8; k++)
                b.u8((v >> (8 * k)) & 0xFF);
        cImage im;
        // In 4-4-4-4, the top pixel 0x5A3F gives alpha 5 x 17 = 85, red 0xA shifted to 160, green
        // 3 to 48 and blue 0xF to 240.
        ASSERT_TRUE(DecodeWith<cCodecDds>(b, &im)) << c.what;
        EXPECT_EQ(im.Format, c.alpha ? cFormat::Rgba8 : cFormat::Rgb8) << c.what;
        EXPECT_EQ(PixelsOf(im), c.want) << c.what;
    }

    // A cube map of 5-6-5 faces: each face unpacked into its place.
    HeaderFields cube;
    cube.bits = 16;
    unsigned masks565[4] = {0xF800, 0x7E0, 0x1F, 0};
    std::copy(masks565, masks565 + 4, cube.masks);
    cube.caps2 = 0xFE00;
    Bytes b = Header(cube);
    // A 1 x 1 cube holds one 16-bit pixel per face. The values 1..6 lie in the 5-bit blue mask and
    // widen to 8..48 by a shift of 3.
    for (unsigned face = 0; face < 6; face++)
        b.u16(face + 1); // blue 1..6
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecDds>(b, &im));
    EXPECT_EQ(im.Format, cFormat::Rgb8);
    EXPECT_EQ(PixelsOf(im),
              (std::vector<unsigned char>{0, 0, 8, 0, 0, 16, 0, 0, 24, 0, 0, 32, 0, 0, 40, 0, 0, 48}));

    // Masks that overlap, are not one run, or pass the pixel's bits.
    for (std::vector<unsigned> masks : {std::vector<unsigned>{0xF800, 0xFFE0, 0x1F, 0},
                                        {0xF800, 0x7E0, 0x15, 0},
                                        {0xF8000, 0x7E0, 0x1F, 0}})
    {
        // The refused sets are these: 0xF800 and 0xFFE0 share bits, 0x15 is not one run of bits,
        // and 0xF8000 reaches above the pixel's 16 bits. Each refusal leaves the image empty.
        HeaderFields bad;
        bad.bits = 16;
        std::copy(masks.begin(), masks.end(), bad.masks);
        Bytes g = Header(bad);
        g.u16(0);
        EXPECT_FALSE(DecodeWith<cCodecDds>(g, &im))
            << std::hex << masks[0] << " " << masks[1] << " " << masks[2];
        EXPECT_EQ(im.Pixels, nullptr);
    }
}

TEST(cCodecDds, OddSizedBlockImagesStayUnflippedWithTheWarning)
{
    // Counts every place "multiples of 4" appears in the log's whole text. The text keeps earlier
    // messages, so the test compares counts before and after each call.
    auto warnings = []
    {
        std::string text = cLog::GetText().c_str();
        int n = 0;
        for (size_t at = text.find("multiples of 4"); at != std::string::npos;
             at = text.find("multiples of 4", at + 1))
            n++;
        return n;
    };
    // A 6 x 6 Dxt1 picture is 2 x 2 blocks of 8 bytes, 32 bytes in all, which is why exactly 32
    // data bytes are compared with the pixels unchanged.
    cImage im(cFormat::Dxt1, 6, 6, 1, 1);
    Fill(&im);
    cCodecDds codec;
    cFile f;
    int before = warnings();
    ASSERT_TRUE(codec.Encode(im, &f));
    EXPECT_EQ(warnings(), before + 1);
    // Written as it is.
    EXPECT_EQ(memcmp(f.Data.Data() + 128, im.Pixels, 32), 0);
    f.Pos = 0;
    cImage back;
    ASSERT_TRUE(codec.Decode(f, &back));
    EXPECT_EQ(warnings(), before + 2); // read as it is, with the warning again
    EXPECT_EQ(PixelsOf(back), PixelsOf(im));
}

TEST(cCodecDds, OverDeclaredMipCountIsClampedToTheChain)
{
    struct Case
    {
        unsigned w, h, d, mips, caps2;
        // A 4 x 4 chain ends after 4, 2, 1, three levels, and 0xFFFFFFFF clamps the same way. For
        // 4 x 1 x 16 the depth keeps halving after width and height reach 1: 4x1x16, 2x1x8, 1x1x4,
        // 1x1x2, 1x1x1, five levels. A 2 x 2 cube gives two.
        int levels;
    } cases[] = {
        {4, 4, 0, 20, 0, 3},
        {4, 4, 0, 0xFFFFFFFF, 0, 3}, // negative as a signed count
        {4, 1, 16, 20, 0, 5},        // the slices carry the chain past 1x1
        {2, 2, 0, 9, 0x200, 2},      // cube map
    };
    cCodecDds codec;
    for (const Case& c : cases)
    {
        HeaderFields h;
        h.width = c.w;
        h.height = c.h;
        h.depth = c.d;
        h.mips = c.mips;
        h.bits = 8;
        h.caps2 = c.caps2;
        cFile f;
        // 2000 data bytes exceed every chain here (at most 87 bytes, for the 4 x 1 x 16 volume),
        // so only the clamp limits the level count.
        WriteFile(h, 2000, &f);
        cImage im;
        ASSERT_TRUE(codec.Decode(f, &im)) << c.w << "x" << c.h << "x" << c.d;
        EXPECT_EQ(im.MipMapCount, c.levels);
        // The last kept level must have its pixels.
        EXPECT_NE(im.GetPixels(c.levels - 1), nullptr);
    }
}

TEST(cCodecDds, HeadersClaimingMoreThanTheFileHoldsAreRefused)
{
    struct Case
    {
        const char* what;
        unsigned w, h, d;
        int dataBytes;
    } cases[] = {
        {"30000 x 30000 from a few bytes", 30000, 30000, 0, 16},
        {"a block of 2^31 bytes or more", 65536, 65536, 0, 16},
        {"zero width", 0, 4, 0, 16},
        {"negative height", 4, 0x80000000u, 0, 16},
        {"negative depth", 4, 4, 0x80000000u, 16},
        {"one byte short", 4, 4, 0, 15},
        {"short header", 0, 0, 0, -1},
    };
    cCodecDds codec;
    for (const Case& c : cases)
    {
        HeaderFields h;
        h.width = c.w;
        h.height = c.h;
        h.depth = c.d;
        h.bits = 8;
        cFile f;
        WriteFile(h, c.dataBytes, &f);
        // The image starts with pixels, so each refusal is seen to empty it. A 4 x 4 picture at 8
        // bits needs 16 bytes, so 15 is one short. 30000 x 30000 would need 9 x 10^8 bytes, 65536
        // x 65536 is 2^32 bytes, and 0x80000000 is negative as a signed 32-bit number.
        cImage im(cFormat::R8, 2, 2, 1, 1);
        EXPECT_FALSE(codec.Decode(f, &im)) << c.what;
        EXPECT_EQ(im.Pixels, nullptr) << c.what;
    }
}

TEST(cCodecDds, EncodeRefusesFormatsWithoutAnEntry)
{
    cCodecDds codec;
    ExpectEncodeRefuses(codec, {cFormat::Rgb16, cFormat::Rgb16f, cFormat::Rgb32f, cFormat::Pvrtc4Rgb});
    // The magic is the header's first word. A zero top byte is still accepted, while a change in
    // the lowest byte is refused.
    EXPECT_EQ(codec.CheckMagic(0x20534444, "dds"), 1);
    EXPECT_EQ(codec.CheckMagic(0x00534444, "dds"), 1);
    EXPECT_EQ(codec.CheckMagic(0x20534445, "dds"), 0);
}
