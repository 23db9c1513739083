// The frame loop: one GTK idle callback runs a whole frame each time GTK is
// idle, with no pacing but a 100 ms sleep while the system pause is set. It
// polls the 3D mouse, honours the close button, follows the full-screen
// setting, turns focus changes into the system pause and nudges the pointer
// after pen use. ProcessRenderCycle runs the same frame nested, for modal
// widgets, until its predicate holds or an end signal came. GTK thread only;
// re-entrant.
#include <cerrno>
#include <ctime>

#include "core/cPause.h"
#include "core/cRect.h"
#include "core/cTimer.h"
#include "platform/cIODialogs.h"
#include "platform/cInput.h"
#include "platform/cLinuxMainLocal.h"
#include "platform/cMain.h"
#include "platform/cSettings.h"
#include "platform/cSplash.h"
#include "render/cRender.h"

namespace quorl
{
namespace
{
void FollowFullScreen()
{
    bool wanted = cSettings::GetInstance()->FullScreen;
    if (wanted == cLinuxMain_FullScreen) return;
    if (wanted)
        gtk_window_fullscreen(GTK_WINDOW(cLinuxMain_Window));
    else
        gtk_window_unfullscreen(GTK_WINDOW(cLinuxMain_Window));
    cLinuxMain_FullScreen = wanted;
}

// An inactive window sets the system pause; the first active frame after it
// lifts the pause and drops what was queued meanwhile. The releases stay,
// those a closing box queued too, and whatever is still held is let go: keys,
// mouse buttons and the pen, whose real releases a box may have taken.
void FollowFocus()
{
    bool active = gtk_window_is_active(GTK_WINDOW(cLinuxMain_Window));
    bool paused = cPause::GetSystemPause();
    if (active && paused)
    {
        cTimer::Acquire();
        cPause::SetSystemPause(false);
        cInput::Acquire();
        cLinuxMain_EndPenPress();
        cInput::FreeEventsKeepReleases();
        cLinuxMain_ReleaseHeldKeys();
    }
    else if (!active && !paused)
        cPause::SetSystemPause(true);
}

void SleepPaused()
{
    timespec wait = {0, 100000000}, left = {0, 0};
    while (nanosleep(&wait, &left) == -1 && errno == EINTR)
        wait = left;
}

// After a pen lift or hover the pointer goes to the screen origin and back
// every 0.2 s of application time, until a non-pen event clears the stamp.
void NudgePointer()
{
    float now = cTimer::GetTimeSec();
    if (cLinuxMain_EndTabletTimeSec == -1 || now - cLinuxMain_EndTabletTimeSec < 0.2f) return;
    cLinuxMain_EndTabletTimeSec = now;
    GdkDisplay* display = gtk_widget_get_display(cLinuxMain_Window);
    GdkScreen* screen = nullptr;
    gint x = 0, y = 0;
    gdk_display_get_pointer(display, &screen, &x, &y, nullptr);
    gdk_display_warp_pointer(display, gtk_widget_get_screen(cLinuxMain_Window), 0, 0);
    gdk_display_warp_pointer(display, screen, x, y);
}
} // namespace

int cLinuxMain_OnRender(void*)
{
    g_3Dconnexion.HandleEvents();
    cSplash::DestroyLater();
    if (cLinuxMain_Close)
    {
        cLinuxMain_Close = false;
        if (cMain_OnClose())
            gtk_main_quit(); // the frame still completes
        else
            cLinuxMain_Ending = false; // the application stays: so do its dialogs
    }
    if (!cRender::GetInstance() || !cLinuxMain_Window || !cLinuxMain_DrawingArea) return TRUE;
    FollowFullScreen();
    FollowFocus();
    if (cPause::GetSystemPause()) SleepPaused(); // asked again: a pause set just now sleeps too
    int w = cLinuxMain_DrawingArea->allocation.width, h = cLinuxMain_DrawingArea->allocation.height;
    if (w <= 0 || h <= 0) return TRUE;
    cMain_OnRender(cRect(0, 0, static_cast<float>(w), static_cast<float>(h)));
    NudgePointer();
    return TRUE;
}

void ProcessRenderCycle(bool (*predicate)(BaseWidget*), BaseWidget* widget)
{
    if (!predicate) return;
    // An end signal ends the nested frames as well as the program.
    while (!cLinuxMain_Ending && !predicate(widget))
    {
        while (gtk_events_pending())
            gtk_main_iteration();
        cLinuxMain_OnRender(nullptr);
    }
}

void cLinuxMain_UnfullScreen()
{
    if (!cLinuxMain_FullScreen) return;
    gtk_window_unfullscreen(GTK_WINDOW(cLinuxMain_Window));
    cLinuxMain_FullScreen = false;
    cSettings::GetInstance()->FullScreen = false;
}
} // namespace quorl
