// Opening GTK on the test display. Without DISPLAY a window test skips; with
// one, GTK must open: a busy server that refuses a connection gets a few more
// tries, and a display that never opens is a failure, not a skip. Test-only.
#pragma once

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>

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
} // namespace testkit

// Skips the test without a display; with one, GTK must open on it.
#define QUORL_NEED_GTK(open)                                                                                 \
    do                                                                                                       \
    {                                                                                                        \
        if (!testkit::HaveDisplay()) GTEST_SKIP() << "no X display";                                         \
        ASSERT_TRUE(open) << "cannot open display " << getenv("DISPLAY");                                    \
    } while (0)
