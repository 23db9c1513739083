// A window like the shell's for the input tests: a top-level window with a
// drawing area, the shell's key tables and the four handlers connected as
// main connects them, shown and focused on a private X display.
// Also fabricated GDK events, xdotool runs and GTK event pumping.
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/cInput.h"
#include "platform/cLinuxMainLocal.h"
#include "tests/platform/cShellTestKit.h"

namespace inputtest
{
using namespace quorl;

// A display of this process's own: a private Xvfb, so that keys, focus, the
// pointer and windows of tests running beside it on the test command's
// display cannot reach it. Started on first use (only where the test command
// gave a display, so Xvfb is there), stopped when the process ends.
struct PrivateDisplay
{
    std::unique_ptr<testkit::OwnXvfb> Server;

    PrivateDisplay()
    {
        if (!getenv("DISPLAY")) return;
        Server.reset(new testkit::OwnXvfb());
        if (!Server->Display.empty()) setenv("DISPLAY", Server->Display.c_str(), 1);
    }
    static void Use() { static PrivateDisplay display; }
};

// Handles every pending GTK event.
inline void Pump()
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

// Pumps until the condition holds or about tries * 5 ms passed.
inline bool PumpUntil(const std::function<bool()>& done, int tries = 400)
{
    for (int i = 0; i < tries; i++)
    {
        Pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

inline unsigned long XidOf(GtkWidget* w)
{
    return GDK_WINDOW_XID(gtk_widget_get_window(w));
}

// Runs xdotool with these arguments; true on success.
inline bool XDo(const std::string& args)
{
    std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

struct ShellWindow
{
    GtkWidget* Window = nullptr;
    GtkWidget* Area = nullptr;

    // Builds the window at 400 x 300 (not shown when show is false).
    bool Open(bool show = true)
    {
        PrivateDisplay::Use();
        if (!shelltest::InitGtk()) return false;
        cLinuxMain_Display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        cLinuxMain_BuildKeyTables();
        Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(Window), 400, 300);
        Area = gtk_drawing_area_new();
        gtk_container_add(GTK_CONTAINER(Window), Area);
        gtk_widget_set_events(Area, GDK_EXPOSURE_MASK | GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                        GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                        GDK_SCROLL_MASK);
        gtk_widget_set_extension_events(Area, GDK_EXTENSION_EVENTS_CURSOR);
        g_signal_connect(Area, "button_press_event", G_CALLBACK(cLinuxMain_MouseButtonHandler), nullptr);
        g_signal_connect(Area, "button_release_event", G_CALLBACK(cLinuxMain_MouseButtonHandler), nullptr);
        g_signal_connect(Area, "motion_notify_event", G_CALLBACK(cLinuxMain_MouseMotionHandler), nullptr);
        g_signal_connect(Area, "scroll_event", G_CALLBACK(cLinuxMain_MouseScrollHandler), nullptr);
        g_signal_connect(Window, "key_press_event", G_CALLBACK(cLinuxMain_KeyboardHandler), nullptr);
        g_signal_connect(Window, "key_release_event", G_CALLBACK(cLinuxMain_KeyboardHandler), nullptr);
        cLinuxMain_Window = Window;
        cLinuxMain_DrawingArea = Area;
        if (show)
        {
            gtk_widget_show_all(Window);
            if (!PumpUntil([&] { return Height() == 300; }, 2000)) return false;
        }
        return true;
    }

    int Height() const
    {
        GtkAllocation a;
        gtk_widget_get_allocation(Area, &a);
        return a.height;
    }

    // Gives the window the keyboard and waits until GTK sees it active.
    bool Focus()
    {
        XDo("windowfocus --sync " + std::to_string(XidOf(Window)));
        return PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Window)); }, 2000);
    }

    // Drops the queue and forgets held keys.
    static void Reset()
    {
        Pump();
        cInput::FreeEvents();
        for (int i = 0; i < cLinuxMain_Repeated.Count(); i++)
            cLinuxMain_Repeated[i] = false;
    }
};

