// Façade state cache, stacks, matrices, viewer and render-target stack against
// the recording back end and a real camera: which calls reach the back end,
// in which order, and what the camera looks like afterwards.
#include "cRenderRecorder.h"
#include "render/cViewer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quorl;

namespace
{
using Lines = std::vector<std::string>;

class States : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Calls is cleared both before and after Init so that Init's own lines never show up in a
        // test's expectations.
        cRenderRecorder::Calls.clear();
        ASSERT_TRUE(cRender::Init(0));
        cRenderRecorder::Calls.clear();
    }
    // Freeing after every test lets the next test's Init start from a fresh back end.
    void TearDown() override { cRender::Free(); }
};

TEST(StateTexts, FilterAndAddressModeNames)
{
    const char* filters[] = {"Nearest",   "Linear",         "Bilinear",
                             "Trilinear", "Bilinear Aniso", "Trilinear Aniso"};
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(cFilter::ToString(static_cast<cFilter::Enum>(i)), filters[i]);
    const char* modes[] = {"Wrap", "Clamp", "Mirror", "Clip"};
    for (int i = 0; i < 4; i++)
        EXPECT_STREQ(cAddressMode::ToString(static_cast<cAddressMode::Enum>(i)), modes[i]);
    // Values outside the named ranges, such as filter 6 or address mode -1, give an empty string
    // rather than null.
    EXPECT_STREQ(cFilter::ToString(static_cast<cFilter::Enum>(6)), "");
    EXPECT_STREQ(cAddressMode::ToString(static_cast<cAddressMode::Enum>(-1)), "");
}

// Each row: what the test does, and the back-end lines it must cause.
struct Case
{
    const char* Name;
    std::function<void()> Run;
    Lines Expected;
};

