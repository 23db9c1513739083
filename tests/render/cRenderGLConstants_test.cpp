// GL back end, constants, automatic constants and texture binding, on real
// GL (Xvfb, Mesa): values read back with glGetUniform, the matrix layout as
// GLSL sees it, the 21 automatic constants against the camera and the
// façade's matrices, and texture binding with its lazy reload.
#include "cRenderGLTestKit.h"

#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cTimer.h"
#include "io/cIOImage.h"
#include "io/cImage.h"
#include "render/cVertex.h"

using namespace quorl;

namespace
{
// Every value form once, each one used so GL keeps it.
const char* const ValuesShader = R"(// One uniform of every value form.

// Vertex shader
in vec3 Pos;

void main()
{
    gl_Position = vec4(Pos, 1.0);
}

// Fragment shader
out vec4 FragColor;
uniform int c_I;
uniform float c_F;
uniform vec2 c_V2;
uniform vec3 c_V3;
uniform vec4 c_V4;
uniform mat3 c_M3;
uniform mat4 c_M4;
uniform float c_FA[3];
uniform vec2 c_V2A[2];
uniform vec3 c_V3A[2];
uniform vec4 c_V4A[2];

void main()
{
    float s = float(c_I) + c_F + c_FA[0] + c_FA[1] + c_FA[2];
    vec4 v = vec4(c_V2 + c_V2A[0] + c_V2A[1], 0.0, 0.0) + vec4(c_V3 + c_V3A[0] + c_V3A[1], 0.0);
    v += c_V4 + c_V4A[0] + c_V4A[1];
    FragColor = vec4(s) + v * c_M4 + vec4(vec3(1.0) * c_M3, 0.0);
}
)";

// A single constant, to write through another shader's IDs.
const char* const OneShader = R"(// One vector constant.

// Vertex shader
in vec3 Pos;

void main()
{
    gl_Position = vec4(Pos, 1.0);
}

// Fragment shader
out vec4 FragColor;
uniform vec4 c_Only;

void main()
{
    FragColor = c_Only;
}
)";

const char* const AutoShader = R"(// Every automatic constant, each one used.

// Vertex shader
in vec3 Pos;

void main()
{
    gl_Position = vec4(Pos, 1.0);
}

// Fragment shader
out vec4 FragColor;
uniform float g_ViewportWidth;
uniform float g_ViewportHeight;
uniform float g_ViewportInvWidth;
uniform float g_ViewportInvHeight;
uniform mat4 g_WorldMatrix;
uniform mat4 g_WorldMatrixInverse;
uniform vec3 g_ViewerPos;
uniform mat4 g_WorldViewMatrix;
uniform mat4 g_ViewProjectionMatrix;
uniform mat4 g_WorldViewProjectionMatrix;
uniform mat4 g_ProjectionMatrix;
uniform mat4 g_ScreenMatrix;
uniform mat4 g_ScreenMatrixInverse;
uniform mat3 g_NormalMatrix;
uniform mat3 g_NormalViewMatrix;
uniform float g_TimeSec;
uniform float g_FrameTimeSec;
uniform mat4 g_TextureMatrix0;
uniform mat4 g_TextureMatrix1;
uniform mat4 g_TextureMatrix2;
uniform mat4 g_TextureMatrix3;

void main()
{
    float s = g_ViewportWidth + g_ViewportHeight + g_ViewportInvWidth + g_ViewportInvHeight + g_TimeSec +
              g_FrameTimeSec;
    vec4 v = vec4(1.0) * g_WorldMatrix * g_WorldMatrixInverse * g_WorldViewMatrix * g_ViewProjectionMatrix;
    v = v * g_WorldViewProjectionMatrix * g_ProjectionMatrix * g_ScreenMatrix * g_ScreenMatrixInverse;
    v = v * g_TextureMatrix0 * g_TextureMatrix1 * g_TextureMatrix2 * g_TextureMatrix3;
    vec3 n = vec3(1.0) * g_NormalMatrix * g_NormalViewMatrix + g_ViewerPos;
    FragColor = vec4(s) + v + vec4(n, 0.0);
}
)";

const char* const TwoSamplersShader = R"(// Two textures added.

// Vertex shader
in vec3 Pos;
in vec2 TexCoord;
out vec2 vTexCoord;

void main()
{
    gl_Position = vec4(Pos, 1.0);
    vTexCoord = TexCoord;
}

// Fragment shader
in vec2 vTexCoord;
out vec4 FragColor;
uniform sampler2D s_First;
uniform sampler2D s_Second;