// A button event on the drawing area as GDK would hand it over.
inline GdkEventButton MakeButton(GtkWidget* area, GdkEventType type, int button, double x, double y,
                                 GdkDevice* device)
{
    GdkEventButton e{};
    e.type = type;
    e.window = gtk_widget_get_window(area);
    e.send_event = TRUE;
    e.button = static_cast<guint>(button);
    e.x = x;
    e.y = y;
    e.device = device;
    return e;
}

inline GdkEventMotion MakeMotion(GtkWidget* area, double x, double y, GdkDevice* device)
{
    GdkEventMotion e{};
    e.type = GDK_MOTION_NOTIFY;
    e.window = gtk_widget_get_window(area);
    e.send_event = TRUE;
    e.x = x;
    e.y = y;
    e.device = device;
    return e;
}

// A tablet end as GDK 2 describes one: X, Y and a pressure axis of the given
// range. Never freed: GDK keeps device pointers in its events.
inline GdkDevice* MakeTabletDevice(const char* name, GdkInputSource source, double minimum, double maximum)
{
    GdkDevice* d = GDK_DEVICE(g_object_new(GDK_TYPE_DEVICE, nullptr));
    d->name = g_strdup(name);
    d->source = source;
    d->mode = GDK_MODE_DISABLED;
    d->has_cursor = TRUE;
    d->num_axes = 3;
    d->axes = g_new0(GdkDeviceAxis, 3);
    d->axes[0] = {GDK_AXIS_X, 0, 400};
    d->axes[1] = {GDK_AXIS_Y, 0, 300};
    d->axes[2] = {GDK_AXIS_PRESSURE, minimum, maximum};
    return d;
}

// Stands in for the shell's mode switch: GDK's crashes on a made-up device.
inline void NoModeChange(GdkDevice*, GdkInputMode) {}

// A press, release (button 1) or motion of a tablet end with its axis values,
// put on GDK's queue for GTK to dispatch.
inline void PutPenEvent(GdkEventType type, GtkWidget* area, GdkDevice* pen, double x, double y,
                        double pressure)
{
    double axes[3] = {x, y, pressure}; // gdk_event_put copies them
    if (type == GDK_MOTION_NOTIFY)
    {
        GdkEventMotion m = MakeMotion(area, x, y, pen);
        m.axes = axes;
        gdk_event_put(reinterpret_cast<GdkEvent*>(&m));
        return;
    }
    GdkEventButton b = MakeButton(area, type, 1, x, y, pen);
    b.axes = axes;
    gdk_event_put(reinterpret_cast<GdkEvent*>(&b));
}

inline GdkEventScroll MakeScroll(GtkWidget* area, GdkScrollDirection dir, double x, double y)
{
    GdkEventScroll e{};
    e.type = GDK_SCROLL;
    e.window = gtk_widget_get_window(area);
    e.send_event = TRUE;
    e.direction = dir;
    e.x = x;
    e.y = y;
    e.device = gdk_device_get_core_pointer();
    return e;
}

inline GdkEventKey MakeKey(GtkWidget* window, GdkEventType type, int hardware)
{
    GdkEventKey e{};
    e.type = type;
    e.window = gtk_widget_get_window(window);
    e.send_event = TRUE;
    e.hardware_keycode = static_cast<guint16>(hardware);
    return e;
}

// The hardware code of a keysym on this display's keymap, 0 when none.
inline int HardwareOf(guint keyval)
{
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    int code = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), keyval, &keys, &n) && n > 0)
        code = static_cast<int>(keys[0].keycode);
    g_free(keys);
    return code;
}
} // namespace inputtest

#define INPUT_NEEDS_WINDOW(w)                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        QUORL_NEED_GTK((w).Open());                                                                          \
    } while (0)
