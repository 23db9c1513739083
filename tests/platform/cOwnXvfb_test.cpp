// The private Xvfb against servers that misbehave, each a fake "Xvfb" first
// on PATH: one that never names a display fails the start within the read
// limit; one that never acts on SIGTERM is killed and leaves no socket, while
// a socket at its number that is no longer its own stays; a stopped one is
// continued and ends on SIGTERM; one whose owner is killed ends with it. The
// fakes that ignore SIGTERM are this program, run by the fake's script
// before any test.
#include <gtest/gtest.h>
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cOwnXvfb.h"
#include "tests/support/cTestKit.h"

namespace
{
// This process's arguments after its name.
std::vector<std::string> Arguments()
{
    const std::string text = testkit::ReadFile("/proc/self/cmdline");
    std::vector<std::string> args;
    for (size_t at = 0; at < text.size();)
    {
        const size_t end = text.find('\0', at);
        args.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    if (!args.empty()) args.erase(args.begin());
    return args;
}

// A socket listening on a socket file alone (no abstract name), at a display
// number far above the ones Xvfb picks; -1 when none could be had.
int ListenAtFreeNumber(std::string* id)
{
    for (int n = 1000 + getpid() % 1000; n < 3000; n++)
    {
        *id = std::to_string(n);
        const int hold = testkit::OwnXvfb::HoldNumber(*id);
        if (hold < 0) continue;
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", testkit::OwnXvfb::SocketPath(*id).c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound =
            bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 8) == 0;
        close(hold);
        if (bound) return fd;
        close(fd);
    }
    return -1;
}

// A server on its socket file alone, named on the descriptor after
// -displayfd.
[[noreturn]] void ServeFileOnly(const std::vector<std::string>& args)
{
    int named = -1;
    for (size_t i = 0; i + 1 < args.size(); i++)
        if (args[i] == "-displayfd") named = atoi(args[i + 1].c_str());
    std::string id;
    if (ListenAtFreeNumber(&id) < 0) _exit(3);
    const std::string line = id + "\n";
    if (write(named, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
    for (;;)
        pause();
}

// The fake servers' half, before any test. Neither acts on SIGTERM, and each
// dies with this program's parent (a blocked SIGTERM would keep it alive).
[[maybe_unused]] const bool s_IsFake = []
{
    const char* real = getenv("QUORL_DEAF_XVFB");
    const bool fileOnly = getenv("QUORL_FILE_XSERVER") != nullptr;
    if (!real && !fileOnly) return false;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    std::vector<std::string> args = Arguments();
    if (fileOnly) ServeFileOnly(args);
    // Xvfb replaces an ignored SIGTERM's disposition with its handler, but
    // keeps the signal mask it is given.
    args.insert(args.begin(), "Xvfb");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(real, argv.data());
    _exit(127);
}();

std::string OwnProgram()
{
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

// PATH with a folder first whose "Xvfb" is the script given, as long as the
// value lives.
struct FakeXvfb
{
    testkit::TempFolder Folder{"fakexvfb"};
    std::string Saved;
    explicit FakeXvfb(const std::string& script)
    {
        const std::string path = Folder / "Xvfb";
        testkit::WriteFile(path, "#!/bin/sh\n" + script);
        chmod(path.c_str(), 0755);
        const char* was = getenv("PATH");
        Saved = was ? was : "/usr/bin:/bin";
        setenv("PATH", (Folder.Path + ":" + Saved).c_str(), 1);
    }
    ~FakeXvfb() { setenv("PATH", Saved.c_str(), 1); }
    FakeXvfb(const FakeXvfb&) = delete;
    FakeXvfb& operator=(const FakeXvfb&) = delete;
};

std::string RealXvfb()
{
    std::string out;
    if (testkit::Shell("command -v Xvfb", &out) != 0) return "";
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Whether the pid is a child of this process that has been reaped; one that
// has not is killed and reaped here, so a failing case leaves nothing.
bool Reaped(pid_t pid)
{
    if (waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD) return true;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

// Whether the process's state is "stopped" within the seconds.
bool StoppedWithin(pid_t pid, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;)
    {
        const std::string stat = testkit::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t at = stat.rfind(") ");
        if (at != std::string::npos && stat.compare(at + 2, 1, "T") == 0) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
// Whether the process has ended (gone, or a zombie nobody reaped yet)
// within the seconds.
bool EndedWithin(pid_t pid, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;)
    {
        const std::string stat = testkit::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t at = stat.rfind(") ");
        if (at == std::string::npos || stat.compare(at + 2, 1, "Z") == 0) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
} // namespace

TEST(cOwnXvfb, AServerEndsWithItsOwnerHoweverTheOwnerEnds)
{
    // A case killed by ctest's timeout runs no destructor: its server must
    // go with it all the same, and take its socket with it.
    if (!testkit::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb missing";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t owner = fork();
    ASSERT_GE(owner, 0);
    if (owner == 0)
    {
        close(fds[0]);
        auto* server = new testkit::OwnXvfb(); // never stopped
        const int told[2] = {server->Display.empty() ? -1 : server->Pid,
                             server->Display.empty() ? -1 : atoi(server->Display.c_str() + 1)};
        if (write(fds[1], told, sizeof told) != sizeof told) _exit(1);
        for (;;)
            pause();
    }
    close(fds[1]);
    int told[2] = {-1, -1};
    const bool heard = read(fds[0], told, sizeof told) == sizeof told;
    close(fds[0]);
    const pid_t pid = told[0];
    const std::string path = testkit::OwnXvfb::SocketPath(std::to_string(told[1]));
    struct stat was = {};
    const bool bound = heard && pid > 0 && lstat(path.c_str(), &was) == 0;
    kill(owner, SIGKILL);
    waitpid(owner, nullptr, 0);
    ASSERT_TRUE(bound) << "no server started";
    const bool ended = EndedWithin(pid, 30);
    if (!ended)
    {
        kill(pid, SIGTERM);
        EndedWithin(pid, 10);
    }
    EXPECT_TRUE(ended) << "the server outlived its owner";
    struct stat now;
    EXPECT_FALSE(lstat(path.c_str(), &now) == 0 && testkit::OwnXvfb::SameFile(was, now))
        << path << " is left";
}

TEST(cOwnXvfb, AServerThatNamesNoDisplayFailsTheStartWithinTheReadLimit)
{
    const testkit::TempFolder seen("silentxvfb");
    const FakeXvfb fake("echo $$ >>" + testkit::Quoted((seen / "pids")) + "\nexec sleep 600\n");
    const int limit = 1;
    // Five tries, each its limit and at most the stop's grace of 5 s.
    const int bound = 5 * (limit + 5) + 10;
    // The start runs in a child, so a start that never ends fails the case.
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(said[0]);
        const char c = testkit::OwnXvfb({}, "640x480x24", limit).Display.empty() ? 'n' : 'y';
        _exit(write(said[1], &c, 1) == 1 ? 0 : 1);
    }
    close(said[1]);
    pollfd p = {said[0], POLLIN, 0};
    char c = 0;
    const bool ended = poll(&p, 1, bound * 1000) == 1 && read(said[0], &c, 1) == 1;
    close(said[0]);
    if (!ended) kill(child, SIGKILL); // its fake gets SIGTERM as its parent dies
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(ended) << "the start did not end within " << bound << " s";
    EXPECT_EQ(c, 'n') << "a display from a server that named none";
    const std::vector<std::string> pids = testkit::Lines(testkit::ReadFile(seen / "pids"));
    EXPECT_EQ(pids.size(), 5u) << "one fake a try";
    for (const std::string& pid : pids)
        EXPECT_NE(kill(atoi(pid.c_str()), 0), 0) << "fake " << pid << " still runs";
}

TEST(cOwnXvfb, AServerKilledAfterSigtermLeavesNoSocketOfItsOwn)
{
    if (!testkit::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb missing";
    const std::string self = OwnProgram(), real = RealXvfb();
    ASSERT_FALSE(self.empty());
    // What happens at the server's number while it still runs: another
    // socket file is put at its name (a server that took the number after
    // replacing the file), or a new server holds the number's name.
    enum class Meanwhile
    {
        Nothing,
        FileReplaced,
        NumberTaken
    };
    struct Case
    {
        const char* Name;
        std::string Script;
        Meanwhile Then;
        bool SocketStays;
    };
    const std::string deaf =
        "QUORL_DEAF_XVFB=" + testkit::Quoted(real) + " exec " + testkit::Quoted(self) + " \"$@\"\n";
    const std::string fileOnly = "QUORL_FILE_XSERVER=1 exec " + testkit::Quoted(self) + " \"$@\"\n";
    // A shell deaf to SIGTERM that names a display of this process's, and
    // ends by itself in a minute should this process die first.
    struct Listener
    {
        std::string Id;
        int Fd = ListenAtFreeNumber(&Id);
        ~Listener()
        {
            if (Fd < 0) return;
            unlink(testkit::OwnXvfb::SocketPath(Id).c_str());
            close(Fd);
        }
    } other;
    ASSERT_GE(other.Fd, 0);
    const std::string namesOther =
        "trap '' TERM\necho " + other.Id + " >&\"$2\"\nfor i in $(seq 60); do sleep 1; done\n";
    const Case cases[] = {
        {"Xvfb deaf to SIGTERM", deaf, Meanwhile::Nothing, false},
        {"a server on its socket file alone", fileOnly, Meanwhile::Nothing, false},
        {"its file replaced", deaf, Meanwhile::FileReplaced, true},
        {"its number taken", fileOnly, Meanwhile::NumberTaken, true},
        {"another's display named", namesOther, Meanwhile::Nothing, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const FakeXvfb fake(c.Script);
        testkit::OwnXvfb server;
        ASSERT_FALSE(server.Display.empty()) << "no server started";
        const pid_t pid = server.Pid;
        const std::string path = testkit::OwnXvfb::SocketPath(server.Display.substr(1));
        struct stat was;
        ASSERT_EQ(lstat(path.c_str(), &was), 0) << path;
        int stranger = -1;
        if (c.Then == Meanwhile::FileReplaced)
        {
            ASSERT_EQ(unlink(path.c_str()), 0);
            sockaddr_un addr = {};
            addr.sun_family = AF_UNIX;
            snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
            stranger = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_EQ(bind(stranger, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            ASSERT_EQ(lstat(path.c_str(), &was), 0);
        }
        if (c.Then == Meanwhile::NumberTaken)
        {
            stranger = testkit::OwnXvfb::HoldNumber(server.Display.substr(1));
            ASSERT_GE(stranger, 0) << "the fake holds its number's name";
        }
        server.Stop();
        EXPECT_TRUE(server.Killed);
        EXPECT_TRUE(Reaped(pid)) << "the server still ran";
        struct stat now;
        const bool there = lstat(path.c_str(), &now) == 0;
        if (c.SocketStays)
            EXPECT_TRUE(there && testkit::OwnXvfb::SameFile(was, now)) << path << " was removed";
        else
            EXPECT_FALSE(there && testkit::OwnXvfb::SameFile(was, now)) << path << " is left";
        if (there && testkit::OwnXvfb::SameFile(was, now)) unlink(path.c_str());
        if (stranger >= 0) close(stranger);
    }
}

TEST(cOwnXvfb, AStoppedServerIsContinuedAndEndsOnSigterm)
{
    if (!testkit::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb missing";
    testkit::OwnXvfb server;
    ASSERT_FALSE(server.Display.empty()) << "no server started";
    const pid_t pid = server.Pid;
    const std::string path = testkit::OwnXvfb::SocketPath(server.Display.substr(1));
    struct stat was;
    ASSERT_EQ(lstat(path.c_str(), &was), 0) << path;
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(StoppedWithin(pid, 10));
    server.Stop();
    EXPECT_FALSE(server.Killed) << "it was killed, not continued";
    EXPECT_TRUE(Reaped(pid)) << "the server still ran";
    // It removed its socket itself.
    struct stat now;
    EXPECT_FALSE(lstat(path.c_str(), &now) == 0 && testkit::OwnXvfb::SameFile(was, now))
        << path << " is left";
}
