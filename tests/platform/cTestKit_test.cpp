// The test kits' own clean-up: temporary folders go in TMPDIR and with a
// process however it ends (a kill of its whole group, a write into a program
// folder after the kit's exit handler), a program folder outlives a forked
// child's exit, and a turn at the display's selections leaves no lock file
// and stays one holder's at a time. The ends are run by a fresh copy of this
// program, so it has its own reaper.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cGtkDisplay.h"
#include "tests/support/cTestKit.h"

namespace
{
// The child's folders, reachable to the end so no leak is reported.
testkit::TempFolder* s_ChildFolder = nullptr;
std::string* s_ChildProgramFolder = nullptr;

// The child half, before any test: makes a scoped folder and a program
// folder, names both on standard output, then ends as QUORL_KIT_END says
// with neither scope closed.
[[maybe_unused]] const bool s_IsChild = []
{
    const char* end = getenv("QUORL_KIT_END");
    if (!end) return false;
    const std::string how = end;
    // Registered before the kit's own exit handler, so it runs after it and
    // makes the program folder again, as the log's last save does.
    if (how == "exit-then-save")
        atexit([] { testkit::WriteFile(*s_ChildProgramFolder + "/Log.txt", "the last line\n"); });
    // A group of its own, which a kill of the group ends whole: the reaper
    // must not be in it.
    if (how == "kill-group" && setpgid(0, 0) != 0) _exit(4);
    s_ChildFolder = new testkit::TempFolder("kitchild");
    s_ChildProgramFolder = new std::string(testkit::MakeProcessTempFolder("kitchild"));
    printf("%s\n%s\n", s_ChildFolder->Path.c_str(), s_ChildProgramFolder->c_str());
    fflush(stdout);
    if (how == "exit" || how == "exit-then-save") exit(0);
    if (how == "abort") abort();
    if (how == "kill") raise(SIGKILL);
    if (how == "kill-group") kill(0, SIGKILL);
    _exit(3);
}();

// Whether the path is gone within the seconds (the reaper acts just after
// the process ends); no timing is asserted.
bool GoneWithin(const std::string& path, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (testkit::Exists(path) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !testkit::Exists(path);
}

std::string OwnProgram()
{
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

// One byte from the descriptor within the milliseconds; 0 when none came.
char ByteWithin(int fd, int ms)
{
    pollfd p = {fd, POLLIN, 0};
    char c = 0;
    if (poll(&p, 1, ms) == 1 && read(fd, &c, 1) == 1) return c;
    return 0;
}
} // namespace

TEST(cTestKitFolders, GoWithTheProcessHoweverItEnds)
{
    const std::string self = OwnProgram();
    ASSERT_FALSE(self.empty());
    // The children's TMPDIR is a folder of this test's, so their folders
    // show where the kit put them; its space and quote reach the remover's
    // command line.
    const testkit::TempFolder root("kit root'");
    for (const char* end : {"exit", "_exit", "abort", "kill", "kill-group", "exit-then-save"})
    {
        SCOPED_TRACE(end);
        std::string out;
        testkit::Shell("TMPDIR=" + testkit::Quoted(root.Path) + " " +
                           testkit::NoLeakCheck(":handle_abort=0") + " QUORL_KIT_END=" + end + " " +
                           testkit::Quoted(self),
                       &out);
        std::vector<std::string> made;
        for (const std::string& line : testkit::Lines(out))
            if (line.rfind(root.Path + "/quorl_kitchild_", 0) == 0) made.push_back(line);
        ASSERT_EQ(made.size(), 2u) << out;
        for (const std::string& path : made)
        {
            EXPECT_TRUE(GoneWithin(path, 20)) << path;
            testkit::RemoveTree(path);
        }
    }
}

TEST(cTestKitShell, AQuotedTextIsOneWordWhateverItHolds)
{
    for (const std::string text :
         {"plain", "a space", "it's", "''", "$HOME `id` $(id)", "back\\slash", "new\nline", "*", "", "-n"})
    {
        std::string out;
        ASSERT_EQ(testkit::Shell("printf '%s|' " + testkit::Quoted(text), &out), 0);
        EXPECT_EQ(out, text + "|");
    }
}

TEST(cTestKitFolders, GoInTmpdirOrElseInTmp)
{
    const testkit::TempFolder own("kitroot");
    const char* was = getenv("TMPDIR");
    const std::string saved = was ? was : "";
    struct Case
    {
        const char* Tmpdir; // null: unset
        std::string Root;
    };
    const std::string slashed = own.Path + "/";
    for (const Case& c : {Case{nullptr, "/tmp"}, Case{"", "/tmp"}, Case{own.Path.c_str(), own.Path},
                          Case{slashed.c_str(), own.Path}})
    {
        SCOPED_TRACE(c.Tmpdir ? c.Tmpdir : "(unset)");
        if (c.Tmpdir)
            setenv("TMPDIR", c.Tmpdir, 1);
        else
            unsetenv("TMPDIR");
        const testkit::TempFolder made("kitwhere");
        EXPECT_EQ(made.Path.rfind(c.Root + "/quorl_kitwhere_", 0), 0u) << made.Path;
        EXPECT_TRUE(testkit::IsFolder(made.Path));
    }
    if (was)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(cTestKitFolders, AProgramFolderOutlivesAForkedChildsExit)
{
    const std::string program = testkit::MakeProcessTempFolder("kitparent");
    testkit::TempFolder scoped("kitparent");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) exit(0); // runs the exit handlers it took over
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // a reaper's removal would be done
    EXPECT_TRUE(testkit::IsFolder(program));
    EXPECT_TRUE(testkit::IsFolder(scoped.Path));
}

TEST(cTestKitDisplayTurn, LeavesNoLockFileAndIsOneHoldersAtATime)
{
    // A display name of this process alone, so no other case shares the turn.
    const std::string display = ":kit" + std::to_string(getpid());
    setenv("DISPLAY", display.c_str(), 1);
    const std::string lock = testkit::TempRoot() + "/quorl_kitturn" + display + ".lock";
    auto first = std::make_unique<testkit::DisplayTurn>("kitturn");
    ASSERT_GE(first->Fd, 0);
    EXPECT_TRUE(testkit::Exists(lock));

    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(first->Fd); // the copy of this process's turn would hold its lock
        char c = 'w';
        if (write(said[1], &c, 1) != 1) _exit(1);
        {
            testkit::DisplayTurn turn("kitturn");
            if (turn.Fd < 0) _exit(2);
            c = 'g';
            if (write(said[1], &c, 1) != 1) _exit(1);
            usleep(300000);
            c = 'd'; // said before it lets go
            if (write(said[1], &c, 1) != 1) _exit(1);
        }
        _exit(0);
    }
    close(said[1]);
    ASSERT_EQ(ByteWithin(said[0], 10000), 'w');
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the child now waits at the old file
    // Handed over and at once asked for again: whoever wins, the child's
    // lock of the removed file is no turn while this one holds the name's.
    first.reset();
    first = std::make_unique<testkit::DisplayTurn>("kitturn");
    ASSERT_GE(first->Fd, 0);
    std::string seen;
    for (char c; (c = ByteWithin(said[0], 0)) != 0;)
        seen += c;
    EXPECT_TRUE(seen.empty() || seen == "gd") << "two holders at once: " << seen;
    if (seen.empty())
    {
        EXPECT_EQ(ByteWithin(said[0], 500), 0) << "two holders at once";
    }
    first.reset();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (char c; (c = ByteWithin(said[0], 0)) != 0;)
        seen += c;
    EXPECT_EQ(seen, "gd") << "the child had its turn";
    close(said[0]);
    EXPECT_FALSE(testkit::Exists(lock)) << "the last holder removes the lock file";
    unlink(lock.c_str());
}
