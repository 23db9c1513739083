// The GL device under Xvfb with llvmpipe: the capability report checked line
// by line against GL's own answers, Free, viewport and scissor boxes, clears
// read back from the framebuffer, the sRGB switch and the swap. GL calls are
// counted through the linker's --wrap (cRenderGLCalls.h).
#include "cRenderGLCalls.h"
#include "core/cColor.h"
#include "core/cLog.h"
#include "core/cRect.h"
#include "platform/cSettings.h"
#include "render/cRenderGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <limits>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include "cRenderGLContext.h"

using namespace quorl;

namespace
{
using Lines = std::vector<std::string>;

// Starts at 0, so a query that GL rejects, which leaves the output untouched, reads as 0 and not
// as an uninitialised value.
int GetInt(GLenum name)
{
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

std::string GLText(GLenum name)
{
    // glGetString answers null on error; turning that into an empty string keeps the
    // concatenations in the expected report from using a null pointer.
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

bool Reported(const char* name)
{
    // Walks the indexed extension list with glGetStringi and compares whole names, so a name that
    // is only a prefix of a reported one does not count: GL_ARB_vertex_array does not match
    // GL_ARB_vertex_array_object.
    for (int i = 0, n = GetInt(GL_NUM_EXTENSIONS); i < n; i++)
        if (std::string(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i))) == name) return true;
    return false;
}

// The lines of the report in the log (split at "\r\n"), or none.
Lines ReportLines()
{
    std::string log = cLog::GetText().c_str();
    std::string rule(60, '-');
    // The report opens with a line of exactly 60 dashes; the first such rule followed by a line
    // end marks its start.
    size_t start = log.find(rule + "\r\n");
    if (start == std::string::npos) return {};
    // The search starts at start + 62, past the 60 dashes and the \r\n of the opening rule, so the
    // opening rule cannot be taken for the closing one. The leading \r\n makes the closing rule a
    // line of its own.
    size_t end = log.find("\r\n" + rule + "\r\n", start + 62);
    if (end == std::string::npos) return {};
    // Length end + 2 + 60 + 2 - start keeps the closing rule and its line end. With start 0 and
    // end 100 the text is the first 164 characters, and its last line is the rule.
    std::string text = log.substr(start, end + 2 + 60 + 2 - start);
    Lines lines;
    size_t p = 0;
    while (p < text.size())
    {
        size_t q = text.find("\r\n", p);
        // The kept text ends in \r\n, so only a tail without a line end gets here; tagging it
        // makes such a line fail the comparison visibly.
        if (q == std::string::npos)
        {
            lines.push_back(text.substr(p) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(p, q - p));
        // Steps over both characters of \r\n, so an empty line between two line ends becomes an
        // empty entry.
        p = q + 2;
    }
    return lines;
}

// Each test gets its own GL context. SetUp and TearDown reset every global the tests change
// (PixelsPerPoint, the call record and cRenderGL_DrawingIntoFrameBuffer), so no test sees
// another's settings.
class Device : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The pixel reads rely on this 64 by 48 size: (63, 47) is the far corner.
        QUORL_OPEN_GL(Context, 64, 48);
        cRender::PixelsPerPoint = 1;
        // Drops the calls made while the context was opened, so the record starts empty.
        cRenderGLCalls::Lines.clear();
    }
    void TearDown() override
    {
        // The façade is freed before Context.Close, while the GL context still exists.
        cRender::Free();
        cRender::PixelsPerPoint = 1;
        // The viewport test sets this to true; left set, later SetViewport and SetClipRect calls
        // would ignore PixelsPerPoint, as its second case shows.
        cRenderGL_DrawingIntoFrameBuffer = false;
        Context.Close();
    }
    // Starts the façade (and so the back end) and forgets the calls of Init.
    void Start()
    {
        ASSERT_TRUE(cRender::Init(0));
        // Clearing the record after a successful Init leaves in it only the calls of the step the
        // test measures.
        cRenderGLCalls::Lines.clear();
    }
    cRenderGLContext Context;
};

