// A fake spacenavd: listens on a UNIX socket and speaks the daemon's old
// protocol to one client at a time. It never answers the protocol request,
// so libspnav stays on protocol 0; it reports the request word and discards
// whatever else the client writes. Events go out as eight host-order int32
// (type 0 motion: x y z rx ry rz period; 1 press, 2 release: the button).
// Driven by command lines, one reply line each:
//   motion X Y Z RX RY RZ PERIOD | press N | release N | flood N X | disconnect
// Test-only; cFakeSpnavd runs it in a child process, as the fake_spnavd
// program when one is named, else as this same loop after the fork.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace spnavd
{
inline bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

inline void Say(int fd, const std::string& line)
{
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) _exit(3);
}

// Answers the command line; false when the client is gone.
inline bool Run(int client, const char* line, std::string* reply)
{
    int packet[8] = {};
    int n = 0, x = 0;
    if (sscanf(line, "motion %d %d %d %d %d %d %d", &packet[1], &packet[2], &packet[3], &packet[4],
               &packet[5], &packet[6], &packet[7]) == 7)
        packet[0] = 0;
    else if (sscanf(line, "press %d", &packet[1]) == 1)
        packet[0] = 1;
    else if (sscanf(line, "release %d", &packet[1]) == 1)
        packet[0] = 2;
    else if (sscanf(line, "flood %d %d", &n, &x) == 2 && n > 0)
    {
        // One write of n motion packets, so the client finds them all pending.
        std::vector<int> packets(static_cast<size_t>(n) * 8, 0);
        for (size_t i = 0; i < static_cast<size_t>(n); i++)
            packets[i * 8 + 1] = x;
        *reply = client >= 0 && WriteAll(client, packets.data(), packets.size() * sizeof(int)) ? "ok"
                                                                                               : "no client";
        return true;
    }
    else
    {
        *reply = "bad command";
        return true;
    }
    *reply = client >= 0 && WriteAll(client, packet, sizeof packet) ? "ok" : "no client";
    return true;
}

