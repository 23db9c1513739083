// Runs the real shell (cLinuxMain_Main) inside a test case, on the test
// command's Xvfb with Mesa's software GL and the real renderer. The
// application hooks are defined here and forward to per-test handlers; each
// call is recorded in order. The program folder is a temporary folder with
// the repository's data linked in, and the log goes to its "Log.txt".
// One TU per test program includes this: it defines the hooks.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "core/cColor.h"
#include "core/cLog.h"
#include "core/cRect.h"
#include "core/cStr.h"
#include "core/cTimer.h"
#include "platform/cLinuxMain.h"
#include "platform/cLinuxMainLocal.h"
#include "platform/cMain.h"
#include "render/cRender.h"
#include "tests/platform/cShellTestKit.h"

namespace shelltest
{
struct Run
{
    std::string Folder;             // the program folder
    std::vector<std::string> Calls; // hook names in call order ("Render" once a frame)
    int Frames = 0;                 // cMain_OnRender calls, nested ones included
    int Depth = 0;                  // nesting of cMain_OnRender
    bool Present = true;            // each frame clears and presents through the renderer
    std::function<void()> OnPreInit, OnInit, OnFree, OnPostFree;
    std::function<void(int frame, const quorl::cRect& rect)> OnFrame; // frame counts from 1
    std::function<bool()> OnClose = [] { return true; };
};

inline Run& Current()
{
    static Run run;
    return run;
}

inline int CountCalls(const std::string& name)
{
    int n = 0;
    for (auto& c : Current().Calls)
        n += c == name;
    return n;
}

// The hook names without the frames, for order checks.
inline std::vector<std::string> CallsWithoutFrames()
{
    std::vector<std::string> out;
    for (auto& c : Current().Calls)
        if (c != "Render") out.push_back(c);
    return out;
}

// A program folder below the kit's temporary root (TMPDIR or /tmp) with the
// repository's data folder linked in.
struct ProgramFolder : TempFolder
{
    ProgramFolder() : TempFolder("shellrun")
    {
        std::string data = Repository() + "/data";
        if (symlink(data.c_str(), File("data").c_str()) != 0) abort();
        Current().Folder = Path;
    }
};

// Runs the shell with these arguments after the program name.
inline int RunShell(std::vector<std::string> args = {})
{
    std::vector<char*> argv;
    static char program[] = "quorl-shelltest";
    argv.push_back(program);
    for (auto& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return quorl::cLinuxMain_Main(static_cast<int>(argv.size() - 1), argv.data());
}

// Starts the shell in a child (GTK then starts there only, and a signal or
// crash that ends it cannot end the test) with the end signals in their
// default state; first runs in the child before the shell.
inline pid_t StartShellInChild(const std::function<void()>& first = nullptr)
{
    pid_t child = fork();
    if (child == 0)
    {
        for (int s : {SIGTERM, SIGINT, SIGHUP})
            signal(s, SIG_DFL);
        if (first) first();
        _exit(RunShell());
    }
    return child;
}

// The child's wait status; a child still running after the seconds is
// killed (status -2), so a hang fails the case.
inline int WaitForChild(pid_t child, int seconds)
{
    for (int i = 0; i < seconds * 20; i++)
    {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return status;
        usleep(50000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -2;
}

inline int RunShellInChild(int seconds, const std::function<void()>& first = nullptr)
{
    return WaitForChild(StartShellInChild(first), seconds);
}

// Sends the window a close request as the window manager would.
inline void PressCloseButton()
{
    GdkEvent* e = gdk_event_new(GDK_DELETE);
    e->any.window = static_cast<GdkWindow*>(g_object_ref(quorl::cLinuxMain_Window->window));
    e->any.send_event = TRUE;
    gtk_main_do_event(e);
    gdk_event_free(e);
}
} // namespace shelltest

namespace quorl
{
void cMain_OnInitPath(cStr* folder)
{
    *folder = shelltest::Current().Folder.c_str();
    cLog::EnableAutoSaveToFile((shelltest::Current().Folder + "/Log.txt").c_str());
}

void cMain_OnPreInit()
{
    shelltest::Current().Calls.push_back("PreInit");
    if (shelltest::Current().OnPreInit) shelltest::Current().OnPreInit();
}

void cMain_OnInit()
{
    shelltest::Current().Calls.push_back("Init");
    if (shelltest::Current().OnInit) shelltest::Current().OnInit();
}

void cMain_OnRender(const cRect& rect)
{
    shelltest::Run& run = shelltest::Current();
    run.Calls.push_back("Render");
    int frame = ++run.Frames;
    run.Depth++;
    cTimer::Acquire();
    if (run.Present)
    {
        cRender::BeginFrame();
        cRender::Clear(true, true, cColor(0.2f, 0.4f, 0.6f, 1), 1);
    }
    if (run.OnFrame) run.OnFrame(frame, rect);
    // An ASSERT in a frame only leaves that frame; end the run so the case
    // fails at once instead of spinning until ctest's timeout.
    if (::testing::Test::HasFatalFailure()) cMain_Quit();
    if (run.Present) cRender::EndFrame();
    run.Depth--;
}

bool cMain_OnClose()
{
    shelltest::Current().Calls.push_back("Close");
    return shelltest::Current().OnClose();
}

void cMain_OnFree()
{
    shelltest::Current().Calls.push_back("Free");
    if (shelltest::Current().OnFree) shelltest::Current().OnFree();
}

void cMain_OnPostFree()
{
    shelltest::Current().Calls.push_back("PostFree");
    if (shelltest::Current().OnPostFree) shelltest::Current().OnPostFree();
}

void cMain_OnCrash()
{
    static const char text[] = "crash hook ran\n";
    ssize_t n = write(2, text, sizeof text - 1);
    (void)n;
}
} // namespace quorl
