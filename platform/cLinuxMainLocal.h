// The shell's GTK-typed module state and the names its sources share, for
// platform/*.cpp only (core, io and render include platform/cLinuxMain.h
// instead). Everything here is zero, null or empty at load and belongs to the
// GTK thread, except the key-map mutex and the 3D-mouse state.
// No X11 header comes in through here: the display and drawable are passed
// as Xlib's struct pointer and window id.
#pragma once

#include <gtk/gtk.h>

#include <mutex>

#include "core/cList.h"
#include "core/cStr.h"
#include "core/cVec2.h"
#include "core/cVec3.h"
#include "platform/cLinuxMain.h"

struct _XDisplay;  // Xlib's Display
union spnav_event; // libspnav's event record

namespace quorl
{
// ---- start-up state (cLinuxMainState.cpp)

extern cStr cLinuxMain_CmdLineArgs;
extern _XDisplay* cLinuxMain_Display;
extern GtkWidget* cLinuxMain_Window;      // top-level window
extern GtkWidget* cLinuxMain_DrawingArea; // fills the window; its allocation is the client size
extern unsigned long cLinuxMain_Drawable; // the drawing area's X window, target of the swap
extern bool cLinuxMain_Close;             // the close button was pressed; the frame consumes it
extern bool cLinuxMain_FullScreen;        // the shell has put the window into full screen

// ---- keyboard tables (cLinuxMainKeys.cpp)

// Index = keyboard key code 0..92.
enum
{
    cLinuxMain_KeyCount = 93
};
extern cList<int> cLinuxMain_KeySyms; // X keysym of each key code
extern cList<int> cLinuxMain_Codes;   // its first hardware key code, 0 when the keymap has none
// Fold lists: a hardware code anywhere in a list stands for the list's first
// code, that of key code 47 (Shift), 48 (Control), 49 (Alt), 39 (Enter).
extern cList<int> cLinuxMain_ShiftCodes;
extern cList<int> cLinuxMain_ControlCodes;
extern cList<int> cLinuxMain_AltCodes;
extern cList<int> cLinuxMain_EnterCodes;
extern cList<bool> cLinuxMain_Repeated; // keys the key handler believes held
// Fills the tables from the default keymap; the tables are emptied first.
void cLinuxMain_BuildKeyTables();
// Guards the reads of the X key map (exists from load).
std::mutex& cLinuxMain_GetKeysMutex();

// ---- cursors (cLinuxMainCursors.cpp), indexed by cInput::Cursor::Enum

enum
{
    cLinuxMain_CursorCount = 12
};
extern GdkCursor* cLinuxMain_Cursors[cLinuxMain_CursorCount];
void cLinuxMain_LoadCursors();

// ---- icon (cLinuxMainIcon.cpp; the table is cLinuxMainIconData.cpp, generated)

// 64 x 64 pixels, top row first, each a little-endian word 0xAABBGGRR: in
// memory the bytes red, green, blue, alpha.
extern const unsigned int cLinuxMain_Icon[64 * 64];

// ---- pen and eraser devices (cLinuxMainTablet.cpp)

extern GdkDevice* cLinuxMain_Stylus;
extern GdkDevice* cLinuxMain_Eraser;
extern GdkDevice* cLinuxMain_Mouse;
struct cLinuxMain_Tablet
{
    static bool PenPressed;   // the stylus or eraser is pressed (the button handler keeps it)
    static bool EraserUsed;   // the current press is the eraser's
    static float CurPressure; // last pen pressure, 0..1
    // Reads the pressure of an event's device and axis values into CurPressure.
    static void ExtractPressure(GdkDevice* device, double* axes);
};
// Classifies gdk_devices_list(), sets the role devices' modes, prints the
// table and asks for extension events with cursor on the drawing area.
void cLinuxMain_InitTablet();
// The role rules; variable is the role's environment value (null or empty:
// not given, then the built-in name rules apply).
bool cLinuxMain_IsStylusDevice(const char* name, GdkInputSource source, const char* variable);
bool cLinuxMain_IsEraserDevice(const char* name, GdkInputSource source, const char* variable);
bool cLinuxMain_IsMouseDevice(const char* name, GdkInputSource source, const char* variable);
// Fills the three roles from a device list (null entries skipped) and prints
// the table; the role devices go to screen mode through cLinuxMain_SetDeviceMode.
void cLinuxMain_ClassifyDevices(GList* devices);
// gdk_device_set_mode by default; a test may put its own in.
extern void (*cLinuxMain_SetDeviceMode)(GdkDevice* device, GdkInputMode mode);

// ---- 3D mouse through the spacenavd daemon (cLinuxMain3Dconnexion.cpp)

class cLinuxMain_3Dconnexion
{
  public:
    cVec3 Translation; // the device's deflection: the newest motion event's values, 0 once gone
    cVec3 Rotation;
    int Buttons[2];   // buttons 0 and 1: 1 pressed, 0 released, as last reported
    std::mutex Mutex; // guards the three above, never held while the socket is read
    bool Found;       // the daemon connection was opened

