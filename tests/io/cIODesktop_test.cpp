// Desktop folders, environment and processes. Fake xdg-user-dir, xdg-open
// and a fake program, first on PATH, record their arguments one per line.
// The cached folders live for the whole process, so the cache scenarios run
// in a fresh process each (death tests in the threadsafe style re-run this
// program). The restart re-runs this program too: a constructor below catches
// that run before any test starts and writes what it saw.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cLog.h"
#include "io/cIOLocal.h"
#include "platform/cMain.h"
#include "tests/io/cIOFixture.h"

using namespace quorl;
using iotest::Root;
using Strings = std::vector<std::string>;

// The restarted run: record the program-name argument and the argument count.
__attribute__((constructor)) static void CatchRestartedRun()
{
    const char* marker = getenv("QUORL_TEST_RESTART_MARKER");
    if (!marker) return;
    char buf[4096];
    int fd = open("/proc/self/cmdline", O_RDONLY);
    ssize_t n = fd >= 0 ? read(fd, buf, sizeof(buf)) : -1;
    if (fd >= 0) close(fd);
    int args = 0;
    for (ssize_t i = 0; i < n; i++)
        if (buf[i] == 0) args++;
    std::string text = "argv0=[" + std::string(n > 0 ? buf : "") + "] args=" + std::to_string(args) + "\n";
    int out = open(marker, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0)
    {
        ssize_t w = write(out, text.data(), text.size());
        (void)w;
        close(out);
    }
    _exit(0);
}

namespace
{
const char* const RecorderScript = "#!/bin/sh\n"
                                   "out=\"$QUORL_FAKE_OUT/$(basename \"$0\")\"\n"
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
                                   "mv \"$out.tmp\" \"$out\"\n";

// Prints the answer file for its key, when there is one, and counts its calls.
const char* const UserDirScript =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$1\" >> \"$QUORL_FAKE_OUT/user-dir-calls\"\n"
    "[ -f \"$QUORL_FAKE_OUT/answer-$1\" ] && cat \"$QUORL_FAKE_OUT/answer-$1\"\n"
    "exit 0\n";

void Install(const std::string& path, const char* script)
{
    iotest::WriteFile(path, script);
    chmod(path.c_str(), 0755);
}

std::string Out()
{
    return Root() + "/out";
}
} // namespace

namespace quorl
{
void cMain_OnInitPath(cStr* folder)
{
    iotest::UseFixtureRoot(folder, "desktop");
    std::string bin = Root() + "/bin";
    iotest::MakeFolder(Out());
    Install(bin + "/xdg-user-dir", UserDirScript);
    Install(bin + "/xdg-open", RecorderScript);
    Install(bin + "/quorl-fake-prog", RecorderScript);
    Install(bin + "/report.PDF", RecorderScript);
    setenv("QUORL_FAKE_OUT", Out().c_str(), 1);
    setenv("PATH", (bin + ":" + getenv("PATH")).c_str(), 1);
}
} // namespace quorl

namespace
{
class cIODesktop : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        cIO::GetSources(); // the hook installs the fakes
    }
};

// The arguments one fake received; waits for the asynchronous start.
Strings Received(const std::string& name)
{
    std::string path = Out() + "/" + name;
    if (!iotest::WaitForFile(path)) return {"<never started>"};
    Strings lines = iotest::Lines(iotest::ReadFile(path));
    unlink(path.c_str());
    return lines;
}

// A death-test child ends with _exit, which skips atexit: remove its root first.
int Finish(int code)
{
    iotest::RemoveRoot();
    return code;
}

int UserDirCalls()
{
    return static_cast<int>(iotest::Lines(iotest::ReadFile(Out() + "/user-dir-calls")).size());
}

