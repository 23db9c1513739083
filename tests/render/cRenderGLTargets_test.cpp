// GL back end, render targets and read-backs, on real GL (Xvfb, Mesa): target
// and depth-buffer records, clamped and unchanged sizes, attachments read back
// from GL, the cube face, the format probe, the window screenshot (tight rows,
// bottom first) and the two-call render-target read-back with 64-bit sizes.
#include "cRenderGLTestKit.h"

#include <gtk/gtk.h>

#include <climits>
#include <cstring>
#include <vector>

#include "io/cImage.h"

using namespace quorl;

namespace quorl
{
// Pointer to the platform's drawing area. Null means there is no window, which ScreenShot refuses
// (665).
extern GtkWidget* cLinuxMain_DrawingArea;
}

namespace
{
// Queries an attachment of whichever framebuffer is bound to GL_FRAMEBUFFER. It returns 0 if GL
// writes nothing.
GLint Attachment(GLenum attachment, GLenum name)
{
    GLint v = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, name, &v);
    return v;
}

// TearDown clears the fake drawing area and pixel scale that tests set. Otherwise a later test
// would start with a window of a leftover size or a scale of 2.
class Targets : public glkit::GLTest
{
  protected:
    void TearDown() override
    {
        cLinuxMain_DrawingArea = nullptr;
        cRender::PixelsPerPoint = 1;
        glkit::GLTest::TearDown();
    }
    static cRender::Stub* GL() { return cRender::GetInstance(); }
    // The window blue with a red bottom row, the scissor test left off.
    static void PaintWindow()
    {
        // The scissor is turned off first so the blue clear covers the whole window. It is then
        // limited to row 0, the bottom row in GL coordinates, so only that row turns red. The row
        // is 64 wide, more than any client width used here.
        glDisable(GL_SCISSOR_TEST);
        ClearTo(0, 0, 1);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 64, 1);
        ClearTo(1, 0, 0);
        glDisable(GL_SCISSOR_TEST);
    }
    // A client area of w x h for cMain_GetClientWidth and Height.
    static void SetClientSize(int w, int h)
    {
        // The area is static so the pointer stored in cLinuxMain_DrawingArea stays valid after
        // this function returns. Only the allocation size is filled in.
        static GtkWidget area;
        area.allocation.width = w;
        area.allocation.height = h;
        cLinuxMain_DrawingArea = &area;
    }
};

TEST_F(Targets, RecordsSizesAndRefusedFormats)
{
    int id = GL()->AddRenderTarget(256, 128, cFormat::Rgba8, false, 0);
    ASSERT_GE(id, 0);
    EXPECT_EQ(GL()->GetTextureWidth(id), 256);
    EXPECT_EQ(GL()->GetTextureHeight(id), 128);
    EXPECT_EQ(GL()->GetTextureFormat(id), cFormat::Rgba8);
    EXPECT_TRUE(GL()->GetTextureRenderTargetUsage(id));
    EXPECT_EQ(GL()->GetTextureMipMapCount(id), 1);
    EXPECT_EQ(GL()->GetTextureDepth(id), 1);
    // Compressed formats and None cannot be render targets and return -1.
    EXPECT_EQ(GL()->AddRenderTarget(64, 64, cFormat::Dxt1, false, 0), -1);
    EXPECT_EQ(GL()->AddRenderTarget(64, 64, cFormat::Dxt5, false, 0), -1);
    EXPECT_EQ(GL()->AddRenderTarget(64, 64, cFormat::None, false, 0), -1);

    int max = glExt_Supported::FrameBufferMaxSize;
    ASSERT_GT(max, 0);
    // A width beyond the framebuffer limit is clamped to it rather than refused; the height of 4
    // is kept.
    int wide = GL()->AddRenderTarget(max + 100, 4, cFormat::R8, false, 0);
    ASSERT_GE(wide, 0);
    EXPECT_EQ(GL()->GetTextureWidth(wide), max);
    EXPECT_EQ(GL()->GetTextureHeight(wide), 4);

    // A cube target reports depth 0. The face query reads the cube map that AddRenderTarget left
    // bound.
    int cube = GL()->AddRenderTarget(16, 16, cFormat::Rgba8, true, 0);
    ASSERT_GE(cube, 0);
    EXPECT_EQ(GL()->GetTextureDepth(cube), 0);
    GLint faceWidth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_TEXTURE_WIDTH, &faceWidth);
    EXPECT_EQ(faceWidth, 16);
}

