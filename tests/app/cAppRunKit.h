// Runs the real program in a private Xvfb (no window manager, so the window
// stays 800x600 at the origin) from a temporary copy of the program and its
// data, and drives it with xdotool (XTEST keys and pointer, never --window).
// Pixels come from XGetImage in X's top-down frame; the close request is the
// WM_DELETE_WINDOW client message a window manager would send. Standard
// output goes to out.txt or to a pipe the test reads, standard error to
// err.txt; a standard descriptor may also start closed.
// The end signals reach the program in their default state. Test-only.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/cOwnXvfb.h"
#include "tests/support/cTestKit.h"

namespace appkit
{
struct Pixel
{
    int r, g, b;
};

// Each channel within the tolerance of the colour.
inline bool Near(const Pixel& p, int r, int g, int b, int tolerance = 2)
{
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

class cAppRun
{
  public:
    std::string Folder, Display;
    std::unique_ptr<testkit::OwnXvfb> Server;
    pid_t App = -1;
    ::Display* X = nullptr;
    Window Win = 0;

    // Starts a private server; false (with the reason) when the tools are
    // missing or no server comes up, which is the one case a test skips.
    bool StartServer(std::string* why)
    {
        if (!testkit::HaveTool("Xvfb") || !testkit::HaveTool("xdotool"))
        {
            *why = "Xvfb or xdotool missing";
            return false;
        }
        Folder = testkit::MakeTempFolder("apprun");
        Server.reset(new testkit::OwnXvfb());
        Display = Server->Display;
        if (Display.empty())
        {
            *why = "Xvfb did not start";
            return false;
        }
        return true;
    }

    // Standard output into a pipe (read with ReadOut) instead of out.txt.
    bool PipeOut = false;
    int OutPipe = -1;
    // This standard descriptor (0, 1 or 2) closed, as a launcher may leave it.
    int Closed = -1;
    // A signal blocked and already pending when the program starts.
    int PendingSignal = 0;

    bool StartProgram(std::string* why, const char* env)
    {
        if (!Launch(why, env)) return false;
        return WaitForWindow(why);
    }

    // Starts the program and returns; WaitForWindow then waits for its
    // window and first frame.
    bool Launch(std::string* why, const char* env)
    {
        testkit::Shell("cp " + testkit::Quoted(QUORL_INPUTTEST) + " " + testkit::Quoted(Folder + "/") +
                       " && cp -r " + testkit::Quoted(std::string(QUORL_ROOT) + "/data") + " " +
                       testkit::Quoted(Folder + "/"));
        const std::string out = Closed == 1 ? ">&-" : PipeOut ? "" : ">out.txt";
        const std::string cmd = "cd " + testkit::Quoted(Folder) + " && " + env + " DISPLAY=" + Display +
                                " LIBGL_ALWAYS_SOFTWARE=1 " + testkit::NoLeakCheck() +
                                " exec ./quorl-inputtest " + (Closed == 0 ? "<&- " : "") + out +
                                (Closed == 2 ? " 2>&-" : " 2>err.txt");
        int fds[2] = {-1, -1};
        if (PipeOut && pipe(fds) != 0)
        {
            *why = "no pipe";
            return false;
        }
        App = fork();
        if (App == 0)
        {
            // The end signals as a terminal leaves them, whatever runs the test.
            for (int s : {SIGTERM, SIGINT, SIGHUP})
                signal(s, SIG_DFL);
            if (PendingSignal)
            {
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, PendingSignal);
                sigprocmask(SIG_BLOCK, &set, nullptr);
                kill(getpid(), PendingSignal); // kept through exec, blocked and pending
            }
            if (PipeOut)
            {
                dup2(fds[1], 1);
                close(fds[0]);
                close(fds[1]);
            }
            execl("/bin/sh", "sh", "-c", cmd.c_str(), (char*)nullptr);
            _exit(127);
        }
        if (PipeOut)
        {
            close(fds[1]);
            OutPipe = fds[0];
        }
        X = XOpenDisplay(Display.c_str());
        return true;
    }

    bool WaitForWindow(std::string* why)
    {
        std::string id;
        // Polled, not --sync: a program that dies before its window shows
        // must fail the case, not hang it.
        bool found = false;
        for (int i = 0; X && !found && i < 1200; i++)
        {
            found = Xdo("search --name 'Stroke Test'", &id) == 0 && !id.empty();
            if (!found && waitpid(App, nullptr, WNOHANG) == App)
            {
                App = -1;
                break;
            }
            if (!found) usleep(50000);
        }
        if (!found)
        {
            *why = "no window; the program said: " + Out() + Err();
            return false;
        }
        Win = static_cast<Window>(std::stoul(id));
        // The first frames compile shaders under the sanitizers, slowly on a
        // loaded machine; wait for the clear colour in a corner before
        // anything is checked.
        Xdo("windowfocus --sync " + std::to_string(Win));
        for (int i = 0; i < 1200; i++)
        {
            const Pixel p = At(2, 2);
            if (p.r == 211 && p.g == 211 && p.b == 211) return true;
            usleep(50000);
        }
        *why = "no frame drawn; the program said: " + Out() + Err();
        return false;
    }

    int Xdo(const std::string& args, std::string* out = nullptr)
    {
        std::string text;
        const int rc = testkit::Shell("DISPLAY=" + Display + " xdotool " + args, &text);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        if (out) *out = text;
        return rc;
    }

    // A pixel of the window at X coordinates (top-left origin).
    Pixel At(int x, int y)
    {
        XImage* image = XGetImage(X, Win, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {-1, -1, -1};
        const unsigned long v = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
                static_cast<int>(v & 255)};
    }

    // How many pixels of the rectangle (X coordinates, one read) pass the test.
    template <class Test> int Count(int x, int y, int w, int h, Test test)
    {
        XImage* image =
            XGetImage(X, Win, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
        if (!image) return -1;
        int n = 0;
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++)
            {
                const unsigned long v = XGetPixel(image, i, j);
                const Pixel p = {static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
                                 static_cast<int>(v & 255)};
                n += test(p) ? 1 : 0;
            }
        XDestroyImage(image);
        return n;
    }

    // Polls until what was sent shows on screen: frames run slowly on a
    // loaded machine under the sanitizers, so no fixed wait is enough.
    template <class Check> bool WaitFor(Check check, int seconds = 30)
    {
        for (int i = 0; i < seconds * 20; i++)
        {
            if (check()) return true;
            usleep(50000);
        }
        return check();
    }

    // The close button's message; answers the exit status (-2 when the program hangs).
    int Close()
    {
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = Win;
        e.xclient.message_type = XInternAtom(X, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(X, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(X, Win, False, NoEventMask, &e);
        XFlush(X);
        return Wait(30);
    }

    int Wait(int seconds)
    {
        for (int i = 0; i < seconds * 20; i++)
        {
            int status = 0;
            if (waitpid(App, &status, WNOHANG) == App)
            {
                App = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
            }
            usleep(50000);
        }
        return -2;
    }

    std::string Out() { return PipeOut ? Piped : testkit::ReadFile(Folder + "/out.txt"); }

    // With PipeOut: reads the pipe until what came holds the text (true), it
    // ends, or the seconds pass; all that came is in Piped.
    std::string Piped;
    bool ReadOut(const std::string& text, int seconds)
    {
        for (int i = 0; i < seconds * 20 && Piped.find(text) == std::string::npos; i++)
        {
            pollfd p = {OutPipe, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char data[4096];
            const ssize_t n = read(OutPipe, data, sizeof data);
            if (n <= 0) break;
            Piped.append(data, static_cast<size_t>(n));
        }
        return Piped.find(text) != std::string::npos;
    }
    std::string Err() { return testkit::ReadFile(Folder + "/err.txt"); }
    std::string Log() { return testkit::ReadFile(Folder + "/Log.txt"); }

    ~cAppRun()
    {
        if (App > 0)
        {
            kill(App, SIGKILL);
            waitpid(App, nullptr, 0);
        }
        if (X) XCloseDisplay(X);
        if (OutPipe >= 0) close(OutPipe);
        Server.reset();
        if (!Folder.empty()) testkit::RemoveTree(Folder);
    }
};
} // namespace appkit