// The daemon's loop: commands from commandFd, reports to replyFd. Returns the
// exit status (0 when the command stream ends).
inline int Main(const char* socketPath, int commandFd, int replyFd)
{
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (listener < 0 || strlen(socketPath) >= sizeof addr.sun_path) return 2;
    strcpy(addr.sun_path, socketPath);
    unlink(socketPath);
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4) != 0)
        return 2;
    Say(replyFd, "listening");

    int client = -1;
    size_t requestBytes = 0;
    bool reported = false;
    unsigned char request[4];
    std::string pending;
    for (;;)
    {
        pollfd fds[3] = {{listener, POLLIN, 0}, {commandFd, POLLIN, 0}, {client, POLLIN, 0}};
        if (poll(fds, client >= 0 ? 3 : 2, -1) < 0) continue;
        // A waiting connection is taken before any command is read, so a
        // client that has connected is there for the command after it.
        if (fds[0].revents & POLLIN)
        {
            const int c = accept(listener, nullptr, nullptr);
            if (c >= 0)
            {
                if (client >= 0) close(client);
                client = c;
                requestBytes = 0;
                reported = false;
                continue;
            }
        }
        if (client >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
        {
            unsigned char data[256];
            const ssize_t n = recv(client, data, sizeof data, 0);
            if (n <= 0)
            {
                close(client);
                client = -1;
                Say(replyFd, "gone");
                continue;
            }
            for (ssize_t i = 0; i < n && requestBytes < 4; i++)
                request[requestBytes++] = data[i];
            if (requestBytes == 4 && !reported)
            {
                reported = true; // the rest is discarded
                unsigned int word = 0;
                memcpy(&word, request, 4);
                char line[32];
                snprintf(line, sizeof line, "request %08x", word);
                Say(replyFd, line);
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP))
        {
            char data[4096];
            const ssize_t n = read(commandFd, data, sizeof data);
            if (n <= 0) break;
            pending.append(data, static_cast<size_t>(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;)
            {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                std::string reply;
                if (line == "disconnect")
                {
                    if (client >= 0) close(client);
                    reply = client >= 0 ? "ok" : "no client";
                    client = -1;
                }
                else
                    Run(client, line.c_str(), &reply);
                Say(replyFd, reply);
            }
        }
    }
    if (client >= 0) close(client);
    close(listener);
    unlink(socketPath);
    return 0;
}

// The daemon in a child process of the test, on a socket in a temporary
// folder named by SPNAV_SOCKET. Replies are read with a time limit, so a
// daemon that dies fails the case instead of hanging it.
class cFakeSpnavd
{
  public:
    std::string Folder, Socket;

    cFakeSpnavd()
    {
        // Not TMPDIR: the socket's path must fit sun_path whatever it says.
        char folder[] = "/tmp/spnavd.XXXXXX";
        if (!mkdtemp(folder)) abort();
        Folder = folder;
        Socket = Folder + "/spnav.sock";
        int command[2], reply[2];
        if (pipe(command) != 0 || pipe(reply) != 0) abort();
        Child = fork();
        if (Child == 0)
        {
            close(command[1]);
            close(reply[0]);
            // The separate program when the build names it (or the
            // environment does); else the same loop in this child.
            const char* program = getenv("QUORL_FAKE_SPNAVD");
#ifdef QUORL_FAKE_SPNAVD
            if (!program) program = QUORL_FAKE_SPNAVD;
#endif
            if (program && program[0])
            {
                dup2(command[0], 0);
                dup2(reply[1], 1);
                execl(program, program, Socket.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            _exit(Main(Socket.c_str(), command[0], reply[1]));
        }
        close(command[0]);
        close(reply[1]);
        Commands = command[1];
        Replies = reply[0];
        Listening = Next() == "listening";
        setenv("SPNAV_SOCKET", Socket.c_str(), 1);
    }
    ~cFakeSpnavd()
    {
        close(Commands);
        int status = 0;
        waitpid(Child, &status, 0);
        close(Replies);
        unlink(Socket.c_str());
        rmdir(Folder.c_str());
    }

    bool Listening = false;

    // Sends one command line; answers the daemon's reply ("ok" when it was sent).
    std::string Command(const std::string& line)
    {
        const std::string text = line + "\n";
        if (write(Commands, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
        for (;;)
        {
            std::string reply = Next();
            if (!IsReport(reply)) return reply;
            Reports.push_back(reply);
        }
    }

    // Waits for the daemon's next report about its client ("request WORD"
    // once the client's first four bytes came, "gone" when it hung up).
    std::string Report()
    {
        if (!Reports.empty())
        {
            std::string r = Reports.front();
            Reports.erase(Reports.begin());
            return r;
        }
        return Next();
    }
    std::string Motion(int x, int y, int z, int rx, int ry, int rz, int period = 16)
    {
        return Command("motion " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) +
                       " " + std::to_string(rx) + " " + std::to_string(ry) + " " + std::to_string(rz) + " " +
                       std::to_string(period));
    }

    // The next report line, "" after ten seconds of silence.
    std::string Next()
    {
        for (;;)
        {
            const size_t end = Buffer.find('\n');
            if (end != std::string::npos)
            {
                std::string line = Buffer.substr(0, end);
                Buffer.erase(0, end + 1);
                return line;
            }
            pollfd p = {Replies, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) return "";
            char data[256];
            const ssize_t n = read(Replies, data, sizeof data);
            if (n <= 0) return "";
            Buffer.append(data, static_cast<size_t>(n));
        }
    }

  private:
    static bool IsReport(const std::string& line)
    {
        return line.compare(0, 8, "request ") == 0 || line == "gone";
    }

    std::vector<std::string> Reports;
    pid_t Child = -1;
    int Commands = -1, Replies = -1;
    std::string Buffer;
};
} // namespace spnavd