// Runs in a fresh process: answers 0 when every check held, else the failing line.
int DocumentsScenario()
{
    cIO::GetSources();
    if (cIO::GetDocumentsFolder().Length != 0 || UserDirCalls() != 1) return __LINE__;
    if (cIO::GetUserFolder().Length != 0 || UserDirCalls() != 2) return __LINE__; // asked again
    if (std::string(cIO::EnsureAbsolutePath("~/x").c_str()) != Root() + "/x") return __LINE__;

    iotest::WriteFile(Out() + "/answer-DOCUMENTS", "/home/u/Documents\n\n");
    if (std::string(cIO::GetDocumentsFolder().c_str()) != "/home/u/Documents/") return __LINE__;
    if (std::string(cIO::GetUserFolder().c_str()) != "/home/u/Documents") return __LINE__;
    if (&cIO::GetSystemDocumentsFolder() != &cIO::GetDocumentsFolder()) return __LINE__;
    if (std::string(cIO::EnsureAbsolutePath("~/Notes/a.txt").c_str()) != "/home/u/Documents/Notes/a.txt")
        return __LINE__;
    if (std::string(cIO::EnsureAbsolutePath("~").c_str()) != "/home/u/Documents") return __LINE__;
    int calls = UserDirCalls();
    unlink((Out() + "/answer-DOCUMENTS").c_str());
    if (std::string(cIO::GetDocumentsFolder().c_str()) != "/home/u/Documents/") return __LINE__;
    if (UserDirCalls() != calls) return __LINE__; // kept once found

    iotest::WriteFile(Out() + "/answer-DOWNLOAD", "/home/u/Downloads\n");
    if (std::string(cIO::GetDownloadsFolder().c_str()) != "/home/u/Downloads/") return __LINE__;
    Strings keys = iotest::Lines(iotest::ReadFile(Out() + "/user-dir-calls"));
    if (keys.back() != "DOWNLOAD" || keys.front() != "DOCUMENTS") return __LINE__;
    return 0;
}

int MissingCommandScenario()
{
    cIO::GetSources();
    std::string empty = Root() + "/empty-bin";
    iotest::MakeFolder(empty);
    setenv("PATH", empty.c_str(), 1);
    if (cIO::GetDocumentsFolder().Length != 0) return __LINE__;
    if (cIO::GetDownloadsFolder().Length != 0) return __LINE__;
    if (cIO::GetUserFolder().Length != 0) return __LINE__;
    return 0;
}

int CacheFolderScenario()
{
    setenv("XDG_CACHE_HOME", "/quorl/cache/home", 1);
    return std::string(cIO::GetCacheFolder().c_str()) == "/quorl/cache/home" ? 0 : __LINE__;
}
} // namespace

TEST_F(cIODesktop, DocumentsFolderIsCachedOnceFoundAndAskedAgainWhileEmpty)
{
    EXPECT_EXIT(_exit(Finish(DocumentsScenario())), ::testing::ExitedWithCode(0), "");
}

TEST_F(cIODesktop, WithoutTheCommandTheFoldersAreEmpty)
{
    EXPECT_EXIT(_exit(Finish(MissingCommandScenario())), ::testing::ExitedWithCode(0), "");
}

TEST_F(cIODesktop, CacheFolderComesFromTheXdgCacheHome)
{
    EXPECT_EXIT(_exit(Finish(CacheFolderScenario())), ::testing::ExitedWithCode(0), "");
}

TEST_F(cIODesktop, DesktopFolderAndEnvironment)
{
    EXPECT_EQ(0, cIO::GetDesktopFolder().Length);
    unsetenv("QUORL_TEST_UNSET");
    setenv("QUORL_TEST_EMPTY", "", 1);
    setenv("QUORL_TEST_VALUE", "a value", 1);
    EXPECT_EQ(0, cIO::GetEnvironmentVariable("QUORL_TEST_UNSET").Length);
    EXPECT_EQ(0, cIO::GetEnvironmentVariable(nullptr).Length);
    EXPECT_EQ(0, cIO::GetEnvironmentVariable("QUORL_TEST_EMPTY").Length);
    EXPECT_STREQ("a value", cIO::GetEnvironmentVariable("QUORL_TEST_VALUE").c_str());
}

TEST_F(cIODesktop, ExecStartsProgramsDirectlyWithShellSplitArguments)
{
    ASSERT_TRUE(cIO::Exec("quorl-fake-prog", "a 'b c' \"d e\" f", false, false));
    EXPECT_EQ((Strings{"a", "b c", "d e", "f"}), Received("quorl-fake-prog"));
    ASSERT_TRUE(cIO::Exec("quorl-fake-prog", nullptr, true, true));
    EXPECT_EQ((Strings{}), Received("quorl-fake-prog"));

    // A program whose own name holds blanks and quotes is still one word.
    std::string odd = Root() + "/odd dir/it's \"odd\"";
    Install(odd, RecorderScript);
    ASSERT_TRUE(cIO::Exec(odd.c_str(), "z", false, false));
    EXPECT_EQ((Strings{"z"}), Received("it's \"odd\""));
}

