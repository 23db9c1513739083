// Linux shell services that other subsystems call, free of GTK, GDK, X11 and
// GL types (core, io and render include it): the X display and drawable that
// the GL back end swaps, the top-level window as an opaque pointer, the frame
// callback, full screen, the icon tool and the process check.
// GTK-typed shell state is in platform/cLinuxMainLocal.h, for platform/ only.
// Sources: cLinuxMain.cpp (start-up and shut-down), cLinuxMainState.cpp
// (globals), cLinuxMainKeys.cpp (keyboard tables), cLinuxMainFrame.cpp
// (frame loop), cLinuxMainCursors.cpp, cLinuxMainIcon.cpp, cLinuxMainTablet.cpp,
// cLinuxMain3Dconnexion.cpp, cLinuxMainProcess.cpp.
#pragma once

namespace quorl
{
// The start-up and shut-down of the program: what main runs. Answers the
// exit status (0 orderly, 1 renderer did not start, 255 for a GLX failure).
int cLinuxMain_Main(int argc, char** argv);

// The X display (an Xlib Display*) and the drawing area's X window id, which
// the GL back end swaps; null and 0 before the window exists.
void* cLinuxMain_GetDisplay();
unsigned long cLinuxMain_GetDrawable();

// The top-level GtkWidget (a GtkWindow), or null while none exists.
void* cLinuxMain_GetWindow();
void cLinuxMain_SetWindow(void* gtkWindow);

// The idle frame callback (a GSourceFunc); answers true so it stays installed.
int cLinuxMain_OnRender(void* unused);
// Leaves full screen at once and clears cSettings::FullScreen.
void cLinuxMain_UnfullScreen();

// Sets the built-in 64 x 64 icon on the top-level window.
void cLinuxMain_SetIcon();
// Offline tool: writes the icon table text of a 64 x 64 Rgba8 image; does
// nothing for any other image.
void cLinuxMain_CreateIcon(const char* imagePath, const char* textPath);

// True when some process's program name (the file name of its first
// command-line argument) equals name, ignoring ASCII case.
bool cLinuxMain_CheckProcessInMemory(const char* name);

// Never called; kept for the interface.
bool UseOld3DConnexionAPI();
void __elog(const char* text);
} // namespace quorl
