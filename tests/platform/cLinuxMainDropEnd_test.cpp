// An end signal while a dropped image downloads: a loopback server that
// trickles one byte every half second keeps libcurl from its own time limit
// for a minute, with the GTK thread waiting in the transfer; or the image's
// host name is one whose lookup never answers (this program's getaddrinfo
// holds it until the process ends). The signal, taken by the GTK thread or by
// another, stops the transfer (one log line, nothing decoded) and the program
// ends in order within a few seconds; refused by the application, the
// program runs on and a later drop downloads and decodes. Each run is a child
// process, so the signal cannot end the test and GTK starts afresh.
#include <dlfcn.h>
#include <netdb.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "io/cIOImage.h"
#include "io/cImage.h"
#include "platform/cLinuxMainDrop.h"
#include "tests/platform/cShellRunKit.h"

using namespace quorl;
using shelltest::Current;

namespace quorl
{
void cMain_OnDrop(const char* path)
{
    cLog::Message("dropped %s", path ? path : "(null)");
}
} // namespace quorl

namespace
{
// Runs on the resolver's thread whenever a name under ".invalid" is looked up.
std::function<void()>& OnLookup()
{
    static std::function<void()>* f = new std::function<void()>;
    return *f;
}
} // namespace

// Names under ".invalid" are held as by a name server that never answers,
// until the process ends; all others are looked up as usual.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res)
{
    const size_t length = node ? strlen(node) : 0;
    if (length >= 8 && strcmp(node + length - 8, ".invalid") == 0)
    {
        if (OnLookup()) OnLookup()();
        for (;;)
            pause();
    }
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const Lookup next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next(node, service, hints, res);
}

namespace
{
// An HTTP/1.0 server on 127.0.0.1, one connection at a time: "/a.png" is
// answered whole, "/slow.png" gets its header and then one byte every half
// second; between the second and third byte OnTrickle runs once, on the
// server's thread.
class TrickleServer
{
  public:
    std::string Png;
    std::function<void()> OnTrickle;

    bool Start()
    {
        Listen = testkit::ListenOnLoopback(&Port);
        if (Listen < 0) return false;
        std::thread([this] { Run(); }).detach(); // blocked in accept until the process ends
        return true;
    }
    std::string URL(const char* path) const { return "http://127.0.0.1:" + std::to_string(Port) + path; }

  private:
    int Listen = -1;
    int Port = 0;

