// The shell's modal boxes over the top-level window: the GTK message dialog
// behind cMessageBox, and the undecorated one-line text popup behind
// cIO::InputString (Return or keypad Enter accepts, Escape cancels, a click
// into the drawing area accepts), which takes the keyboard while it is open
// and hands it back to the main window. Texts reach GTK as "%s" arguments only.
// One popup at a time; without the window it is not shown and answers false.
#include <gtk/gtk.h>

#include <cerrno>
#include <ctime>

#include "core/cPause.h"
#include "platform/cIODialogs.h"
#include "platform/cInput.h"
#include "platform/cLinuxMainLocal.h"
#include "platform/cMessageBox.h"

namespace quorl
{
// Popup state (cLinuxMainLocal.h).
GtkWidget* InputString_Wnd = nullptr;
GtkWidget* InputString_Edit = nullptr;
bool InputString_Close = false;
bool InputString_Enter = false;
cStr InputString_Result; // the last accepted text, kept for the process

gboolean InputString_KeyboardHandler(GtkWidget* widget, GdkEventKey* event, void* data);
gboolean InputString_DeleteHandler(GtkWidget* widget, GdkEvent* event, void* data);

namespace
{
bool IsEnterCode(int hardware)
{
    for (int i = 0; i < cLinuxMain_EnterCodes.Count(); i++)
        if (cLinuxMain_EnterCodes[i] == hardware) return true;
    return false;
}

void SleepMs(long ms)
{
    timespec left{0, ms * 1000000L};
    while (nanosleep(&left, &left) == -1 && errno == EINTR)
    {
    }
}

// Raises the popup and gives it the keyboard with the entry focused. Asked
// once more when the window manager maps it: a focus request before the map
// is lost under one.
void TakeFocus(GtkWidget* window)
{
    gtk_window_present(GTK_WINDOW(window));
    if (InputString_Edit) gtk_widget_grab_focus(InputString_Edit);
}

gboolean OnPopupMapped(GtkWidget* window, GdkEvent*, void*)
{
    TakeFocus(window);
    return FALSE;
}

// Centres the popup on the pointer, read relative to the popup's own window.
void PlaceAtPointer(GtkWidget* window)
{
    GtkAllocation size;
    gtk_widget_get_allocation(window, &size);
    gint px = 0, py = 0;
    gdk_window_get_pointer(gtk_widget_get_window(window), &px, &py, nullptr);
    gtk_window_move(GTK_WINDOW(window), px - size.width / 2, py - size.height / 2);
}
} // namespace

// ---- message box

int cLinuxMain_RunMessageBox(const char* title, const char* message, bool yesNo)
{
    cPause::SetSystemPause(true);
    GtkWidget* box = gtk_message_dialog_new(
        GTK_WINDOW(cLinuxMain_Window), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_INFO, yesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", title ? title : "");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", message ? message : "");
    gint response = cLinuxMain_RunDialog(box);
    gtk_widget_destroy(box);
    cLinuxMain_ReleaseHeldKeys();
    return response;
}

// ---- text-input popup

gboolean InputString_KeyboardHandler(GtkWidget*, GdkEventKey* event, void*)
{
    int hardware = event->hardware_keycode;
    if (IsEnterCode(hardware))
    {
        InputString_Close = true;
        InputString_Enter = true;
        InputString_Result = gtk_entry_get_text(GTK_ENTRY(InputString_Edit));
        return TRUE;
    }
    if (cLinuxMain_Codes.Count() > 0 && hardware == cLinuxMain_Codes[0]) // Escape
    {
        InputString_Close = true;
        return TRUE;
    }
    return FALSE;
}

// The window is destroyed once, by the popup's own loop.
gboolean InputString_DeleteHandler(GtkWidget*, GdkEvent*, void*)
{
    InputString_Close = true;
    return TRUE;
}

bool cLinuxMain_InputString(cStr* text)
{
    if (!cLinuxMain_Window || InputString_Wnd || cLinuxMain_Ending) return false;
    InputString_Enter = false;
    InputString_Close = false;
    InputString_Wnd = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_signal_connect(InputString_Wnd, "delete-event", G_CALLBACK(InputString_DeleteHandler), nullptr);
    gtk_window_set_decorated(GTK_WINDOW(InputString_Wnd), FALSE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(InputString_Wnd), TRUE);
    gtk_window_set_transient_for(GTK_WINDOW(InputString_Wnd), GTK_WINDOW(cLinuxMain_Window));

    InputString_Edit = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(InputString_Edit), text ? text->c_str() : "");
    gtk_container_add(GTK_CONTAINER(InputString_Wnd), InputString_Edit);
    gtk_widget_show(InputString_Edit);
    g_signal_connect(InputString_Wnd, "map-event", G_CALLBACK(OnPopupMapped), nullptr);
    gtk_widget_show(InputString_Wnd);
    PlaceAtPointer(InputString_Wnd);
    g_signal_connect(InputString_Wnd, "key_press_event", G_CALLBACK(InputString_KeyboardHandler), nullptr);
    TakeFocus(InputString_Wnd);

    while (!InputString_Close)
    {
        if (gtk_events_pending())
            gtk_main_iteration();
        else
            SleepMs(20);
    }

    gtk_widget_destroy(InputString_Wnd);
    // Without a window manager the focus would fall back to the root window.
    gtk_window_present(GTK_WINDOW(cLinuxMain_Window));
    bool accepted = InputString_Enter;
    if (accepted && text) *text = InputString_Result;
    InputString_Enter = false;
    InputString_Close = false;
    InputString_Wnd = nullptr;
    InputString_Edit = nullptr;
    cInput::SendMouseUpEvents();
    cLinuxMain_ReleaseHeldKeys();
    return accepted;
}
} // namespace quorl
