// The shell services the core and the file system call, in their windowless
// form: the process check against real /proc entries, the message box as one
// warning line, the save dialog's refusal and the dialogs' initial file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/cLog.h"
#include "core/cStr.h"
#include "platform/cIODialogs.h"
#include "platform/cInput.h"
#include "platform/cLinuxMain.h"
#include "platform/cMessageBox.h"
#include "platform/cSplash.h"
#include "tests/core/cCoreTestKit.h"

using namespace quorl;
using coretest::Logged;

namespace
{
std::string OwnProgramName()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = 0;
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}
} // namespace

TEST(cLinuxMainProcess, FindsItselfIgnoringCase)
{
    std::string self = OwnProgramName();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(cLinuxMain_CheckProcessInMemory(self.c_str()));
    std::string upper = self;
    for (char& c : upper)
        c = static_cast<char>(toupper(c));
    EXPECT_TRUE(cLinuxMain_CheckProcessInMemory(upper.c_str()));
}

TEST(cLinuxMainProcess, MatchesTheProgramNotItsArguments)
{
    // A shell copied to <tmp>/QuorlProbe, started with a path as an argument.
    coretest::TempFolder tmp("probe");
    std::string program = tmp.File("QuorlProbe");
    std::error_code ec;
    std::filesystem::copy_file("/bin/sh", program, ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::string argument = "/tmp/quorlprobeargument";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        setpgid(0, 0); // its own group, so the sleep it starts goes with it
        execl(program.c_str(), program.c_str(), "-c", "sleep 30; true", argument.c_str(), nullptr);
        _exit(127);
    }
    // Wait until the child runs the copy (its command line names it).
    std::string cmdline = "/proc/" + std::to_string(child) + "/cmdline";
    for (int i = 0; i < 200 && coretest::ReadFile(cmdline).rfind(program, 0) != 0; i++)
        usleep(10000);
    EXPECT_TRUE(cLinuxMain_CheckProcessInMemory("quorlprobe"));
    EXPECT_TRUE(cLinuxMain_CheckProcessInMemory("QUORLPROBE"));
    EXPECT_FALSE(cLinuxMain_CheckProcessInMemory("quorlprobeargument"));
    EXPECT_FALSE(cLinuxMain_CheckProcessInMemory("QuorlProb"));
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(cLinuxMain_CheckProcessInMemory("quorlprobe"));
}

TEST(cLinuxMainProcess, UnknownNamesAndPathsDoNotMatch)
{
    EXPECT_FALSE(cLinuxMain_CheckProcessInMemory("no-such-program-4f1c9a2e"));
    std::string self = OwnProgramName();
    // A name with a '/' never matches: only the file-name part is compared.
    EXPECT_FALSE(cLinuxMain_CheckProcessInMemory(("/" + self).c_str()));
    EXPECT_FALSE(cLinuxMain_CheckProcessInMemory(nullptr));
}

TEST(cMessageBox, WithoutAWindowLogsOneWarningLine)
{
    std::string line = Logged([] { cMessageBox::Ok("out.tif", "%s", "first\nsecond %d"); });
    EXPECT_EQ(line, "out.tif: first second %d\r\n"); // the text is data, never a format

    std::string formatted = Logged([] { cMessageBox::Ok(nullptr, "%d files", 3); });
    EXPECT_EQ(formatted, ": 3 files\r\n");
}

TEST(cMessageBox, LongMessagesAreCutOnACharacterBoundary)
{
    // 1022 ASCII bytes and then a two-byte character: the cut at 1023 bytes
    // would split it, so the whole character goes.
    std::string text(1022, 'a');
    text += "\xC3\xA9tail";
    std::string line = Logged([&] { cMessageBox::Ok("t", "%s", text.c_str()); });
    EXPECT_EQ(line, "t: " + std::string(1022, 'a') + "\r\n");

    std::string exact(1023, 'b');
    line = Logged([&] { cMessageBox::Ok("t", "%s%s", exact.c_str(), "cut"); });
    EXPECT_EQ(line, "t: " + exact + "\r\n");
}

TEST(cIODialogs, SaveDialogRefusesWithoutAWindow)
{
    cStr path("unchanged");
    cIO::SetImageDialogInitialFile("/data/shots/screen.1.png");
    EXPECT_STREQ(cIO::GetImageDialogInitialFile().c_str(), "/data/shots/screen.1.png");
    EXPECT_FALSE(cIO::SaveImageDialog(&path));
    EXPECT_STREQ(path.c_str(), "unchanged");
    EXPECT_STREQ(cIO::GetImageDialogInitialFile().c_str(), "/data/shots/screen.1.png");
    cIO::SetImageDialogInitialFile(nullptr);
    EXPECT_EQ(cIO::GetImageDialogInitialFile().Length, 0);
}

TEST(cShellServices, SplashAndVibrationsStopQuietly)
{
    std::string logged = Logged(
        []
        {
            cSplash::DestroyNow();
            cInput::StopVibrations(); // an empty list stays empty
        });
    EXPECT_TRUE(logged.empty());
    EXPECT_FALSE(cSplash::IsShown());
    cInput::AddVibration(0.5f, 0.5f, 1.0f);
    cInput::AddVibration(0.5f, 0.5f, 1.0f);
    EXPECT_EQ(cInput::GetVibrationCount(), 2);
    cInput::StopVibrations();
    EXPECT_EQ(cInput::GetVibrationCount(), 0);
}
