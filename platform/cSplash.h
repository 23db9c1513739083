// The splash screen: a background picture from "data/Splash" with the
// version number set in digit glyphs. This platform has no splash window, so
// Show composes the picture in memory, marks the splash shown and releases
// everything again; a missing role or an unreadable image shows nothing.
// Closing never logs or locks (the log calls DestroyNow under its mutex).
// Free of GTK, GDK, X11 and GL types: core and io include it.
#pragma once

#include <cstdint>

#include "core/cStr.h"

namespace quorl
{
class cImage;

class cSplash
{
  public:
    struct ShowArgs
    {
        cStr Version;       // only its digits and dots are drawn
        int32_t X = 0;      // place of the version block; negative counts from the right edge
        int32_t Y = 0;      // rows from the bottom; negative counts from the top
        float Value1 = 0;   // kept for a splash window
        int32_t Value2 = 0; // kept for a splash window
    };

    // Searches, loads and composes anew on every call.
    static void Show(const ShowArgs& args);
    // Clears the shown flag; nothing else.
    static void DestroyNow();
    // Closing at the next frame: nothing to do without a splash window.
    static void DestroyLater();
    static bool IsShown();

    // Test seam: called with the composed background before it is released.
    static void (*OnComposed)(const cImage& composed);
};
} // namespace quorl
