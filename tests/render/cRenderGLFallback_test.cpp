// Capability fallbacks: each case hides extensions with Mesa's
// MESA_EXTENSION_OVERRIDE before its context exists. Needs a fresh process
// per case (ctest runs each alone): the extension list is read once per
// process.
#include "core/cLog.h"
#include "render/cRenderGL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include "cRenderGLContext.h"

using namespace quorl;

namespace
{
class Fallback : public ::testing::Test
{
  protected:
    void Open(const char* hidden)
    {
        setenv("MESA_EXTENSION_OVERRIDE", hidden, 1);
        QUORL_OPEN_GL(Context, 16, 16);
    }
    void TearDown() override
    {
        cRender::Free();
        Context.Close();
        unsetenv("MESA_EXTENSION_OVERRIDE");
    }
    static std::string Log() { return cLog::GetText().c_str(); }
    cRenderGLContext Context;
};

TEST_F(Fallback, NoVertexArrayObjectsFailsInitAndKeepsTheBackEnd)
{
    Open("-GL_ARB_vertex_array_object");
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_FALSE(glExt_IsSupported("GL_ARB_vertex_array_object"));
    EXPECT_FALSE(cRender::Init(0));
    std::string log = Log();
    // Mesa hides a few more names along with it; the missing feature comes first.
    const std::string unsupported = " OpenGL | Unsupported features:\r\n";
    size_t at = log.find(unsupported);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(log.find(" OpenGL | Vertex Array Object\r\n"), at + unsupported.size())
        << "listed first under the unsupported and not among the supported";
    ASSERT_NE(cRender::GetInstance(), nullptr) << "the failed back end stays installed";
    EXPECT_STREQ(cRender::GetVendor().c_str(), "") << "Init released what it made";
    EXPECT_EQ(cRender::GetMRTCount(), 0);
    EXPECT_FALSE(cRender::Init(0));
    EXPECT_EQ(log.find("Registering vertex formats..."), std::string::npos);
}

TEST_F(Fallback, NoCompressionGivesDashes)
{
    Open("-GL_EXT_texture_compression_s3tc -GL_ANGLE_texture_compression_dxt3 "
         "-GL_ANGLE_texture_compression_dxt5 -GL_EXT_texture_compression_dxt1");
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_TRUE(cRender::Init(0));
    EXPECT_NE(Log().find(" OpenGL | Texture Compression: -/-/-/-\r\n"), std::string::npos);
    EXPECT_FALSE(glExt_Supported::TextureCompressionDXT1);
}

TEST_F(Fallback, OptionalFeaturesLeaveNoLine)
{
    Open("-GL_EXT_texture_filter_anisotropic -GL_ARB_tessellation_shader");
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_TRUE(cRender::Init(0));
    std::string log = Log();
    EXPECT_EQ(log.find("Anisotropic filtering"), std::string::npos);
    EXPECT_EQ(log.find("Tessellation shader"), std::string::npos);
    EXPECT_EQ(log.find("Unsupported features:"), std::string::npos);
    EXPECT_EQ(glExt_Supported::MaxAnisotropy, 0);
    EXPECT_FALSE(glExt_Supported::TessellationShader);

    // Without anisotropy an anisotropic sampler writes none.
    cRender::Stub* gl = cRender::GetInstance();
    int s = gl->GetSamplerStateID(cFilter::TrilinearAniso, cAddressMode::Wrap, cAddressMode::Wrap,
                                  cAddressMode::Wrap);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    int applied = -1;
    cRenderGL_ApplySamplerState(GL_TEXTURE_2D, s, 4, &applied);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &name);
}

} // namespace
