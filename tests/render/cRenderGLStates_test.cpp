// GL state objects under Xvfb with llvmpipe: de-duplication, what each state
// leaves in GL (glGet), blend and depth results read back from fixed-function
// quads, sampler writes per texture target, cull and wireframe, and the IDs
// that must make no GL call (counted through cRenderGLCalls.h).
#include "cRenderGLCalls.h"
#include "core/cColor.h"
#include "core/cRect.h"
#include "render/cRenderGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include "cRenderGLContext.h"

using namespace quorl;

namespace
{
using Lines = std::vector<std::string>;
using Rgba = std::vector<int>;

// Reads one integer GL state. v starts at 0, so a query that GL rejects without writing returns 0
// instead of garbage.
GLint GetInt(GLenum name)
{
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// Reads one RGBA8 pixel from the current read buffer, in window coordinates with the origin at the
// bottom left. The bytes are widened to int so they compare directly with Rgba literals.
Rgba Pixel(int x, int y)
{
    unsigned char p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

// A quad over the whole viewport at NDC depth z, without a shader.
void Quad(float r, float g, float b, float a, float z)
{
    // The colour is set before the vertices, so all four take it. The vertices run (-1,-1),
    // (1,-1), (1,1), (-1,1): counter-clockwise on screen, which makes the quad a front face under
    // GL's default winding. Because it spans the whole viewport, any sampled pixel is covered.
    glBegin(GL_QUADS);
    glColor4f(r, g, b, a);
    glVertex3f(-1, -1, z);
    glVertex3f(1, -1, z);
    glVertex3f(1, 1, z);
    glVertex3f(-1, 1, z);
    glEnd();
}

// The tolerance of 1 absorbs 8-bit rounding. For example, alpha 0.5 gives 127.5, which an
// implementation may store as 127 or 128.
void ExpectNear(const Rgba& got, const Rgba& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_NEAR(got[i], want[i], 1) << what << " channel " << i;
}

// Each test gets a fresh 32x32 context, a renderer initialised on it and an empty GL call log. The
// context is opened before cRender::Init, and the renderer is freed before that context is closed.
class GLStates : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        QUORL_OPEN_GL(Context, 32, 32);
        ASSERT_TRUE(cRender::Init(0));
        Gl = cRender::GetInstance();
        Gl->SetViewport(cRect(0, 0, 32, 32));
        // Clears the calls made by Init and SetViewport, so each test's expected call lists hold
        // only its own calls.
        cRenderGLCalls::Lines.clear();
    }
    void TearDown() override
    {
        cRender::Free();
        Context.Close();
    }
    cRenderGLContext Context;
    cRender::Stub* Gl = nullptr;
};

TEST_F(GLStates, BlendStatesAreSharedAndSetWhatTheySay)
{
    // A write mask of 15 enables all four channels; mask 7 is checked below to switch alpha writes
    // off. Asking again with identical arguments must return the same ID rather than create a
    // second state.
    int alpha = Gl->GetBlendStateID(cBlendFactor::SrcAlpha, cBlendFactor::InvSrcAlpha, cBlendMode::Add, 15);
    EXPECT_EQ(Gl->GetBlendStateID(cBlendFactor::SrcAlpha, cBlendFactor::InvSrcAlpha, cBlendMode::Add, 15),
              alpha);
    int noAlpha = Gl->GetBlendStateID(cBlendFactor::SrcAlpha, cBlendFactor::InvSrcAlpha, cBlendMode::Add, 7);
    EXPECT_NE(noAlpha, alpha);
    // One and Zero with Max is the state that switches blending off. The check at 107 shows its
    // equation is never sent to GL.
    int off = Gl->GetBlendStateID(cBlendFactor::One, cBlendFactor::Zero, cBlendMode::Max, 15);
    // Enum values outside the known range make no state and return -1.
    EXPECT_EQ(
        Gl->GetBlendStateID(static_cast<cBlendFactor::Enum>(11), cBlendFactor::Zero, cBlendMode::Add, 15),
        -1);
    EXPECT_EQ(
        Gl->GetBlendStateID(cBlendFactor::One, cBlendFactor::Zero, static_cast<cBlendMode::Enum>(5), 15), -1);

    Gl->SetBlendState(noAlpha);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(GetInt(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // GLboolean values are widened to int by the vector's range constructor, so they compare
    // against {1,1,1,0}.
    EXPECT_EQ(Rgba(mask, mask + 4), (Rgba{1, 1, 1, 0})) << "mask 7: alpha writes off";

    cRenderGLCalls::Lines.clear();
    Gl->SetBlendState(off);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(Rgba(mask, mask + 4), (Rgba{1, 1, 1, 1}));
    EXPECT_EQ(cRenderGLCalls::Lines, (Lines{"glDisable 0x0BE2", "glColorMask 1 1 1 1"}))
        << "One, Zero: factors and equation untouched";

    Gl->SetBlendState(noAlpha);
    cRenderGLCalls::Lines.clear();
    // -1 writes exactly the calls of the explicit "off" state, even though no state with that ID
    // was made.
    Gl->SetBlendState(-1);
    EXPECT_EQ(cRenderGLCalls::Lines, (Lines{"glDisable 0x0BE2", "glColorMask 1 1 1 1"}));

    cRenderGLCalls::Lines.clear();
    // Unlike -1, IDs outside the table are dropped silently, with no disable and no colour-mask
    // write.
    Gl->SetBlendState(-2);
    Gl->SetBlendState(3);
    EXPECT_TRUE(cRenderGLCalls::Lines.empty()) << "three states exist: -2 and 3 are ignored";
}

TEST_F(GLStates, BlendResultsReadBack)
{
    struct Case
    {
        cBlendFactor::Enum Src, Dst;
        cBlendMode::Enum Mode;
        Rgba Expected;
    } cases[] = {
        // Destination (0.2, 0.4, 0.6, 1), source (1, 0, 0.2, 0.5).
        {cBlendFactor::SrcAlpha, cBlendFactor::InvSrcAlpha, cBlendMode::Add, {153, 51, 102, 191}},
        {cBlendFactor::One, cBlendFactor::One, cBlendMode::Max, {255, 102, 153, 255}},
        {cBlendFactor::One, cBlendFactor::One, cBlendMode::Min, {51, 0, 51, 128}},
        {cBlendFactor::One, cBlendFactor::One, cBlendMode::RevSubtract, {0, 102, 102, 128}},
        {cBlendFactor::One, cBlendFactor::Zero, cBlendMode::Subtract, {255, 0, 51, 128}},
        {cBlendFactor::DestColor, cBlendFactor::Zero, cBlendMode::Add, {51, 0, 31, 128}},
    };
    for (const Case& c : cases)
    {
        // Switching blending off also restores the full colour mask (shown at 113). The clear
        // therefore writes alpha 1, which the expected alpha values depend on.
        Gl->SetBlendState(-1);
        Gl->Clear(true, false, cColor(0.2f, 0.4f, 0.6f, 1.0f), 1.0f);
        Gl->SetBlendState(Gl->GetBlendStateID(c.Src, c.Dst, c.Mode, 15));
        Quad(1.0f, 0.0f, 0.2f, 0.5f, 0.0f);
        ExpectNear(Pixel(16, 16), c.Expected, cBlendFactor::SrcColor == c.Src ? "src colour" : "blend");
    }
}

TEST_F(GLStates, DepthStatesAreSharedAndMinusOneSwitchesOff)
{
    int lessEqual = Gl->GetDepthStateID(true, true, cDepthFunc::LessEqual);
    EXPECT_EQ(Gl->GetDepthStateID(true, true, cDepthFunc::LessEqual), lessEqual);
    int readOnly = Gl->GetDepthStateID(true, false, cDepthFunc::Less);
    EXPECT_NE(readOnly, lessEqual);
    // An out-of-range depth function makes no state and returns -1.
    EXPECT_EQ(Gl->GetDepthStateID(true, true, static_cast<cDepthFunc::Enum>(8)), -1);

    Gl->SetDepthState(lessEqual);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_TRUE);

    // -1 writes more than the test enable: the depth write mask also becomes false and the
    // function becomes GL_NEVER.
    Gl->SetDepthState(-1);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_NEVER);

    cRenderGLCalls::Lines.clear();
    // Only two depth states were made in this test, so 2 lies past the table. Neither it nor -2
    // reaches GL.
    Gl->SetDepthState(-2);
    Gl->SetDepthState(2);
    EXPECT_TRUE(cRenderGLCalls::Lines.empty());
}

TEST_F(GLStates, DepthTestAndWritesReadBack)
{
    float depth = 0;
    struct Case
    {
        bool Test, Write;
        cDepthFunc::Enum Func;
        float Z;          // NDC depth of the quad; window depth (z + 1) / 2
        bool Drawn;       // the quad's red reaches the pixel
        // Worked example: the first case has z = -0.2, so window depth is (−0.2 + 1)/2 = 0.4.
        // Since 0.4 < 0.5 the quad passes and writes 0.4. At z = 0 the depth equals the cleared
        // 0.5, so Less rejects it and LessEqual accepts it.
        float DepthAfter; // cleared to 0.5
    } cases[] = {
        {true, true, cDepthFunc::Less, -0.2f, true, 0.4f},
        {true, true, cDepthFunc::Less, 0.0f, false, 0.5f},
        {true, true, cDepthFunc::LessEqual, 0.0f, true, 0.5f},
        {true, false, cDepthFunc::Less, -0.2f, true, 0.5f},
        {true, true, cDepthFunc::Greater, -0.2f, false, 0.5f},
        {true, true, cDepthFunc::Always, 0.6f, true, 0.8f},
        {false, true, cDepthFunc::Never, 0.6f, true, 0.5f}, // no test: GL writes no depth either
    };
    for (const Case& c : cases)
    {
        // Each case starts with blending and depth off, so the previous case's depth function and
        // mask cannot affect the clear.
        Gl->SetBlendState(-1);
        Gl->SetDepthState(-1);
        Gl->Clear(true, true, cColor(0, 0, 0, 1), 0.5f);
        Gl->SetDepthState(Gl->GetDepthStateID(c.Test, c.Write, c.Func));
        Quad(1, 0, 0, 1, c.Z);
        // The cleared colour is black, so red 255 appears only if the quad's fragment passed.
        EXPECT_EQ(Pixel(8, 8)[0], c.Drawn ? 255 : 0) << "func " << c.Func << " z " << c.Z;
        glReadPixels(8, 8, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_NEAR(depth, c.DepthAfter, 1e-5f) << "func " << c.Func << " z " << c.Z;
    }
}

TEST_F(GLStates, SamplerStatesHoldGLValues)
{
    int id = Gl->GetSamplerStateID(cFilter::TrilinearAniso, cAddressMode::Wrap, cAddressMode::Clamp,
                                   cAddressMode::Mirror);
    ASSERT_GE(id, 0);
    // s_SamplerStates is indexed by the returned ID and holds values already translated to GL
    // enums and flags.
    const cRenderGL_SAMPLER_STATE& s = s_SamplerStates[id];
    EXPECT_EQ(s.MinFilter, GLenum(GL_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(s.MagFilter, GLenum(GL_LINEAR));
    EXPECT_EQ(s.WrapS, GLenum(GL_REPEAT));
    EXPECT_EQ(s.WrapT, GLenum(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(s.WrapR, GLenum(GL_MIRRORED_REPEAT));
    EXPECT_TRUE(s.Anisotropic);
    EXPECT_TRUE(s.MipMapped);

    struct Case
    {
        cFilter::Enum Filter;
        GLenum Min, Mag;
        bool Aniso, Mip;
    } cases[] = {
        {cFilter::Nearest, GL_NEAREST, GL_NEAREST, false, false},
        {cFilter::Linear, GL_LINEAR, GL_LINEAR, false, false},
        {cFilter::Bilinear, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, false, true},
        {cFilter::Trilinear, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, false, true},
        {cFilter::BilinearAniso, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, true, true},
    };
    for (const Case& c : cases)
    {
        int i = Gl->GetSamplerStateID(c.Filter, cAddressMode::Clip, cAddressMode::Clip, cAddressMode::Clip);
        ASSERT_GE(i, 0);
        EXPECT_EQ(s_SamplerStates[i].MinFilter, c.Min) << c.Filter;
        EXPECT_EQ(s_SamplerStates[i].MagFilter, c.Mag) << c.Filter;
        EXPECT_EQ(s_SamplerStates[i].Anisotropic, c.Aniso) << c.Filter;
        EXPECT_EQ(s_SamplerStates[i].MipMapped, c.Mip) << c.Filter;
        // Clip is stored as GL_CLAMP_TO_BORDER. Every filter in the table uses it, so only the
        // filter fields vary per case.
        EXPECT_EQ(s_SamplerStates[i].WrapS, GLenum(GL_CLAMP_TO_BORDER)) << "Clip";
    }
    // Count is taken after all valid states exist. A duplicate request and the two rejected enums
    // must then leave the table size unchanged.
    int count = s_SamplerStates.Count();
    EXPECT_EQ(Gl->GetSamplerStateID(cFilter::TrilinearAniso, cAddressMode::Wrap, cAddressMode::Clamp,
                                    cAddressMode::Mirror),
              id);
    EXPECT_EQ(Gl->GetSamplerStateID(static_cast<cFilter::Enum>(6), cAddressMode::Wrap, cAddressMode::Wrap,
                                    cAddressMode::Wrap),
              -1);
    EXPECT_EQ(Gl->GetSamplerStateID(cFilter::Linear, static_cast<cAddressMode::Enum>(4), cAddressMode::Wrap,
                                    cAddressMode::Wrap),
              -1);
    EXPECT_EQ(s_SamplerStates.Count(), count);
    // Making sampler states writes nothing to GL; only cRenderGL_ApplySamplerState does.
    EXPECT_TRUE(cRenderGLCalls::Lines.empty()) << "making states calls no GL";
}

// The glTexParameteri names written, in order.
Lines ParameterNames()
{
    Lines out;
    for (const std::string& s : cRenderGLCalls::Lines)
        if (s.rfind("glTexParameteri", 0) == 0) out.push_back(s.substr(23, 6));
    return out;
}

TEST_F(GLStates, SamplerWritesFollowTheTarget)
{
    const std::string wrapS = "0x2802", wrapT = "0x2803", wrapR = "0x8072", mag = "0x2800", min = "0x2801",
                      aniso = "0x84FE";
    int s = Gl->GetSamplerStateID(cFilter::TrilinearAniso, cAddressMode::Wrap, cAddressMode::Clamp,
                                  cAddressMode::Mirror);
    struct Case
    {
        GLenum Target;
        Lines Names;
    } cases[] = {
        {GL_TEXTURE_1D, {wrapS, mag, min}},
        {GL_TEXTURE_2D, {wrapS, wrapT, mag, min, aniso}},
        {GL_TEXTURE_3D, {wrapS, wrapT, wrapR, mag, min}},
        {GL_TEXTURE_CUBE_MAP, {wrapS, wrapT, mag, min}},
    };
    for (const Case& c : cases)
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(c.Target, name);
        // applied starts at -1, so the call cannot be skipped as already applied. Afterwards it
        // must hold the state's ID.
        int applied = -1;
        cRenderGLCalls::Lines.clear();
        cRenderGL_ApplySamplerState(c.Target, s, 3, &applied);
        EXPECT_EQ(ParameterNames(), c.Names) << std::hex << c.Target;
        EXPECT_EQ(applied, s);
        GLint v = 0;
        glGetTexParameteriv(c.Target, GL_TEXTURE_MIN_FILTER, &v);
        EXPECT_EQ(v, GL_LINEAR_MIPMAP_LINEAR);
        glGetTexParameteriv(c.Target, GL_TEXTURE_WRAP_S, &v);
        EXPECT_EQ(v, GL_REPEAT);
        if (c.Target == GL_TEXTURE_2D)
        {
            GLfloat a = 0;
            glGetTexParameterfv(c.Target, GL_TEXTURE_MAX_ANISOTROPY_EXT, &a);
            // The anisotropy written is the largest the driver reports. It must exceed 1, or this
            // check could pass without any anisotropy having been set.
            EXPECT_EQ(a, static_cast<float>(glExt_Supported::MaxAnisotropy));
            EXPECT_GT(glExt_Supported::MaxAnisotropy, 1);
        }
        glDeleteTextures(1, &name);
    }
}

TEST_F(GLStates, SingleLevelTextureIsFilteredLinearlyAndWrittenOnce)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    unsigned char texel[4] = {1, 2, 3, 4};
    // A 1x1 level 0 is the only level, so the texture is complete without mipmaps.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    int trilinear = Gl->GetSamplerStateID(cFilter::TrilinearAniso, cAddressMode::Clamp, cAddressMode::Clamp,
                                          cAddressMode::Clamp);
    int applied = -1;
    // With 1 as the third argument instead of the 3 used above, the trilinear state is written as
    // plain GL_LINEAR with anisotropy left at its default of 1.
    cRenderGL_ApplySamplerState(GL_TEXTURE_2D, trilinear, 1, &applied);
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
    EXPECT_EQ(v, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
    EXPECT_EQ(v, GL_LINEAR);
    GLfloat a = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &a);
    EXPECT_EQ(a, 1.0f) << "no anisotropy without levels";
    cRenderGLCalls::Lines.clear();
    // applied now equals trilinear, so the repeated call is skipped before any glTexParameteri.
    cRenderGL_ApplySamplerState(GL_TEXTURE_2D, trilinear, 1, &applied);
    EXPECT_TRUE(cRenderGLCalls::Lines.empty()) << "the same state again writes nothing";
    // The stored state itself stays mip-mapped for other textures.
    EXPECT_EQ(s_SamplerStates[trilinear].MinFilter, GLenum(GL_LINEAR_MIPMAP_LINEAR));
    glDeleteTextures(1, &name);
}

TEST_F(GLStates, CullModeAndWireframe)
{
    Gl->SetCullMode(cCullMode::Back);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_BACK);
    Gl->SetCullMode(cCullMode::Front);
    EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_FRONT);
    Gl->SetCullMode(cCullMode::None);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    cRenderGLCalls::Lines.clear();
    // An out-of-range cull mode is ignored: no GL call, and culling stays as it was.
    Gl->SetCullMode(static_cast<cCullMode::Enum>(3));
    EXPECT_TRUE(cRenderGLCalls::Lines.empty());
    // SetCullMode changes only which faces are culled; the winding stays GL's default,
    // counter-clockwise.
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CCW);

    Gl->SetWireframe(true);
    GLint modes[2] = {};
    // GL_POLYGON_MODE returns two values, for front and back faces, so the array needs room for
    // both.
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    Gl->SetWireframe(false);
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
}

TEST_F(GLStates, CulledQuadsLeaveNoPixels)
{
    // The quad is counter-clockwise: a front face.
    Gl->Clear(true, false, cColor(0, 0, 0, 1), 1.0f);
    // Front culling removes the counter-clockwise quad, so the pixel keeps the cleared black. Back
    // culling lets the same quad through as white.
    Gl->SetCullMode(cCullMode::Front);
    Quad(1, 1, 1, 1, 0);
    EXPECT_EQ(Pixel(4, 4)[0], 0);
    Gl->SetCullMode(cCullMode::Back);
    Quad(1, 1, 1, 1, 0);
    EXPECT_EQ(Pixel(4, 4)[0], 255);
}

} // namespace
