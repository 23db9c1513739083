// A window manager (openbox) on a test's own X display: started on it, waited
// for until it owns the screen (its _NET_SUPPORTING_WM_CHECK on the root
// window), and stopped with SIGTERM when its owner ends. A machine without
// openbox is told apart from one that failed, so a test can skip. Test-only.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testkit
{
struct OwnOpenbox
{
    enum Result
    {
        Managing,
        NotInstalled,
        Failed
    };
    pid_t Pid = -1;

    OwnOpenbox() = default;
    OwnOpenbox(const OwnOpenbox&) = delete;
    OwnOpenbox& operator=(const OwnOpenbox&) = delete;
    ~OwnOpenbox() { Stop(); }

    Result Start(const std::string& display)
    {
        Pid = fork();
        if (Pid == 0)
        {
            setenv("DISPLAY", display.c_str(), 1);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execlp("openbox", "openbox", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (Pid < 0) return Failed;
        Display* xd = XOpenDisplay(display.c_str());
        if (!xd) return Failed;
        Atom check = XInternAtom(xd, "_NET_SUPPORTING_WM_CHECK", False);
        bool managed = false, exited = false;
        int status = 0;
        // A loaded machine can take many seconds to start it; stop early only if it exits.
        for (int i = 0; i < 600 && !managed && !exited; i++)
        {
            Atom type;
            int format;
            unsigned long n, after;
            unsigned char* data = nullptr;
            managed = XGetWindowProperty(xd, DefaultRootWindow(xd), check, 0, 1, False, AnyPropertyType,
                                         &type, &format, &n, &after, &data) == Success &&
                      n > 0;
            if (data) XFree(data);
            if (!managed) usleep(50000);
            exited = !managed && waitpid(Pid, &status, WNOHANG) == Pid;
        }
        XCloseDisplay(xd);
        if (managed) return Managing;
        if (exited)
            Pid = -1;
        else
            Stop();
        return exited && WIFEXITED(status) && WEXITSTATUS(status) == 127 ? NotInstalled : Failed;
    }

    void Stop()
    {
        if (Pid > 0)
        {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
        Pid = -1;
    }
};
} // namespace testkit
