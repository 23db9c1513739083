// A private Xvfb for one test process: a free display number from
// -displayfd, read within a time limit, a check that the server takes
// connections, and a few more tries when parallel cases race for a number.
// -noreset keeps the server up when its last client leaves. The server gets
// SIGTERM when its owner ends; Stop kills one that does not end on it and
// removes the socket such a server leaves behind. Test-only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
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
    bool Killed = false; // whether the last Stop had to kill the server

    // readSeconds: the limit of each start's read of the display number.
    explicit OwnXvfb(const std::vector<std::string>& extra = {}, const char* screen = "1280x1024x24",
                     int readSeconds = ReadSeconds)
    {
        for (int attempt = 0; attempt < 5 && Display.empty(); ++attempt)
            Start(extra, screen, readSeconds);
    }
    OwnXvfb(const OwnXvfb&) = delete;
    OwnXvfb& operator=(const OwnXvfb&) = delete;
    ~OwnXvfb() { Stop(); }

    static std::string SocketPath(const std::string& id) { return "/tmp/.X11-unix/X" + id; }

    // A socket bound to the abstract name of that display number, which a
    // server binds first when it takes the number; -1 when one holds it.
    static int HoldNumber(const std::string& id)
    {
        const std::string path = SocketPath(id);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        if (path.size() + 1 >= sizeof addr.sun_path) return -1;
        memcpy(addr.sun_path + 1, path.data(), path.size());
        const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), size) == 0) return fd;
        if (fd >= 0) close(fd);
        return -1;
    }

    // Whether two looks at a path saw the same file, not another made at its
    // name since.
    static bool SameFile(const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
               a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    }

    // A stopped server only takes SIGTERM once continued, and a hung one may
    // never act on it: after a grace it gets SIGKILL.
    void Stop()
    {
        Killed = false;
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
                Killed = true;
                RemoveLeftSocket();
            }
        }
        Pid = -1;
        Display.clear();
        Number.clear();
    }

  private:
    // The number the server named, kept once its socket was seen to be its
    // own, and that socket file as it was then.
    std::string Number;
    struct stat Socket = {};

    // A killed server leaves its socket file (with -displayfd it writes no
    // lock file). The file goes while this process holds the number's
    // abstract name, which a server binds before it replaces the file, so no
    // new server can take the number meanwhile; a live server holding that
    // name keeps its file, and only the very file the server bound goes. A
    // server that never named its number leaves nothing known to be its own.
    void RemoveLeftSocket()
    {
        if (Number.empty()) return;
        const int hold = HoldNumber(Number);
        if (hold < 0) return;
        const std::string path = SocketPath(Number);
        struct stat now;
        if (lstat(path.c_str(), &now) == 0 && SameFile(now, Socket)) unlink(path.c_str());
        close(hold);
    }

    void Start(const std::vector<std::string>& extra, const char* screen, int readSeconds)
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
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(readSeconds);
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

    // Whether a server of that number takes a connection on its socket:
    // under heavy load one that named its display can still be gone. The
    // socket file is kept as this server's when the one listening there is
    // this server (the file is taken before and after, so it is that one).
    bool Accepts(const std::string& id)
    {
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", SocketPath(id).c_str());
        for (int i = 0; i < 50; i++)
        {
            struct stat before = {}, after = {};
            const bool seen = lstat(addr.sun_path, &before) == 0;
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ucred peer = {};
            socklen_t size = sizeof peer;
            if (ok && seen && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid == Pid &&
                lstat(addr.sun_path, &after) == 0 && SameFile(before, after))
            {
                Number = id;
                Socket = after;
            }
            else
                Number.clear();
            if (fd >= 0) close(fd);
            if (ok) return true;
            usleep(100000);
        }
        return false;
    }
};
} // namespace testkit
