// JPEG codec: fixtures written by libjpeg itself (grey, colour, CMYK, an
// Exif-style APP1 file), compared with a tolerance since the library's
// decoder is not bit-exact across releases; row order, the quick look at the
// position, truncated and tiny files, encodes in one and in several pieces,
// refused formats, and encodes on two threads at once.
#include "io/cCodecJpeg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "core/cFile.h"
#include "io/cImage.h"
#include "tests/io/cCodecTestKit.h"

using namespace quorl;
using namespace quorl::codectest;

namespace
{
// A smooth picture, rows top first: channel c of (x, y) from a gentle ramp.
std::vector<unsigned char> Smooth(int w, int h, int components)
{
    std::vector<unsigned char> p(w * h * components);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < components; c++)
                p[(y * w + x) * components + c] = (unsigned char)(40 + x * 2 + y * (c + 1));
    return p;
}

// Largest difference between a bottom-first image and top-first rows.
int MaxError(const cImage& im, const std::vector<unsigned char>& topFirst, int components)
{
    int worst = 0;
    for (int y = 0; y < im.Height; y++)
        for (int i = 0; i < im.Width * components; i++)
        {
            int a = im.Pixels[(im.Height - 1 - y) * im.Width * components + i];
            int b = topFirst[y * im.Width * components + i];
            worst = std::max(worst, std::abs(a - b));
        }
    return worst;
}

} // namespace

TEST(cCodecJpeg, ColourAndGreyFilesDecodeBottomRowFirst)
{
    struct Case
    {
        int components;
        J_COLOR_SPACE space;
        cFormat::Enum format;
    } cases[] = {
        {3, JCS_RGB, cFormat::Rgb8},
        {1, JCS_GRAYSCALE, cFormat::R8},
        {4, JCS_CMYK, cFormat::Rgba8}, // the four components raw
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> picture = Smooth(32, 24, c.components);
        cImage im;
        ASSERT_TRUE(DecodeWith<cCodecJpeg>(WriteJpeg(picture, 32, 24, c.components, c.space), &im))
            << c.components;
        EXPECT_TRUE(HasShape(im, c.format, 32, 24, 1, 1));
        EXPECT_LE(MaxError(im, picture, c.components), 8) << c.components;
    }
}

TEST(cCodecJpeg, TopOfThePictureIsTheLastBlockRow)
{
    // Top half white, bottom half black (rows top first).
    std::vector<unsigned char> picture(16 * 16, 0);
    for (int i = 0; i < 16 * 8; i++)
        picture[i] = 255;
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecJpeg>(WriteJpeg(picture, 16, 16, 1, JCS_GRAYSCALE), &im));
    EXPECT_GT(im.Pixels[15 * 16], 230); // last block row: top of the picture
    EXPECT_LT(im.Pixels[0], 25);
}

TEST(cCodecJpeg, ExifFileIsDecodedThoughItsMagicIsNotClaimed)
{
    std::vector<unsigned char> bytes = WriteJpeg(Smooth(8, 8, 3), 8, 8, 3, JCS_RGB, true);
    ASSERT_EQ(bytes[3], 0xE1);
    unsigned magic = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | ((unsigned)bytes[3] << 24);
    cCodecJpeg codec;
    EXPECT_EQ(codec.CheckMagic(magic, "jpg"), 0);
    EXPECT_EQ(codec.CheckMagic(0xE0FFD8FF, "jpg"), 1);
    cImage im;
    EXPECT_TRUE(DecodeWith<cCodecJpeg>(bytes, &im));
}