void main()
{
    FragColor = texture(s_First, vTexCoord) + texture(s_Second, vTexCoord);
}
)";

class Constants : public glkit::GLTest
{
  protected:
    void SetUpFiles() override
    {
        glkit::WriteFile("data/Shaders/Values.glsl", ValuesShader);
        glkit::WriteFile("data/Shaders/One.glsl", OneShader);
        glkit::WriteFile("data/Shaders/Auto.glsl", AutoShader);
        glkit::WriteFile("data/Shaders/TwoSamplers.glsl", TwoSamplersShader);
    }
    // Returns the shader ID for a file name, linked against PositionOnly by default to match the
    // Pos-only vertex inputs of these sources, and is negative on failure.
    static int Get(const char* name, int format = cVertex::PositionOnly::FormatID)
    {
        return cRender::GetShaderID(name, format, nullptr, nullptr);
    }
    // This is GL's own uniform location in the program, independent of the back end's constant
    // IDs.
    static GLint Loc(int shader, const char* name)
    {
        return glGetUniformLocation(s_Shaders[shader].Program, name);
    }
    static std::vector<float> Floats(int shader, const char* name, int n)
    {
        // The vector is prefilled with -12345 so that a float GL did not write stands out instead
        // of reading as 0.
        std::vector<float> v(static_cast<size_t>(n), -12345.0f);
        glGetUniformfv(s_Shaders[shader].Program, Loc(shader, name), v.data());
        return v;
    }
    // GLSL m[c][r] (at c * n + r) must equal the framework's (r, c).
    static void ExpectMat4(int shader, const char* name, const cMat4& m)
    {
        std::vector<float> a = Floats(shader, name, 16);
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                EXPECT_FLOAT_EQ(a[static_cast<size_t>(c * 4 + r)], m.m[r][c])
                    << name << " (" << r << ", " << c << ")";
    }
    static void ExpectMat3(int shader, const char* name, const cMat3& m)
    {
        std::vector<float> a = Floats(shader, name, 9);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                EXPECT_FLOAT_EQ(a[static_cast<size_t>(c * 3 + r)], m.m[r][c])
                    << name << " (" << r << ", " << c << ")";
    }
    // Fills m[r][c] with base + 4r + c, so all 16 entries differ (base 10 gives 10 to 25) and a
    // transposed or shifted upload fails.
    static cMat4 Sample(float base)
    {
        cMat4 m;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                m.m[r][c] = base + static_cast<float>(r * 4 + c);
        return m;
    }
    // One sampler state for the texture tests; SetTexture below binds only when given one.
    static int SamplerState()
    {
        return cRender::GetSamplerStateID(cFilter::Trilinear, cAddressMode::Wrap, cAddressMode::Wrap,
                                          cAddressMode::Wrap);
    }
    // A 4 × 4 RGBA8 image with one mip level, with all 4 × 4 × 4 = 64 bytes set to value.
    static cImage Checker(unsigned char value)
    {
        cImage image;
        image.Create(cFormat::Rgba8, 4, 4, 1, 1);
        memset(image.Pixels, value, 64);
        return image;
    }
};
} // namespace

// First, so that in a one-process run no test has set a viewer yet.
TEST_F(Constants, WithoutAViewerTheViewerConstantsAreSkippedTheOthersSent)
{
    if (cRender::GetViewer()) GTEST_SKIP() << "a viewer was set by an earlier test of this process";
    int sh = Get("Auto");
    ASSERT_GE(sh, 0);
    // With no viewer, the world matrix still reaches g_WorldMatrix, while the viewport, viewer
    // position and screen matrix stay at GL's initial zeros.
    cMat4 world = cMat4::Translation(1, 2, 3);
    cRender::SetWorldMatrix(world);
    cRender::SetShader(sh);
    ExpectMat4(sh, "g_WorldMatrix", world);
    EXPECT_EQ(Floats(sh, "g_ViewportWidth", 1)[0], 0.0f);
    EXPECT_EQ(Floats(sh, "g_ViewerPos", 3)[2], 0.0f);
    ExpectMat4(sh, "g_ScreenMatrix", cMat4::Zero);
}

