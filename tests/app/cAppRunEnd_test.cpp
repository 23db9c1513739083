// The real program ended by signals as a session manager, a terminal or a
// launcher ends it: SIGTERM or SIGINT while the folder chooser, the text
// popup or the held-Space two-choice dialog is open ends that loop as
// cancelled and the program in order (status 0, the log on disk); SIGHUP
// when idle likewise; a signal already pending at start is taken once the
// program can; a standard descriptor closed at start does not stop the
// window, nor does what is written to it reach another file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cAppRunKit.h"

using appkit::cAppRun;

namespace
{
// The log of an orderly end: the start lines are on disk.
bool LogIsOnDisk(cAppRun& run)
{
    return run.Log().find("Loading font \"Calibri B24\"") != std::string::npos;
}

// Visible windows of the program (the main window, the popup, dialogs).
int VisibleWindows(cAppRun& run)
{
    std::string ids;
    run.Xdo("search --onlyvisible --pid " + std::to_string(run.App) + " --name ''", &ids);
    return ids.empty() ? 0 : 1 + static_cast<int>(std::count(ids.begin(), ids.end(), '\n'));
}

// What a descriptor of the running program stands for ("" when it is not open).
std::string DescriptorTarget(pid_t pid, int fd)
{
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}
} // namespace

TEST(AppRunEnd, AnEndSignalEndsTheOpenModalLoopAndTheProgramInOrder)
{
    struct Case
    {
        const char* Loop;
        int Signal;
    };
    for (const Case& c : {Case{"folder chooser", SIGTERM}, Case{"text popup", SIGINT},
                          Case{"two-choice dialog", SIGTERM}, Case{"two-choice dialog", SIGINT}})
    {
        SCOPED_TRACE(std::string(c.Loop) + ", " + strsignal(c.Signal));
        cAppRun run;
        std::string why;
        if (!run.StartServer(&why)) GTEST_SKIP() << why;
        ASSERT_TRUE(run.StartProgram(&why, "")) << why;
        const std::string loop = c.Loop;
        if (loop == "folder chooser")
        {
            run.Xdo("key f");
            ASSERT_EQ(run.Xdo("search --sync --onlyvisible --name '^Select folder$'"), 0);
        }
        else if (loop == "text popup")
        {
            run.Xdo("mousemove 400 300 key i");
            ASSERT_TRUE(run.WaitFor([&] { return VisibleWindows(run) >= 2; })) << "the popup shows";
        }
        else
        {
            // The pointer over the red half: released, the choice would be "Red"
            // and its result box would wait for OK.
            run.Xdo("mousemove 250 250 keydown space");
            ASSERT_TRUE(run.WaitFor(
                [&]
                {
                    const appkit::Pixel p = run.At(250, 250);
                    return p.r > 200 && p.g < 80 && p.b < 80;
                }))
                << "the dialog's red half is lit";
        }
        ASSERT_EQ(kill(run.App, c.Signal), 0);
        const int status = run.Wait(60);
        run.Xdo("keyup space");
        EXPECT_EQ(status, 0) << run.Err();
        EXPECT_TRUE(LogIsOnDisk(run)) << run.Log();
    }
}

TEST(AppRunEnd, HangupEndsTheIdleProgramInOrder)
{
    cAppRun run;
    std::string why;
    if (!run.StartServer(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(run.StartProgram(&why, "")) << why;
    ASSERT_EQ(kill(run.App, SIGHUP), 0);
    EXPECT_EQ(run.Wait(60), 0) << run.Err();
    EXPECT_TRUE(LogIsOnDisk(run)) << run.Log();
}

TEST(AppRunEnd, ASignalPendingAtStartEndsTheProgramInOrder)
{
    // Blocked and pending before exec: a signal that came before the
    // program's handlers stood. It is taken once they do, not lost.
    cAppRun run;
    std::string why;
    if (!run.StartServer(&why)) GTEST_SKIP() << why;
    run.PendingSignal = SIGTERM;
    ASSERT_TRUE(run.Launch(&why, "")) << why;
    EXPECT_EQ(run.Wait(120), 0) << run.Err();
}

TEST(AppRunEnd, WithAStandardDescriptorClosedTheWindowOpensAndSigtermEndsIt)
{
    // What the program opens first, its X connection, must not take the
    // closed number: the device table on standard output and GTK's word on a
    // malformed style file on standard error, both written once the display
    // is open, would go into it.
    for (int fd : {0, 1, 2})
    {
        SCOPED_TRACE("descriptor " + std::to_string(fd) + " closed");
        cAppRun run;
        std::string why;
        if (!run.StartServer(&why)) GTEST_SKIP() << why;
        const std::string style = run.Folder + "/broken.gtkrc";
        ASSERT_TRUE(testkit::WriteFile(style, "style \"broken\" {\n  bg[NORMAL] =\n}\n"));
        run.Closed = fd;
        ASSERT_TRUE(run.StartProgram(&why, ("GTK2_RC_FILES=" + testkit::Quoted(style)).c_str())) << why;
        EXPECT_EQ(DescriptorTarget(run.App, fd), "/dev/null");
        ASSERT_EQ(kill(run.App, SIGTERM), 0);
        EXPECT_EQ(run.Wait(60), 0) << run.Err();
        EXPECT_TRUE(LogIsOnDisk(run)) << run.Log();
        if (fd != 2)
        {
            EXPECT_NE(run.Err().find("broken.gtkrc"), std::string::npos) << "GTK wrote: " << run.Err();
        }
    }
}