TEST(cCodecJpeg, DamagedAndTinyFilesFailAndLeaveTheImageEmpty)
{
    std::vector<unsigned char> good = WriteJpeg(Smooth(64, 64, 3), 64, 64, 3, JCS_RGB);
    std::vector<unsigned char> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<unsigned char> headerOnly(good.begin(), good.begin() + 20);
    std::vector<unsigned char> four = {0xFF, 0xD8, 0xFF, 0xE0};
    std::vector<unsigned char> notJpeg = {'B', 'M', 0, 0, 0, 0, 0, 0};
    std::vector<unsigned char> garbage(good);
    for (size_t i = 200; i < garbage.size(); i += 7)
        garbage[i] = 0xFF;
    for (const std::vector<unsigned char>* bytes : {&truncated, &headerOnly, &four, &notJpeg, &garbage})
    {
        cImage im(cFormat::R8, 2, 2, 1, 1);
        EXPECT_FALSE(DecodeWith<cCodecJpeg>(*bytes, &im)) << bytes->size();
        EXPECT_EQ(im.Pixels, nullptr);
        EXPECT_EQ(im.Width, 0);
    }
}

TEST(cCodecJpeg, QuickLookReadsAtThePositionDecodingStartsAtZero)
{
    std::vector<unsigned char> bytes = WriteJpeg(Smooth(8, 8, 3), 8, 8, 3, JCS_RGB);
    cFile f;
    f.Copy(bytes.data(), (int)bytes.size(), "t.jpg");
    cCodecJpeg codec;
    cImage im;
    // The quick look at position 2 sees FF E0 ..., not FF D8 FF.
    f.Pos = 2;
    EXPECT_FALSE(codec.Decode(f, &im));
    EXPECT_EQ(f.Pos, 2);
    // Fewer than 4 bytes left at the position.
    f.Pos = f.GetSize() - 3;
    EXPECT_FALSE(codec.Decode(f, &im));

    // A second JPEG start placed later in the data passes the quick look,
    // but decoding reads the whole data from byte 0.
    std::vector<unsigned char> twice(bytes);
    twice.insert(twice.end(), {0xFF, 0xD8, 0xFF, 0x00});
    f.Copy(twice.data(), (int)twice.size(), "t.jpg");
    f.Pos = (int)bytes.size();
    EXPECT_TRUE(codec.Decode(f, &im));
    EXPECT_EQ(im.Width, 8);
}

TEST(cCodecJpeg, EncodeRoundTripsWithinTolerance)
{
    for (cFormat::Enum format : {cFormat::R8, cFormat::Rgb8})
    {
        int comps = format == cFormat::R8 ? 1 : 3;
        cImage im(format, 40, 30, 1, 1);
        for (int y = 0; y < 30; y++)
            for (int i = 0; i < 40 * comps; i++)
                im.Pixels[y * 40 * comps + i] = (unsigned char)(60 + i + y * 2);
        cFile f;
        cCodecJpeg codec;
        ASSERT_TRUE(codec.Encode(im, &f));
        ASSERT_GT(f.GetSize(), 100);
        EXPECT_EQ(f.Data[0], 0xFF);
        EXPECT_EQ(f.Data[1], 0xD8);
        EXPECT_EQ(f.Data[f.GetSize() - 1], 0xD9);
        f.Pos = 0;
        cImage back;
        ASSERT_TRUE(codec.Decode(f, &back));
        EXPECT_EQ(back.Format, format);
        ASSERT_EQ(back.Width, 40);
        ASSERT_EQ(back.Height, 30);
        int worst = 0;
        for (int i = 0; i < 40 * 30 * comps; i++)
            worst = std::max(worst, std::abs(back.Pixels[i] - im.Pixels[i]));
        EXPECT_LE(worst, 12);
    }
}

