// A display number of its own in front of a real X server: it takes a
// client's connection at once but passes no byte either way until Open, so
// the client waits inside its display's opening (XOpenDisplay) for as long
// as the test likes; then it relays both ways until the client ends. The
// number is claimed with the lock file X servers use, so no server starting
// meanwhile takes it; lock and socket go with the process. Test-only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cTestKit.h"

namespace testkit
{
class HeldDisplay
{
  public:
    std::string Display; // ":M", empty when no number could be had

    // Server: the real server's display, ":N".
    explicit HeldDisplay(const std::string& server) : m_Server(SocketPath(server.substr(1)))
    {
        for (int n = 600; n < 700 && Display.empty(); n++)
            Claim(n);
    }
    HeldDisplay(const HeldDisplay&) = delete;
    HeldDisplay& operator=(const HeldDisplay&) = delete;

    ~HeldDisplay()
    {
        m_Stop = true;
        if (m_Acceptor.joinable()) m_Acceptor.join();
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (int fd : m_Fds)
                shutdown(fd, SHUT_RDWR); // ends the copies still blocked
        }
        for (std::thread& t : m_Copies)
            t.join();
        for (int fd : m_Fds)
            close(fd);
        if (m_Listen >= 0) close(m_Listen);
        if (!Display.empty())
        {
            unlink(m_Socket.c_str());
            unlink(m_Lock.c_str());
            TellReaper('-', m_Socket);
            TellReaper('-', m_Lock);
        }
    }

    // The listening socket, for a child to close.
    int ListeningSocket() const { return m_Listen; }

    // Waits for the first client; false when none came within the seconds.
    bool WaitForClient(int seconds)
    {
        pollfd p = {m_Listen, POLLIN, 0};
        if (poll(&p, 1, seconds * 1000) != 1) return false;
        const int client = accept(m_Listen, nullptr, nullptr);
        if (client < 0) return false;
        m_Held.push_back(client);
        return true;
    }

    // Relays the clients taken so far, and each later one at once.
    void Open()
    {
        for (int client : m_Held)
            Relay(client);
        m_Held.clear();
        m_Acceptor = std::thread(
            [this]
            {
                while (!m_Stop)
                {
                    pollfd p = {m_Listen, POLLIN, 0};
                    if (poll(&p, 1, 100) != 1) continue;
                    const int client = accept(m_Listen, nullptr, nullptr);
                    if (client >= 0) Relay(client);
                }
            });
    }

  private:
    std::string m_Server, m_Socket, m_Lock;
    int m_Listen = -1;
    std::vector<int> m_Held; // taken, not yet relayed
    std::mutex m_Mutex;      // m_Fds and m_Copies, added to by the acceptor
    std::vector<int> m_Fds;
    std::vector<std::thread> m_Copies;
    std::thread m_Acceptor;
    std::atomic<bool> m_Stop{false};

    static std::string SocketPath(const std::string& number) { return "/tmp/.X11-unix/X" + number; }

    void Claim(int n)
    {
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
        if (fd < 0) return;
        char pid[16];
        snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
        const bool written = write(fd, pid, 11) == 11;
        close(fd);
        const std::string path = SocketPath(std::to_string(n));
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        const int s = written ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
        // A socket left by a server that died stays its own: the next number.
        if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(s, 8) == 0)
        {
            m_Listen = s;
            m_Socket = path;
            m_Lock = lock;
            Display = ":" + std::to_string(n);
            // Gone with the process, should it die before the destructor.
            TellReaper('+', m_Lock);
            TellReaper('+', m_Socket);
            return;
        }
        if (s >= 0) close(s);
        unlink(lock.c_str());
    }

    // A connection to the real server for the client, and a copy each way.
    void Relay(int client)
    {
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", m_Server.c_str());
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Fds.push_back(client);
        if (server < 0) return;
        m_Fds.push_back(server);
        if (connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        {
            shutdown(client, SHUT_RDWR);
            return;
        }
        m_Copies.emplace_back(Copy, client, server);
        m_Copies.emplace_back(Copy, server, client);
    }

    // Bytes from one side to the other until the first side ends.
    static void Copy(int from, int to)
    {
        char data[65536];
        for (;;)
        {
            const ssize_t n = recv(from, data, sizeof data, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            ssize_t done = 0;
            while (done < n)
            {
                // No SIGPIPE for the test when the other side is gone.
                const ssize_t w = send(to, data + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) break;
                done += w;
            }
            if (done < n) break;
        }
        shutdown(to, SHUT_WR);
    }
};
} // namespace testkit
