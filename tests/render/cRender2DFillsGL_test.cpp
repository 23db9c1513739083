// The dither, gradient, radial, no-preview and icon fills through the real
// GL back end (Xvfb, Mesa's software GL), read back as pixels: ramps within
// 1 of the formula, the checkerboard flipping with its origin, the soft
// border's exact inner colour and clip, the cross, and icon texels.
#include <cmath>
#include <vector>

#include "core/cColor.h"
#include "core/cRect.h"
#include "io/cImage.h"
#include "render/cRender.h"
#include "render/cViewer.h"
// The GL kit last: Xlib's macros clash with the framework's names.
#include "cRenderGLTestKit.h"

namespace
{
using namespace quorl;

const int Size = 192;

class FillsGLTest : public glkit::PixelGLTest
{
  protected:
    FillsGLTest() : glkit::PixelGLTest(Size) {}
    void SetUpFiles() override
    {
        for (const char* name : {"SolidUI", "DitherUI", "RadialGradientUI", "IconUI", "TexturedUI"})
            glkit::CopyRepoFile(std::string("data/Shaders/") + name + ".glsl");
    }
    static int Red(unsigned c) { return c & 0xFF; }
    static int Blue(unsigned c) { return c >> 16 & 0xFF; }
};

const unsigned Black = 0xFF000000u;

TEST_F(FillsGLTest, LinearRampsFollowTheFormula)
{
    const cColor red(1, 0, 0, 1), blue(0, 0, 1, 1);
    cRender::FillRectangleLinearGradient(0, 0, 100, 20, red, blue, cRender::LinearGradient::Horizontal);
    cRender::FillRectangleLinearGradient(0, 30, 20, 90, red, blue, cRender::LinearGradient::Vertical);
    std::vector<unsigned> p = Pixels();
    for (int x = 0; x < 100; x++)
    {
        const float t = (x + 0.5f) / 100;
        EXPECT_NEAR(Red(p[10 * Size + x]), 255 * (1 - t), 1.5) << x;
        EXPECT_NEAR(Blue(p[10 * Size + x]), 255 * t, 1.5) << x;
    }
    for (int y = 30; y < 120; y++)
    {
        const float t = (120 - (y + 0.5f)) / 90; // red on top
        EXPECT_NEAR(Red(p[y * Size + 10]), 255 * (1 - t), 1.5) << y;
    }
    EXPECT_EQ(p[10 * Size + 100], Black);

    // Diagonals: constant along lines perpendicular to the diagonal.
    ClearTo(0, 0, 0);
    const cColor black(0, 0, 0, 1), white(1, 1, 1, 1);
    cRender::FillRectangleLinearGradient(0, 0, 120, 60, black, white, cRender::LinearGradient::DiagonalUp);
    p = Pixels();
    const float w = 120, h = 60, len2 = w * w + h * h;
    for (int y = 2; y < 60; y += 7)
        for (int x = 2; x < 120; x += 9)
        {
            const float t = ((x + 0.5f) * w + (y + 0.5f) * h) / len2;
            EXPECT_NEAR(Red(p[y * Size + x]), 255 * t, 1.5) << x << "," << y;
        }
}

TEST_F(FillsGLTest, DitherFlipsWithItsOrigin)
{
    const cColor a(1, 0, 0, 1), b(0, 0, 1, 1);
    cRender::FillRectangleDither(cRect(0, 0, 16, 16), cVec2(0, 0), a, b);
    cRender::FillRectangleDither(cRect(32, 0, 48, 16), cVec2(1, 0), a, b);
    const std::vector<unsigned> p = Pixels();
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
        {
            const unsigned first = p[y * Size + x], second = p[y * Size + 32 + x];
            EXPECT_EQ(first, (x + y) % 2 == 0 ? 0xFF0000FFu : 0xFFFF0000u) << x << "," << y;
            EXPECT_NE(first, second) << x << "," << y;
        }
    EXPECT_EQ(p[0 * Size + 16], Black);
}

TEST_F(FillsGLTest, SoftBorderKeepsItsInsideAndTheClip)
{
    const cColor centre(0, 1, 0, 1), bound(0, 0, 0, 0);
    cRender::FillRectangleRadialGradient(cRect(10, 10, 90, 70), 10, 0, 1, centre, bound);
    std::vector<unsigned> p = Pixels();
    for (int y = 20; y < 60; y += 3)
        for (int x = 20; x < 80; x += 3)
            ASSERT_EQ(p[y * Size + x], 0xFF00FF00u) << x << "," << y;
    // On the inner edge the band starts at the centre colour, fading outwards.
    int prev = 256;
    for (int x = 19; x >= 10; x--)
    {
        const int g = p[40 * Size + x] >> 8 & 0xFF;
        EXPECT_LE(g, prev) << x;
        prev = g;
    }
    EXPECT_GE(p[40 * Size + 19] >> 8 & 0xFF, 230u);
    EXPECT_LE(p[40 * Size + 10] >> 8 & 0xFF, 30u);
    for (auto q : {std::pair<int, int>{5, 40}, {95, 40}, {50, 5}, {50, 75}, {9, 9}})
        EXPECT_EQ(p[q.second * Size + q.first], Black) << q.first << "," << q.second;

    // A narrower clip cuts the shape, and the clip is restored afterwards.
    ClearTo(0, 0, 0);
    cRender::SetClipRect(cRect(0, 0, 50, Size));
    cRender::FillCircleRadialGradient(60.0f, 64.0f, 20.0f, 5.0f, 1.0f, centre, bound);
    cRender::SetClipRect(cRect::Empty);
    p = Pixels();
    EXPECT_EQ(p[64 * Size + 45], 0xFF00FF00u);
    EXPECT_EQ(p[64 * Size + 55], Black);
    EXPECT_EQ(p[64 * Size + 85], Black);
    cRender::FillRectangleSolid(0, 0, Size, Size, cColor::White);
    p = Pixels();
    EXPECT_EQ(p[64 * Size + Size - 1], 0xFFFFFFFFu);
}

TEST_F(FillsGLTest, NoPreviewCross)
{
    cRender::DrawNoPreview(cRect(0, 0, 165, 165), cColor::White);
    const std::vector<unsigned> p = Pixels();
    EXPECT_EQ(p[82 * Size + 82], 0xFFFFFFFFu);
    EXPECT_EQ(p[5 * Size + 5], Black);
    EXPECT_EQ(p[125 * Size + 5], Black);
    for (int k = 30; k < 125; k += 10)
    {
        EXPECT_EQ(p[k * Size + k], 0xFFFFFFFFu) << k;
        EXPECT_EQ(p[(165 - k) * Size + k], 0xFFFFFFFFu) << k;
    }
    EXPECT_EQ(p[82 * Size + 30], Black); // between the strokes
}

TEST_F(FillsGLTest, IconAndTexturedQuadShowTheirTexels)
{
    // 8 x 4 atlas of four 4 x 2 icons, each one colour; stored bottom row first,
    // so icons 0 and 1 are the upper half.
    const unsigned colours[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu};
    cImage image;
    ASSERT_TRUE(image.Create(cFormat::Rgba8, 8, 4, 1, 1));
    unsigned* px = reinterpret_cast<unsigned*>(image.GetPixels(0));
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++)
            px[y * 8 + x] = colours[(y < 2 ? 2 : 0) + x / 4];
    const int nearest = cRender::GetSamplerStateID(cFilter::Nearest, cAddressMode::Clamp, cAddressMode::Clamp,
                                                   cAddressMode::Clamp);
    const int tex = cRender::AddTexture(image, nearest);
    ASSERT_GE(tex, 0);
    for (int i = 0; i < 4; i++)
        cRender::DrawIcon(cRect(i * 30.0f, 0, i * 30.0f + 20, 10), tex, i, cRender::IconState::Normal, 1, 4,
                          2);
    cRender::DrawIcon(cRect(0, 100, 20, 110), tex, 0, cRender::IconState::Normal, 0.5f, 4, 2);
    cRender::FillRectangleTexturedArgs a{-1, 0, -1, false, nearest, 0};
    cRender::FillRectangleTextured(cRect(0, 40, 80, 80), tex, a);
    const std::vector<unsigned> p = Pixels();
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(p[5 * Size + i * 30 + 10], colours[i]) << i;
    // Half alpha over black.
    EXPECT_NEAR(Red(p[105 * Size + 10]), 128, 1);
    // The whole texture, upright: icon 0 top-left, icon 3 bottom-right.
    EXPECT_EQ(p[70 * Size + 20], colours[0]);
    EXPECT_EQ(p[70 * Size + 60], colours[1]);
    EXPECT_EQ(p[50 * Size + 20], colours[2]);
    EXPECT_EQ(p[50 * Size + 60], colours[3]);
}