TEST(cCodecJpeg, SmallStreamsArriveInOnePieceLargeOnesInSeveral)
{
    cCodecJpeg codec;
    cImage dot(cFormat::Rgb8, 1, 1, 1, 1);
    dot.Pixels[0] = 200;
    dot.Pixels[1] = 10;
    dot.Pixels[2] = 30;
    // The stream is inserted at the file's position, between 'A' and 'B'.
    cFile f;
    f.Copy("AB", 2, "dot.jpg");
    f.Pos = 1;
    ASSERT_TRUE(codec.Encode(dot, &f));
    ASSERT_LT(f.GetSize(), 65535);
    EXPECT_EQ(f.Data[0], 'A');
    EXPECT_EQ(f.Data[1], 0xFF);
    EXPECT_EQ(f.Data[f.GetSize() - 1], 'B');

    // Noise hardly compresses: a 512 x 512 stream is well above 64 KiB.
    const int n = 512;
    cImage noise(cFormat::Rgb8, n, n, 1, 1);
    unsigned seed = 12345;
    for (int i = 0; i < n * n * 3; i++)
    {
        seed = seed * 1103515245u + 12345u;
        noise.Pixels[i] = (unsigned char)(seed >> 24);
    }
    cFile big;
    ASSERT_TRUE(codec.Encode(noise, &big));
    EXPECT_GT(big.GetSize(), 2 * 65535);
    big.Pos = 0;
    cImage back;
    ASSERT_TRUE(codec.Decode(big, &back));
    EXPECT_EQ(back.Width, n);
    // The stream decodes to the same picture as libjpeg's own memory reader.
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, big.Data.Data(), big.GetSize());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    std::vector<unsigned char> row(n * 3);
    bool same = true;
    while (d.output_scanline < d.output_height)
    {
        int y = (int)d.output_scanline;
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        same = same && memcmp(row.data(), back.Pixels + (n - 1 - y) * n * 3, n * 3) == 0;
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    EXPECT_TRUE(same);
}

TEST(cCodecJpeg, EncodeRefusesOtherFormatsAndWritesNothing)
{
    cCodecJpeg codec;
    ExpectEncodeRefuses(codec, {cFormat::Rgba8, cFormat::Rg8, cFormat::R16});
    EXPECT_EQ(cCodecJpeg::Quality, 75);
}

TEST(cCodecJpeg, EncodesOnTwoThreadsKeepTheirOwnBuffers)
{
    // Each thread encodes a different picture repeatedly; a shared buffer
    // would mix the streams.
    auto work = [](unsigned char level, bool* ok)
    {
        cImage im(cFormat::R8, 300, 300, 1, 1);
        for (int i = 0; i < 300 * 300; i++)
            im.Pixels[i] = (unsigned char)((i * 2654435761u >> 13) & 0x3F) + level;
        cCodecJpeg codec;
        *ok = true;
        for (int k = 0; k < 20 && *ok; k++)
        {
            cFile f;
            cImage back;
            *ok = codec.Encode(im, &f) && (f.Pos = 0, codec.Decode(f, &back)) && back.Width == 300;
            if (*ok)
            {
                long sum = 0;
                for (int i = 0; i < 300 * 300; i++)
                    sum += back.Pixels[i];
                long want = 0;
                for (int i = 0; i < 300 * 300; i++)
                    want += im.Pixels[i];
                *ok = std::labs(sum - want) < 300 * 300 * 2;
            }
        }
    };
    bool a = false, b = false;
    std::thread ta(work, (unsigned char)0, &a);
    std::thread tb(work, (unsigned char)150, &b);
    ta.join();
    tb.join();
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
}

TEST(cCodecJpeg, LibraryErrorsWhileEncodingAnswerFalseAndLeaveTheThreadReady)
{
    // Wider than the library's largest side: it raises an error at the start.
    cImage wide(cFormat::R8, 70000, 1, 1, 1);
    memset(wide.Pixels, 0, 70000);
    cCodecJpeg codec;
    cFile f;
    EXPECT_FALSE(codec.Encode(wide, &f));
    // The same thread's next encode starts afresh and succeeds.
    cImage small(cFormat::R8, 8, 8, 1, 1);
    memset(small.Pixels, 128, 64);
    cFile g;
    cImage back;
    ASSERT_TRUE(RoundTrip(codec, small, &g, &back));
    EXPECT_EQ(back.Width, 8);
    EXPECT_NEAR(back.Pixels[0], 128, 2);
}
