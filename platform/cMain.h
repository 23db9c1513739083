// The seam between the framework and the application: the hooks that the
// application defines (each test program defines its own) and the shell's
// window services that lower subsystems call.
#pragma once

namespace quorl
{
class cStr;

// Application hooks.
extern cStr cMain_Title;             // window caption, empty at start
void cMain_OnInitPath(cStr* folder); // once, from the file system's set-up

// Shell services.
void cMain_SetWindowTitle(const char* title); // nothing while no window exists
} // namespace quorl
