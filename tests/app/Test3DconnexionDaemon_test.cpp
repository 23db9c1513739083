// The 3D-mouse test driven through the whole device path: the fake
// spacenavd's events read by libspnav in the shell's frame step, the state
// the shell hands out, the widget's labels and the orbit camera it flies.
// The labels are taken at the text call (the font and the text drawing are
// replaced at link time); the recording back end stands in for GL.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/Tests.h"
#include "core/cTimer.h"
#include "core/cVec3.h"
#include "platform/cLinuxMainLocal.h"
#include "platform/cMain.h"
#include "render/cFreeViewer.h"
#include "render/cRender.h"
#include "tests/app/cTdxFlightKit.h"
#include "tests/render/cRenderRecorder.h"
#include "tests/spnavd/cFakeSpnavd.h"
#include "tests/support/cTestKit.h"

namespace
{
std::vector<std::string> s_Texts;
double s_Clock = 1000.0;
double Clock()
{
    return s_Clock;
}
} // namespace

namespace quorl
{
int GetFont()
{
    return 1;
}
cRect cRender::DrawString(int, const char* text, float, float, int, const cColor&)
{
    s_Texts.push_back(text);
    return cRect::Zero;
}
cRect cRender::MeasureStringCells(int, const char* text)
{
    return cRect(0, 0, 10.0f * static_cast<float>(strlen(text)), 24);
}
} // namespace quorl

using namespace quorl;

namespace
{
// One frame of ms milliseconds as the shell runs it: the clock, the device
// drained, then the widget. Answers the labels it drew.
std::vector<std::string> Frame(float ms)
{
    s_Clock += ms / 1000.0;
    cTimer::Acquire();
    g_3Dconnexion.HandleEvents();
    s_Texts.clear();
    Test3Dconnexion::GetInstance()->OnRender();
    return s_Texts;
}

bool Shows(const std::vector<std::string>& texts, const std::string& text)
{
    for (const std::string& t : texts)
        if (t == text) return true;
    return false;
}

// The fake daemon, the recording renderer, the clock seam and the shell's
// connection to the daemon, for one case.
class TdxThroughTheDaemon : public ::testing::Test
{
  protected:
    spnavd::cFakeSpnavd daemon;
    void SetUp() override
    {
        ASSERT_TRUE(daemon.Listening);
        ASSERT_TRUE(cRender::Init(0));
        cTimer::SetClockSource(Clock);
        cTimer::Acquire();
        const std::string said = testkit::Logged([] { g_3Dconnexion.Init(); });
        ASSERT_TRUE(g_3Dconnexion.Found) << said;
        EXPECT_NE(said.find("3Dconnexion devices: FOUND"), std::string::npos) << said;
        EXPECT_EQ(daemon.Report(), "request 7faa5501");
    }
    void TearDown() override
    {
        g_3Dconnexion.Free();
        cTimer::SetClockSource(nullptr);
        cRender::Free();
    }
};
} // namespace