TEST_F(States, OnlyRealChangesReachTheBackEnd)
{
    const Case cases[] = {
        {"depth 5 twice",
         []
         {
             cRender::SetDepthState(5);
             // The façade caches the last value sent, so an equal value produces no back-end call.
             cRender::SetDepthState(5);
         },
         {"SetDepthState 5"}},
        {"blend -1 after Init", [] { cRender::SetBlendState(-1); }, {}},
        {"blend 2 then back to -1",
         []
         {
             cRender::SetBlendState(2);
             cRender::SetBlendState(-1);
         },
         {"SetBlendState 2", "SetBlendState -1"}},
        {"cull push, set, pop",
         []
         {
             cRender::PushCullMode();
             cRender::SetCullMode(cCullMode::Back);
             // Pop restores the pushed mode 0 and sends it because the current mode is Back (1).
             cRender::PopCullMode();
         },
         {"SetCullMode 1", "SetCullMode 0"}},
        {"cull push, pop without change",
         []
         {
             cRender::PushCullMode();
             cRender::PopCullMode();
         },
         {}},
        {"depth push, set, set, pop",
         []
         {
             cRender::PushDepthState();
             cRender::SetDepthState(1);
             cRender::SetDepthState(2);
             // The pop restores -1, the depth state ResetStates left before the push.
             cRender::PopDepthState();
         },
         {"SetDepthState 1", "SetDepthState 2", "SetDepthState -1"}},
        {"nested blend pushes",
         []
         {
             cRender::SetBlendState(1);
             cRender::PushBlendState();
             cRender::SetBlendState(2);
             cRender::PushBlendState();
             cRender::SetBlendState(3);
             cRender::PopBlendState();
             cRender::PopBlendState();
         },
         {"SetBlendState 1", "SetBlendState 2", "SetBlendState 3", "SetBlendState 2", "SetBlendState 1"}},
        {"wireframe on twice, off",
         []
         {
             cRender::SetWireframe(true);
             cRender::SetWireframe(true);
             cRender::SetWireframe(false);
         },
         {"SetWireframe 1", "SetWireframe 0"}},
        {"pops on empty stacks",
         []
         {
             // Popping an empty stack does nothing at all; even the world-matrix pop, which
             // otherwise always uploads, stays silent.
             cRender::PopDepthState();
             cRender::PopBlendState();
             cRender::PopCullMode();
             cRender::PopClipRect();
             cRender::PopWorldMatrix();
             cRender::PopRenderTarget();
         },
         {}},
        {"clip within epsilon, then past it",
         []
         {
             // The two middle rectangles are close enough to the cached one to count as unchanged.
             // The last one differs by 0.002 and is sent.
             cRender::SetClipRect(cRect(0, 0, 100, 100));
             cRender::SetClipRect(cRect(0.0005f, 0, 100, 100));
             cRender::SetClipRect(cRect(0.001f, 0, 100, 100.0005f));
             cRender::SetClipRect(cRect(0.002f, 0, 100, 100));
         },
         {"SetClipRect 0 0 100 100", "SetClipRect 0.002 0 100 100"}},
        {"clip empty to another empty",
         []
         {
             // Both rectangles are empty, and ResetStates already left the clip empty, so nothing
             // changes.
             cRender::SetClipRect(cRect(1, 1, 0, 0));
             cRender::SetClipRect(cRect(5, 0, 4, 10));
         },
         {}},
        {"clip set, push, set, pop",
         []
         {
             cRender::SetClipRect(cRect(0, 0, 10, 10));
             cRender::PushClipRect();
             cRender::SetClipRect(cRect(2, 2, 5, 5));
             cRender::PopClipRect();
         },
         {"SetClipRect 0 0 10 10", "SetClipRect 2 2 5 5", "SetClipRect 0 0 10 10"}},
        {"world pop uploads even without a change",
         []
         {
             // Unlike the cached states, a world-matrix pop always uploads the automatic
             // constants.
             cRender::PushWorldMatrix();
             cRender::PopWorldMatrix();
         },
         {"SetShaderAutoConstants"}},
        {"world set uploads every time",
         []
         {
             cRender::SetWorldMatrix(cMat4::Identity);
             cRender::SetWorldMatrix(cMat4::Identity);
         },
         {"SetShaderAutoConstants", "SetShaderAutoConstants"}},
        {"texture matrices outside 0..3 ignored",
         []
         {
             // Only indexes 0 to 3 are stored. Index 4 and index -1 are dropped without an upload.
             cRender::SetTextureMatrix(cMat4::Zero, 4);
             cRender::SetTextureMatrix(cMat4::Zero, -1);
             cRender::SetTextureMatrix(cMat4::Zero, 3);
         },
         {"SetShaderAutoConstants"}},
        {"state IDs forward",
         []
         {
             // ID queries are forwarded every time, with no caching. The expected line shows the
             // enum numbers: LessEqual 3, SrcAlpha 4, InvSrcAlpha 5, Add 0.
             cRender::GetDepthStateID(true, false, cDepthFunc::LessEqual);
             cRender::GetBlendStateID(cBlendFactor::SrcAlpha, cBlendFactor::InvSrcAlpha, cBlendMode::Add, 15);
         },
         {"GetDepthStateID 1 0 3", "GetBlendStateID 4 5 0 15"}},
    };
    for (const Case& c : cases)
    {
        // Each case starts from the reset defaults. The reset's own lines are cleared before the
        // case runs.
        cRender::ResetStates();
        cRenderRecorder::Calls.clear();
        c.Run();
        EXPECT_EQ(cRenderRecorder::Calls, c.Expected) << c.Name;
    }
}

TEST_F(States, EmptyClipRectangleIsNotReplacedByAnotherEmptyOne)
{
    // An inverted rectangle is stored as cRect::Empty, not as the rectangle given.
    cRender::SetClipRect(cRect(1, 1, 0, 0));
    const cRect& r = cRender::GetClipRect();
    EXPECT_EQ(r.MinX, cRect::Empty.MinX);
    EXPECT_EQ(r.MaxY, cRect::Empty.MaxY);
}

TEST_F(States, ResetTouchesNeitherViewerNorStacks)
{
    cViewer::CtorArgs args;
    args.SetDefaults();
    cViewer viewer(args);
    viewer.State.Viewport = cRect(0, 0, 640, 480);
    viewer.Update();
    cRender::SetViewer(&viewer);
    cRender::SetDepthState(3);
    cRender::PushDepthState();
    cRender::SetWireframe(true);
    cRenderRecorder::Calls.clear();
    cRender::ResetStates();
    // The reset sends all five states even when a value is unchanged (blend was already -1), so it
    // forces the back end into a known state.
    EXPECT_EQ(cRenderRecorder::Calls, (Lines{"SetDepthState -1", "SetBlendState -1", "SetCullMode 0",
                                             "SetWireframe 0", "SetClipRect empty"}));
    EXPECT_EQ(cRender::GetViewer(), &viewer);
    EXPECT_FALSE(cRender::GetWireframe());
    cRenderRecorder::Calls.clear();
    cRender::PopDepthState();
    // ResetStates leaves the stacks alone, so the depth value pushed earlier comes back.
    EXPECT_EQ(cRenderRecorder::Calls, (Lines{"SetDepthState 3"})) << "the pushed value survived the reset";
}