// A texture of one colour per face (cube), per slice (volume) or a ramp (1D).
int AddFilled(int width, int height, int depth, const unsigned* colours, int count)
{
    cImage image;
    if (!image.Create(cFormat::Rgba8, width, height, depth, 1)) return -1;
    unsigned* px = reinterpret_cast<unsigned*>(image.GetPixels(0));
    const int n = width * height * (depth == 0 ? 6 : depth), per = n / count;
    for (int i = 0; i < n; i++)
        px[i] = colours[i / per];
    const int nearest = cRender::GetSamplerStateID(cFilter::Nearest, cAddressMode::Clamp, cAddressMode::Clamp,
                                                   cAddressMode::Clamp);
    return cRender::AddTexture(image, nearest);
}

TEST_F(FillsGLTest, TextureKindsAndAlphaVariants)
{
    const unsigned faces[6] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFF00u};
    const int cube = AddFilled(4, 4, 0, faces, 6);
    ASSERT_GE(cube, 0);
    cRender::FillRectangleTexturedArgs a{-1, 0, -1, false, -1, -1};
    cRender::FillRectangleTextured(cRect(0, 0, 160, 120), cube, a);
    std::vector<unsigned> p = Pixels();
    // Cells of 40 x 30 from y 45: middle row faces 1, 4, 0, 5; 2 above 4, 3 below.
    const struct
    {
        int x, y, face;
    } cells[6] = {{20, 60, 1}, {60, 60, 4}, {100, 60, 0}, {140, 60, 5}, {60, 90, 2}, {60, 30, 3}};
    for (const auto& c : cells)
        EXPECT_EQ(p[c.y * Size + c.x], faces[c.face]) << c.face;
    EXPECT_EQ(p[90 * Size + 20], Black);

    // 1D: a ramp of four texels; 3D: the middle slice of four.
    ClearTo(0, 0, 0);
    const unsigned ramp[4] = {0xFF000000u, 0xFF555555u, 0xFFAAAAAAu, 0xFFFFFFFFu};
    const int line = AddFilled(4, 1, 1, ramp, 4);
    const unsigned slices[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    const int volume = AddFilled(2, 2, 4, slices, 4);
    ASSERT_GE(line, 0);
    ASSERT_GE(volume, 0);
    a.FaceIndex = 0;
    a.SamplerStateID = cRender::GetSamplerStateID(cFilter::Nearest, cAddressMode::Clamp, cAddressMode::Clamp,
                                                  cAddressMode::Clamp);
    cRender::FillRectangleTextured(cRect(0, 0, 40, 10), line, a);
    cRender::FillRectangleTextured(cRect(0, 20, 10, 30), volume, a);
    p = Pixels();
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(p[5 * Size + i * 10 + 5], ramp[i]) << i;
    const unsigned mid = p[25 * Size + 5];
    EXPECT_TRUE(mid == slices[1] || mid == slices[2]) << std::hex << mid;

    // Alpha as colour and the override, through a blend that shows alpha.
    ClearTo(0, 0, 0);
    const unsigned half[1] = {0x80FF0000u}; // blue at alpha 128
    const int texHalf = AddFilled(2, 2, 1, half, 1);
    a.AlphaChannelAsColor = true;
    cRender::FillRectangleTextured(cRect(0, 0, 10, 10), texHalf, a); // grey 128, alpha 128, no blend
    a.AlphaChannelAsColor = false;
    a.Alpha = 0.25f;
    cRender::SetBlendState(
        cRender::GetBlendStateID(cBlendFactor::SrcAlpha, cBlendFactor::InvSrcAlpha, cBlendMode::Add, 15));
    cRender::FillRectangleTextured(cRect(20, 0, 30, 10), texHalf, a); // blue at a quarter over black
    p = Pixels();
    EXPECT_NEAR(Red(p[5 * Size + 5]), 128, 1);
    EXPECT_NEAR(Blue(p[5 * Size + 5]), 128, 1);
    EXPECT_NEAR(Blue(p[5 * Size + 25]), 64, 1);
    EXPECT_EQ(Red(p[5 * Size + 25]), 0);
}

} // namespace