TEST_F(TdxThroughTheDaemon, MotionFliesTheCameraAndButtonsChangeTheLabel)
{
    cFreeViewer* camera = tdxtest::NewCamera();
    cRender::SetViewer(camera);

    // Nothing sent: zeros on the labels and the camera stays home.
    std::vector<std::string> texts = Frame(50);
    EXPECT_TRUE(Shows(texts, "Translation = 0.00 0.00 0.00"));
    EXPECT_TRUE(Shows(texts, "Buttons = 0 0"));
    cFreeViewer* expected = tdxtest::NewCamera();
    tdxtest::ExpectSameCamera(*camera, *expected);

    // Two motion packets in one frame: the newer is the deflection, and it
    // flies the camera once, by the widget's formulas, in the order track,
    // dolly, roll, tumble.
    ASSERT_EQ(daemon.Motion(1, -2, 2, 30, -10, 5), "ok");
    ASSERT_EQ(daemon.Motion(3, -2, 5, 40, -30, 20), "ok");
    texts = Frame(50);
    const float dt = cTimer::GetFrameTimeMs();
    ASSERT_NEAR(dt, 50, 0.5f);
    EXPECT_TRUE(Shows(texts, "Translation = 3.00 -2.00 5.00"));
    EXPECT_TRUE(Shows(texts, "Rotation = 40.00 -30.00 20.00"));
    tdxtest::Fly(expected, cVec3(3, -2, 5), cVec3(40, -30, 20), dt);
    tdxtest::ExpectSameCamera(*camera, *expected);
    cFreeViewer* home = tdxtest::NewCamera();
    EXPECT_GT(camera->Distance, home->Distance) << "z > 0 backs away";
    delete home;

    // The next frame has no events: the deflection is held, shown and flown on.
    texts = Frame(50);
    EXPECT_TRUE(Shows(texts, "Translation = 3.00 -2.00 5.00"));
    EXPECT_TRUE(Shows(texts, "Rotation = 40.00 -30.00 20.00"));
    tdxtest::Fly(expected, cVec3(3, -2, 5), cVec3(40, -30, 20), cTimer::GetFrameTimeMs());
    tdxtest::ExpectSameCamera(*camera, *expected);

    // The daemon's zero event: zeros, and the camera holds still.
    ASSERT_EQ(daemon.Motion(0, 0, 0, 0, 0, 0), "ok");
    texts = Frame(50);
    EXPECT_TRUE(Shows(texts, "Translation = 0.00 0.00 0.00"));
    EXPECT_TRUE(Shows(texts, "Rotation = 0.00 0.00 0.00"));
    tdxtest::ExpectSameCamera(*camera, *expected);

    // Buttons: a press shows until its release; button 2 is not shown.
    struct Step
    {
        const char* command;
        const char* label;
    };
    const Step steps[] = {{"press 0", "Buttons = 1 0"},   {"press 1", "Buttons = 1 1"},
                          {"press 2", "Buttons = 1 1"},   {"release 0", "Buttons = 0 1"},
                          {"release 1", "Buttons = 0 0"}, {"release 2", "Buttons = 0 0"}};
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.command);
        ASSERT_EQ(daemon.Command(s.command), "ok");
        texts = Frame(16);
        EXPECT_TRUE(Shows(texts, s.label));
        texts = Frame(16);
        EXPECT_TRUE(Shows(texts, s.label)) << "held across frames";
    }
    tdxtest::ExpectSameCamera(*camera, *expected);

    // A button held when the daemon hangs up stays shown; a deflection held
    // then is dropped, and the camera stops.
    ASSERT_EQ(daemon.Command("press 1"), "ok");
    ASSERT_EQ(daemon.Motion(4, 4, 4, 4, 4, 4), "ok");
    texts = Frame(16);
    EXPECT_TRUE(Shows(texts, "Translation = 4.00 4.00 4.00"));
    tdxtest::Fly(expected, cVec3(4, 4, 4), cVec3(4, 4, 4), cTimer::GetFrameTimeMs());
    ASSERT_EQ(daemon.Command("disconnect"), "ok");
    texts = Frame(16);
    EXPECT_TRUE(Shows(texts, "Buttons = 0 1"));
    EXPECT_TRUE(Shows(texts, "Translation = 0.00 0.00 0.00"));
    EXPECT_TRUE(Shows(texts, "Rotation = 0.00 0.00 0.00"));
    texts = Frame(16);
    EXPECT_TRUE(Shows(texts, "Translation = 0.00 0.00 0.00"));
    tdxtest::ExpectSameCamera(*camera, *expected);

    delete expected;
    delete camera;
}

TEST_F(TdxThroughTheDaemon, ASteadyDeflectionFliesAsFarAtAnyFrameRate)
{
    // A device sends about 60 motion events a second; the program draws
    // slower or faster. One second of a steady stick at each frame rate, the
    // frame times simulated through the clock seam.
    const int rates[] = {30, 60, 120, 240};
    float moved[4] = {};
    std::vector<std::unique_ptr<cFreeViewer>> cameras; // the renderer's viewer outlives its rate
    for (int i = 0; i < 4; i++)
    {
        const int rate = rates[i];
        SCOPED_TRACE(rate);
        cameras.emplace_back(tdxtest::NewCamera());
        cFreeViewer* camera = cameras.back().get();
        cRender::SetViewer(camera);
        ASSERT_EQ(daemon.Motion(0, 0, 0, 0, 0, 0), "ok");
        Frame(10); // the previous rate's stick let go
        const cVec3 start = camera->Center;
        int sent = 0, shown = 0;
        for (int frame = 1; frame <= rate; frame++)
        {
            // The events of the device's clock (k / 60 s) before this frame's end.
            for (; sent * rate < 60 * frame; sent++)
                ASSERT_EQ(daemon.Motion(40, 0, 0, 0, 0, 0), "ok");
            shown += Shows(Frame(1000.0f / static_cast<float>(rate)), "Translation = 40.00 0.00 0.00");
        }
        EXPECT_EQ(sent, 60);
        EXPECT_EQ(shown, rate) << "every frame shows the deflection, events or not";
        moved[i] = (camera->Center - start).Length();
    }
    ASSERT_GT(moved[1], 0.0f);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(moved[i], moved[1], 0.05f * moved[1]) << rates[i] << " frames a second";
}
