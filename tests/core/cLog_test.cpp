// The log: line ends, time stamps, terminal output, pieces from several
// threads, and the log file with its saving thread. The saving thread never
// stops, so every case here relies on ctest running it in a fresh process;
// run the binary with --gtest_filter for one case at a time.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/cLog.h"
#include "core/cMutex.h"
#include "core/cStr.h"
#include "io/cIO.h"
#include "platform/cMain.h"
#include "platform/cSplash.h"
#include "tests/core/cCoreTestKit.h"

using namespace quorl;
using coretest::Logged;
using coretest::ReadFile;
using coretest::WriteFile;

namespace
{
// A fresh folder for log files; nothing more is queued for them afterwards.
struct LogFolder : coretest::TempFolder
{
    LogFolder() : TempFolder("log") {}
    ~LogFolder() { cLog::EnableAutoSaveToFile(nullptr); }
};

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

int64_t NowMs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int ThreadCount()
{
    DIR* d = opendir("/proc/self/task");
    int n = 0;
    while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.') n++;
    closedir(d);
    return n;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0, end;
    while ((end = text.find("\r\n", at)) != std::string::npos)
    {
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    EXPECT_EQ(at, text.size()) << "text after the last line end";
    return lines;
}

// The path hook of this program: like the application's, it may enable the
// log file in the data folder and log while the file system sets up.
bool g_HookEnablesLog = false;
bool g_HookSetsFolder = false; // the program folder only
std::string g_HookFolder;

// Calls of the splash service, which this program replaces.
std::atomic<int> g_SplashCloses{0};
} // namespace

namespace quorl
{
void cSplash::DestroyNow()
{
    g_SplashCloses++;
}

void cMain_OnInitPath(cStr* folder)
{
    if (!g_HookEnablesLog && !g_HookSetsFolder) return;
    g_HookFolder = testkit::MakeProcessTempFolder("loghook");
    *folder = g_HookFolder.c_str();
    if (!g_HookEnablesLog) return;
    cLog::EnableAutoSaveToFile((g_HookFolder + "/Log.txt").c_str());
    cLog::Message("mounting archives of %s", folder->c_str());
}
} // namespace quorl

TEST(cLog, LineEndsTable)
{
    struct Case
    {
        const char* Text;
        const char* Stored;
    };
    const Case cases[] = {
        {"a", "a\r\n"},     {"a\n", "a\r\n"},     {"a\r\nb", "a\r\nb\r\n"}, {"", "\r\n"},
        {"x\ry", "xy\r\n"}, {"\n\n", "\r\n\r\n"}, {"a\r", "a\r\n"},         {"100%", "100%\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Logged([&] { cLog::Message("%s", c.Text); }), c.Stored) << c.Text;
    EXPECT_EQ(Logged([] { cLog::Message("%d-%s", 5, "x"); }), "5-x\r\n");
}

TEST(cLog, EveryKindLogsWithoutAPrefix)
{
    EXPECT_EQ(Logged([] { cLog::Warning("w %d", 1); }), "w 1\r\n");
    EXPECT_EQ(Logged([] { cLog::Error("e"); }), "e\r\n");
    bool result = true;
    EXPECT_EQ(Logged([&] { result = cLog::Assert("a"); }), "a\r\n");
    EXPECT_FALSE(result);
    EXPECT_FALSE(cLog::ShowDialog(cLog::Mode::Default));
    EXPECT_FALSE(cLog::IsVisible());
}

TEST(cLog, WarningsErrorsAndAssertionsCloseTheSplash)
{
    struct Case
    {
        const char* Name;
        void (*Call)();
        int Closes;
    };
    const Case cases[] = {
        {"Message", [] { cLog::Message("m"); }, 0},
        {"TimeMessage", [] { cLog::TimeMessage("t"); }, 0},
        {"TerminalMessage", [] { cLog::TerminalMessage("%s", ""); }, 0},
        {"Warning", [] { cLog::Warning("w"); }, 1},
        {"Error", [] { cLog::Error("e"); }, 1},
        {"Assert", [] { (void)cLog::Assert("a"); }, 1},
        {"ShowDialog", [] { (void)cLog::ShowDialog(cLog::Mode::Default); }, 1},
    };
    for (const Case& c : cases)
    {
        int before = g_SplashCloses;
        c.Call();
        EXPECT_EQ(g_SplashCloses - before, c.Closes) << c.Name;
    }
}

TEST(cLog, TimeStampPrefix)
{
    cLog::Time0 = 0;
    std::string first = Logged([] { cLog::TimeMessage("start"); });
    EXPECT_NE(cLog::Time0, 0);
    ASSERT_EQ(first.size(), 10u + 7u);
    EXPECT_EQ(first.substr(0, 7), "00:00.0"); // the first stamped message sets the origin

    cLog::Time0 = NowMs() - 61234;
    std::string piece = Logged([] { cLog::TimeMessage("one\ntwo"); });
    // Only the milliseconds may have moved on while the call ran.
    ASSERT_GE(piece.size(), 10u);
    EXPECT_EQ(piece.substr(0, 7), "01:01.2");
    EXPECT_EQ(piece.substr(9), " one\r\ntwo\r\n"); // one prefix for the whole text
    int ms = std::stoi(piece.substr(6, 3));
    EXPECT_GE(ms, 234);

    cLog::Time0 = NowMs() - 100 * 60000 - 5;
    std::string late = Logged([] { cLog::TimeMessage("late"); });
    EXPECT_EQ(late.substr(0, 7), "100:00.") << late; // minutes are not wrapped at 60

    cLog::ResetTime();
    EXPECT_LE(NowMs() - cLog::Time0, 1000);
}

TEST(cLog, OnlyTerminalMessagesReachStandardOutput)
{
    fflush(stdout);
    const coretest::TempFolder tmp("stdout");
    const std::string name = tmp.File("out.txt");
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    int saved = dup(1);
    dup2(fd, 1);
    cLog::Message("quiet");
    cLog::Warning("quiet");
    cLog::TerminalMessage("loud %s", "%d");
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    EXPECT_EQ(ReadFile(name), "loud %d\r\n");
}

TEST(cLog, PiecesFromSeveralThreadsNeverInterleave)
{
    const int threads = 4, perThread = 300;
    int before = cLog::GetText().Length;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back(
            [t]
            {
                for (int i = 0; i < perThread; i++)
                    cLog::Message("thread %d piece %04d %s", t, i, "abcdefghijklmnopqrstuvwxyz0123456789");
            });
    for (std::thread& th : pool)
        th.join();
    cStr all = cLog::GetText();
    std::vector<std::string> lines = Lines(std::string(all.c_str() + before));
    ASSERT_EQ(lines.size(), static_cast<size_t>(threads * perThread));
    std::vector<int> next(threads, 0);
    for (const std::string& line : lines)
    {
        int t = -1, i = -1;
        char tail[64] = {};
        ASSERT_EQ(sscanf(line.c_str(), "thread %d piece %d %63s", &t, &i, tail), 3) << line;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, threads);
        EXPECT_EQ(i, next[t]++) << "order within a thread";
        EXPECT_STREQ(tail, "abcdefghijklmnopqrstuvwxyz0123456789");
    }
}

TEST(cLog, NoThreadOrFileBeforeEnabling)
{
    // Needs a fresh process: the saving thread, once started, never ends.
    LogFolder tmp;
    int threads = ThreadCount();
    cLog::Message("before any file");
    cLog::Flush();
    EXPECT_EQ(ThreadCount(), threads);

    std::string path = tmp.File("Log.txt");
    WriteFile(path, "old run\r\n");
    cLog::EnableAutoSaveToFile(path.c_str());
    EXPECT_FALSE(Exists(path)) << "the first enabling removes an old file";
    EXPECT_EQ(ThreadCount(), threads) << "the thread starts with the first line, not at enabling";
    cLog::Message("first line");
    int started = ThreadCount();
    EXPECT_GT(started, threads); // (a thread sanitizer may add a helper of its own)
    cLog::Message("second line");
    EXPECT_EQ(ThreadCount(), started) << "one saving thread per process";
    cLog::Flush();
    EXPECT_EQ(ReadFile(path), "first line\r\nsecond line\r\n"); // text from before enabling never reaches it
}

TEST(cLog, FlushAppendsEveryLineInOrder)
{
    // Needs a fresh process: the saving thread, once started, never ends.
    LogFolder tmp;
    std::string path = tmp.File("Log.txt");
    cLog::EnableAutoSaveToFile(path.c_str());
    std::string expected;
    // The saving thread flushes now and then while the lines come; the final
    // Flush (what the end of main does) writes whatever is still queued.
    for (int i = 0; i < 3000; i++)
    {
        cLog::Message("line %d", i);
        expected += "line " + std::to_string(i) + "\r\n";
        if (i % 1000 == 999) usleep(600000);
    }
    cLog::Flush();
    EXPECT_EQ(ReadFile(path), expected);
    cLog::Flush(); // nothing queued: nothing written twice
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(cLog, SavingThreadWritesWithoutAFlush)
{
    // Needs a fresh process: the saving thread, once started, never ends.
    LogFolder tmp;
    std::string path = tmp.File("Log.txt");
    cLog::EnableAutoSaveToFile(path.c_str());
    cLog::Message("written by the thread");
    std::string text;
    for (int i = 0; i < 100 && text.empty(); i++)
    {
        usleep(100000);
        text = ReadFile(path);
    }
    EXPECT_EQ(text, "written by the thread\r\n");
}

TEST(cLog, SecondPathReplacesWithoutRemoving)
{
    // Needs a fresh process: the saving thread, once started, never ends.
    LogFolder tmp;
    std::string first = tmp.File("first.txt"), second = tmp.File("second.txt");
    WriteFile(second, "kept\r\n");
    cLog::EnableAutoSaveToFile(first.c_str());
    cLog::Message("to the first");
    cLog::EnableAutoSaveToFile(second.c_str()); // queued text goes to the file it was queued for
    cLog::Message("to the second");
    cLog::Flush();
    EXPECT_EQ(ReadFile(first), "to the first\r\n");
    EXPECT_EQ(ReadFile(second), "kept\r\nto the second\r\n");

    cLog::EnableAutoSaveToFile(nullptr);
    cLog::Message("memory only");
    cLog::Flush();
    EXPECT_EQ(ReadFile(second), "kept\r\nto the second\r\n");
    EXPECT_NE(std::string(cLog::GetText().c_str()).find("memory only\r\n"), std::string::npos);

    // After clearing, a path counts as a first enabling again.
    cLog::EnableAutoSaveToFile(second.c_str());
    EXPECT_FALSE(Exists(second));
}

TEST(cLog, SwappingPathsWhileAnotherThreadLogsLosesNothing)
{
    // Needs a fresh process: the saving thread, once started, never ends.
    LogFolder tmp;
    std::string a = tmp.File("a.txt"), b = tmp.File("b.txt");
    cLog::EnableAutoSaveToFile(a.c_str());
    std::atomic<bool> stop{false};
    std::atomic<int> count{0};
    std::thread writer(
        [&]
        {
            while (!stop)
            {
                cLog::Message("n%d", count.load());
                count++;
            }
        });
    for (int i = 0; i < 200 || count < 2000; i++)
        cLog::EnableAutoSaveToFile(i % 2 ? a.c_str() : b.c_str());
    stop = true;
    writer.join();
    cLog::Flush();
    // Every line is in one of the two files, each file in order.
    std::vector<std::string> la = Lines(ReadFile(a)), lb = Lines(ReadFile(b));
    EXPECT_EQ(static_cast<int>(la.size() + lb.size()), count.load());
    for (const std::vector<std::string>* lines : {&la, &lb})
        for (size_t i = 1; i < lines->size(); i++)
            EXPECT_LT(std::stoi((*lines)[i - 1].substr(1)), std::stoi((*lines)[i].substr(1)));
}

TEST(cLog, PathHookEnablesTheLogDuringTheFileSystemSetUp)
{
    // Needs a fresh process: the file system sets up once, and the saving
    // thread never ends.
    g_HookEnablesLog = true;
    cIO::EnsureAbsolutePath("anything"); // runs the set-up, which calls the hook
    ASSERT_FALSE(g_HookFolder.empty());
    cLog::Message("after the set-up");
    cLog::Flush();
    std::string text = ReadFile(g_HookFolder + "/Log.txt");
    EXPECT_EQ(text.find("mounting archives of "), 0u) << text;
    EXPECT_NE(text.find("after the set-up\r\n"), std::string::npos) << text;
    cLog::EnableAutoSaveToFile(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(g_HookFolder, ec);
}

namespace
{
// The crash handler's write in a child, with the child's own last text: the
// saving thread is held off at the fork (it holds the log text only while
// writing), and a child has none, so what is waiting is the crash's to write.
void CrashWriteInChild(const char* waiting)
{
    std::mutex& text = cMutex::GetInstance()->Mutex[cMutex::LogText];
    text.lock();
    const pid_t child = fork();
    if (child == 0)
    {
        text.unlock();
        cLog::Message("%s", waiting);
        cLog::WriteWaitingOnCrash();
        _exit(0);
    }
    text.unlock();
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
} // namespace

TEST(cLog, CrashTextFollowsWhatTheSavesWroteInTheFileTheyWrote)
{
    // Needs a fresh process: the file system sets up once, and the saving
    // thread never ends.
    g_HookSetsFolder = true;
    cIO::EnsureAbsolutePath("anything");
    ASSERT_FALSE(g_HookFolder.empty());
    LogFolder write;
    cIO::SetDefaultSourceWriteFolder(write.Path.c_str());
    const std::string named = g_HookFolder + "/Log.txt"; // saves go to the write folder's copy
    const std::string saved = write.File("Log.txt");

    cLog::EnableAutoSaveToFile(named.c_str());
    cLog::Message("saved first");
    cLog::Flush();
    cLog::Message("saved second"); // appended by a save of its own after the file was first written
    cLog::Flush();
    CrashWriteInChild("waiting at the crash");
    EXPECT_EQ(ReadFile(saved), "saved first\r\nsaved second\r\nwaiting at the crash\r\n");
    EXPECT_FALSE(Exists(named));

    // Removed during the run: the next save makes a new file, and the crash text follows it there.
    ASSERT_EQ(unlink(saved.c_str()), 0);
    cLog::Message("saved after the removal");
    cLog::Flush();
    CrashWriteInChild("waiting at the second crash");
    EXPECT_EQ(ReadFile(saved), "saved after the removal\r\nwaiting at the second crash\r\n");

    // A second file, never saved yet: the crash write is the first to write it.
    const std::string second = g_HookFolder + "/Second.txt";
    cLog::EnableAutoSaveToFile(second.c_str());
    CrashWriteInChild("only the crash wrote this");
    EXPECT_EQ(ReadFile(write.File("Second.txt")), "only the crash wrote this\r\n");
    EXPECT_FALSE(Exists(second));

    // A file that already holds text and no save of this run has reached (a
    // path named while another is set is not removed): the crash text
    // follows that text, which stays whole.
    const std::string third = g_HookFolder + "/Third.txt";
    ASSERT_TRUE(WriteFile(write.File("Third.txt"), "left by an earlier run, longer than the crash text\r\n"));
    cLog::EnableAutoSaveToFile(third.c_str());
    CrashWriteInChild("the crash after it");
    EXPECT_EQ(ReadFile(write.File("Third.txt")),
              "left by an earlier run, longer than the crash text\r\nthe crash after it\r\n");

    cLog::EnableAutoSaveToFile(nullptr);
    cIO::SetDefaultSourceWriteFolder(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(g_HookFolder, ec);
}
