// Pixel-format conversion: the read and write rule of each family, grey and
// grey + alpha sources, one- and two-channel targets (two-channel to
// two-channel keeps both), byte round trips, every level of a cube map, and
// the refusals that leave the image as it was; the byte paths against the
// float path they replaced, over every byte value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <vector>

#include "core/cMath.h"
#include "io/cImage.h"

using namespace quorl;

namespace
{
// One pixel of the format with the given samples stored by the family's width.
cImage Pixel(cFormat::Enum f, std::vector<double> samples)
{
    cImage im(f, 1, 1, 1, 1);
    for (size_t i = 0; i < samples.size(); i++)
    {
        if (f <= cFormat::Rgba8)
            im.Pixels[i] = (unsigned char)samples[i];
        else if (f <= cFormat::Rgba16)
        {
            unsigned short s = (unsigned short)samples[i];
            memcpy(im.Pixels + 2 * i, &s, 2);
        }
        else if (f <= cFormat::Rgba16f)
        {
            unsigned short s = cMath::Float2Half((float)samples[i]);
            memcpy(im.Pixels + 2 * i, &s, 2);
        }
        else
        {
            float v = (float)samples[i];
            memcpy(im.Pixels + 4 * i, &v, 4);
        }
    }
    return im;
}

double Sample(const cImage& im, int i)
{
    if (im.Format <= cFormat::Rgba8) return im.Pixels[i];
    unsigned short s;
    if (im.Format <= cFormat::Rgba16f)
    {
        memcpy(&s, im.Pixels + 2 * i, 2);
        return im.Format <= cFormat::Rgba16 ? s : cMath::Half2Float(s);
    }
    float v;
    memcpy(&v, im.Pixels + 4 * i, 4);
    return v;
}

struct Case
{
    cFormat::Enum from;
    std::vector<double> in;
    cFormat::Enum to;
    std::vector<double> out;
};
} // namespace