// The tables hand out IDs as indexes, so five adds give 0 to 4. Freeing 3 and then 1 pushes both
// on freeIDs. The repeated free of 1 and the free of 9, past the end, change nothing, as the count
// of 2 confirms.
TEST(IDTables, FreedIDsComeBackMostRecentFirst)
{
    cList<int> table, freeIDs;
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(cRenderGL_AddRecord(table, freeIDs, 100 + i), i);
    cRenderGL_FreeRecord(table, freeIDs, 3, 0);
    cRenderGL_FreeRecord(table, freeIDs, 1, 0);
    cRenderGL_FreeRecord(table, freeIDs, 1, 0); // twice: already free
    cRenderGL_FreeRecord(table, freeIDs, 9, 0); // out of range
    EXPECT_EQ(freeIDs.Count(), 2);
    EXPECT_EQ(table[3], 0) << "the record is reset";
    // A freed ID is invalid even though it lies inside the table, just as -1 and 5, which lie
    // outside it, are invalid.
    EXPECT_FALSE(cRenderGL_IsValidID(table, freeIDs, 3));
    EXPECT_FALSE(cRenderGL_IsValidID(table, freeIDs, -1));
    EXPECT_FALSE(cRenderGL_IsValidID(table, freeIDs, 5));
    EXPECT_TRUE(cRenderGL_IsValidID(table, freeIDs, 4));
    // Reuse is last freed first: 1 comes back before 3. Only once freeIDs is empty does an add
    // grow the table, to 6 records.
    EXPECT_EQ(cRenderGL_AddRecord(table, freeIDs, 7), 1);
    EXPECT_EQ(cRenderGL_AddRecord(table, freeIDs, 8), 3);
    EXPECT_EQ(cRenderGL_AddRecord(table, freeIDs, 9), 5) << "then the end of the table";
    EXPECT_EQ(table[3], 8);
    EXPECT_TRUE(cRenderGL_IsValidID(table, freeIDs, 3));
    EXPECT_EQ(table.Count(), 6);
}