TEST_F(States, FreeEmptiesStacksButKeepsCachedValues)
{
    cRender::SetDepthState(4);
    cRender::PushDepthState();
    cRender::SetClipRect(cRect(0, 0, 8, 8));
    cRender::PushClipRect();
    // Free drops the pushed entries, but the cached clip rectangle survives until the next change.
    cRender::Free();
    EXPECT_EQ(cRender::GetClipRect().MaxX, 8.0f);
    ASSERT_TRUE(cRender::Init(0));
    cRenderRecorder::Calls.clear();
    // The stacks are empty after re-Init, so these pops send nothing.
    cRender::PopDepthState();
    cRender::PopClipRect();
    EXPECT_TRUE(cRenderRecorder::Calls.empty());
}

TEST_F(States, WorldInverseAndNormalMatrixAreLazyAndSafe)
{
    cMat4 scale = cMat4::Identity;
    scale.m[0][0] = 2.0f;
    // The matrix scales x by 2 and translates y by 5. Its inverse therefore has 0.5 on the
    // diagonal and -5 as the translation, and the normal matrix keeps the 0.5 scale.
    scale.m[3][1] = 5.0f;
    cRender::SetWorldMatrix(scale);
    const cMat4& inv = cRender::GetWorldMatrixInverse();
    EXPECT_FLOAT_EQ(inv.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(inv.m[3][1], -5.0f);
    EXPECT_FLOAT_EQ(cRender::GetNormalMatrix().m[0][0], 0.5f);

    cMat4 singular = cMat4::Identity;
    singular.m[1][0] = singular.m[1][1] = singular.m[1][2] = singular.m[1][3] = 0.0f; // a zero row
    cRender::SetWorldMatrix(singular);
    // A zero row cannot be inverted, and the test expects the inverse to fall back to identity.
    const cMat4& fallback = cRender::GetWorldMatrixInverse();
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(fallback.m[r][c], cMat4::Identity.m[r][c]) << r << "," << c;

    cRender::PushWorldMatrix();
    cRender::SetWorldMatrix(scale);
    cRender::PopWorldMatrix();
    EXPECT_EQ(cRender::GetWorldMatrix().m[1][1], 0.0f) << "the pop restored the singular matrix";
}

TEST_F(States, TextureMatrixIndexesOutsideRangeAnswerMatrixZero)
{
    cMat4 a = cMat4::Identity, b = cMat4::Identity;
    a.m[3][0] = 1.0f;
    b.m[3][0] = 2.0f;
    cRender::SetTextureMatrix(a, 0);
    cRender::SetTextureMatrix(b, 3);
    // Indexes outside 0..3 answer texture matrix 0, so both 7 and -1 return a's translation of 1.
    EXPECT_EQ(cRender::GetTextureMatrix(3).m[3][0], 2.0f);
    EXPECT_EQ(cRender::GetTextureMatrix(7).m[3][0], 1.0f);
    EXPECT_EQ(cRender::GetTextureMatrix(-1).m[3][0], 1.0f);
    cRender::ResetStates();
    // The reset clears the translation that was set on matrix 3.
    EXPECT_EQ(cRender::GetTextureMatrix(3).m[3][0], 0.0f);
}

class Targets : public States
{
  protected:
    // Each target test starts with a 640x480 window viewer and a clip of (10,10,300,200), with
    // Calls cleared afterwards.
    void SetUp() override
    {
        States::SetUp();
        cViewer::CtorArgs args;
        args.SetDefaults();
        Viewer = new cViewer(args);
        Viewer->State.Viewport = cRect(0, 0, 640, 480);
        Viewer->Update();
        cRender::SetViewer(Viewer);
        cRender::SetClipRect(cRect(10, 10, 300, 200));
        cRenderRecorder::Calls.clear();
    }
    void TearDown() override
    {
        // The viewer is deleted before Free, while the façade still holds its address.
        delete Viewer;
        States::TearDown();
    }
    cViewer* Viewer = nullptr;
};

TEST_F(Targets, SetViewerSendsItsViewportAndConstants)
{
    // SetViewer is not cached: handing over the same viewer again still sends its viewport and the
    // constants.
    cRender::SetViewer(Viewer);
    EXPECT_EQ(cRenderRecorder::Calls, (Lines{"SetViewport 0 0 640 480", "SetShaderAutoConstants"}));
}

TEST_F(Targets, PushAndPopRestoreTargetsCameraAndClip)
{
    cMat4 projBefore = Viewer->Proj;
    int targets[1] = {9};
    // The push binds target 9 with depth 10 and asks the back end for its size (64x32). It then
    // makes that the viewport, uploads the constants and clears the clip to empty. That gives an
    // aspect of 64/32 = 2.
    cRender::PushRenderTarget(targets, 1, 10, nullptr, false);
    EXPECT_EQ(cRenderRecorder::Calls,
              (Lines{"SetRenderTargets [9] 1 10 null", "GetTextureWidth 9", "GetTextureHeight 9",
                     "SetViewport 0 0 64 32", "SetShaderAutoConstants", "SetClipRect empty"}));
    EXPECT_FLOAT_EQ(Viewer->CurAspect, 2.0f) << "the target's proportions";
    EXPECT_EQ(Viewer->State.Viewport.MaxX, 64.0f);

    cRenderRecorder::Calls.clear();
    cRender::PopRenderTarget();
    // The pop unbinds back to the window, restores the 640x480 viewport and the earlier clip, and
    // leaves the viewer's saved-state stack empty with the projection unchanged.
    EXPECT_EQ(cRenderRecorder::Calls, (Lines{"SetRenderTargets null 0 -1 null", "SetViewport 0 0 640 480",
                                             "SetShaderAutoConstants", "SetClipRect 10 10 300 200"}));
    EXPECT_EQ(Viewer->State.Viewport.MaxX, 640.0f);
    EXPECT_EQ(Viewer->States.Count(), 0);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_FLOAT_EQ(Viewer->Proj.m[r][c], projBefore.m[r][c]);
    EXPECT_EQ(cRender::GetClipRect().MaxX, 300.0f);
}

TEST_F(Targets, KeepAspectKeepsTheWindowsProportions)
{
    int targets[1] = {9};
    // With keepAspect set, the 640x480 window's aspect of 1.333 is kept and written into
    // State.Aspect instead of the target's 2.
    cRender::PushRenderTarget(targets, 1, -1, nullptr, true);
    EXPECT_FLOAT_EQ(Viewer->CurAspect, 640.0f / 480.0f);
    EXPECT_FLOAT_EQ(Viewer->State.Aspect, 640.0f / 480.0f);
    cRender::PopRenderTarget();
    // State.Aspect returns to 0, the value the viewer had before the push.
    EXPECT_EQ(Viewer->State.Aspect, 0.0f) << "the pop restores the automatic aspect";
}

TEST_F(Targets, NestedPushesRebindTheOuterTargetsWithFaces)
{
    int outer[2] = {9, 11};
    int faces[2] = {3, 4};
    int inner[1] = {12};
    // The outer push carries two targets, depth 10 and two faces. All of these must be rebound
    // when the inner push is popped.
    cRender::PushRenderTarget(outer, 2, 10, faces, false);
    cRender::PushRenderTarget(inner, 1, -1, nullptr, false);
    cRenderRecorder::Calls.clear();
    cRender::PopRenderTarget();
    ASSERT_FALSE(cRenderRecorder::Calls.empty());
    EXPECT_EQ(cRenderRecorder::Calls[0], "SetRenderTargets [9,11] 2 10 [3,4]");
    // The recorder reports 64x32 for every texture, so the outer target's viewport is again 64x32.
    EXPECT_EQ(cRenderRecorder::Calls[1], "SetViewport 0 0 64 32") << "the outer target's viewport again";
    cRenderRecorder::Calls.clear();
    cRender::PopRenderTarget();
    EXPECT_EQ(cRenderRecorder::Calls[0], "SetRenderTargets null 0 -1 null");
    EXPECT_EQ(cRenderRecorder::Calls[1], "SetViewport 0 0 640 480");
}

TEST_F(Targets, PushCopiesTheCallersArrays)
{
    int outer[1] = {9};
    int inner[1] = {12};
    cRender::PushRenderTarget(outer, 1, -1, nullptr, false);
    // Changing the caller's array after the push has no effect, because the pop below still
    // rebinds target 9.
    outer[0] = 99; // the caller's array changes after the push
    cRender::PushRenderTarget(inner, 1, -1, nullptr, false);
    cRenderRecorder::Calls.clear();
    cRender::PopRenderTarget();
    EXPECT_EQ(cRenderRecorder::Calls[0], "SetRenderTargets [9] 1 -1 null");
    cRender::PopRenderTarget();
}

} // namespace
