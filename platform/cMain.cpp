// The shell's small window services: the title (remembered, so the frame
// clock may call it every 100 frames at no cost), the caption with its build
// stamp, quitting the main loop, the command line and the client size.
// GTK thread only.
#include "platform/cMain.h"

#include <cstring>

#include "core/cStr.h"
#include "platform/cLinuxMainLocal.h"

namespace quorl
{
void cMain_SetWindowTitle(const char* title)
{
    static cStr* shown = new cStr; // the last text put on the window; never freed
    // Compared as C texts: cStr::Compare takes a null buffer as equal to anything.
    if (!cLinuxMain_Window || !title || strcmp(title, shown->c_str()) == 0) return;
    gtk_window_set_title(GTK_WINDOW(cLinuxMain_Window), title);
    *shown = title;
}

void cMain_SetTitle(const char* caption)
{
    cStr title(caption);
    title.Append(" | ");
    title.Append("(64)");
    title.Append(" Build: ");
    title.Append(__DATE__ " " __TIME__);
    cMain_Title = title;
    cMain_SetWindowTitle(cMain_Title.c_str());
}

void cMain_Quit()
{
    gtk_main_quit();
}

cStr cMain_GetCmdLineArgs()
{
    return cLinuxMain_CmdLineArgs;
}

int cMain_GetClientWidth()
{
    return cLinuxMain_DrawingArea ? cLinuxMain_DrawingArea->allocation.width : 0;
}

int cMain_GetClientHeight()
{
    return cLinuxMain_DrawingArea ? cLinuxMain_DrawingArea->allocation.height : 0;
}
} // namespace quorl
