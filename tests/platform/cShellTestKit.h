// Fixtures for the shell's tests: GTK on the test command's X display (the
// case skips without one), GTK's process-wide allocations kept out of the
// leak report, a temporary folder and whole-file reads.
#pragma once

#include "tests/support/cTestKit.h"
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// GTK, Mesa and their libraries keep process-wide allocations that they never free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgtk\nleak:libgdk\nleak:libglib\nleak:libgobject\nleak:libgio\nleak:libfontconfig\n"
           "leak:libpango\nleak:libcairo\nleak:libX11\nleak:libxcb\nleak:libatk\nleak:libGLX\n"
           "leak:libGL\nleak:swrast\nleak:libLLVM\nleak:libgallium\nleak:libglapi\nleak:libXi\n"
           "leak:libspnav\nleak:__argz_add_sep\n";
}

namespace shelltest
{
// True when GTK came up on $DISPLAY.
inline bool InitGtk()
{
    return getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
}

// The repository root (the test data folder's grandparent, taken as text:
// that folder need not exist).
inline std::string Repository()
{
    return std::filesystem::path(QUORL_TEST_DATA).parent_path().parent_path().string();
}

// The shared temporary folder, removed with its files at the end of the scope.
using testkit::TempFolder;

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
// An Xvfb of its own on a free display (-displayfd), with extra arguments;
// Display stays empty when it cannot start.
struct OwnXvfb
{
    pid_t Pid = -1;
    std::string Display;
    explicit OwnXvfb(std::vector<std::string> extra)
    {
        // Servers started at the same moment by parallel cases can lose the
        // race for a display number: try again a few times.
        for (int attempt = 0; attempt < 5 && Display.empty(); ++attempt)
            Start(extra);
    }
    void Start(const std::vector<std::string>& extra)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        Pid = fork();
        if (Pid == 0)
        {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            std::vector<std::string> args = {"Xvfb", "-displayfd",  fd,          "-screen",
                                             "0",    "1024x768x24", "-nolisten", "tcp"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {0};
        ssize_t n = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (n > 0)
        {
            Display = std::string(":") + std::string(number, strcspn(number, "\n"));
            return;
        }
        if (Pid > 0) waitpid(Pid, nullptr, 0);
        Pid = -1;
    }
    ~OwnXvfb()
    {
        if (Pid > 0)
        {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }
};
} // namespace shelltest

#define SHELL_NEEDS_DISPLAY()                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        if (!shelltest::InitGtk()) GTEST_SKIP() << "no X display";                                           \
    } while (0)
