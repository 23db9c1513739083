// How the program ends on a signal: SIGTERM, SIGINT and SIGHUP, dispatched by
// GLib on the GTK thread, request the close the window's button requests and
// end every modal loop as if the user had cancelled it (choosers and boxes
// answer as if their window were closed, the popup as after Escape, nested
// frames stop), so the orderly end runs. Held from the first instruction of
// start-up until GLib's sources stand; a hangup ignored at start (nohup)
// stays ignored.
#include <signal.h>

#include <glib-unix.h>

#include "platform/cLinuxMainLocal.h"

namespace quorl
{
bool cLinuxMain_Ending = false;

namespace
{
const int EndSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t EndSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : EndSignals)
        sigaddset(&set, s);
    return set;
}

// Every dialog on screen answers as closed; gtk_dialog_run of each returns
// once control gets back to it. GTK's own boxes (the overwrite question) too.
void CloseShownDialogs()
{
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
    {
        GtkWidget* widget = GTK_WIDGET(w->data);
        if (GTK_IS_DIALOG(widget) && gtk_widget_get_visible(widget))
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
    }
    g_list_free(windows);
}

gboolean OnEndSignal(void*)
{
    cLinuxMain_Ending = true;
    cLinuxMain_Close = true;
    if (InputString_Wnd) InputString_Close = true; // cancelled: InputString_Enter stays false
    CloseShownDialogs();
    return TRUE;
}
} // namespace

void cLinuxMain_HoldEndSignals()
{
    sigset_t set = EndSignalSet();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void cLinuxMain_InstallEndSignals()
{
    for (int s : EndSignals)
    {
        // A hangup ignored at start (nohup) stays ignored.
        struct sigaction now = {};
        sigaction(s, nullptr, &now);
        if (s != SIGHUP || now.sa_handler != SIG_IGN) g_unix_signal_add(s, OnEndSignal, nullptr);
    }
    // What came meanwhile is dispatched by the first loop iteration.
    sigset_t set = EndSignalSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

gint cLinuxMain_RunDialog(GtkWidget* dialog)
{
    if (cLinuxMain_Ending) return GTK_RESPONSE_DELETE_EVENT;
    return gtk_dialog_run(GTK_DIALOG(dialog));
}
} // namespace quorl