TEST_F(Targets, ResizeToTheSameSizeTouchesNoGLObject)
{
    int id = GL()->AddRenderTarget(32, 16, cFormat::Rgba8, false, 0);
    ASSERT_GE(id, 0);
    // Unbinding first makes any bind done by SetRenderTargetSize visible in GL_TEXTURE_BINDING_2D.
    glBindTexture(GL_TEXTURE_2D, 0);
    GL()->SetRenderTargetSize(id, 32, 16);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
    // A different size rebinds the texture and reallocates level 0. Both GL and the record must
    // then report width 8.
    GL()->SetRenderTargetSize(id, 8, 4);
    EXPECT_NE(GetInt(GL_TEXTURE_BINDING_2D), 0);
    GLint w = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(GL()->GetTextureWidth(id), 8);
    // An unknown ID must be ignored; reaching the end of the test is the whole check.
    GL()->SetRenderTargetSize(12345, 8, 8); // invalid: nothing
}

TEST_F(Targets, DrawIntoATargetAndReadItBackInTwoCalls)
{
    int id = GL()->AddRenderTarget(8, 4, cFormat::Rgba8, false, 0);
    ASSERT_GE(id, 0);
    // Binding a target attaches it to the shared framebuffer object named by glExt_Supported::FBO
    // and raises cRenderGL_DrawingIntoFrameBuffer.
    GL()->SetRenderTargets(&id, 1, -1, nullptr);
    EXPECT_TRUE(cRenderGL_DrawingIntoFrameBuffer);
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(glExt_Supported::FBO));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 8, 4);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // A null list with count 0 returns drawing to the default framebuffer 0 and lowers the flag.
    GL()->SetRenderTargets(nullptr, 0, -1, nullptr);
    EXPECT_FALSE(cRenderGL_DrawingIntoFrameBuffer);
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);

    cRender::SaveRenderTargetArgs args = {};
    // First call of the two-call read: with no buffer it returns false but fills in the format,
    // size and byte count. Worked example: 8 * 4 pixels * 4 bytes = 128.
    EXPECT_FALSE(GL()->SaveRenderTargetRaw(id, &args));
    EXPECT_EQ(args.Format, cFormat::Rgba8);
    EXPECT_EQ(args.Width, 8);
    EXPECT_EQ(args.Height, 4);
    EXPECT_EQ(args.Size, 8u * 4u * 4u);

    // The buffer is 4 bytes larger than needed and filled with 0xEE, so any write past Size would
    // show in the extra bytes. Capacity is set to exactly Size.
    std::vector<unsigned char> data(args.Size + 4, 0xEE);
    args.Data = data.data();
    args.Capacity = args.Size;
    ASSERT_TRUE(GL()->SaveRenderTargetRaw(id, &args));
    for (size_t i = 0; i < args.Size; i += 4)
    {
        ASSERT_EQ(data[i], 0) << i;
        ASSERT_EQ(data[i + 1], 255) << i;
        ASSERT_EQ(data[i + 2], 0) << i;
        ASSERT_EQ(data[i + 3], 255) << i;
    }
    EXPECT_EQ(data[args.Size], 0xEE); // nothing past Size
    // Reading the target must leave the default framebuffer bound, as it was before the call.
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);

    // The façade's whole-target read uses the same protocol.
    cImage image;
    ASSERT_TRUE(cRender::SaveRenderTarget(id, &image));
    EXPECT_EQ(image.Width, 8);
    // Pixels[1] is the green byte of the first pixel.
    EXPECT_EQ(image.Pixels[1], 255);
}

