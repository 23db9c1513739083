// GL shader templates without the shading-language include extension: the
// template text replaces its include line. This Mesa cannot hide the
// extension (its override refuses it and drops other extensions), so the
// back end's capability flag is cleared and the templates loaded again.
#include "cRenderGLTestKit.h"

#include "render/cVertex.h"

using namespace quorl;

namespace
{
class TextInclude : public glkit::GLTest
{
  protected:
    void SetUp() override
    {
        glkit::GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        glExt_Supported::Include = false;
        cRenderGL_LoadTemplates();
    }
    void SetUpFiles() override
    {
        glkit::WriteFile("data/Shaders/Template.glsl", glkit::TemplateShader);
        glkit::CopyRepoFile("data/Shaders/Templates/Pixel2D.glsl");
    }
};
} // namespace

TEST_F(TextInclude, TheTemplateTextStandsInPlaceOfItsMarker)
{
    ASSERT_FALSE(glExt_Supported::Include);
    glkit::UseViewer(cVec3(0, 0, 5));
    int sh = cRender::GetShaderID("Template", cVertex::PositionColored::FormatID, nullptr, nullptr);
    ASSERT_GE(sh, 0);

    GLint length = 0;
    glGetShaderiv(s_Shaders[sh].VertexShader, GL_SHADER_SOURCE_LENGTH, &length);
    std::string vs(static_cast<size_t>(length), '\0');
    glGetShaderSource(s_Shaders[sh].VertexShader, length, nullptr, &vs[0]);
    EXPECT_EQ(vs.find("#extension"), std::string::npos);
    EXPECT_EQ(vs.find("#include"), std::string::npos);
    EXPECT_NE(vs.find("vec4 PixelToClip(vec3 pos)"), std::string::npos) << vs;

    const unsigned red = 0xFF0000FFu;
    DrawPixelRect(sh, 32, 64, red); // the left half
    EXPECT_EQ(ReadPixel(16, 32), red);
    EXPECT_EQ(ReadPixel(48, 32), 0xFF000000u);
}

TEST_F(TextInclude, AnEditedTemplateReachesShadersAtReload)
{
    glkit::UseViewer(cVec3(0, 0, 5));
    int sh = cRender::GetShaderID("Template", cVertex::PositionColored::FormatID, nullptr, nullptr);
    ASSERT_GE(sh, 0);
    // The mapping now moves everything one half of the window to the right.
    std::string moved = glkit::ReadRepoFile("data/Shaders/Templates/Pixel2D.glsl");
    size_t at = moved.find("return vec4(pos, 1.0)");
    ASSERT_NE(at, std::string::npos);
    moved.replace(at, 21, "return vec4(pos + vec3(32.0, 0.0, 0.0), 1.0)");
    glkit::WriteFile("data/Shaders/Templates/Pixel2D.glsl", moved);
    cRender::ReloadShaders();

    const unsigned red = 0xFF0000FFu;
    DrawPixelRect(sh, 32, 64, red); // the left half
    EXPECT_EQ(ReadPixel(16, 32), 0xFF000000u);
    EXPECT_EQ(ReadPixel(48, 32), red);
}