// The expected report is rebuilt from GL's own answers in the order the back end writes it. Lines
// that depend on an extension are added only when GL lists that extension, so the test holds for
// whatever the driver offers.
TEST_F(Device, ReportMatchesWhatGLAnswers)
{
    ASSERT_TRUE(cRender::Init(0));
    // Every line between the two rules carries this prefix.
    const std::string p = " OpenGL | ";
    Lines expected = {std::string(60, '-'), p + "Version: " + GLText(GL_VERSION),
                      p + "Vendor: " + GLText(GL_VENDOR), p + "Renderer: " + GLText(GL_RENDERER),
                      p + "Supported features:"};
    expected.push_back(p + "Multitexture (fragment shader units: " +
                       std::to_string(GetInt(GL_MAX_TEXTURE_IMAGE_UNITS)) + ")");
    if (Reported("GL_EXT_texture_filter_anisotropic"))
        expected.push_back(p + "Anisotropic filtering (level: " +
                           std::to_string(GetInt(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT)) + ")");
    // With no compressed formats the vector stays empty, the query is skipped and every slot below
    // reads '-'.
    std::vector<GLint> formats(GetInt(GL_NUM_COMPRESSED_TEXTURE_FORMATS));
    if (!formats.empty()) glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    auto has = [&](GLint f) { return std::find(formats.begin(), formats.end(), f) != formats.end(); };
    // Four slots joined by '/', each holding a name or '-'; with only DXT1 and DXT5 present the
    // line ends in DXT1/-/DXT5/-.
    expected.push_back(p + "Texture Compression: " + (has(GL_COMPRESSED_RGB_S3TC_DXT1_EXT) ? "DXT1" : "-") +
                       (has(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) ? "/DXT3" : "/-") +
                       (has(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) ? "/DXT5" : "/-") +
                       (Reported("GL_IMG_texture_compression_pvrtc") ? "/PVR" : "/-"));
    expected.push_back(p + "Vertex Array Object");
    expected.push_back(p + "Vertex Buffer Object");
    expected.push_back(p + "Vertex Attributes (count: " + std::to_string(GetInt(GL_MAX_VERTEX_ATTRIBS)) +
                       ")");
    // GL answers in components and four make a vector, so 4096 components are reported as 1024
    // vectors.
    expected.push_back(p + "Vertex Uniform Vectors (count: " +
                       std::to_string(GetInt(GL_MAX_VERTEX_UNIFORM_COMPONENTS) / 4) + ")");
    expected.push_back(p + "OpenGL Shading Language");
    if (Reported("GL_ARB_shading_language_include")) expected.push_back(p + "#include");
    int s = GetInt(GL_MAX_RENDERBUFFER_SIZE);
    expected.push_back(p + "Frame Buffer Object (max size: " + std::to_string(s) + " X " + std::to_string(s) +
                       ")");
    int t = GetInt(GL_MAX_DRAW_BUFFERS);
    // The MRT line needs two or more draw buffers or the draw-buffers extension.
    if (t >= 2 || Reported("GL_ARB_draw_buffers"))
        expected.push_back(p + "MRT (targets: " + std::to_string(t) + ")");
    if (Reported("GL_ARB_tessellation_shader")) expected.push_back(p + "Tessellation shader");
    int n = GetInt(GL_NUM_EXTENSIONS);
    std::string extensions = p + "Extensions (" + std::to_string(n) + ") :";
    // Each name is added after a blank, giving "Extensions (n) : a b c".
    for (int i = 0; i < n; i++)
        extensions += std::string(" ") + reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
    expected.push_back(extensions);
    expected.push_back(std::string(60, '-'));

    Lines got = ReportLines();
    // A size mismatch stops the test here, before the loop indexes expected with the positions of
    // got.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], expected[i]) << "line " << i;
    // The log must hold no list of unsupported features for this context.
    EXPECT_EQ(cLog::GetText().Contains("Unsupported features:"), false);
}