TEST_F(Constants, EveryValueFormReachesItsUniform)
{
    int sh = Get("Values");
    ASSERT_GE(sh, 0);
    cRender::SetShader(sh);
    // Constant IDs come from the shader by uniform name, and each SetShaderConst overload then
    // writes its value form through that ID.
    auto id = [sh](const char* name) { return cRender::GetShaderConstID(sh, name, nullptr); };
    cRender::SetShaderConst(id("c_I"), 7);
    cRender::SetShaderConst(id("c_F"), 2.5f);
    cRender::SetShaderConst(id("c_V2"), cVec2(1, 2));
    cRender::SetShaderConst(id("c_V3"), cVec3(3, 4, 5));
    cRender::SetShaderConst(id("c_V4"), cVec4(6, 7, 8, 9));
    cMat3 m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    cRender::SetShaderConst(id("c_M3"), m3);
    cMat4 m4 = cMat4::Translation(10, 20, 30);
    cRender::SetShaderConst(id("c_M4"), m4);
    const float fa[3] = {0.5f, 1.5f, 2.5f};
    cRender::SetShaderConst(id("c_FA"), fa, 3);
    const cVec2 v2a[2] = {cVec2(1, 2), cVec2(3, 4)};
    cRender::SetShaderConst(id("c_V2A"), v2a, 2);
    const cVec3 v3a[2] = {cVec3(1, 2, 3), cVec3(4, 5, 6)};
    cRender::SetShaderConst(id("c_V3A"), v3a, 2);
    const cVec4 v4a[2] = {cVec4(1, 2, 3, 4), cVec4(5, 6, 7, 8)};
    cRender::SetShaderConst(id("c_V4A"), v4a, 2);

    GLint i = 0;
    glGetUniformiv(s_Shaders[sh].Program, Loc(sh, "c_I"), &i);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(Floats(sh, "c_F", 1)[0], 2.5f);
    EXPECT_EQ(Floats(sh, "c_V2", 2), (std::vector<float>{1, 2}));
    EXPECT_EQ(Floats(sh, "c_V3", 3), (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(Floats(sh, "c_V4", 4), (std::vector<float>{6, 7, 8, 9}));
    ExpectMat3(sh, "c_M3", m3);
    ExpectMat4(sh, "c_M4", m4);
    // The translation in the framework's fourth row is GLSL's m[0..2][3].
    std::vector<float> a = Floats(sh, "c_M4", 16);
    // GLSL stores column c of the framework's row 3 at index c * 4 + 3, so the x, y and z
    // translation sits at indices 3, 7 and 11.
    EXPECT_EQ(a[3], 10.0f);
    EXPECT_EQ(a[7], 20.0f);
    EXPECT_EQ(a[11], 30.0f);
    // Single array elements are looked up by their indexed names, so the last element of each
    // array is read on its own.
    EXPECT_EQ(Floats(sh, "c_FA[2]", 1)[0], 2.5f);
    EXPECT_EQ(Floats(sh, "c_V2A[1]", 2), (std::vector<float>{3, 4}));
    EXPECT_EQ(Floats(sh, "c_V3A[1]", 3), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(Floats(sh, "c_V4A[1]", 4), (std::vector<float>{5, 6, 7, 8}));

    // The façade's colour and rectangle forms arrive as 4-vectors.
    cRender::SetShaderConst(id("c_V4"), cRect(1, 2, 3, 4));
    EXPECT_EQ(Floats(sh, "c_V4", 4), (std::vector<float>{1, 2, 3, 4}));
}

TEST_F(Constants, IDsActOnTheCurrentShaderAndInvalidOnesDoNothing)
{
    int values = Get("Values");
    int one = Get("One");
    // One declares a single constant, so c_Only gets ID 0.
    int only = cRender::GetShaderConstID(one, "c_Only", nullptr);
    ASSERT_EQ(only, 0);
    int valuesFirst = 0; // constant 0 of Values, whatever it is
    cRender::SetShader(one);
    cRender::SetShaderConst(valuesFirst, cVec4(1, 2, 3, 4)); // Values' ID, One's uniform
    EXPECT_EQ(Floats(one, "c_Only", 4), (std::vector<float>{1, 2, 3, 4}));
    cRender::SetShaderConst(5, cVec4(9, 9, 9, 9)); // One has no constant 5
    // A negative ID is ignored too, so c_Only keeps 1, 2, 3, 4.
    cRender::SetShaderConst(-1, cVec4(9, 9, 9, 9));
    EXPECT_EQ(Floats(one, "c_Only", 4), (std::vector<float>{1, 2, 3, 4}));
    cRender::SetShader(-1);
    cRender::SetShaderConst(only, cVec4(8, 8, 8, 8)); // no shader bound
    EXPECT_EQ(Floats(one, "c_Only", 4), (std::vector<float>{1, 2, 3, 4}));
    // None of the ignored writes may leave a GL error behind.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Each lookup gives -1: c_Unused is not a uniform of Values, an empty name matches nothing,
    // shader -1 has no constants, and c_F is a float, not a sampler.
    EXPECT_EQ(cRender::GetShaderConstID(values, "c_Unused", nullptr), -1);
    EXPECT_EQ(cRender::GetShaderConstID(values, "", nullptr), -1);
    EXPECT_EQ(cRender::GetShaderConstID(-1, "c_F", nullptr), -1);
    EXPECT_EQ(cRender::GetSamplerID(values, "c_F", nullptr), -1);
}

TEST_F(Constants, AutomaticConstantsFollowTheCameraTheMatricesAndTheClock)
{
    int sh = Get("Auto");
    ASSERT_GE(sh, 0);
    // Auto declares and uses all 21 automatic uniforms, so each one stays active in the program
    // and is found.
    ASSERT_EQ(s_Shaders[sh].AutoConsts.Count(), 21);
    // The kit's viewer is set up from (1, 2, 5), as the g_ViewerPos check confirms. The viewport
    // checks expect 64 × 64, so the inverse sizes are 1/64 = 0.015625.
    cViewer* viewer = glkit::UseViewer(cVec3(1, 2, 5));
    // A rotation followed by a translation, so the world matrix differs from its inverse and from
    // identity in every check.
    cMat4 world = cMat4::RotationZ(30.0f) * cMat4::Translation(4, 5, 6);
    cRender::SetWorldMatrix(world);
    for (int k = 0; k < 4; k++)
        cRender::SetTextureMatrix(Sample(10.0f * k), k);
    // Unbinding first makes SetShader(sh) a real change of shader before the values are read back.
    cRender::SetShader(-1);
    cRender::SetShader(sh);

    EXPECT_FLOAT_EQ(Floats(sh, "g_ViewportWidth", 1)[0], 64.0f);
    EXPECT_FLOAT_EQ(Floats(sh, "g_ViewportHeight", 1)[0], 64.0f);
    EXPECT_FLOAT_EQ(Floats(sh, "g_ViewportInvWidth", 1)[0], 1.0f / 64);
    EXPECT_FLOAT_EQ(Floats(sh, "g_ViewportInvHeight", 1)[0], 1.0f / 64);
    ExpectMat4(sh, "g_WorldMatrix", world);
    ExpectMat4(sh, "g_WorldMatrixInverse", cRender::GetWorldMatrixInverse());
    EXPECT_EQ(Floats(sh, "g_ViewerPos", 3), (std::vector<float>{1, 2, 5}));
    // The products follow the framework's row-vector order: world first, then view, then
    // projection.
    ExpectMat4(sh, "g_WorldViewMatrix", world * viewer->View);
    ExpectMat4(sh, "g_ViewProjectionMatrix", viewer->ViewProj);
    ExpectMat4(sh, "g_WorldViewProjectionMatrix", world * viewer->ViewProj);
    ExpectMat4(sh, "g_ProjectionMatrix", viewer->Proj);
    ExpectMat4(sh, "g_ScreenMatrix", viewer->Screen);
    ExpectMat4(sh, "g_ScreenMatrixInverse", viewer->ScreenInverse);
    ExpectMat3(sh, "g_NormalMatrix", cRender::GetNormalMatrix());
    // The normal-view matrix is the normal matrix times the 3 × 3 part of the view.
    ExpectMat3(sh, "g_NormalViewMatrix", cRender::GetNormalMatrix() * viewer->View.GetMat3());
    // The clock constants equal cTimer's current values, because no frame is stepped in between.
    EXPECT_FLOAT_EQ(Floats(sh, "g_TimeSec", 1)[0], cTimer::GetTimeSec());
    EXPECT_FLOAT_EQ(Floats(sh, "g_FrameTimeSec", 1)[0], cTimer::GetFrameTimeSec());
    const char* texture[4] = {"g_TextureMatrix0", "g_TextureMatrix1", "g_TextureMatrix2", "g_TextureMatrix3"};
    for (int k = 0; k < 4; k++)
        ExpectMat4(sh, texture[k], Sample(10.0f * k));

    // A new world matrix reaches the bound shader at once.
    cRender::SetWorldMatrix(cMat4::Identity);
    ExpectMat4(sh, "g_WorldMatrix", cMat4::Identity);

    // An orthographic camera sees from far behind along its view axis.
    viewer->State.IsOrtho = true;
    viewer->Update();
    cRender::SetViewer(viewer);
    std::vector<float> pos = Floats(sh, "g_ViewerPos", 3);
    EXPECT_EQ(pos[0], 0.0f);
    EXPECT_EQ(pos[1], 0.0f);
    EXPECT_FLOAT_EQ(pos[2], 100000000.0f);
    // The camera goes back to perspective so that later tests in the process see it as it was.
    viewer->State.IsOrtho = false;
    viewer->Update();
}

TEST_F(Constants, SetTextureNeedsASamplerStateThenBindsOnTheSamplersUnit)
{
    int sh = Get("TwoSamplers", cVertex::PositionTextured::FormatID);
    ASSERT_GE(sh, 0);
    cRender::SetShader(sh);
    int second = cRender::GetSamplerID(sh, "s_Second", nullptr);
    int unit = s_Shaders[sh].Samplers[second].Unit;
    cImage image = Checker(200);
    // The texture is added without a sampler state, so SetTexture without one must neither switch
    // the active unit nor bind anything.
    int tex = cRender::GetInstance()->AddTexture(image); // no sampler state yet
    ASSERT_GE(tex, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    cRender::GetInstance()->SetTexture(second, tex);
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);

    int state = SamplerState();
    // With the state given, the texture is bound on GL_TEXTURE0 plus the unit the shader assigned
    // to s_Second.
    cRender::SetTexture(second, tex, state);
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0 + unit));
    EXPECT_EQ(static_cast<GLuint>(GetInt(GL_TEXTURE_BINDING_2D)), s_Textures[tex].Name);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR); // one level: linear
    // Changed behind the back end's back: the same state is not written again.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    cRender::SetTexture(second, tex, state);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);

    cRender::SetTexture(2, tex, state); // no such sampler
    cRender::SetTexture(second, 99, state);
    // Neither sampler 2 nor texture 99 exists, and both calls leave the earlier binding in place.
    EXPECT_EQ(static_cast<GLuint>(GetInt(GL_TEXTURE_BINDING_2D)), s_Textures[tex].Name);
}

