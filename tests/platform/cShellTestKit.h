// Fixtures for the shell's tests: GTK on the test command's X display (the
// case skips without one), GTK's process-wide allocations kept out of the
// leak report, a temporary folder and whole-file reads.
#pragma once

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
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

// A fresh folder under /tmp, removed with its files at the end of the scope.
struct TempFolder
{
    std::string Path;
    explicit TempFolder(const char* tag = "shell")
    {
        std::string pattern = std::string("/tmp/quorl_") + tag + "_XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) abort();
        Path = buf.data();
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const char* name) const { return Path + "/" + name; }
};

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
        if (!shelltest::InitGtk()) GTEST_SKIP() << "no X display";                                           \
    } while (0)
