// Raw float codec: the hand-written 2x1 stream, header limits (32 bytes,
// fields that are zero, unparsable, negative or overflow 64 bits in the size
// product), data shorter than the header claims, trailing bytes, the R16f
// save that widens to floats, and refused formats.
#include "io/cCodecBin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cMath.h"
#include "io/cImage.h"
#include "tests/io/cCodecTestKit.h"

using namespace quorl;
using namespace quorl::codectest;

namespace
{
// A header text followed by n little-endian floats (or raw zero bytes).
cFile* Make(cFile* f, const std::string& header, const std::vector<float>& values, int extraBytes = 0)
{
    std::vector<unsigned char> b(header.begin(), header.end());
    for (float v : values)
    {
        unsigned char raw[4];
        memcpy(raw, &v, 4);
        b.insert(b.end(), raw, raw + 4);
    }
    b.resize(b.size() + extraBytes, 0);
    f->Copy(b.data(), (int)b.size(), "t.bin");
    return f;
}

std::vector<float> FloatsOf(const cImage& im)
{
    int n = im.GetMipMappedSize(0, 1, cFormat::None) / 4;
    std::vector<float> v(n);
    memcpy(v.data(), im.Pixels, n * 4);
    return v;
}
} // namespace

TEST(cCodecBin, HandWrittenRgbStreamRoundTrips)
{
    cImage im(cFormat::Rgb32f, 2, 1, 1, 1);
    const float pixels[] = {1, 2, 3, 4, 5, 6};
    memcpy(im.Pixels, pixels, sizeof pixels);
    cFile f;
    cCodecBin codec;
    ASSERT_TRUE(codec.Encode(im, &f));
    cFile want;
    Make(&want, "2&1&3&", {3, 2, 1, 6, 5, 4});
    ASSERT_EQ(f.GetSize(), want.GetSize());
    EXPECT_EQ(memcmp(f.Data.Data(), want.Data.Data(), f.GetSize()), 0);

    f.Pos = 0;
    cImage back;
    ASSERT_TRUE(codec.Decode(f, &back));
    EXPECT_TRUE(HasShape(back, cFormat::Rgb32f, 2, 1, 1, 1));
    EXPECT_EQ(FloatsOf(back), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST(cCodecBin, OneChannelIsCopiedAsItIsAndTrailingBytesAreIgnored)
{
    cFile f;
    Make(&f, "3&1&1&", {0.5f, -2.0f, 1e9f}, 5);
    cImage im;
    cCodecBin codec;
    ASSERT_TRUE(codec.Decode(f, &im));
    EXPECT_EQ(im.Format, cFormat::R32f);
    EXPECT_EQ(FloatsOf(im), (std::vector<float>{0.5f, -2.0f, 1e9f}));
}

TEST(cCodecBin, HeaderRules)
{
    struct Case
    {
        std::string header;
        int floats; // data values that follow
        bool ok;
    } cases[] = {
        // 32 bytes up to and including the third '&' are accepted; 33 are not.
        {std::string(26, '0') + "1&1&1&", 1, true},
        {std::string(27, '0') + "1&1&1&", 1, false},
        {"10&0&1&", 0, false},
        {"4&4&4&", 64, false},                  // four channels
        {"65536&65536&1&", 4, false},           // 2^34 bytes
        {"4294967297&1&1&", 4, false},          // above INT_MAX
        {"4294967296&4294967296&1&", 4, false}, // the product wraps 64 bits
        {"-1&2&1&", 4, false},
        {" +3&1&1&", 3, true}, // strtol: blanks and a sign
        {"3x&1&1&", 3, true},  // strtol: digits up to the first other
        {"x&1&1&", 3, false},  // no digit: 0
        {"2&2&1&", 3, false},  // one value short
        {"2&2", 0, false},     // no third '&'
    };
    cCodecBin codec;
    for (const Case& c : cases)
    {
        cFile f;
        Make(&f, c.header, std::vector<float>(c.floats, 1.0f));
        cImage im(cFormat::R8, 2, 2, 1, 1);
        bool ok = codec.Decode(f, &im);
        EXPECT_EQ(ok, c.ok) << c.header;
        if (!c.ok)
        {
            EXPECT_EQ(im.Pixels, nullptr) << c.header;
        }
    }
}

TEST(cCodecBin, HalfFloatImagesAreWidenedSoTheCodecReadsItsOwnFile)
{
    cImage half(cFormat::R16f, 2, 2, 1, 1);
    const float values[] = {0.25f, -1.5f, 65504.0f, 0.0f};
    unsigned short* h = (unsigned short*)half.Pixels;
    for (int i = 0; i < 4; i++)
        h[i] = cMath::Float2Half(values[i]);
    cFile f;
    cCodecBin codec;
    ASSERT_TRUE(codec.Encode(half, &f));
    EXPECT_EQ(f.GetSize(), 6 + 16);
    f.Pos = 0;
    cImage back;
    ASSERT_TRUE(codec.Decode(f, &back));
    EXPECT_EQ(back.Format, cFormat::R32f);
    EXPECT_EQ(FloatsOf(back), (std::vector<float>(values, values + 4)));

    // A hand-made file of 2-byte halves holds half the bytes its header asks for.
    std::string header = "2&2&1&";
    std::vector<unsigned char> b(header.begin(), header.end());
    b.resize(b.size() + 8, 0);
    cFile raw;
    raw.Copy(b.data(), (int)b.size(), "h.bin");
    EXPECT_FALSE(codec.Decode(raw, &back));
}

TEST(cCodecBin, EncodeRefusesOtherFormatsAndWritesNothing)
{
    cCodecBin codec;
    ExpectEncodeRefuses(codec, {cFormat::Rgba32f, cFormat::Rgb8, cFormat::Rg32f, cFormat::Rgb16f});
    EXPECT_EQ(codec.CheckMagic(0x26312632, "bin"), -1);
}

TEST(cCodecBin, HeaderIsReadAgainFromTheStartOfTheData)
{
    // Scanned from position 1 the bytes "2&1&1&" hold three '&'; read again
    // from 0 the same six bytes "12&1&1" hold two, so the header is refused.
    cFile f;
    Make(&f, "12&1&1&", {1.0f, 2.0f, 3.0f});
    f.Pos = 1;
    cImage im;
    cCodecBin codec;
    EXPECT_FALSE(codec.Decode(f, &im));
    EXPECT_EQ(im.Pixels, nullptr);
    // From 0 the same file is a 12 x 1 picture short of its data.
    f.Pos = 0;
    EXPECT_FALSE(codec.Decode(f, &im));
    Make(&f, "3&1&1&", {1.0f, 2.0f, 3.0f});
    f.Pos = 0;
    ASSERT_TRUE(codec.Decode(f, &im));
    EXPECT_EQ(im.Width, 3);
}
