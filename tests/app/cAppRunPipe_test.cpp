// The real program with its standard output in a pipe, as when it is piped
// into another program or a file: the device table and the 3D-mouse lines
// can be read while the window is still open, and SIGTERM ends the program
// in order (status 0, the pipe closed).
#include <gtest/gtest.h>

#include "cAppRunKit.h"

using appkit::cAppRun;

TEST(AppRunPipe, TheStartReportArrivesWhileTheWindowIsOpenAndSigtermEndsInOrder)
{
    cAppRun run;
    std::string why;
    if (!run.StartServer(&why)) GTEST_SKIP() << why;
    run.PipeOut = true;
    // No daemon at this socket: the 3D-mouse report is the "NOT found" one.
    const std::string socket = "SPNAV_SOCKET=" + testkit::Quoted(run.Folder + "/no-daemon.sock");
    ASSERT_TRUE(run.StartProgram(&why, socket.c_str())) << why;

    const std::string rule = std::string(65, '-') + "\r\n";
    const std::string last = "sudo apt install spacenavd\r\n" + rule;
    EXPECT_TRUE(run.ReadOut(last, 20)) << "came so far: " << run.Piped;
    // Still running, its window still there.
    EXPECT_EQ(waitpid(run.App, nullptr, WNOHANG), 0);
    XWindowAttributes a;
    EXPECT_NE(XGetWindowAttributes(run.X, run.Win, &a), 0);
    const std::string& out = run.Piped;
    const size_t table = out.find("Input Devices (source | \"name\" | mode)\r\n");
    const size_t tdx = out.find("Space Navigator daemon for 3Dconnexion devices: NOT found\r\n");
    EXPECT_EQ(out.compare(0, rule.size(), rule), 0) << out;
    EXPECT_NE(out.find("Environment variable \"VELM_PEN\" = "), std::string::npos) << out;
    ASSERT_NE(table, std::string::npos) << out;
    ASSERT_NE(tdx, std::string::npos) << out;
    EXPECT_LT(table, tdx) << "the table comes first";

    ASSERT_EQ(kill(run.App, SIGTERM), 0);
    EXPECT_EQ(run.Wait(60), 0) << run.Err();
    // Nothing more to read: the pipe ends with the program.
    run.ReadOut("never written", 5);
    pollfd p = {run.OutPipe, POLLIN, 0};
    char byte;
    EXPECT_EQ(poll(&p, 1, 1000), 1);
    EXPECT_EQ(read(run.OutPipe, &byte, 1), 0);
}
