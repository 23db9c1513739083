// The shell's module globals and their plain accessors. All are zero, null or
// empty at load (constant-initialised), so nothing here depends on the order
// of static construction. GTK thread only.
#include "platform/cLinuxMainLocal.h"

namespace quorl
{
cStr cLinuxMain_CmdLineArgs;
_XDisplay* cLinuxMain_Display = nullptr;
GtkWidget* cLinuxMain_Window = nullptr;
GtkWidget* cLinuxMain_DrawingArea = nullptr;
unsigned long cLinuxMain_Drawable = 0;
bool cLinuxMain_Close = false;
bool cLinuxMain_FullScreen = false;
float cLinuxMain_EndTabletTimeSec = -1;

void* cLinuxMain_GetDisplay()
{
    return cLinuxMain_Display;
}

unsigned long cLinuxMain_GetDrawable()
{
    return cLinuxMain_Drawable;
}

void* cLinuxMain_GetWindow()
{
    return cLinuxMain_Window;
}

void cLinuxMain_SetWindow(void* gtkWindow)
{
    cLinuxMain_Window = static_cast<GtkWidget*>(gtkWindow);
}

bool UseOld3DConnexionAPI()
{
    return true;
}

void __elog(const char*) {}
} // namespace quorl
