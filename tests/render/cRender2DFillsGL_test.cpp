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

class FillsGLTest : public glkit::GLTest
{
  protected:
    FillsGLTest()
    {
        glkit::GetContext().Width = Size;
        glkit::GetContext().Height = Size;
    }
    void SetUpFiles() override
    {
        for (const char* name : {"SolidUI", "DitherUI", "RadialGradientUI", "IconUI", "TexturedUI"})
            glkit::CopyRepoFile(std::string("data/Shaders/") + name + ".glsl");
    }
    void SetUp() override
    {
        glkit::GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        cViewer::CtorArgs args;
        args.SetDefaults();
        Viewer = new cViewer(args);
        Viewer->State.Viewport = cRect(0, 0, Size, Size);
        Viewer->Update();
        cRender::SetViewer(Viewer);
        ClearTo(0, 0, 0);
    }
    void TearDown() override
    {
        glkit::GLTest::TearDown();
        delete Viewer;
    }
    static std::vector<unsigned> Pixels()
    {
        std::vector<unsigned> p(Size * Size);
        glFinish();
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    static int Red(unsigned c) { return c & 0xFF; }
    static int Blue(unsigned c) { return c >> 16 & 0xFF; }

    cViewer* Viewer = nullptr;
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

} // namespace
