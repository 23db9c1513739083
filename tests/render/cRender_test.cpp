// Façade life cycle, frames and forwarding against the recording back end.
// Each case runs in its own process (ctest), so the façade's statics start
// clean; the fixture frees the back end after every case anyway.
#include "cRenderRecorder.h"
#include "core/cLog.h"

#include <gtest/gtest.h>

using namespace quorl;

namespace
{
using Lines = std::vector<std::string>;

// SetUp makes Init succeed again and value-initialises the save answer, so values set by one case
// (as the sizes in SaveRenderTargetAsksForTheSizeThenReads) never reach the next.
class Facade : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        cRenderRecorder::Calls.clear();
        cRenderRecorder::InitAnswer = true;
        cRenderRecorder::SaveAnswer = {};
    }
    // TearDown frees even after a case has freed or never started a back end;
    // FreeWithoutBackEndAndTwiceDoesNothing shows such a Free sends nothing.
    void TearDown() override { cRender::Free(); }
    // Init, then forget what Init itself sent.
    static void Start()
    {
        // ASSERT_TRUE in a void helper returns only from Start, not from the calling test, which
        // then runs on without a back end.
        ASSERT_TRUE(cRender::Init(0));
        // Dropping the reset and the 14 format registrations lets each case compare the log with
        // its own calls alone.
        cRenderRecorder::Calls.clear();
    }
};

TEST_F(Facade, InitResetsStatesLogsAndRegistersFormats)
{
    ASSERT_TRUE(cRender::Init(0));
    const Lines& c = cRenderRecorder::Calls;
    // The first seven lines are Init, the five state resets and the first format; 6 + 14 = 20
    // total means nothing else is sent.
    ASSERT_GE(c.size(), 7u);
    Lines head(c.begin(), c.begin() + 7);
    EXPECT_EQ(head, (Lines{"Init 0", "SetDepthState -1", "SetBlendState -1", "SetCullMode 0",
                           "SetWireframe 0", "SetClipRect empty", "AddVertexFormat 2"}));
    EXPECT_EQ(cRenderRecorder::Only("AddVertexFormat").size(), 14u);
    EXPECT_EQ(c.size(), 6u + 14u) << "nothing but the reset and the formats";
    EXPECT_NE(cLog::GetText().Contains("Registering vertex formats..."), false);
    // PositionColored is registered first and the recorder answers in order from 0, so its ID is
    // 0.
    EXPECT_EQ(cVertex::PositionColored::FormatID, 0);
}

TEST_F(Facade, SecondInitFailsAndKeepsTheFirstBackEnd)
{
    ASSERT_TRUE(cRender::Init(0));
    // The pointer is kept to show a second Init neither replaces nor adds a back end (Alive stays
    // 1) and sends no call.
    cRender::Stub* first = cRender::GetInstance();
    cRenderRecorder::Calls.clear();
    EXPECT_FALSE(cRender::Init(0));
    EXPECT_EQ(cRender::GetInstance(), first);
    EXPECT_EQ(cRenderRecorder::Alive, 1);
    EXPECT_TRUE(cRenderRecorder::Calls.empty());
}

TEST_F(Facade, FailedInitStaysInstalledUntilFree)
{
    // With a failing Init the back end stays installed: GetType reports 1 and every further Init
    // fails until Free.
    cRenderRecorder::InitAnswer = false;
    EXPECT_FALSE(cRender::Init(0));
    EXPECT_EQ(cRenderRecorder::Calls, (Lines{"Init 0"})) << "no reset and no formats after a failure";
    ASSERT_NE(cRender::GetInstance(), nullptr);
    EXPECT_EQ(cRender::GetType(), 1);
    cRenderRecorder::InitAnswer = true;
    EXPECT_FALSE(cRender::Init(0)) << "the failed back end is still there";
    cRender::Free();
    EXPECT_EQ(cRender::GetInstance(), nullptr);
    EXPECT_EQ(cRenderRecorder::Alive, 0);
}

TEST_F(Facade, FreeWithoutBackEndAndTwiceDoesNothing)
{
    cRender::Free();
    EXPECT_TRUE(cRenderRecorder::Calls.empty());
    Start();
    cRender::Free();
    cRender::Free();
    EXPECT_EQ(cRenderRecorder::Calls, (Lines{"Free"}));
    EXPECT_EQ(cRenderRecorder::Alive, 0);
    EXPECT_EQ(cRender::GetInstance(), nullptr);
}