TEST_F(Constants, AnUnloadedFileTextureReloadsOnItsUnitAndAFailedReloadWaits)
{
    int sh = Get("TwoSamplers", cVertex::PositionTextured::FormatID);
    cRender::SetShader(sh);
    int second = cRender::GetSamplerID(sh, "s_Second", nullptr);
    int unit = s_Shaders[sh].Samplers[second].Unit;
    ASSERT_TRUE(cIO::SaveImage((glkit::Root() + "/data/Textures/a.png").c_str(), Checker(90)));
    int state = SamplerState();
    // A file texture loaded by its path under the kit's root. UnloadTextures then drops its GL
    // object, which shows as Target 0.
    int tex = cRender::GetTextureID("data/Textures/a.png", state);
    ASSERT_GE(tex, 0);
    cRender::UnloadTextures();
    EXPECT_EQ(s_Textures[tex].Target, 0u);

    glActiveTexture(GL_TEXTURE0);
    // The next SetTexture loads the texture again on demand, on the sampler's unit, and binds it.
    cRender::SetTexture(second, tex, state);
    ASSERT_EQ(s_Textures[tex].Target, static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0 + unit));
    EXPECT_EQ(static_cast<GLuint>(GetInt(GL_TEXTURE_BINDING_2D)), s_Textures[tex].Name);

    // The file goes: the lazy reload fails once and is not tried again...
    cRender::UnloadTextures();
    glkit::RemoveFile("data/Textures/a.png");
    glBindTexture(GL_TEXTURE_2D, 0);
    // With the file removed the reload fails: nothing is bound and LazyReloadFailed is set.
    cRender::SetTexture(second, tex, state);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_TRUE(s_Textures[tex].LazyReloadFailed);
    ASSERT_TRUE(cIO::SaveImage((glkit::Root() + "/data/Textures/a.png").c_str(), Checker(90)));
    // The file is back, but SetTexture does not retry while the flag is set, so the texture stays
    // unloaded.
    cRender::SetTexture(second, tex, state);
    EXPECT_EQ(s_Textures[tex].Target, 0u);
    // ...until an explicit reload.
    EXPECT_TRUE(cRender::ReloadTexture(tex));
    // After ReloadTexture succeeds, SetTexture binds the texture again under a non-zero GL name.
    cRender::SetTexture(second, tex, state);
    EXPECT_EQ(static_cast<GLuint>(GetInt(GL_TEXTURE_BINDING_2D)), s_Textures[tex].Name);
    EXPECT_NE(s_Textures[tex].Name, 0u);
}
