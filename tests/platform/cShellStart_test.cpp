// The shell's start-up and shut-down, run for real on Xvfb with Mesa's
// software GL and the real renderer: hook order, the window and its context,
// the close button, the command line, a renderer that does not start, a
// display without GLX, a crash or an abort and the end signals, with what
// each leaves in the log. Each case is its own process (ctest), so the
// one-time set-ups start clean.
#include <signal.h>

#include <sys/wait.h>

#include <clocale>
#include <cstring>
#include <thread>

#include "tests/platform/cShellRunKit.h"

// After the framework headers: Xlib's macros clash with their names.
#include <gdk/gdkx.h>
#include <GL/glx.h>

using namespace quorl;
using shelltest::Current;

namespace
{
typedef std::vector<std::string> Names;
} // namespace

// PreInit sees no window and a 0x0 client area, Init sees the window, the GL context and the
// cursors, and then frames run until the second close request is answered yes. The exit status is
// 0, and the hook order, the frame rectangles, one read-back pixel and the log are checked after
// the run.
TEST(cShellStart, RunsFramesInAWindowWithACurrentContextAndEndsOnClose)
{
    SHELL_NEEDS_DISPLAY();
    shelltest::ProgramFolder folder;
    shelltest::Run& run = Current();
    int width = -1, height = -1;
    // PreInit runs before the window exists, so the client size read here is 0 by 0 (checked after
    // the run).
    run.OnPreInit = [&]
    {
        width = cMain_GetClientWidth();
        height = cMain_GetClientHeight();
        EXPECT_EQ(cLinuxMain_Window, nullptr);
    };
    run.OnInit = [&]
    {
        EXPECT_NE(glXGetCurrentContext(), nullptr);
        ASSERT_NE(cLinuxMain_Window, nullptr);
        ASSERT_NE(cLinuxMain_DrawingArea, nullptr);
        EXPECT_EQ(cLinuxMain_GetWindow(), cLinuxMain_Window);
        EXPECT_EQ(cLinuxMain_GetDisplay(), GDK_DISPLAY_XDISPLAY(gdk_display_get_default()));
        EXPECT_EQ(cLinuxMain_GetDrawable(), GDK_WINDOW_XID(cLinuxMain_DrawingArea->window));
        EXPECT_EQ(glXGetCurrentDrawable(), cLinuxMain_GetDrawable());
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(cLinuxMain_Window)), ""); // cMain_Title is empty
        GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(cLinuxMain_Window));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(gdk_pixbuf_get_width(icon), 64);
        EXPECT_EQ(gdk_pixbuf_get_height(icon), 64);
        EXPECT_EQ(gtk_widget_get_events(cLinuxMain_DrawingArea), 0x200F06);
        EXPECT_EQ(gtk_widget_get_extension_events(cLinuxMain_DrawingArea), GDK_EXTENSION_EVENTS_CURSOR);
        EXPECT_FALSE(GTK_WIDGET_DOUBLE_BUFFERED(cLinuxMain_Window));
        EXPECT_FALSE(GTK_WIDGET_DOUBLE_BUFFERED(cLinuxMain_DrawingArea));
        EXPECT_GE(cMain_GetClientWidth(), 800);
        EXPECT_GE(cMain_GetClientHeight(), 600);
        EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
        for (int i = 0; i < cLinuxMain_CursorCount; i++)
            EXPECT_NE(cLinuxMain_Cursors[i], nullptr) << i;
    };
    std::vector<cRect> rects;
    unsigned char pixel[4] = {0, 0, 0, 0};
    // Starts false, so the close request sent in frame 2 is refused and the frames go on; frame 5
    // turns it to true before pressing again.
    bool closeAnswer = false;
    run.OnClose = [&] { return closeAnswer; };
    run.OnFrame = [&](int frame, const cRect& rect)
    {
        rects.push_back(rect);
        if (frame == 2)
        {
            // The read comes after the Present clear and before EndFrame, so it sees the clear
            // colour: 0.2, 0.4 and 0.6 times 255 give the 51, 102 and 153 checked below.
            glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel); // the clear reached the drawable
            shelltest::PressCloseButton();                                // the application says no
        }
        if (frame == 5)
        {
            EXPECT_NE(cLinuxMain_Window, nullptr); // still standing
            closeAnswer = true;
            shelltest::PressCloseButton();
        }
    };
    run.OnPostFree = [] { cLog::Message("the last line of the run"); };

    EXPECT_EQ(shelltest::RunShell(), 0);

    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    // Two "Close" entries: the refused request from frame 2 and the accepted one from frame 5,
    // with Free and PostFree only after the second.
    EXPECT_EQ(shelltest::CallsWithoutFrames(),
              (Names{"PreInit", "Init", "Close", "Close", "Free", "PostFree"}));
    // The frame of the closing answer still renders; no frame after it.
    ASSERT_GE(run.Calls.size(), 4u);
    EXPECT_EQ(run.Calls[run.Calls.size() - 4], "Close");
    EXPECT_EQ(run.Calls[run.Calls.size() - 3], "Render");
    EXPECT_EQ(run.Calls[run.Calls.size() - 2], "Free") << "the quitting frame ended the loop";
    // Frames 1 to 5, then one more frame after the accepted close (the close ran inside frame 5),
    // and then the loop ends: 6 in all.
    EXPECT_EQ(run.Frames, 6);
    for (const cRect& r : rects)
    {
        EXPECT_EQ(r.MinX, 0);
        EXPECT_EQ(r.MinY, 0);
        EXPECT_GE(r.MaxX, 800);
        EXPECT_GE(r.MaxY, 600);
    }
    EXPECT_EQ(pixel[0], 51);
    EXPECT_EQ(pixel[1], 102);
    EXPECT_EQ(pixel[2], 153);
    // Written from PostFree, the last hook, so it reaches the file only if the log is flushed
    // after every hook has run.
    std::string log = shelltest::ReadFile(folder.File("Log.txt"));
    EXPECT_NE(log.find("the last line of the run"), std::string::npos) << "the log is flushed at the end";
}