    static bool Send(int fd, const std::string& s)
    {
        return send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    }
    void Run()
    {
        for (;;)
        {
            int fd = accept4(Listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
            {
                if (errno == EINTR) continue; // a signal that landed here
                return;
            }
            std::string request;
            char buf[1024];
            while (request.find("\r\n\r\n") == std::string::npos)
            {
                ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            if (request.compare(0, 15, "GET /a.png HTTP") == 0)
                Send(fd,
                     "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(Png.size()) + "\r\n\r\n" + Png);
            else if (request.compare(0, 18, "GET /slow.png HTTP") == 0 && Send(fd, "HTTP/1.0 200 OK\r\n\r\n"))
                // Two minutes at most; ends when the client goes.
                for (int i = 0; i < 240 && Send(fd, Png.substr(i % Png.size(), 1)); i++)
                {
                    usleep(250000);
                    if (i == 1 && OnTrickle) OnTrickle(); // between two bytes
                    usleep(250000);
                }
            close(fd);
        }
    }
};

TrickleServer& Server()
{
    static TrickleServer* s = new TrickleServer; // its thread outlives every scope
    return *s;
}

std::string MakePng()
{
    cImage image;
    if (!image.Create(cFormat::Rgba8, 6, 5, 1, 1)) return "";
    for (int i = 0; i < 6 * 5 * 4; i++)
        image.Pixels[i] = static_cast<unsigned char>(i);
    const std::string path = Current().Folder + "/made.png";
    if (!cIO::SaveImage(path.c_str(), image)) return "";
    return shelltest::ReadFile(path);
}

// The window system's drop of one text, from the main loop as GTK delivers it.
void DropLater(const std::string& url, const char* name)
{
    struct Drop
    {
        std::string URL;
        const char* Name;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean
        {
            Drop* d = static_cast<Drop*>(data);
            cLinuxMain_HandleDroppedText(d->URL.c_str(), 10, 10);
            cLog::Message("%s drop returned, image %dx%d", d->Name, cMain_OnDropImage.Width,
                          cMain_OnDropImage.Height);
            delete d;
            return FALSE;
        },
        new Drop{url, name}, nullptr);
}

int64_t MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The signal, to the process or to the calling thread only; its time goes
// to the file "signalled" in the program folder first.
void SendEndSignal(int signal, bool toThisThread)
{
    shelltest::WriteFile(Current().Folder + "/signalled", std::to_string(MonotonicMs()));
    if (toThisThread)
        pthread_kill(pthread_self(), signal);
    else
        kill(getpid(), signal);
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}
} // namespace

TEST(cLinuxMainDropEnd, AnEndSignalStopsADownloadAndTheProgramEndsInOrder)
{
    // GTK starts in each child only: children of a started parent would share its X connection.
    if (!testkit::HaveDisplay()) GTEST_SKIP() << "no X display";
    const struct
    {
        const char* Name;
        int Signal;
        bool ToOtherThread; // sent to the server's or the resolver's own thread, not the process
        bool Refused;       // the application refuses the first close
        bool Lookup;        // the first image's host name is never resolved
    } cases[] = {
        {"SIGTERM to the process", SIGTERM, false, false, false},
        {"SIGINT to another thread", SIGINT, true, false, false},
        {"SIGHUP to the process", SIGHUP, false, false, false},
        {"SIGTERM to another thread, close refused", SIGTERM, true, true, false},
        {"SIGTERM to the process during a lookup", SIGTERM, false, false, true},
        {"SIGINT to the resolver's thread", SIGINT, true, false, true},
        {"SIGTERM during a lookup, close refused", SIGTERM, false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        shelltest::ProgramFolder folder;
        Current() = shelltest::Run();
        Current().Folder = folder.Path;
        const int signal = c.Signal;
        const bool toOther = c.ToOtherThread, refused = c.Refused, lookup = c.Lookup;
        const std::string first = lookup ? "http://picture.invalid/a.png" : "/slow.png";
        Current().OnInit = [signal, toOther, lookup]
        {
            Server().Png = MakePng();
            std::function<void()> send = [signal, toOther] { SendEndSignal(signal, toOther); };
            (lookup ? OnLookup() : Server().OnTrickle) = send;
            if (Server().Png.empty() || !Server().Start()) cMain_Quit();
        };
        static int closes; // in the child: each case runs in a fresh one
        closes = 0;
        Current().OnClose = [refused]
        {
            const bool close = !refused || ++closes > 1;
            cLog::Message("%s", close ? "closes" : "refuses to close");
            return close;
        };
        Current().OnFrame = [refused, lookup, first](int frame, const cRect&)
        {
            if (frame == 3) DropLater(lookup ? first : Server().URL(first.c_str()), "first");
            // After the refusal: the next drop downloads as if no signal had come.
            if (refused && closes == 1)
            {
                closes = 2; // once
                DropLater(Server().URL("/a.png"), "second");
                cLinuxMain_Close = true; // asked by a frame after the drop: its source goes first
            }
        };
        Current().OnPostFree = [] { cLog::Message("post-free hook"); };
        // Without a stop the transfer would last libcurl's full minute, and
        // the lookup until the process ends.
        const int status = shelltest::RunShellInChild(20);
        const int64_t ended = MonotonicMs();
        ASSERT_TRUE(WIFEXITED(status)) << "hung or killed: " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string signalled = shelltest::ReadFile(folder.File("signalled"));
        ASSERT_FALSE(signalled.empty());
        EXPECT_LT(ended - std::stoll(signalled), 5000) << "ms from the signal to the end";

        const std::string log = shelltest::ReadFile(folder.File("Log.txt"));
        const size_t stopped = log.find(first + "\" stopped: an end signal came\r\n");
        const size_t returned = log.find("first drop returned, image 0x0\r\n");
        EXPECT_NE(stopped, std::string::npos) << log;
        EXPECT_EQ(Count(log, "Download of"), 1u) << "one line: " << log;
        EXPECT_EQ(Count(log, "Can't download"), 0u) << log;
        ASSERT_NE(returned, std::string::npos) << log;
        EXPECT_LT(stopped, returned) << log;
        if (refused)
        {
            const size_t refusal = log.find("refuses to close\r\n");
            const size_t second = log.find("dropped (null)\r\nsecond drop returned, image 6x5\r\n");
            EXPECT_LT(returned, refusal) << log;
            ASSERT_NE(second, std::string::npos) << log;
            EXPECT_LT(refusal, second) << log;
            EXPECT_LT(second, log.find("closes\r\n")) << log;
        }
        else
            EXPECT_EQ(Count(log, "refuses"), 0u);
        EXPECT_EQ(Count(log, "dropped"), refused ? 1u : 0u) << log;
        EXPECT_LT(log.find("closes\r\n"), log.find("post-free hook\r\n")) << log;
        EXPECT_NE(log.find("post-free hook\r\n"), std::string::npos) << log;
    }
}