    // At most this many events are drained per frame, so a flooding daemon
    // cannot hold the GTK thread.
    static constexpr int MaxEventsPerFrame = 1024;

    // Opens the connection and reports it on the terminal.
    void Init();
    // Drains pending events into the state; nothing without a connection.
    void HandleEvents();
    // One event into the state: a motion replaces the deflection, a button
    // 0 or 1 its state, a removed device zeroes the deflection.
    void Apply(const spnav_event& event);
    void Free();
};
extern cLinuxMain_3Dconnexion g_3Dconnexion; // zero at load

// ---- frame loop (cLinuxMainFrame.cpp)

// Time stamp (cTimer::GetTimeSec) of the last pen lift or hover; -1 = none.
// The event handlers set and clear it; the frame nudges the pointer from it.
extern float cLinuxMain_EndTabletTimeSec;

// ---- text-input popup (cLinuxMainMessageBox.cpp)

// Its state, shared with the drawing area's button handler: a press there
// accepts the open popup.
extern GtkWidget* InputString_Wnd;  // the popup while it is open
extern GtkWidget* InputString_Edit; // its entry
extern bool InputString_Close;      // the popup is done
extern bool InputString_Enter;      // ... and was accepted
extern cStr InputString_Result;     // the last accepted text, kept for the process

// ---- window-system event handlers (cLinuxMainEvents.cpp); main connects them

// A drawing-area position as GDK gives it (origin top-left) in the
// framework's pixels (origin bottom-left); nothing without out.
void cLinuxMain_LocalToLocal(int x, int y, cVec2* out);
gboolean cLinuxMain_MouseButtonHandler(GtkWidget* widget, GdkEventButton* event, void* data);
gboolean cLinuxMain_MouseMotionHandler(GtkWidget* widget, GdkEventMotion* event, void* data);
gboolean cLinuxMain_MouseScrollHandler(GtkWidget* widget, GdkEventScroll* event, void* data);
gboolean cLinuxMain_KeyboardHandler(GtkWidget* widget, GdkEventKey* event, void* data);
// Ends a pen or eraser press whose release the handlers never saw: the pen
// state goes to not pressed and a pen lift (IsEraser false) is queued at the
// pointer position; nothing while the pen is up.
void cLinuxMain_EndPenPress();

// ---- end signals (cLinuxMainEnd.cpp)

// An end signal came: modal loops end as cancelled and no new one opens.
extern bool cLinuxMain_Ending;
// Blocks SIGTERM, SIGINT and SIGHUP; first thing at start.
void cLinuxMain_HoldEndSignals();
// Handlers for the three (not for a hangup ignored at start), then unblocks them.
void cLinuxMain_InstallEndSignals();
// An end signal came and the GTK thread has not taken it yet, or the program
// is ending: a download stops. GTK thread.
bool cLinuxMain_EndRequested();
// gtk_dialog_run, or GTK_RESPONSE_DELETE_EVENT at once while ending.
gint cLinuxMain_RunDialog(GtkWidget* dialog);

// ---- window handlers (cLinuxMain.cpp)

// "delete_event": sets cLinuxMain_Close and keeps the window.
gboolean cLinuxMain_DeleteHandler(GtkWidget* widget, GdkEvent* event, void* data);
} // namespace quorl