TEST_F(Targets, ReadBackRefusesWhatItCannotReadAndHugeSizes)
{
    int id = GL()->AddRenderTarget(8, 8, cFormat::Rgba8, false, 0);
    // A depth buffer record has no colour to read, so the call fails and leaves args untouched.
    int depth = GL()->AddRenderDepth(id, cFormat::Depth24);
    ASSERT_GE(depth, 0);
    cRender::SaveRenderTargetArgs args = {};
    args.Width = 77;
    EXPECT_FALSE(GL()->SaveRenderTargetRaw(depth, &args));
    EXPECT_EQ(args.Width, 77); // untouched
    EXPECT_FALSE(GL()->SaveRenderTargetRaw(-1, &args));
    EXPECT_FALSE(GL()->SaveRenderTargetRaw(id, nullptr));

    // In 32 bits this product wraps to a small number and would pass a small capacity.
    unsigned char small[16];
    args = {};
    args.Data = small;
    args.Capacity = sizeof small;
    // Size is computed in 64 bits from the caller's Width and Height. Worked example: (2^31−1)^2 *
    // 4 = 2^64 − 2^34 + 4, which still fits in uint64_t and far exceeds a Capacity of 16. The
    // second pair gives 65536 * 16384 * 4 = 2^32.
    args.Width = INT_MAX;
    args.Height = INT_MAX;
    EXPECT_FALSE(GL()->SaveRenderTargetRaw(id, &args));
    EXPECT_EQ(args.Size, static_cast<uint64_t>(INT_MAX) * 4u * static_cast<uint64_t>(INT_MAX));
    args.Width = 65536;
    args.Height = 16384; // 2^32 bytes: 0 in 32 bits
    EXPECT_FALSE(GL()->SaveRenderTargetRaw(id, &args));
    EXPECT_EQ(args.Size, 1ull << 32);
}

