// The 3D mouse through libspnav against the project's fake spacenavd (its
// own process, on a socket in a temporary folder named by SPNAV_SOCKET): the
// handshake the library sends, the sums per frame, the kept buttons, a
// flood drained in bounded batches and a daemon that hangs up.
#include "core/cLog.h"
#include "core/cVec.h"
#include "platform/cLinuxMainLocal.h"
#include "platform/cMain.h"
#include "tests/platform/cShellTestKit.h"
#include "tests/spnavd/cFakeSpnavd.h"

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

TEST(cTdxDevice, SumsMotionPerFrameAndKeepsButtons)
{
    spnavd::cFakeSpnavd daemon;
    ASSERT_TRUE(daemon.Listening);
    std::string said = Logged([] { g_3Dconnexion.Init(); });
    ASSERT_TRUE(g_3Dconnexion.Found);
    EXPECT_EQ(said,
              "Space Navigator daemon for 3Dconnexion devices: FOUND\r\n" + std::string(65, '-') + "\r\n");
    // Protocol request: tag 0x7faa0000, change 0x5500, version 1; unanswered.
    EXPECT_EQ(daemon.Report(), "request 7faa5501");

    ASSERT_EQ(daemon.Motion(3, 1, -2, 10, 20, 30, 16), "ok");
    ASSERT_EQ(daemon.Motion(4, 0, 0, -1, 0, 0, 16), "ok");
    State s = Frame();
    EXPECT_EQ(s.T, cVec3(7, 1, -2));
    EXPECT_EQ(s.R, cVec3(9, 20, 30));
    s = Frame();
    EXPECT_EQ(s.T, cVec3(0, 0, 0)) << "motion is the latest frame's only";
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
    cMain_GetTdxState(nullptr, nullptr, nullptr);

    // A flood is drained a bounded batch per frame, keeping the sums.
    ASSERT_EQ(daemon.Command("flood 1500 1"), "ok");
    EXPECT_EQ(Frame().T.x, 1024);
    EXPECT_EQ(Frame().T.x, 476);
    EXPECT_EQ(Frame().T.x, 0);

    // A daemon that goes away leaves zero motion and no hang.
    ASSERT_EQ(daemon.Motion(2, 0, 0, 0, 0, 0, 0), "ok");
    ASSERT_EQ(daemon.Command("disconnect"), "ok");
    EXPECT_EQ(Frame().T.x, 2);
    EXPECT_EQ(Frame().T.x, 0);
    EXPECT_EQ(Frame().B[0], 1);
    g_3Dconnexion.Free();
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
