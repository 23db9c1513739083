// The 3D-mouse test flying a real orbit camera, with the device state given
// by this program's own cMain_GetTdxState (it replaces the shell's at link
// time) and the frame time set through the timer's clock seam. Headless: the
// recording back end stands in for GL and no font is found, so no label is
// drawn; the camera is still flown.
#include <gtest/gtest.h>

#include <cmath>

#include "app/Tests.h"
#include "core/cPause.h"
#include "core/cTimer.h"
#include "core/cVec.h"
#include "core/cVec3.h"
#include "platform/cMain.h"
#include "render/cFreeViewer.h"
#include "render/cRender.h"
#include "tests/app/cTdxFlightKit.h"
#include "tests/render/cRenderRecorder.h"

namespace
{
quorl::cVec3 s_T(0, 0, 0), s_R(0, 0, 0);
double s_Clock = 1000.0;
double Clock()
{
    return s_Clock;
}
} // namespace

namespace quorl
{
void cMain_GetTdxState(cVec3* translation, cVec3* rotation, cVec<int, 2>* buttons)
{
    if (translation) *translation = s_T;
    if (rotation) *rotation = s_R;
    if (buttons) (*buttons)[0] = (*buttons)[1] = 0;
}
} // namespace quorl

using namespace quorl;

namespace
{
// One frame of the given length in milliseconds, then the widget's render.
void Frame(float ms)
{
    s_Clock += ms / 1000.0;
    cTimer::Acquire();
    Test3Dconnexion::GetInstance()->OnRender();
}

class TdxFlight : public ::testing::Test
{
  protected:
    cFreeViewer* Camera = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(cRender::Init(0));
        cTimer::SetClockSource(Clock);
        cTimer::Acquire();
        Camera = tdxtest::NewCamera();
        cRender::SetViewer(Camera);
        s_T = cVec3(0, 0, 0);
        s_R = cVec3(0, 0, 0);
    }
    void TearDown() override
    {
        cPause::SetSystemPause(false);
        cPause::SetUserPause(false);
        cTimer::SetClockSource(nullptr);
        cRender::Free();
        delete Camera;
    }
};
} // namespace

TEST_F(TdxFlight, MovesByTheFormulasInTheirOrder)
{
    s_T = cVec3(3, -2, 5);
    s_R = cVec3(40, -30, 20);
    Frame(50);
    const float dt = cTimer::GetFrameTimeMs();
    ASSERT_NEAR(dt, 50, 0.5f);
    cFreeViewer* expected = tdxtest::NewCamera();
    tdxtest::Fly(expected, cVec3(3, -2, 5), cVec3(40, -30, 20), dt);
    tdxtest::ExpectSameCamera(*Camera, *expected);
    delete expected;
}

TEST_F(TdxFlight, AFrameSlowerThan100msMovesAsFarAsOneOf100)
{
    s_T = cVec3(1, 1, 2);
    s_R = cVec3(10, 20, 30);
    Frame(250);
    ASSERT_GE(cTimer::GetFrameTimeMs(), 100.0f) << "the timer itself capped the frame";
    cFreeViewer* expected = tdxtest::NewCamera();
    cRender::SetViewer(expected);
    s_Clock += 0.0; // the same device state, a frame of exactly 100 ms
    Frame(100);
    cRender::SetViewer(Camera);
    tdxtest::ExpectSameCamera(*Camera, *expected);
    delete expected;
}

TEST_F(TdxFlight, PositiveZDollyGrowsTheDistanceAndPositiveRollTurnsPositive)
{
    const float before = Camera->Distance;
    s_T = cVec3(0, 0, 7);
    Frame(100);
    // Dolly((-k, 0)) with k = 100 / 700 * 7 = 1, scaled by the dolly speed.
    EXPECT_NEAR(Camera->Distance - before, Camera->DollySpeed * 1.0f, 1e-4f);

    cFreeViewer* reference = tdxtest::NewCamera();
    reference->Distance = Camera->Distance;
    reference->Update();
    s_T = cVec3(0, 0, 0);
    s_R = cVec3(0, 0, 10);
    Frame(100);
    reference->Roll(cVec2(1.0f, 0));
    tdxtest::ExpectSameCamera(*Camera, *reference);
    // A positive roll differs from a negative one.
    cFreeViewer* negative = tdxtest::NewCamera();
    negative->Distance = reference->Distance;
    negative->Update();
    negative->Roll(cVec2(-1.0f, 0));
    EXPECT_GT(std::fabs(negative->Up.x - Camera->Up.x) + std::fabs(negative->Up.y - Camera->Up.y), 1e-3f);
    delete reference;
    delete negative;
}

TEST_F(TdxFlight, APauseMovesNothing)
{
    // A 50 ms frame inside each kind of pause, then one after it: only the
    // frame after the pause moves the camera.
    struct Case
    {
        const char* name;
        void (*set)(bool);
    };
    const Case cases[] = {{"system pause", cPause::SetSystemPause}, {"user pause", cPause::SetUserPause}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_T = cVec3(5, 5, 5);
        s_R = cVec3(5, 5, 5);
        const cVec3 pos = Camera->State.Pos;
        const float distance = Camera->Distance;
        c.set(true);
        Frame(50);
        c.set(false);
        EXPECT_EQ(cTimer::GetFrameTimeMs(), 0.0f);
        EXPECT_EQ(Camera->State.Pos.x, pos.x);
        EXPECT_EQ(Camera->State.Pos.y, pos.y);
        EXPECT_EQ(Camera->State.Pos.z, pos.z);
        EXPECT_EQ(Camera->Distance, distance);
        Frame(50);
        EXPECT_GT(cTimer::GetFrameTimeMs(), 0.0f);
        EXPECT_NE(Camera->Distance, distance) << "the same state moves it once the pause ends";
    }
}

TEST(TdxSetup, SpeedsAndTheSingleton)
{
    Test3Dconnexion* t = Test3Dconnexion::GetInstance();
    EXPECT_EQ(t, Test3Dconnexion::GetInstance());
    EXPECT_EQ(t->TranslationSpeed, 1.0f);
    EXPECT_EQ(t->RotationSpeed, 1.0f);
}