TEST(cShellStart, CommandLineIsJoinedWithSingleBlanks)
{
    SHELL_NEEDS_DISPLAY();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct
    {
        std::vector<std::string> args;
        const char* joined;
    } cases[] = {{{}, ""}, {{"a", "b c"}, "a b c"}, {{"", "x"}, "x"}, {{"x", "", "y"}, "x  y"}};
    for (auto& c : cases)
    {
        shelltest::ProgramFolder folder;
        std::string expected = c.joined;
        // The hook ends the child right away: only the command line is asked.
        Current().OnPreInit = [expected] { _exit(cMain_GetCmdLineArgs().c_str() == expected ? 0 : 1); };
        // With the threadsafe death-test style the shell runs in a child process, and the PreInit
        // hook's exit code says whether cMain_GetCmdLineArgs matched the expected text.
        EXPECT_EXIT(shelltest::RunShell(c.args), testing::ExitedWithCode(0), "") << "\"" << c.joined << "\"";
    }
}

TEST(cShellStart, RendererThatDoesNotStartSkipsTheApplication)
{
    SHELL_NEEDS_DISPLAY();
    shelltest::ProgramFolder folder;
    // Without vertex array objects the GL back end refuses to start.
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_vertex_array_object", 1);
    bool current = false;
    Current().OnPostFree = [&] { current = glXGetCurrentContext() != nullptr; };
    testing::internal::CaptureStderr();
    int status = shelltest::RunShell();
    std::string err = testing::internal::GetCapturedStderr();
    // Removed right after the run, so the override cannot reach any later start in this process.
    unsetenv("MESA_EXTENSION_OVERRIDE");
    EXPECT_EQ(status, 1);
    // Init, frames, Close and Free are all skipped, but PostFree still runs, and by then the
    // context is no longer current.
    EXPECT_EQ(shelltest::CallsWithoutFrames(), (Names{"PreInit", "PostFree"}));
    EXPECT_EQ(Current().Frames, 0);
    EXPECT_FALSE(current) << "the context is released before the last hook";
    EXPECT_NE(err.find("The renderer did not start"), std::string::npos) << err;
    std::string log = shelltest::ReadFile(folder.File("Log.txt"));
    EXPECT_NE(log.find("The renderer did not start"), std::string::npos);
    EXPECT_NE(log.find("Vertex Array Object"), std::string::npos) << "the back end says why";
}

