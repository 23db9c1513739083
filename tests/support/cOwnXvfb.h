// A private Xvfb for one test process: a free display number from
// -displayfd, read within a time limit, a check that the server takes
// connections, and a few more tries when parallel cases race for a number.
// -noreset keeps the server up when its last client leaves. The server gets
// SIGTERM when its owner ends; Stop kills one that does not end on it.
// Test-only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace testkit
{
struct OwnXvfb
{
    // How long one start may take to name its display.
    static constexpr int ReadSeconds = 20;
    pid_t Pid = -1;
    std::string Display; // ":N", empty when no server could start

    explicit OwnXvfb(const std::vector<std::string>& extra = {}, const char* screen = "1280x1024x24")
    {
        for (int attempt = 0; attempt < 5 && Display.empty(); ++attempt)
            Start(extra, screen);
    }
    OwnXvfb(const OwnXvfb&) = delete;
    OwnXvfb& operator=(const OwnXvfb&) = delete;
    ~OwnXvfb() { Stop(); }

    // A stopped server only takes SIGTERM once continued, and a hung one may
    // never act on it: after a grace it gets SIGKILL.
    void Stop()
    {
        if (Pid > 0)
        {
            kill(Pid, SIGTERM);
            kill(Pid, SIGCONT);
            bool ended = false;
            for (int i = 0; i < 100 && !ended; i++)
            {
                ended = waitpid(Pid, nullptr, WNOHANG) == Pid;
                if (!ended) usleep(50000);
            }
            if (!ended)
            {
                kill(Pid, SIGKILL);
                waitpid(Pid, nullptr, 0);
            }
        }
        Pid = -1;
        Display.clear();
    }

  private:
    void Start(const std::vector<std::string>& extra, const char* screen)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        Pid = fork();
        if (Pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                             "-screen",   "0",          screen,
                                             "-nolisten", "tcp",        "-noreset"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        close(fds[1]);
        // The server writes the number and its line end in two writes, and
        // dies if the pipe is closed between them: read up to the line end.
        // One that says nothing within the limit is stopped like one that
        // failed.
        std::string id;
        char c = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(ReadSeconds);
        while (Pid > 0 && c != '\n')
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p = {fds[0], POLLIN, 0};
            const int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready != 1) break;
            if (read(fds[0], &c, 1) != 1) break;
            if (c != '\n') id += c;
        }
        close(fds[0]);
        if (c == '\n' && !id.empty() && Accepts(id))
        {
            Display = ":" + id;
            return;
        }
        Stop();
    }

    // Whether the server of that number takes a connection on its socket:
    // under heavy load one that named its display can still be gone.
    static bool Accepts(const std::string& id)
    {
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "/tmp/.X11-unix/X%s", id.c_str());
        for (int i = 0; i < 50; i++)
        {
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            if (fd >= 0) close(fd);
            if (ok) return true;
            usleep(100000);
        }
        return false;
    }
};
} // namespace testkit