TEST_F(Device, InitPreparesTheContext)
{
    // Alignments other than 1 are set first, so reading 1 afterwards shows that Init itself set
    // them.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    Start();
    EXPECT_EQ(GetInt(GL_PACK_ALIGNMENT), 1);
    EXPECT_EQ(GetInt(GL_UNPACK_ALIGNMENT), 1);
    ASSERT_EQ(cRender::GetMRTCount(), GetInt(GL_MAX_DRAW_BUFFERS));
    // Draw buffer i names colour attachment i, in order, for every target that Init counted.
    for (int i = 0; i < glExt_Supported::DrawBuffers.Count(); i++)
        EXPECT_EQ(glExt_Supported::DrawBuffers[i], GL_COLOR_ATTACHMENT0 + static_cast<unsigned>(i));
    EXPECT_STREQ(cRender::GetVendor().c_str(), GLText(GL_VENDOR).c_str());
    EXPECT_STREQ(cRender::GetVersion().c_str(), GLText(GL_VERSION).c_str());
    EXPECT_STREQ(cRender::GetRenderer().c_str(), GLText(GL_RENDERER).c_str());
    EXPECT_EQ(cRender::GetType(), 1);
    EXPECT_TRUE(cRender::SupportsNonPowerOfTwo());
    EXPECT_FALSE(cRender::GetDeviceRecentReset());
    EXPECT_EQ(cRender::IsSupported_BindlessTexture(), Reported("GL_ARB_bindless_texture"));
    EXPECT_EQ(glExt_Supported::MaxTexUnits, GetInt(GL_MAX_TEXTURE_IMAGE_UNITS));
    EXPECT_EQ(glExt_Supported::FrameBufferMaxSize, GetInt(GL_MAX_RENDERBUFFER_SIZE));
    // The reset that follows Init reached GL.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// Lookups match the whole name, case included: a different case, a prefix, a trailing blank and
// the empty name all fail.
TEST_F(Device, ExtensionNamesCompareExactly)
{
    Start();
    EXPECT_TRUE(glExt_IsSupported("GL_ARB_vertex_array_object"));
    EXPECT_FALSE(glExt_IsSupported("gl_arb_vertex_array_object"));
    EXPECT_FALSE(glExt_IsSupported("GL_ARB_vertex_array"));
    EXPECT_FALSE(glExt_IsSupported("GL_ARB_vertex_array_object "));
    EXPECT_FALSE(glExt_IsSupported(""));
    EXPECT_EQ(glExt_List.Count(), GetInt(GL_NUM_EXTENSIONS));
}

TEST_F(Device, FreeEmptiesTheDeviceTextsAndKeepsTheExtensionList)
{
    // A cRenderGL of its own, outside the façade, so Free and a second Init can be watched on one
    // object.
    cRenderGL gl;
    ASSERT_TRUE(gl.Init(0));
    int extensions = glExt_List.Count();
    gl.Free();
    EXPECT_STREQ(gl.GetVendor().c_str(), "");
    EXPECT_STREQ(gl.GetVersion().c_str(), "");
    EXPECT_STREQ(gl.GetRenderer().c_str(), "");
    EXPECT_EQ(gl.GetMRTCount(), 0);
    // Free resets the global anisotropy limit to 0.
    EXPECT_EQ(glExt_Supported::MaxAnisotropy, 0);
    EXPECT_EQ(gl.GetType(), 1);
    // The extension list survives Free, unlike the device texts and the MRT count.
    EXPECT_EQ(glExt_List.Count(), extensions);
    // A new Init on the same object probes again.
    EXPECT_TRUE(gl.Init(0));
    EXPECT_GT(gl.GetVendor().Length, 0);
    gl.Free();
}

TEST_F(Device, ViewportAndScissorBoxesTruncateAndScale)
{
    Start();
    // The table holds the boxes that follow from truncating toward zero in points and then
    // scaling. At 2 pixels per point, 10.7 and 20.2 become 10 and 20 and then 20 and 40, and the
    // width 110.4 - 10.7 = 99.7 becomes 99 and then 198. Drawing into a frame buffer skips the
    // scaling. In the last case -1.5 truncates to -1, and the width 3 + 1.5 = 4.5 gives 4.
    struct Case
    {
        cRect Rect;
        int PixelsPerPoint;
        bool IntoFrameBuffer;
        GLint Box[4];
    } cases[] = {
        {cRect(10.7f, 20.2f, 110.4f, 70.9f), 2, false, {20, 40, 198, 100}},
        {cRect(10.7f, 20.2f, 110.4f, 70.9f), 2, true, {10, 20, 99, 50}},
        {cRect(10.7f, 20.2f, 110.4f, 70.9f), 1, false, {10, 20, 99, 50}},
        {cRect(-1.5f, -2.5f, 3.0f, 4.0f), 1, false, {-1, -2, 4, 6}},
    };
    // In this fixture the façade's instance is the GL back end, so the cast reaches its own
    // SetViewport and SetClipRect.
    cRenderGL* gl = static_cast<cRenderGL*>(cRender::GetInstance());
    for (const Case& c : cases)
    {
        cRender::PixelsPerPoint = c.PixelsPerPoint;
        cRenderGL_DrawingIntoFrameBuffer = c.IntoFrameBuffer;
        gl->SetViewport(c.Rect);
        GLint v[4];
        glGetIntegerv(GL_VIEWPORT, v);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(v[i], c.Box[i]) << "viewport " << i << " at " << c.PixelsPerPoint;
        // The same rectangle must give the scissor the same box as the viewport, and setting it
        // also switches the scissor test on.
        gl->SetClipRect(c.Rect);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        glGetIntegerv(GL_SCISSOR_BOX, v);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(v[i], c.Box[i]) << "scissor " << i << " at " << c.PixelsPerPoint;
    }
}

TEST_F(Device, EmptyClipRectangleOnlyDisablesTheScissor)
{
    Start();
    cRenderGL* gl = static_cast<cRenderGL*>(cRender::GetInstance());
    gl->SetClipRect(cRect(0, 0, 10, 10));
    // Forgets the enable and the box of the first call, so only the two calls under test are
    // compared.
    cRenderGLCalls::Lines.clear();
    gl->SetClipRect(cRect::Empty);
    gl->SetClipRect(cRect(5, 0, 4, 10));
    EXPECT_EQ(cRenderGLCalls::Lines, (Lines{"glDisable 0x0C11", "glDisable 0x0C11"}));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// Reads one RGBA pixel of the back buffer.
std::vector<int> Pixel(int x, int y)
{
    unsigned char p[4] = {};
    // glReadPixels counts y from the bottom row; the zeroed array reads as 0 0 0 0 if nothing is
    // written into it.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(Device, RectanglesPastTheIntRangeAreHeldInsideItAndNaNEdgesGiveAnEmptyBox)
{
    Start();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // L is 2^30, the bound each edge is held to after scaling; a width or height past the int
    // range is held to INT_MAX. For -1e30 to 1e30 both edges become -L and L, so the width of 2^31
    // becomes INT_MAX. From 3 to 3e9 at scale 2 the box starts at 6 and ends at L, so its width is
    // L - 6. Two edges above the limit give width 0, and any NaN edge gives an all-zero box.
    const GLint L = 1 << 30;
    struct Case
    {
        const char* Name;
        cRect Rect;
        int PixelsPerPoint;
        GLint Box[4];
    } cases[] = {
        {"huge", cRect(-1e30f, -1e30f, 1e30f, 1e30f), 1, {-L, -L, INT_MAX, INT_MAX}},
        {"huge, scaled", cRect(-1e30f, -1e30f, 1e30f, 1e30f), 2, {-L, -L, INT_MAX, INT_MAX}},
        {"float limits", cRect(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX), 1, {-L, -L, INT_MAX, INT_MAX}},
        {"infinite", cRect(-inf, -inf, inf, inf), 1, {-L, -L, INT_MAX, INT_MAX}},
        {"from minus infinity", cRect(-inf, 2, 20, 10), 1, {-L, 2, L + 20, 8}},
        {"past 2^31 on one side", cRect(3, 4, 3e9f, 5e9f), 2, {6, 8, L - 6, L - 8}},
        {"above the limit", cRect(2e9f, 3e9f, 4e9f, 5e9f), 1, {L, L, 0, 0}},
        {"NaN right edge", cRect(1, 2, nan, 10), 1, {0, 0, 0, 0}},
        {"NaN bottom edge", cRect(1, nan, 30, 10), 1, {0, 0, 0, 0}},
        {"infinite both ways on one edge", cRect(inf, 0, inf, 10), 1, {L, 0, 0, 10}},
    };
    cRenderGL* gl = static_cast<cRenderGL*>(cRender::GetInstance());
    // Drains errors left by earlier calls, so the check after each case sees only that case's own
    // errors.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    for (const Case& c : cases)
    {
        cRender::PixelsPerPoint = c.PixelsPerPoint;
        gl->SetClipRect(cRect(5, 5, 15, 15)); // a box the case must replace
        gl->SetClipRect(c.Rect);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST)) << c.Name;
        GLint v[4];
        glGetIntegerv(GL_SCISSOR_BOX, v);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(v[i], c.Box[i]) << c.Name << ": scissor " << i;
        // GL holds the viewport to its own bounds; it must take the box.
        gl->SetViewport(cRect(5, 5, 15, 15));
        gl->SetViewport(c.Rect);
        glGetIntegerv(GL_VIEWPORT, v);
        // GL may shrink the viewport to its own maximum, so the check is only that the box changed
        // from the preset 5, 5, 10, 10 and that there was no error. A negative width would give
        // GL_INVALID_VALUE.
        EXPECT_NE(std::vector<GLint>(v, v + 4), (std::vector<GLint>{5, 5, 10, 10})) << c.Name;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.Name;
    }
    // Restores the scale the last case changed, before the fixed-size checks that follow.
    cRender::PixelsPerPoint = 1;

    // An inverted viewport is empty rather than refused.
    gl->SetViewport(cRect(20, 10, 5, 4));
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    // Right 5 lies left of 20, so the width and height are held at 0 rather than the -15 and -6
    // that GL would refuse.
    EXPECT_EQ(std::vector<GLint>(v, v + 4), (std::vector<GLint>{20, 10, 0, 0}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A clear meant for the whole window reaches all of it after a small box.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A small red box comes first, so the green clear below covers the whole window only if the
    // huge rectangle replaced it.
    gl->SetClipRect(cRect(0, 0, 10, 10));
    gl->Clear(true, false, cColor(1, 0, 0, 1), 1.0f);
    // Edges of ±1e20 are held to ±2^30, a box that covers the whole 64 by 48 window.
    gl->SetClipRect(cRect(-1e20f, -1e20f, 1e20f, 1e20f));
    gl->Clear(true, false, cColor(0, 1, 0, 1), 1.0f);
    EXPECT_EQ(Pixel(5, 5), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(63, 47), (std::vector<int>{0, 255, 0, 255}));
    // A NaN box clears nothing.
    gl->SetClipRect(cRect(0, 0, nan, 48));
    gl->Clear(true, false, cColor(0, 0, 1, 1), 1.0f);
    EXPECT_EQ(Pixel(5, 5), (std::vector<int>{0, 255, 0, 255}));
}

TEST_F(Device, ClearSavesAndRestoresTheWriteMasks)
{
    Start();
    cRenderGL* gl = static_cast<cRenderGL*>(cRender::GetInstance());
    // With neither buffer asked for, Clear makes no GL call at all.
    gl->Clear(false, false, cColor(1, 0, 0, 1), 0.5f);
    EXPECT_TRUE(cRenderGLCalls::Lines.empty()) << "neither buffer: no GL call";

    // Partial masks are set so that the clear must open them and then put back exactly these.
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glDepthMask(GL_FALSE);
    cRenderGLCalls::Lines.clear();
    gl->Clear(true, false, cColor(0.2f, 0.4f, 0.6f, 0.8f), 0.5f);
    // Each channel is its value times 255: 0.2, 0.4, 0.6 and 0.8 give 51, 102, 153 and 204, so the
    // masked green and alpha were written too.
    EXPECT_EQ(Pixel(3, 3), (std::vector<int>{51, 102, 153, 204})) << "every channel cleared";
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(std::vector<int>(mask, mask + 4), (std::vector<int>{1, 0, 1, 0}));
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_FALSE(depthMask);
    for (const std::string& s : cRenderGLCalls::Lines)
    {
        EXPECT_NE(s.rfind("glDepthMask", 0), 0u) << "colour only leaves depth alone";
        EXPECT_NE(s.rfind("glClearDepth", 0), 0u);
    }
    // The last call puts the saved colour mask back.
    EXPECT_EQ(cRenderGLCalls::Lines.back(), "glColorMask 1 0 1 0");

    cRenderGLCalls::Lines.clear();
    gl->Clear(true, true, cColor(0, 0, 1, 1), 0.25f);
    // 0x4100 is GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT (0x4000 | 0x0100). The clear values and
    // masks are set first, the single glClear follows, and the masks are then restored as found.
    EXPECT_EQ(cRenderGLCalls::Lines,
              (Lines{"glClearColor 0 0 1 1", "glColorMask 1 1 1 1", "glClearDepth 0.25", "glDepthMask 1",
                     "glClear 0x4100", "glColorMask 1 0 1 0", "glDepthMask 0"}))
        << "one clear of colour and depth, never stencil";
    float depth = 0;
    // Read back as float with a tolerance, since the stored depth need not be exactly 0.25.
    glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-6f);
    EXPECT_EQ(Pixel(10, 10), (std::vector<int>{0, 0, 255, 255}));

    cRenderGLCalls::Lines.clear();
    gl->Clear(false, true, cColor(0, 0, 0, 0), 1.0f);
    // Depth only: there is no colour call, and 0x0100 is GL_DEPTH_BUFFER_BIT alone.
    EXPECT_EQ(cRenderGLCalls::Lines,
              (Lines{"glClearDepth 1", "glDepthMask 1", "glClear 0x0100", "glDepthMask 0"}));
    glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
    EXPECT_EQ(Pixel(10, 10), (std::vector<int>{0, 0, 255, 255})) << "colour kept";
}

TEST_F(Device, ClipRectangleLimitsTheClear)
{
    Start();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    cRender::Clear(true, false, cColor(0, 1, 0, 1), 1.0f);
    // Through the façade the box covers columns 0 to 9, so x = 10 is the first column left green.
    cRender::SetClipRect(cRect(0, 0, 10, 10));
    cRender::Clear(true, false, cColor(1, 0, 0, 1), 1.0f);
    EXPECT_EQ(Pixel(5, 5), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(20, 20), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(10, 5), (std::vector<int>{0, 255, 0, 255})) << "the box is 10 wide";
}

TEST_F(Device, BeginFrameSwitchesSRGBOnlyOnChange)
{
    Start();
    cSettings* settings = cSettings::GetInstance();
    settings->GammaCorrection = false;
    // The setting is unchanged from what the device last applied, so only EndFrame's glFinish is
    // recorded.
    cRender::BeginFrame();
    cRender::EndFrame();
    Lines none = cRenderGLCalls::Lines;
    EXPECT_EQ(none, (Lines{"glFinish"})) << "unchanged setting: no switch";

    settings->GammaCorrection = true;
    cRenderGLCalls::Lines.clear();
    cRenderGL* gl = static_cast<cRenderGL*>(cRender::GetInstance());
    // The device remembers the setting it applied, so of two frames in a row only the first issues
    // glEnable of GL_FRAMEBUFFER_SRGB (0x8DB9).
    gl->BeginFrame();
    gl->BeginFrame();
    EXPECT_EQ(cRenderGLCalls::Lines, (Lines{"glEnable 0x8DB9"}));
    EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB));

    settings->GammaCorrection = false;
    cRenderGLCalls::Lines.clear();
    // Turning the setting off again costs one glDisable, however many frames follow.
    gl->BeginFrame();
    gl->BeginFrame();
    EXPECT_EQ(cRenderGLCalls::Lines, (Lines{"glDisable 0x8DB9"}));
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
}

TEST_F(Device, EndFrameSwapsTheShellsDrawableAndWaits)
{
    Start();
    // Yellow is cleared before the frame, so the window shows it only if EndFrame swapped in the
    // buffer the clear wrote.
    cRender::Clear(true, false, cColor(1, 1, 0, 1), 1.0f);
    cRender::BeginFrame();
    cRenderGLCalls::Lines.clear();
    cRender::EndFrame();
    EXPECT_EQ(cRenderGLCalls::Lines, (Lines{"glFinish"}));
    EXPECT_EQ(Context.WindowPixel(1, 1), 0xFFFF00u) << "the cleared picture reached the window";
    cRenderGLCalls::Lines.clear();
    // Finish on its own also issues exactly one glFinish.
    cRender::Finish();
    EXPECT_EQ(cRenderGLCalls::Lines, (Lines{"glFinish"}));
}

} // namespace
