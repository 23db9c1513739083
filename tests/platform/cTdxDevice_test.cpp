// The 3D mouse through libspnav against a fake spacenavd: a UNIX socket in a
// temporary folder named by SPNAV_SOCKET, which the test accepts on and
// writes event packets into (eight host-order int32 each: type 0 motion with
// x y z rx ry rz period, 1 press and 2 release with the button number). The
// fake never answers the protocol request, so libspnav stays on protocol 0.
#include <sys/socket.h>
#include <sys/un.h>

#include "core/cLog.h"
#include "core/cVec.h"
#include "platform/cLinuxMainLocal.h"
#include "platform/cMain.h"
#include "tests/platform/cShellTestKit.h"

using namespace quorl;

namespace
{
struct FakeDaemon
{
    shelltest::TempFolder Folder{"spnav"};
    int Listener = -1, Client = -1;

    FakeDaemon()
    {
        std::string path = Folder.File("spnav.sock");
        Listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (bind(Listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(Listener, 4) != 0)
            abort();
        setenv("SPNAV_SOCKET", path.c_str(), 1);
    }
    ~FakeDaemon()
    {
        Disconnect();
        close(Listener);
    }
    // After spnav_open: takes the connection and what the client sent.
    void Accept()
    {
        Client = accept(Listener, nullptr, nullptr);
        char request[64];
        timeval tv = {0, 100000};
        setsockopt(Client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        while (recv(Client, request, sizeof request, 0) > 0)
        {
        }
    }
    void Send(int type, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0, int g = 0)
    {
        int packet[8] = {type, a, b, c, d, e, f, g};
        ASSERT_EQ(send(Client, packet, sizeof packet, 0), static_cast<ssize_t>(sizeof packet));
    }
    // n motion packets with x = 1, in one write.
    void SendMotions(int n)
    {
        std::vector<int> packets(static_cast<size_t>(n) * 8, 0);
        for (int i = 0; i < n; i++)
            packets[static_cast<size_t>(i) * 8 + 1] = 1;
        size_t bytes = packets.size() * sizeof(int);
        ASSERT_EQ(send(Client, packets.data(), bytes, 0), static_cast<ssize_t>(bytes));
    }
    void Disconnect()
    {
        if (Client >= 0) close(Client);
        Client = -1;
    }
};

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
    FakeDaemon daemon;
    std::string said = Logged([] { g_3Dconnexion.Init(); });
    ASSERT_TRUE(g_3Dconnexion.Found);
    EXPECT_EQ(said,
              "Space Navigator daemon for 3Dconnexion devices: FOUND\r\n" + std::string(65, '-') + "\r\n");
    daemon.Accept();

    daemon.Send(0, 3, 1, -2, 10, 20, 30, 16);
    daemon.Send(0, 4, 0, 0, -1, 0, 0, 16);
    State s = Frame();
    EXPECT_EQ(s.T, cVec3(7, 1, -2));
    EXPECT_EQ(s.R, cVec3(9, 20, 30));
    s = Frame();
    EXPECT_EQ(s.T, cVec3(0, 0, 0)) << "motion is the latest frame's only";
    EXPECT_EQ(s.R, cVec3(0, 0, 0));

    daemon.Send(1, 1);
    s = Frame();
    EXPECT_EQ(s.B[0], 0);
    EXPECT_EQ(s.B[1], 1);
    daemon.Send(1, 2); // button 2 is not kept
    daemon.Send(0, 5);
    s = Frame();
    EXPECT_EQ(s.B[1], 1) << "the press persists";
    EXPECT_EQ(s.T.x, 5);
    daemon.Send(1, 0);
    daemon.Send(2, 1);
    s = Frame();
    EXPECT_EQ(s.B[0], 1);
    EXPECT_EQ(s.B[1], 0);
    cMain_GetTdxState(nullptr, nullptr, nullptr);

    // A flood is drained a bounded batch per frame, keeping the sums.
    daemon.SendMotions(1500);
    EXPECT_EQ(Frame().T.x, 1024);
    EXPECT_EQ(Frame().T.x, 476);
    EXPECT_EQ(Frame().T.x, 0);

    // A daemon that goes away leaves zero motion and no hang.
    daemon.Send(0, 2);
    daemon.Disconnect();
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