TEST(cShellStart, DisplayWithoutGlxEndsWithMinusOne)
{
    // A private server started with the GLX extension turned off, so the shell cannot choose a GL
    // visual.
    testkit::OwnXvfb x({"-extension", "GLX"});
    if (x.Display.empty()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", x.Display.c_str(), 1);
    shelltest::ProgramFolder folder;
    // The status a parent sees, from a process of its own (before GTK starts here).
    pid_t child = fork();
    if (child == 0) _exit(shelltest::RunShell());
    int seen = 0;
    ASSERT_EQ(waitpid(child, &seen, 0), child);
    ASSERT_TRUE(WIFEXITED(seen));
    // The -1 that the shell returns reaches the parent as the exit status 255, since only the low
    // 8 bits survive.
    EXPECT_EQ(WEXITSTATUS(seen), 255);
    // The same start, now in this process, returns -1 directly and logs the visual failure; only
    // PreInit has run.
    int status = shelltest::RunShell();
    EXPECT_EQ(status, -1);
    EXPECT_EQ(shelltest::CallsWithoutFrames(), (Names{"PreInit"}));
    std::string log = shelltest::ReadFile(folder.File("Log.txt"));
    EXPECT_NE(log.find("Couldn't choose visual"), std::string::npos) << log;
    gdk_display_close(gdk_display_get_default()); // before its server goes
}

TEST(cShellStart, CrashRunsTheHookAndEndsWith255)
{
    SHELL_NEEDS_DISPLAY();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    shelltest::ProgramFolder folder;
    // Faults, and abort: failed assertions and std::terminate end there.
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
    {
        SCOPED_TRACE(strsignal(signal));
        Current().OnPreInit = [signal] { raise(signal); };
        // Each signal raised in PreInit must run the crash hook, which writes "crash hook ran" to
        // stderr (the text EXPECT_EXIT matches), and end the child with 255.
        EXPECT_EXIT(shelltest::RunShell(), testing::ExitedWithCode(255), "crash hook ran");
    }
    Current().OnPreInit = [] { abort(); };
    EXPECT_EXIT(shelltest::RunShell(), testing::ExitedWithCode(255), "crash hook ran");
}

namespace
{
// Counts overlapping matches as well, because each new search starts one byte past the last match:
// "aaa" holds "aa" twice.
size_t Occurrences(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        n++;
    return n;
}
} // namespace

TEST(cShellStart, EndSignalsCloseTheWindowInOrder)
{
    // GTK starts in each child only: children of one started parent would
    // share its X connection.
    if (!testkit::HaveDisplay()) GTEST_SKIP() << "no X display";
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        shelltest::ProgramFolder folder;
        // Clears the calls, frames and hooks left by the previous signal's run. This also wipes
        // the Folder that ProgramFolder set, which is why the next line sets it again.
        Current() = shelltest::Run();
        Current().Folder = folder.Path;
        Current().OnFrame = [signal](int frame, const cRect&)
        {
            if (frame != 3) return;
            cLog::Warning("warned just before the signal");
            // The signal comes from another thread 100 ms later, so it arrives while the main loop
            // is running and not inside the frame hook.
            std::thread(
                [signal]
                {
                    usleep(100000);
                    kill(getpid(), signal);
                })
                .detach();
        };
        Current().OnFree = [] { cLog::Message("free hook"); };
        Current().OnPostFree = [] { cLog::Message("post-free hook"); };
        // A child still running after 60 seconds is killed, and that status is not a normal exit,
        // so the ASSERT below fails the case.
        const int status = shelltest::RunShellInChild(60);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string log = shelltest::ReadFile(folder.File("Log.txt"));
        // The warning waiting in the log when the signal came must be written exactly once,
        // neither lost nor doubled by the shut-down path.
        EXPECT_EQ(Occurrences(log, "warned just before the signal\r\n"), 1u) << log;
        // The signal must lead to the normal shut-down, with the Free hook's line written before
        // the PostFree hook's line.
        EXPECT_NE(log.find("free hook\r\npost-free hook\r\n"), std::string::npos) << log;
    }
}

TEST(cShellStart, ACrashWritesTheWaitingLogTextOnce)
{
    if (!testkit::HaveDisplay()) GTEST_SKIP() << "no X display";
    for (bool aborts : {false, true})
    {
        SCOPED_TRACE(aborts ? "abort" : "SIGSEGV");
        shelltest::ProgramFolder folder;
        Current() = shelltest::Run();
        Current().Folder = folder.Path;
        Current().OnFrame = [aborts](int frame, const cRect&)
        {
            if (frame != 2) return;
            cLog::Message("written before the crash");
            // The first message is flushed to the file before the crash; the warning after it is
            // still only waiting when the crash comes.
            cLog::Flush();
            cLog::Warning("waiting when the crash came");
            if (aborts) abort();
            raise(SIGSEGV);
        };
        const int status = shelltest::RunShellInChild(60);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 255);
        const std::string log = shelltest::ReadFile(folder.File("Log.txt"));
        // The flushed text must not be written again by the crash path, and the waiting text must
        // be written once, for both SIGSEGV and abort.
        EXPECT_EQ(Occurrences(log, "written before the crash\r\n"), 1u) << log;
        EXPECT_EQ(Occurrences(log, "waiting when the crash came\r\n"), 1u) << log;
    }
}