TEST(cImageConvert, FamilyRulesTable)
{
    const double inf = INFINITY;
    const Case cases[] = {
        {cFormat::R8, {77}, cFormat::Rgba8, {77, 77, 77, 255}},
        {cFormat::Rgb8,
         {1, 2, 3},
         cFormat::Rgba8,
         {1, 2, 3, 255}}, // the direct path, one pixel: no read past the block
        {cFormat::Rg8, {40, 200}, cFormat::Rgba8, {40, 40, 40, 200}},
        {cFormat::Rgba8, {255, 0, 0, 128}, cFormat::R8, {54}},
        {cFormat::Rgba8, {1, 2, 3, 4}, cFormat::Rgba16, {257, 514, 771, 1028}},
        {cFormat::Rgba16, {32768, 0, 65535, 128}, cFormat::Rgba8, {128, 0, 255, 0}},
        {cFormat::Rgba32f, {-0.5, 1.5, 0.5, 1.0}, cFormat::Rgba8, {0, 255, 128, 255}},
        {cFormat::Rgba32f, {70000.0, -2.0, 0.25, 1.0}, cFormat::Rgba16f, {inf, -2.0, 0.25, 1.0}},
        {cFormat::Rgb32f, {0.1, 0.2, 0.3}, cFormat::Rgba32f, {0.1f, 0.2f, 0.3f, 1.0}},
        {cFormat::Rgba16f, {0.5, 0.25, 2.0, 0.75}, cFormat::Rgb16f, {0.5, 0.25, 2.0}},
        {cFormat::Rgb8, {10, 20, 30}, cFormat::Rg16, {2570, 5140}},
        {cFormat::Rgba8, {255, 128, 0, 9}, cFormat::Rgb8, {255, 128, 0}},
        // Two channels to two channels: grey and alpha both survive.
        {cFormat::Rg8, {51, 204}, cFormat::Rg16, {13107, 52428}},
        {cFormat::Rg8, {51, 204}, cFormat::Rg32f, {51 * (1.0f / 255.0f), 204 * (1.0f / 255.0f)}},
        {cFormat::Rg16f, {0.5, 0.125}, cFormat::Rg8, {128, 32}},
        {cFormat::R32f, {0.5}, cFormat::Rg8, {128, 128}},
        {cFormat::Rgb8, {255, 255, 255}, cFormat::R16, {65535}},
        {cFormat::Rgba32f, {NAN, 0.0, 0.0, 1.0}, cFormat::Rgba8, {0, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        cImage im = Pixel(c.from, c.in);
        ASSERT_TRUE(im.ToFormat(c.to)) << cFormat::ToString(c.from) << " -> " << cFormat::ToString(c.to);
        EXPECT_EQ(im.Format, c.to);
        for (size_t i = 0; i < c.out.size(); i++)
            EXPECT_EQ(Sample(im, (int)i), c.out[i])
                << cFormat::ToString(c.from) << " -> " << cFormat::ToString(c.to) << " channel " << i;
    }
}

TEST(cImageConvert, EveryByteSurvivesEveryWiderFamily)
{
    const cFormat::Enum wide[] = {cFormat::Rgba16, cFormat::Rgba16f, cFormat::Rgba32f,
                                  cFormat::Rg16,   cFormat::Rg16f,   cFormat::Rg32f};
    for (cFormat::Enum f : wide)
    {
        bool two = cFormat::ChannelCount(f) == 2;
        cFormat::Enum narrow = two ? cFormat::Rg8 : cFormat::Rgba8;
        int bpp = cFormat::BytesPerPixel(narrow);
        cImage im(narrow, 256, 1, 1, 1);
        for (int i = 0; i < 256; i++)
            for (int k = 0; k < bpp; k++)
                im.Pixels[i * bpp + k] = (unsigned char)(k == 1 ? 255 - i : i);
        cImage orig(im);
        ASSERT_TRUE(im.ToFormat(f));
        ASSERT_TRUE(im.ToFormat(narrow));
        EXPECT_EQ(memcmp(im.Pixels, orig.Pixels, 256 * (size_t)bpp), 0) << cFormat::ToString(f);
    }
}

TEST(cImageConvert, CubeMapWithMipsConvertsEveryFaceAndLevel)
{
    cImage im(cFormat::Rgb8, 4, 4, 0, 3);
    int count = im.GetPixelCount(0, 3);
    ASSERT_EQ(count, 21 * 6);
    for (int i = 0; i < count * 3; i++)
        im.Pixels[i] = (unsigned char)(i * 7);
    cImage orig(im);
    ASSERT_TRUE(im.ToFormat(cFormat::Rgba8));
    EXPECT_EQ(im.MipMapCount, 3);
    EXPECT_EQ(im.Depth, 0);
    for (int i = 0; i < count; i++)
    {
        ASSERT_EQ(memcmp(im.Pixels + 4 * i, orig.Pixels + 3 * i, 3), 0) << i;
        ASSERT_EQ(im.Pixels[4 * i + 3], 255);
    }
    // Through the float path and back gives the same bytes.
    ASSERT_TRUE(im.ToFormat(cFormat::Rgb32f));
    ASSERT_TRUE(im.ToFormat(cFormat::Rgb8));
    EXPECT_EQ(memcmp(im.Pixels, orig.Pixels, (size_t)count * 3), 0);
}

TEST(cImageConvert, RefusalsLeaveTheImageAsItWas)
{
    cImage dxt(cFormat::Dxt1, 4, 4, 1, 1);
    unsigned char* block = dxt.Pixels;
    EXPECT_FALSE(dxt.ToFormat(cFormat::Rgba8));
    EXPECT_EQ(dxt.Pixels, block);
    EXPECT_EQ(dxt.Format, cFormat::Dxt1);

    cImage im(cFormat::Rgba8, 2, 2, 1, 1);
    block = im.Pixels;
    EXPECT_FALSE(im.ToFormat(cFormat::Dxt5));
    EXPECT_FALSE(im.ToFormat(cFormat::Depth24));
    EXPECT_FALSE(im.ToFormat(cFormat::None));
    EXPECT_TRUE(im.ToFormat(cFormat::Rgba8));
    EXPECT_EQ(im.Pixels, block);
    EXPECT_EQ(im.Format, cFormat::Rgba8);

    cImage depth;
    depth.Format = cFormat::Depth24;
    depth.Width = depth.Height = 2;
    EXPECT_FALSE(depth.ToFormat(cFormat::Rgba8));

    cImage zero(cFormat::Rgba8, 0, 4, 1, 1);
    EXPECT_FALSE(zero.ToFormat(cFormat::Rgba8));
    EXPECT_FALSE(zero.ToFormat(cFormat::R8));
}

// ---- Byte paths against the float path

namespace
{
// The float path every pair of 8-bit formats took before the byte loops:
// each sample times the float nearest 1/255, grey and alpha spread, the grey
// weights for one channel, then clamp, x 255, + 0.5, truncated.
void ReferenceByteConversion(cFormat::Enum from, cFormat::Enum to, const unsigned char* src,
                             unsigned char* dst, int count)
{
    const float k8 = 1.0f / 255.0f;
    const int sc = cFormat::ChannelCount(from), dc = cFormat::ChannelCount(to);
    for (int i = 0; i < count; i++, src += sc, dst += dc)
    {
        float v[4];
        for (int c = 0; c < sc; c++)
            v[c] = src[c] * k8;
        if (sc != 4) v[3] = 1.0f;
        if (sc == 1)
            v[1] = v[2] = v[0];
        else if (sc == 2)
        {
            v[3] = v[1];
            v[1] = v[2] = v[0];
        }
        if (dc == 1)
            v[0] = (v[0] * 0.2125f + v[1] * 0.7154f) + v[2] * 0.0721f;
        else if (dc == 2 && sc == 2)
            v[1] = v[3];
        for (int c = 0; c < dc; c++)
        {
            float x = v[c] > 0.0f ? (v[c] < 1.0f ? v[c] : 1.0f) : 0.0f;
            dst[c] = (unsigned char)(x * 255.0f + 0.5f);
        }
    }
}
} // namespace

TEST(cImageConvert, BytePathsGiveTheBytesOfTheFloatPath)
{
    // 259 x 5 pixels: every channel takes every byte value, each channel in
    // another order, and 1295 pixels leave a tail after the four-pixel loops.
    const cFormat::Enum bytes[] = {cFormat::R8, cFormat::Rg8, cFormat::Rgb8, cFormat::Rgba8};
    for (cFormat::Enum from : bytes)
        for (cFormat::Enum to : bytes)
        {
            if (from == to) continue;
            const int w = 259, h = 5, sc = cFormat::ChannelCount(from);
            cImage im(from, w, h, 1, 1);
            for (int i = 0; i < w * h; i++)
                for (int k = 0; k < sc; k++)
                    im.Pixels[i * sc + k] = (unsigned char)(i * (2 * k + 1) + 85 * k);
            std::vector<unsigned char> want((size_t)w * h * cFormat::ChannelCount(to));
            ReferenceByteConversion(from, to, im.Pixels, want.data(), w * h);
            ASSERT_TRUE(im.ToFormat(to));
            EXPECT_EQ(memcmp(im.Pixels, want.data(), want.size()), 0)
                << cFormat::ToString(from) << " -> " << cFormat::ToString(to);
        }
}
