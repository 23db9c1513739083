// The seam between the framework and the application: the hooks that the
// application defines (each test program may define its own; tests/support
// has a default of each) and the shell's services that other subsystems call.
// Free of GTK, GDK, X11 and GL types: core and io include it.
#pragma once

namespace quorl
{
class cStr;
class cRect;
class cImage;
class cVec3;
template <typename T, int N> class cVec;
class cRegistry;  // declared only: no part of the system defines it
class BaseWidget; // opaque: the predicate of ProcessRenderCycle gets it back

// ---- application globals

extern cStr cMain_Title;         // window caption, empty at start
extern cImage cMain_OnDropImage; // filled by the drop handler before cMain_OnDrop(nullptr)

// ---- application hooks, in the order the shell calls them

void cMain_OnPreInit();              // before the window exists
void cMain_OnInitPath(cStr* folder); // once, from the file system's set-up
void cMain_OnInit();                 // once, after the renderer started
void cMain_OnRender(const cRect& rect);
bool cMain_OnClose(); // after the close button; true quits
void cMain_OnFree();  // after the main loop, only when the renderer started
void cMain_OnPostFree();
void cMain_OnCrash(); // from the SIGSEGV/SIGBUS handler
void cMain_OnDrop(const char* path);
void cMain_OnDropURL(const char* url);
void cMain_OnActivate();
bool cMain_OnDownloadProgress(int percent);
void cMain_OnSave(cRegistry* registry);
void cMain_OnLoad(const cRegistry& registry);

// ---- shell services (platform/cMain.cpp, cLinuxMain*.cpp)

// Shows a title in the top-level window; nothing while no window exists or
// when the text is the one shown last (null counts as unchanged).
void cMain_SetWindowTitle(const char* title);
// cMain_Title = caption + " | (64) Build: " + build date and time, then shown.
void cMain_SetTitle(const char* caption);
void cMain_Quit(); // ends the GTK main loop
// The program's arguments joined with single blanks.
cStr cMain_GetCmdLineArgs();
// The drawing area's allocated size in pixels; 0 before it exists.
int cMain_GetClientWidth();
int cMain_GetClientHeight();
// Pen state: pressure x 650, pen pressed, eraser in use, and -1; null skips.
void cMain_GetTabletState(float* pressure, bool* penPressed, bool* eraser, int* unused);
// The 3D mouse: its current deflection (the newest motion) and the two buttons; null skips.
void cMain_GetTdxState(cVec3* translation, cVec3* rotation, cVec<int, 2>* buttons);
bool cMain_TdxTimeProportional(); // always false

// ---- text rasterisation (Pango; cLinuxMainText.cpp)

// The current font is "Sans 72" at first.
bool cMain_GetFontChanged(); // true once after each change; clears the flag
cStr cMain_GetFontName();
void cMain_ChooseFont();            // the font selection dialog
void cMain_SetTextSize(int pixels); // absolute size in device units
int cMain_GetTextSize();            // the size in whole units
// White text on black in an Rgba8 image with power-of-two sides (32..16384
// wide, 32..4096 tall), upright; width and height get the text's size.
// False without the top-level window.
bool cMain_DrawText(const char* text, cImage* image, int* width, int* height);

// Runs whole nested frames (pending events, then one frame) until
// predicate(widget) holds; a null predicate returns at once.
void ProcessRenderCycle(bool (*predicate)(BaseWidget*), BaseWidget* widget);
} // namespace quorl