TEST_F(Facade, TypeAndFlipWithAndWithoutBackEnd)
{
    // Without a back end GetType gives 0 and the flip flag false; the recorder gives type 1 and
    // still no flip.
    EXPECT_EQ(cRender::GetType(), 0);
    EXPECT_FALSE(cRender::GetFlipRenderTarget());
    Start();
    EXPECT_EQ(cRender::GetType(), 1);
    EXPECT_FALSE(cRender::GetFlipRenderTarget());
}

TEST_F(Facade, FreeOperationsWithoutBackEndAreIgnored)
{
    // With no back end these calls are dropped; after Start each forwards its ID unchanged.
    cRender::FreeTexture(1);
    cRender::FreeShader(1);
    cRender::FreeVertexBuffer(1);
    cRender::FreeIndexBuffer(1);
    EXPECT_TRUE(cRenderRecorder::Calls.empty());
    Start();
    cRender::FreeTexture(1);
    cRender::FreeShader(2);
    cRender::FreeVertexBuffer(3);
    cRender::FreeIndexBuffer(4);
    EXPECT_EQ(cRenderRecorder::Calls,
              (Lines{"FreeTexture 1", "FreeShader 2", "FreeVertexBuffer 3", "FreeIndexBuffer 4"}));
}

TEST_F(Facade, NestedFramesReachTheBackEndOnce)
{
    Start();
    // EndFrame with no open frame sends nothing, and two nested Begin/End pairs reach the back end
    // as one BeginFrame and one EndFrame.
    cRender::EndFrame();
    EXPECT_TRUE(cRenderRecorder::Calls.empty()) << "End without Begin";
    cRender::BeginFrame();
    cRender::BeginFrame();
    cRender::EndFrame();
    cRender::EndFrame();
    cRender::Finish();
    EXPECT_EQ(cRenderRecorder::Calls, (Lines{"BeginFrame", "EndFrame", "Finish"}));
}

TEST_F(Facade, InitClosesAnOpenFrameFlag)
{
    Start();
    cRender::BeginFrame();
    // Freeing with a frame open and initialising again leaves no frame open: EndFrame is dropped
    // and BeginFrame reaches the back end.
    cRender::Free();
    ASSERT_TRUE(cRender::Init(0));
    cRenderRecorder::Calls.clear();
    cRender::EndFrame();
    EXPECT_TRUE(cRenderRecorder::Calls.empty());
    cRender::BeginFrame();
    EXPECT_EQ(cRenderRecorder::Calls, (Lines{"BeginFrame"}));
}

TEST_F(Facade, TexturesApplyTheirSamplerStateEvenForMinusOne)
{
    Start();
    cImage image(cFormat::Rgba8, 4, 2, 1, 1);
    // Every texture call is followed by SetSamplerState with the returned ID, even -1 from the
    // empty name; SetTexture sends its sampler (7, 5) before the binding.
    EXPECT_EQ(cRender::GetTextureID("a.png", 2), 7);
    EXPECT_EQ(cRender::AddTexture("", 3), -1);
    EXPECT_EQ(cRender::AddTexture(image, 4), 7);
    cRender::SetTexture(1, 7, 5);
    EXPECT_EQ(
        cRenderRecorder::Calls,
        (Lines{"GetTextureID a.png", "SetSamplerState 7 2", "AddTexture ", "SetSamplerState -1 3",
               "AddTexture image 4x2", "SetSamplerState 7 4", "SetSamplerState 7 5", "SetTexture 1 7"}));
}

TEST_F(Facade, UpdateTextureCutsOneSubImagePerRectangle)
{
    Start();
    cImage image(cFormat::R8, 4, 4, 1, 1);
    // Each pixel holds its own index, so the first byte logged for a cut shows where in the image
    // it began.
    for (int i = 0; i < 16; i++)
        image.Pixels[i] = static_cast<unsigned char>(i);
    cList<cRect> rects;
    // The rectangle is min x, min y, max x, max y: (1, 2, 3, 4) gives 3-1 by 4-2, the 2x2 in the
    // log, and (0, 0, 4, 1) a 4x1 strip.
    rects.Add(cRect(1, 2, 3, 4));
    rects.Add(cRect(0, 0, 4, 1));
    cRender::UpdateTexture(3, image, rects);
    // Pixel (1, 2) of the first part is byte 9; the second starts at byte 0.
    EXPECT_EQ(cRenderRecorder::Calls, (Lines{"UpdateTexture 3 2x2:9 4x1:0 rects 2"}));
}