TEST_F(Targets, ACubeTargetIsRefusedBeforeAnyGLCallFails)
{
    int cube = GL()->AddRenderTarget(8, 8, cFormat::Rgba8, true, 0);
    ASSERT_GE(cube, 0);
    // Pending errors are drained so that the final glGetError checks see only errors caused by
    // this read.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    std::vector<unsigned char> data(8 * 8 * 4, 0xEE);
    cRender::SaveRenderTargetArgs args = {};
    args.Data = data.data();
    args.Capacity = data.size();
    EXPECT_FALSE(GL()->SaveRenderTargetRaw(cube, &args));
    // A cube target fails before anything is written: Size, Width and the sentinel byte all keep
    // their values.
    EXPECT_EQ(args.Size, 0u); // untouched, as for any record it cannot read
    EXPECT_EQ(args.Width, 0);
    EXPECT_EQ(data[0], 0xEE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    cImage image;
    // The façade fails the same way and leaves the image empty, with no pixels allocated.
    EXPECT_FALSE(cRender::SaveRenderTarget(cube, &image));
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_EQ(image.Width, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Targets, DepthBuffersAttachDepthAndStencilByFormat)
{
    int id = GL()->AddRenderTarget(32, 16, cFormat::Rgba8, false, 0);
    // A colour format is refused as a depth format, and an unknown target ID (999) is refused.
    EXPECT_EQ(GL()->AddRenderDepth(id, cFormat::Rgba8), -1);
    EXPECT_EQ(GL()->AddRenderDepth(999, cFormat::Depth16), -1);
    int ds = GL()->AddRenderDepth(id, cFormat::Depth24Stencil8);
    int d = GL()->AddRenderDepth(id, cFormat::Depth24);
    ASSERT_GE(ds, 0);
    ASSERT_GE(d, 0);
    EXPECT_EQ(GL()->GetTextureWidth(ds), 32);
    EXPECT_EQ(GL()->GetTextureHeight(ds), 16);
    // A depth buffer takes its size from its target but is not reported as a render target.
    EXPECT_FALSE(GL()->GetTextureRenderTargetUsage(ds));

    // Depth24Stencil8 attaches one renderbuffer to both depth and stencil, so the two attachment
    // names match.
    GL()->SetRenderTargets(&id, 1, ds, nullptr);
    GLint depthName = Attachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
    GLint stencilName = Attachment(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
    EXPECT_NE(depthName, 0);
    EXPECT_EQ(stencilName, depthName);
    GLint rbWidth = 0;
    // The renderbuffer is bound only to query its width, which must equal the target's 32.
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(depthName));
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &rbWidth);
    EXPECT_EQ(rbWidth, 32);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    // Switching to the Depth24 buffer attaches a different renderbuffer and detaches the stencil
    // attachment.
    GL()->SetRenderTargets(&id, 1, d, nullptr);
    EXPECT_NE(Attachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME), 0);
    EXPECT_NE(Attachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME), depthName);
    EXPECT_EQ(Attachment(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);

    // A depth ID of -1 detaches the depth attachment from the shared framebuffer.
    GL()->SetRenderTargets(&id, 1, -1, nullptr);
    EXPECT_EQ(Attachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
    GL()->SetRenderTargets(nullptr, 0, -1, nullptr);
}

TEST_F(Targets, CubeFacesAndPartialBindings)
{
    int cube = GL()->AddRenderTarget(16, 16, cFormat::Rgba8, true, 0);
    ASSERT_GE(cube, 0);
    ASSERT_FALSE(cRenderGL_DrawingIntoFrameBuffer);
    // With no face list, a cube target binds the framebuffer but attaches no colour, so the
    // drawing flag stays false.
    GL()->SetRenderTargets(&cube, 1, -1, nullptr);
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(glExt_Supported::FBO));
    EXPECT_FALSE(cRenderGL_DrawingIntoFrameBuffer); // stopped part-way
    EXPECT_EQ(Attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);

    // Face index 3 selects the fourth face in GL's order (+X, −X, +Y, −Y, +Z, −Z), which is −Y.
    int faces[] = {3};
    GL()->SetRenderTargets(&cube, 1, -1, faces);
    EXPECT_TRUE(cRenderGL_DrawingIntoFrameBuffer);
    EXPECT_EQ(Attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE),
              GL_TEXTURE_CUBE_MAP_NEGATIVE_Y);
    GL()->SetRenderTargets(nullptr, 0, -1, nullptr);

    // An invalid second target stops after the first attachment.
    int flat = GL()->AddRenderTarget(16, 16, cFormat::Rgba8, false, 0);
    // This case needs at least two colour attachments, so it is skipped on a driver with only one.
    if (GL()->GetMRTCount() >= 2)
    {
        int ids[] = {flat, 4242};
        GL()->SetRenderTargets(ids, 2, -1, nullptr);
        EXPECT_FALSE(cRenderGL_DrawingIntoFrameBuffer);
        EXPECT_NE(Attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME), 0);
    }

    // More targets than colour attachments: clamped, not read past the list.
    std::vector<int> many(static_cast<size_t>(GL()->GetMRTCount()) + 8, flat);
    GL()->SetRenderTargets(many.data(), static_cast<int>(many.size()), -1, nullptr);
    EXPECT_TRUE(cRenderGL_DrawingIntoFrameBuffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GL()->SetRenderTargets(nullptr, 0, -1, nullptr);
    EXPECT_EQ(Attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
}

TEST_F(Targets, FormatProbe)
{
    while (glGetError() != GL_NO_ERROR) // whatever earlier calls left pending
    {
    }
    // Every format from R8 through Rgba32f, in enum order, must be supported.
    for (int f = cFormat::R8; f <= cFormat::Rgba32f; f++)
        EXPECT_TRUE(GL()->SupportsFormat(static_cast<cFormat::Enum>(f))) << f;
    EXPECT_TRUE(GL()->SupportsFormat(cFormat::Depth24));
    EXPECT_TRUE(GL()->SupportsFormat(cFormat::Depth16));
    EXPECT_FALSE(GL()->SupportsFormat(cFormat::None));
    EXPECT_FALSE(GL()->SupportsFormat(cFormat::Dxt1));
    // The probe must leave no framebuffer or 2D texture bound.
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
    // Errors left pending by earlier calls are not the probe's: a supported
    // format stays supported, and the stale errors are gone afterwards.
    glEnable(0xFFFF);         // GL_INVALID_ENUM
    glViewport(0, 0, -1, -1); // GL_INVALID_VALUE
    EXPECT_TRUE(GL()->SupportsFormat(cFormat::Rgba8));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glEnable(0xFFFF);
    EXPECT_TRUE(GL()->SupportsFormat(cFormat::Rgba32f));
    EXPECT_FALSE(GL()->SupportsFormat(cFormat::None));
}

TEST_F(Targets, ScreenShotReadsTightRowsBottomFirst)
{
    cImage image;
    // The fixture starts with no drawing area, so the shot fails.
    EXPECT_FALSE(GL()->ScreenShot(&image)); // no drawing area
    // A zero-width client area also fails and allocates no pixels.
    SetClientSize(0, 20);
    EXPECT_FALSE(GL()->ScreenShot(&image));
    EXPECT_EQ(image.Pixels, nullptr);

    // Width 37: 111 bytes a row, which a 4-byte pack alignment would pad.
    PaintWindow();
    // Setting a 4-byte pack alignment would pad each 111-byte row to 112 bytes. Correct rows show
    // that ScreenShot sets its own alignment.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    SetClientSize(37, 21);
    ASSERT_TRUE(GL()->ScreenShot(&image));
    EXPECT_EQ(image.Format, cFormat::Rgb8);
    EXPECT_EQ(image.Width, 37);
    EXPECT_EQ(image.Height, 21);
    EXPECT_EQ(image.Depth, 1);
    EXPECT_EQ(image.MipMapCount, 1);
    // Row 0 of the image is the window's bottom row, painted red; row 1 is blue.
    for (int x = 0; x < 37; x++)
    {
        const unsigned char* bottom = image.Pixels + x * 3;
        const unsigned char* next = image.Pixels + (37 + x) * 3;
        ASSERT_EQ(bottom[0], 255) << x;
        ASSERT_EQ(bottom[2], 0) << x;
        ASSERT_EQ(next[0], 0) << x;
        ASSERT_EQ(next[2], 255) << x;
    }
    // The last pixel is the top right of the window, which is blue.
    const unsigned char* last = image.Pixels + (37 * 21 - 1) * 3;
    EXPECT_EQ(last[2], 255);

    // With 2 pixels per point, a client area of 16x10 points is read as 32x20 pixels.
    cRender::PixelsPerPoint = 2;
    SetClientSize(16, 10);
    ASSERT_TRUE(GL()->ScreenShot(&image));
    EXPECT_EQ(image.Width, 32);
    EXPECT_EQ(image.Height, 20);
    EXPECT_TRUE(cRender::ScreenShot(&image)); // through the façade
}

TEST_F(Targets, AScreenShotWithATargetBoundIsTheWindowsOwn)
{
    PaintWindow();
    SetClientSize(40, 30);
    cImage alone;
    // A reference shot taken with the default framebuffer bound.
    ASSERT_TRUE(GL()->ScreenShot(&alone));

    // A green target, smaller than the shot, bound for drawing.
    int id = GL()->AddRenderTarget(16, 8, cFormat::Rgba8, false, 0);
    ASSERT_GE(id, 0);
    GL()->SetRenderTargets(&id, 1, -1, nullptr);
    glViewport(0, 0, 16, 8);
    ClearTo(0, 1, 0);
    cImage bound;
    // The shot must read the window, not the bound target, so it matches the reference byte for
    // byte.
    ASSERT_TRUE(GL()->ScreenShot(&bound));
    ASSERT_EQ(bound.Width, alone.Width);
    ASSERT_EQ(bound.Height, alone.Height);
    size_t bytes = static_cast<size_t>(alone.Width) * alone.Height * 3;
    EXPECT_EQ(memcmp(bound.Pixels, alone.Pixels, bytes), 0);
    EXPECT_EQ(bound.Pixels[0], 255); // the window's red row, not the target's green
    EXPECT_EQ(bound.Pixels[1], 0);

    // The target is still bound, for reading and for drawing.
    EXPECT_EQ(GetInt(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(glExt_Supported::FBO));
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(glExt_Supported::FBO));
    EXPECT_TRUE(cRenderGL_DrawingIntoFrameBuffer);
    unsigned char p[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(p[1], 255) << "reads after the shot still see the target";
    GL()->SetRenderTargets(nullptr, 0, -1, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
} // namespace
