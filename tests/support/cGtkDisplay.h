// Opening GTK on the test display. Without DISPLAY a window test skips; with
// one, GTK must open: a busy server that refuses a connection gets a few more
// tries, and a display that never opens is a failure, not a skip. Also string
// properties of GTK objects and turns at the display's selections. Test-only.
#pragma once

#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/cTestKit.h"

namespace testkit
{
inline bool HaveDisplay()
{
    const char* display = getenv("DISPLAY");
    return display && *display;
}

inline bool InitGtk()
{
    if (!HaveDisplay()) return false;
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        if (gtk_init_check(nullptr, nullptr)) return true;
        usleep(300000);
    }
    return false;
}
// A string property of a GTK object (a message box's "text"), "" when unset.
inline std::string StringProperty(gpointer object, const char* name)
{
    gchar* text = nullptr;
    g_object_get(object, name, &text, nullptr);
    std::string s = text ? text : "";
    g_free(text);
    return s;
}

// Holds one of the display's shared selections (the clipboard, the drag
// selection) for a case against other test processes on the same display,
// as a desktop has one of each at a time. The holder removes the lock file as
// it lets go, so a waiter that got the lock of a removed file takes its turn
// on the file now at the name instead.
struct DisplayTurn
{
    std::string Path;
    int Fd = -1;
    explicit DisplayTurn(const char* what)
    {
        const char* display = getenv("DISPLAY");
        Path = TempRoot() + "/quorl_" + what + (display ? display : "") + ".lock";
        for (;;)
        {
            Fd = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (Fd < 0) return;
            struct stat held, named;
            if (flock(Fd, LOCK_EX) != 0 || fstat(Fd, &held) != 0) break;
            if (stat(Path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
                return;
            close(Fd);
        }
        close(Fd);
        Fd = -1;
    }
    ~DisplayTurn()
    {
        if (Fd < 0) return;
        unlink(Path.c_str());
        close(Fd);
    }
    DisplayTurn(const DisplayTurn&) = delete;
    DisplayTurn& operator=(const DisplayTurn&) = delete;
};
} // namespace testkit

// Skips the test without a display; with one, GTK must open on it.
#define QUORL_NEED_GTK(open)                                                                                 \
    do                                                                                                       \
    {                                                                                                        \
        if (!testkit::HaveDisplay()) GTEST_SKIP() << "no X display";                                         \
        ASSERT_TRUE(open) << "cannot open display " << getenv("DISPLAY");                                    \
    } while (0)