TEST_F(cIODesktop, ExecOpensUrlsPdfsAndDocumentsWithTheOpener)
{
    ASSERT_TRUE(cIO::Exec("HTTPS://example.com/it's here?a=1&b=2", nullptr, false, false));
    EXPECT_EQ((Strings{"HTTPS://example.com/it's here?a=1&b=2"}), Received("xdg-open"));

    // report.PDF is an executable on PATH, but a pdf is never started directly.
    ASSERT_TRUE(cIO::Exec("report.PDF", nullptr, false, false));
    EXPECT_EQ((Strings{"report.PDF"}), Received("xdg-open"));
    EXPECT_FALSE(iotest::Exists(Out() + "/report.PDF"));

    // A document that cannot start falls back to the opener with the same arguments.
    std::string doc = Root() + "/it's a doc.txt";
    iotest::WriteFile(doc, "text");
    ASSERT_TRUE(cIO::Exec(doc.c_str(), "--page '2 3'", false, false));
    EXPECT_EQ((Strings{doc, "--page", "2 3"}), Received("xdg-open"));
    EXPECT_FALSE(cIO::Exec(nullptr, nullptr, false, false));
}

TEST_F(cIODesktop, ExploreOpensTheResolvedPath)
{
    iotest::MakeFolder(Root() + "/Some Folder/Inner");
    ASSERT_TRUE(cIO::Explore("some folder/inner"));
    EXPECT_EQ((Strings{Root() + "/Some Folder/Inner"}), Received("xdg-open"));
    ASSERT_TRUE(cIO::Explore("http://example.com/A"));
    EXPECT_EQ((Strings{"http://example.com/A"}), Received("xdg-open"));
}

TEST_F(cIODesktop, CheckProcessInMemoryFindsThisProgram)
{
    std::string exe = cIO::GetThisFilePathName().c_str();
    std::string name = exe.substr(exe.rfind('/') + 1);
    EXPECT_TRUE(cIO::CheckProcessInMemory(name.c_str()));
    EXPECT_FALSE(cIO::CheckProcessInMemory("quorl-no-such-process-name"));
}

namespace
{
// Before the set-up the program path is empty and the restart cannot start.
int RestartWithoutSetUpScenario()
{
    cIO::RestartThisApplication();
    return 7;
}

int RestartScenario(const std::string& dir)
{
    cIO::GetSources();
    cLog::EnableAutoSaveToFile((dir + "/Log.txt").c_str());
    cLog::Message("queued before the restart");
    FILE* f = fopen((dir + "/stdio.txt").c_str(), "w");
    if (!f) return __LINE__;
    fputs("buffered before the restart", f); // never closed: only a flush saves it
    setenv("QUORL_TEST_RESTART_MARKER", (dir + "/marker.txt").c_str(), 1);
    iotest::RemoveRoot(); // this child's own root; dir belongs to the parent
    cIO::RestartThisApplication();
    return __LINE__;
}
} // namespace

// No fixture: nothing may run the set-up in this process before the restart.
TEST(cIODesktopRestart, RestartFailsBeforeTheSetUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(RestartWithoutSetUpScenario()), ::testing::ExitedWithCode(7), "");
}

TEST_F(cIODesktop, RestartReplacesTheProcessAfterFlushing)
{
    // The death-test child re-runs this body: keep the parent's folder.
    if (!getenv("QUORL_TEST_RESTART_DIR"))
        setenv("QUORL_TEST_RESTART_DIR", iotest::TestFolder("restart").c_str(), 1);
    std::string dir = getenv("QUORL_TEST_RESTART_DIR");
    EXPECT_EXIT(_exit(RestartScenario(dir)), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ("argv0=[] args=1\n", iotest::ReadFile(dir + "/marker.txt"));
    EXPECT_EQ("buffered before the restart", iotest::ReadFile(dir + "/stdio.txt"));
    EXPECT_NE(std::string::npos, iotest::ReadFile(dir + "/Log.txt").find("queued before the restart"));
}
