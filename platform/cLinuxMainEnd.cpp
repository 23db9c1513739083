// How the program ends on a signal: SIGTERM, SIGINT and SIGHUP request the
// close the window's button requests and end every modal loop as if the user
// had cancelled it (choosers and boxes answer as if their window were closed,
// the popup as after Escape, nested frames stop), so the orderly end runs.
// The handler only marks the signal, for a running download to see, and
// wakes the GTK thread through a pipe; the work is done there. Held from the
// first instruction of start-up until the handlers stand; a hangup ignored at
// start (nohup) stays ignored.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <glib-unix.h>

#include "core/cLog.h"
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

// Set by the handler on whichever thread the signal lands (the log's saving
// thread, libcurl's resolver, the GTK thread), cleared when the GTK thread
// takes the signal.
std::atomic<int> s_Signalled{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
int s_Wake[2] = {-1, -1}; // the handler writes, a GLib source on the GTK thread reads

void EndSignalHandler(int)
{
    const int saved = errno;
    s_Signalled = 1;
    const char byte = 0;
    ssize_t n = write(s_Wake[1], &byte, 1); // a full pipe has a wake-up waiting already
    (void)n;
    errno = saved;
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

void EndNow()
{
    cLinuxMain_Ending = true;
    cLinuxMain_Close = true;
    if (InputString_Wnd) InputString_Close = true; // cancelled: InputString_Enter stays false
    CloseShownDialogs();
}

gboolean OnWake(int fd, GIOCondition, void*)
{
    // Cleared before the read: a signal after the read leaves its byte for
    // the next call; one before it has its byte taken now, and ends now.
    s_Signalled = 0;
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0)
    {
    }
    EndNow();
    return TRUE;
}

gboolean OnGLibSignal(void*)
{
    EndNow();
    return TRUE;
}

// The pipe and its source, once a process.
bool OpenWake()
{
    if (s_Wake[0] >= 0) return true;
    if (pipe2(s_Wake, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        s_Wake[0] = s_Wake[1] = -1;
        return false;
    }
    g_unix_fd_add(s_Wake[0], G_IO_IN, OnWake, nullptr);
    return true;
}
} // namespace

void cLinuxMain_HoldEndSignals()
{
    sigset_t set = EndSignalSet();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void cLinuxMain_InstallEndSignals()
{
    // Without a pipe GLib dispatches them, and a download runs to its end.
    const bool wake = OpenWake();
    if (!wake) cLog::Warning("End signals: no pipe (%s); a download runs to its end", strerror(errno));
    for (int s : EndSignals)
    {
        // A hangup ignored at start (nohup) stays ignored.
        struct sigaction now = {};
        sigaction(s, nullptr, &now);
        if (s == SIGHUP && now.sa_handler == SIG_IGN) continue;
        if (!wake)
        {
            g_unix_signal_add(s, OnGLibSignal, nullptr);
            continue;
        }
        // As GLib's own: interrupted calls restart where they can; poll
        // returns EINTR, which GLib and libcurl take as a wake-up.
        struct sigaction action = {};
        action.sa_handler = EndSignalHandler;
        action.sa_mask = EndSignalSet();
        action.sa_flags = SA_RESTART;
        sigaction(s, &action, nullptr);
    }
    // What came meanwhile reaches the handler now and the first loop iteration.
    sigset_t set = EndSignalSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool cLinuxMain_EndRequested()
{
    return cLinuxMain_Ending || s_Signalled;
}

gint cLinuxMain_RunDialog(GtkWidget* dialog)
{
    if (cLinuxMain_Ending) return GTK_RESPONSE_DELETE_EVENT;
    return gtk_dialog_run(GTK_DIALOG(dialog));
}
} // namespace quorl
