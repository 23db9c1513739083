// The first window's size against the screen's work area, with no window
// manager (so a maximise does nothing and the window keeps its 800x600
// least): 1440x900 only where the work area that a panel leaves, read from
// the root window's _NET_WORKAREA, holds it. Each row has its own Xvfb,
// started with -noreset so the property outlives the client that set it,
// and runs the shell in a child.
#include <sys/wait.h>

#include <string>

#include "tests/platform/cShellRunKit.h"
#include "tests/support/cOwnXvfb.h"

// After the framework headers: Xlib's macros clash with their names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace quorl;
using shelltest::Current;

namespace
{
// Sets the work area (x, y, width, height) on the root window; nothing for
// a width of 0.
bool SetWorkArea(const std::string& display, long x, long y, long w, long h)
{
    if (w == 0) return true;
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    const long area[4] = {x, y, w, h};
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
    XCloseDisplay(d);
    return true;
}

// The drawing area's size in the shell's third frame, "w x h".
std::string FirstWindowSize()
{
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0)
    {
        close(fds[0]);
        Current().OnFrame = [&fds](int frame, const cRect&)
        {
            if (frame != 3) return;
            const std::string size =
                std::to_string(cMain_GetClientWidth()) + "x" + std::to_string(cMain_GetClientHeight());
            if (write(fds[1], size.data(), size.size()) < 0) _exit(3);
            cLinuxMain_Close = true;
        };
        _exit(shelltest::RunShell());
    }
    close(fds[1]);
    std::string size;
    char buffer[64];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        size.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return size;
}
} // namespace

TEST(cShellWorkArea, TheOpenSizeIsTakenOnlyWhereTheWorkAreaHoldsIt)
{
    if (!testkit::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb missing";
    struct Case
    {
        const char* Screen;
        long X, Y, W, H; // the work area; W 0 for none
        const char* Size;
    };
    const Case cases[] = {
        {"1440x900x24", 0, 0, 0, 0, "1440x900"},         // no work area: the monitor
        {"1440x900x24", 0, 0, 1440, 860, "800x600"},     // a 40-pixel panel
        {"1920x1080x24", 0, 40, 1920, 1040, "1440x900"}, // a panel on top, room left
        {"1920x1080x24", 520, 0, 1400, 1080, "800x600"}, // a dock too wide for 1440
        {"1920x1080x24", 0, 0, 1920, 880, "800x600"},    // too short for 900
        {"1920x1080x24", 0, 0, 1440, 900, "1440x900"},   // exactly the open size
    };
    shelltest::ProgramFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.Screen) + ", work area " + std::to_string(c.W) + "x" +
                     std::to_string(c.H));
        testkit::OwnXvfb server({}, c.Screen);
        ASSERT_FALSE(server.Display.empty()) << "Xvfb did not start";
        ASSERT_TRUE(SetWorkArea(server.Display, c.X, c.Y, c.W, c.H));
        setenv("DISPLAY", server.Display.c_str(), 1);
        EXPECT_EQ(FirstWindowSize(), c.Size);
    }
}
