// The window-title service and the frames-per-second title of the frame
// clock, on a real GTK window. Needs an X display (scripts/test starts Xvfb);
// without one the cases are skipped.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/cStr.h"
#include "core/cTimer.h"
#include "platform/cLinuxMain.h"
#include "platform/cMain.h"
#include "tests/support/cGtkDisplay.h"

using namespace quorl;

// GTK and its libraries keep process-wide allocations that they never free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgtk\nleak:libgdk\nleak:libglib\nleak:libgobject\nleak:libgio\nleak:libfontconfig\n"
           "leak:libpango\nleak:libcairo\nleak:libX11\nleak:libxcb\nleak:libatk\n";
}

namespace
{
GtkWidget* MakeWindow()
{
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w), "initial");
    return w;
}

double g_Now = 100.0;
double FakeClock()
{
    return g_Now;
}
} // namespace

TEST(cMainWindowTitle, NothingWithoutAWindowThenSetOnlyWhenChanged)
{
    cLinuxMain_SetWindow(nullptr);
    cMain_SetWindowTitle("Before"); // no window: not kept either
    QUORL_NEED_GTK(testkit::InitGtk());
    GtkWidget* w = MakeWindow();
    cLinuxMain_SetWindow(w);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "initial");

    cMain_SetWindowTitle("Before"); // the same text as before the window: now it is set
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "Before");

    // The same text again does not touch the window.
    gtk_window_set_title(GTK_WINDOW(w), "changed elsewhere");
    cMain_SetWindowTitle("Before");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "changed elsewhere");
    cMain_SetWindowTitle(nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "changed elsewhere");

    cMain_SetWindowTitle("After");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "After");
    cLinuxMain_SetWindow(nullptr);
    gtk_widget_destroy(w);
}

TEST(cMainWindowTitle, FrameClockShowsFramesPerSecond)
{
    QUORL_NEED_GTK(testkit::InitGtk());
    GtkWidget* w = MakeWindow();
    cLinuxMain_SetWindow(w);
    cMain_Title = "Stroke Test";
    cTimer::SetClockSource(FakeClock);
    cTimer::Reset();
    cTimer::Acquire();
    for (int i = 0; i < 99; i++)
    {
        g_Now += 1.0 / 60;
        cTimer::Acquire();
    }
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "initial");
    g_Now += 1.0 / 60;
    cTimer::Acquire(); // the 101st call, the 100th running frame
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "Stroke Test | 60 FPS");
    cTimer::SetClockSource(nullptr);
    cLinuxMain_SetWindow(nullptr);
    gtk_widget_destroy(w);
}