TEST_F(Facade, RenderTargetsAndDepthBuffers)
{
    Start();
    // The recorder answers 9; the log shows Rgba8 as 4 and true as 1, then sampler 6 for ID 9.
    EXPECT_EQ(cRender::AddRenderTarget(128, 64, cFormat::Rgba8, 6, true, 0), 9);
    EXPECT_EQ(cRender::AddRenderDepth(9), 10);
    EXPECT_EQ(cRenderRecorder::Calls,
              (Lines{"AddRenderTarget 128 64 4 1 0", "SetSamplerState 9 6", "AddRenderDepth 9 19"}));
}

TEST_F(Facade, SaveRenderTargetOfAnInvalidTargetLeavesTheImage)
{
    Start();
    cImage image(cFormat::R8, 2, 2, 1, 1);
    image.Pixels[0] = 42;
    // The first raw call, with no buffer and zero capacity, asks for the size; when it fails
    // nothing is read, so format, width and pixel 0 keep their values.
    EXPECT_FALSE(cRender::SaveRenderTarget(5, &image));
    EXPECT_EQ(image.Width, 2);
    EXPECT_EQ(image.Format, cFormat::R8);
    EXPECT_EQ(image.Pixels[0], 42);
    EXPECT_EQ(cRenderRecorder::Calls, (Lines{"SaveRenderTargetRaw 5 data=null capacity=0 0 0 0 0"}));
}

TEST_F(Facade, SaveRenderTargetAsksForTheSizeThenReads)
{
    Start();
    cRenderRecorder::SaveAnswer.Format = cFormat::Rgba8;
    cRenderRecorder::SaveAnswer.Width = 3;
    cRenderRecorder::SaveAnswer.Height = 2;
    cRenderRecorder::SaveAnswer.Size = 24;
    cImage image;
    // After the size query reports 3x2 Rgba8 in 24 bytes, a second call passes a buffer of that
    // capacity; Pixels[23] is the last of those bytes.
    EXPECT_TRUE(cRender::SaveRenderTarget(4, &image));
    EXPECT_EQ(image.Format, cFormat::Rgba8);
    EXPECT_EQ(image.Width, 3);
    EXPECT_EQ(image.Height, 2);
    EXPECT_EQ(image.Pixels[23], 0xAB);
    EXPECT_EQ(cRenderRecorder::Calls, (Lines{"SaveRenderTargetRaw 4 data=null capacity=0 0 0 0 0",
                                             "SaveRenderTargetRaw 4 data=set capacity=24 0 0 3 2"}));
}

TEST_F(Facade, ConstantsOfColoursAndRectanglesGoAsVectors)
{
    Start();
    // Rectangles and colours go as four-float vectors, a colour array as one vec4 array of its
    // count, ints and floats as their own types.
    cRender::SetShaderConst(1, cRect(1, 2, 3, 4));
    cRender::SetShaderConst(2, cColor(0.25f, 0.5f, 0.75f, 1.0f));
    cColor colours[2] = {cColor(1, 0, 0, 1), cColor(0, 1, 0, 0.5f)};
    cRender::SetShaderConst(3, colours, 2);
    cRender::SetShaderConst(4, 7);
    cRender::SetShaderConst(5, 1.5f);
    EXPECT_EQ(cRenderRecorder::Calls,
              (Lines{"SetShaderConst 1 vec4 1 2 3 4", "SetShaderConst 2 vec4 0.25 0.5 0.75 1",
                     "SetShaderConst 3 vec4[2] (1 0 0 1) (0 1 0 0.5)", "SetShaderConst 4 int 7",
                     "SetShaderConst 5 float 1.5"}));
}

TEST_F(Facade, ShadersAndDrawsForward)
{
    Start();
    cStr errors;
    EXPECT_EQ(cRender::GetShaderID("Colored", 0, "A", &errors), 3);
    EXPECT_EQ(cRender::AddShader("Colored", 1, nullptr), 4);
    cRender::SetShader(3);
    cRender::DrawArrays(cTopology::TriangleList, nullptr, 6);
    cRender::DrawIndexed(cTopology::LineList, nullptr, 4, nullptr, 8, 2);
    // true and false go as 1 and 0, then the colour 1 0 0 1 and the depth 1.
    cRender::Clear(true, false, cColor(1, 0, 0, 1), 1.0f);
    EXPECT_EQ(cRenderRecorder::Calls,
              (Lines{"GetShaderID Colored 0 A errors", "AddShader Colored 1 null null", "SetShader 3",
                     "DrawArrays 3 6", "DrawIndexed 1 4 8 2", "Clear 1 0 1 0 0 1 1"}));
}

} // namespace
