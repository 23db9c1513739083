// The shell's window-title service. It remembers the last text it showed and
// touches the window only when one exists and the text changed, so the frame
// clock may call it every 100 frames at no cost. GTK thread only.
#include "platform/cMain.h"

#include <gtk/gtk.h>

#include "core/cStr.h"
#include "platform/cLinuxMain.h"

namespace quorl
{
namespace
{
void* s_Window = nullptr; // the top-level GtkWindow, set by the shell
}

void* cLinuxMain_GetWindow()
{
    return s_Window;
}

void cLinuxMain_SetWindow(void* gtkWindow)
{
    s_Window = gtkWindow;
}

void cMain_SetWindowTitle(const char* title)
{
    static cStr* shown = new cStr; // the last text this service put on the window
    if (!s_Window || !title) return;
    if (cStr::Compare(title, shown->c_str()) == 0) return;
    gtk_window_set_title(GTK_WINDOW(s_Window), title);
    *shown = title;
}
} // namespace quorl
