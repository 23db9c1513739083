// The 3D mouse through libspnav against the project's fake spacenavd (its
// own process, on a socket in a temporary folder named by SPNAV_SOCKET): the
// handshake the library sends, the held deflection, the kept buttons, a
// flood drained in bounded batches and a daemon that hangs up.
#include "core/cLog.h"
#include "core/cVec.h"
#include "platform/cLinuxMainLocal.h"
#include "platform/cMain.h"
#include "tests/platform/cShellTestKit.h"
#include "tests/spnavd/cFakeSpnavd.h"

// Last: it brings in Xlib, whose macros clash with gtest names.
#include <spnav.h>

using namespace quorl;

namespace
{
using testkit::Logged;

struct State
{
    cVec3 T, R;
    cVec<int, 2> B;
};

State Frame()
{
    g_3Dconnexion.HandleEvents();
    State s;
    cMain_GetTdxState(&s.T, &s.R, &s.B);
    return s;
}
} // namespace

TEST(cTdxDevice, HoldsTheNewestMotionAndKeepsButtons)
{
    spnavd::cFakeSpnavd daemon;
    ASSERT_TRUE(daemon.Listening);
    std::string said = Logged([] { g_3Dconnexion.Init(); });
    ASSERT_TRUE(g_3Dconnexion.Found);
    EXPECT_EQ(said,
              "Space Navigator daemon for 3Dconnexion devices: FOUND\r\n" + std::string(65, '-') + "\r\n");
    // Protocol request: tag 0x7faa0000, change 0x5500, version 1; unanswered.
    EXPECT_EQ(daemon.Report(), "request 7faa5501");

    // Each motion event is the whole deflection: the newest of a frame wins.
    ASSERT_EQ(daemon.Motion(3, 1, -2, 10, 20, 30, 16), "ok");
    ASSERT_EQ(daemon.Motion(4, 0, -1, -1, 2, 0, 16), "ok");
    State s = Frame();
    EXPECT_EQ(s.T, cVec3(4, 0, -1));
    EXPECT_EQ(s.R, cVec3(-1, 2, 0));
    for (int i = 0; i < 3; i++)
    {
        s = Frame();
        EXPECT_EQ(s.T, cVec3(4, 0, -1)) << "held through frames without events";
        EXPECT_EQ(s.R, cVec3(-1, 2, 0));
    }
    // The daemon's zero event when the cap is let go.
    ASSERT_EQ(daemon.Motion(0, 0, 0, 0, 0, 0, 16), "ok");
    s = Frame();
    EXPECT_EQ(s.T, cVec3(0, 0, 0));
    EXPECT_EQ(s.R, cVec3(0, 0, 0));

    ASSERT_EQ(daemon.Command("press 1"), "ok");
    s = Frame();
    EXPECT_EQ(s.B[0], 0);
    EXPECT_EQ(s.B[1], 1);
    ASSERT_EQ(daemon.Command("press 2"), "ok"); // button 2 is not kept
    ASSERT_EQ(daemon.Motion(5, 0, 0, 0, 0, 0, 0), "ok");
    s = Frame();
    EXPECT_EQ(s.B[1], 1) << "the press persists";
    EXPECT_EQ(s.T.x, 5);
    ASSERT_EQ(daemon.Command("press 0"), "ok");
    ASSERT_EQ(daemon.Command("release 1"), "ok");
    s = Frame();
    EXPECT_EQ(s.B[0], 1);
    EXPECT_EQ(s.B[1], 0);
    EXPECT_EQ(s.T.x, 5);
    cMain_GetTdxState(nullptr, nullptr, nullptr);

    // A flood is drained a bounded batch per frame: the motion sent after
    // it shows only once the flood is through.
    ASSERT_EQ(daemon.Command("flood 1500 1"), "ok");
    ASSERT_EQ(daemon.Motion(9, 0, 0, 0, 0, 0, 0), "ok");
    EXPECT_EQ(Frame().T.x, 1);
    EXPECT_EQ(Frame().T.x, 9);
    EXPECT_EQ(Frame().T.x, 9);

    // A daemon that goes away takes the deflection with it (no zero event
    // comes), keeps the buttons, and is not polled again.
    ASSERT_EQ(daemon.Motion(2, 3, 4, 5, 6, 7, 0), "ok");
    ASSERT_EQ(daemon.Command("disconnect"), "ok");
    s = Frame();
    EXPECT_EQ(s.T, cVec3(0, 0, 0));
    EXPECT_EQ(s.R, cVec3(0, 0, 0));
    EXPECT_EQ(s.B[0], 1);
    EXPECT_FALSE(g_3Dconnexion.Found);
    EXPECT_EQ(Frame().T, cVec3(0, 0, 0));
    g_3Dconnexion.Free();
}

