// Fixtures for the shell's tests: GTK on the test command's X display (the
// case skips without one), GTK's process-wide allocations kept out of the
// leak report, a temporary folder and whole-file reads.
#pragma once

#include "tests/support/cGtkDisplay.h"
#include "tests/support/cOwnXvfb.h"
#include "tests/support/cTestKit.h"
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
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
           "leak:libspnav\nleak:argz_add_sep\n";
}

namespace shelltest
{
// True when GTK came up on $DISPLAY.
inline bool InitGtk()
{
    return testkit::InitGtk();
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
} // namespace shelltest

#define SHELL_NEEDS_DISPLAY()                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        QUORL_NEED_GTK(shelltest::InitGtk());                                                                \
    } while (0)
