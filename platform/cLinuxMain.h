// Linux shell services that lower subsystems call: the process check, and the
// top-level window that the window title goes to (null until the shell has
// created it).
#pragma once

namespace quorl
{
// True when some process's program name (the file name of its first
// command-line argument) equals name, ignoring ASCII case.
bool cLinuxMain_CheckProcessInMemory(const char* name);

// The top-level GtkWidget (a GtkWindow), or null while none exists.
void* cLinuxMain_GetWindow();
void cLinuxMain_SetWindow(void* gtkWindow);
} // namespace quorl