TEST(cTdxDevice, EventsIntoTheState)
{
    // One event at a time on a held deflection of (1 2 3) (4 5 6), buttons 1 0.
    auto motion = [](int x, int rz)
    {
        spnav_event e = {};
        e.motion.type = SPNAV_EVENT_MOTION;
        e.motion.x = x;
        e.motion.rz = rz;
        return e;
    };
    auto button = [](int bnum, int press)
    {
        spnav_event e = {};
        e.button.type = SPNAV_EVENT_BUTTON;
        e.button.bnum = bnum;
        e.button.press = press;
        return e;
    };
    auto device = [](int op)
    {
        spnav_event e = {};
        e.dev.type = SPNAV_EVENT_DEV;
        e.dev.op = op;
        return e;
    };
    const struct
    {
        const char* Name;
        spnav_event Event;
        cVec3 T, R;
        int B0, B1;
    } cases[] = {
        {"motion", motion(-7, 9), cVec3(-7, 0, 0), cVec3(0, 0, 9), 1, 0},
        {"zero motion", motion(0, 0), cVec3(0, 0, 0), cVec3(0, 0, 0), 1, 0},
        {"release 0", button(0, 0), cVec3(1, 2, 3), cVec3(4, 5, 6), 0, 0},
        {"press 1", button(1, 1), cVec3(1, 2, 3), cVec3(4, 5, 6), 1, 1},
        {"button 2", button(2, 1), cVec3(1, 2, 3), cVec3(4, 5, 6), 1, 0},
        {"device removed", device(SPNAV_DEV_RM), cVec3(0, 0, 0), cVec3(0, 0, 0), 1, 0},
        {"device added", device(SPNAV_DEV_ADD), cVec3(1, 2, 3), cVec3(4, 5, 6), 1, 0},
    };
    for (const auto& c : cases)
    {
        g_3Dconnexion.Translation = cVec3(1, 2, 3);
        g_3Dconnexion.Rotation = cVec3(4, 5, 6);
        g_3Dconnexion.Buttons[0] = 1;
        g_3Dconnexion.Buttons[1] = 0;
        g_3Dconnexion.Apply(c.Event);
        State s;
        cMain_GetTdxState(&s.T, &s.R, &s.B);
        EXPECT_EQ(s.T, c.T) << c.Name;
        EXPECT_EQ(s.R, c.R) << c.Name;
        EXPECT_EQ(s.B[0], c.B0) << c.Name;
        EXPECT_EQ(s.B[1], c.B1) << c.Name;
    }
    g_3Dconnexion.Apply(motion(0, 0));
    g_3Dconnexion.Apply(button(0, 0));
}

TEST(cTdxDevice, NoDaemonSaysSoAndNeverPolls)
{
    if (access("/var/run/spnav.sock", F_OK) == 0 || access("/etc/spnavrc", F_OK) == 0)
        GTEST_SKIP() << "this machine has a spacenavd set-up";
    shelltest::TempFolder tmp("spnav");
    setenv("SPNAV_SOCKET", tmp.File("nobody-listens.sock").c_str(), 1);
    std::string said = Logged([] { g_3Dconnexion.Init(); });
    EXPECT_FALSE(g_3Dconnexion.Found);
    EXPECT_EQ(said, "Space Navigator daemon for 3Dconnexion devices: NOT found\r\n"
                    "Install Space Navigator daemon with Terminal command:\r\n"
                    "sudo apt install spacenavd\r\n" +
                        std::string(65, '-') + "\r\n");
    // libspnav ends the process when polled without a connection: the frame must not poll.
    State s = Frame();
    EXPECT_EQ(s.T, cVec3(0, 0, 0));
    EXPECT_EQ(s.B[0], 0);
    EXPECT_FALSE(cMain_TdxTimeProportional());
    g_3Dconnexion.Free(); // safe without a connection
}
