// The input-test application's globals and the pieces of its frame that the
// two tests and the test programs share: the font lookup, the Space-held
// two-choice dialog and its panel layout. GTK thread only.
#pragma once

#include "core/cRect.h"
#include "core/cStr.h"
#include "core/cVec2.h"

namespace quorl
{
class BaseWidget;

extern cStr cMain_WindowStateFile; // the program's folder + "WindowState.bin"
extern int cMain_ViewerID;         // widget id of the orbit camera, -1 before start
extern float g_Scale;              // interface scale of every dot and marker radius

// Id of "Calibri B24", looked up once for the process (-1 kept on failure).
int GetFont();

// ---- modal two-choice dialog

// The two panels of a viewport and what a pointer there chooses: alphas 1
// (hovered, edges included) or 0.2, and "Red", "Green" (right tested last) or "".
struct ModalDialogLayout
{
    cRect Left, Right;
    float LeftAlpha, RightAlpha;
    const char* Result;
};
ModalDialogLayout GetModalDialogLayout(const cRect& viewport, const cVec2& pointer);

// Once per frame after the clear: opens the dialog while Space is held (nested
// frames until it is released, then the result box); draws it inside them.
void DrawModalDialog();
// True once Space is no longer down; the argument is ignored.
bool CloseModalDialog(BaseWidget* widget);
} // namespace quorl
