// The keyboard tables: the X keysym of each of the 93 keyboard key codes, the
// first hardware key code the default keymap gives for it (0 when it has
// none, so that key code can never be produced), the four fold lists and the
// held-key flags. Built once at start on the GTK thread; read-only after.
#include <gdk/gdk.h>

#include "platform/cLinuxMainLocal.h"

namespace quorl
{
cList<int> cLinuxMain_KeySyms;
cList<int> cLinuxMain_Codes;
cList<int> cLinuxMain_ShiftCodes;
cList<int> cLinuxMain_ControlCodes;
cList<int> cLinuxMain_AltCodes;
cList<int> cLinuxMain_EnterCodes;
cList<bool> cLinuxMain_Repeated;

namespace
{
std::mutex s_KeysMutex; // constant-initialised: exists from load

// Key codes 0..92 in order.
// clang-format off
const int KeySyms[cLinuxMain_KeyCount] = {
    0xff1b,                                                                         // 0 Escape
    0xffbe, 0xffbf, 0xffc0, 0xffc1, 0xffc2, 0xffc3, 0xffc4, 0xffc5, 0xffc6, 0xffc7, // 1-10: F1..F10
    0xffc8, 0xffc9,                                                                 // 11, 12: F11, F12
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,                     // 13-22: 0..9
    0x2d, 0x3d,                                                                     // minus, equal
    0xff08, 0xff09, 0xffe5,                                                         // BackSpace, Tab, Caps_Lock
    0xff63, 0xffff,                                                                 // Insert, Delete
    0xff50, 0xff57, 0xff55, 0xff56,                                                 // Home, End, Prior, Next
    0xff52, 0xff54, 0xff51, 0xff53,                                                 // Up, Down, Left, Right
    0x5c,                                                                           // 38 backslash
    0xff0d,                                                                         // 39 Return
    0x5b, 0x5d, 0x3b, 0x27,                                                         // [ ] ; '
    0x2c, 0x2e, 0x2f,                                                               // , . /
    0xffe1, 0xffe3, 0xffe9,                                                         // 47-49 Shift_L, Control_L, Alt_L
    0x20, 0x60,                                                                     // 50 space, 51 grave
    0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x4b, 0x4c, 0x4d,   // 52-64: A..M
    0x4e, 0x4f, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a,   // 65-77: N..Z
    0xffb0, 0xffb1, 0xffb2, 0xffb3, 0xffb4, 0xffb5, 0xffb6, 0xffb7, 0xffb8, 0xffb9, // 78-87: KP_0..KP_9
    0xffab, 0xffad, 0xffaa, 0xffaf, 0xffae, // 88-92: KP_Add, KP_Subtract, KP_Multiply, KP_Divide, KP_Decimal
};
// clang-format on

const int ShiftSyms[] = {0xffe1, 0xffe2};               // Shift_L, Shift_R
const int ControlSyms[] = {0xffe3, 0xffe4};             // Control_L, Control_R
const int AltSyms[] = {0xffe9, 0xffea, 0xffeb, 0xffec}; // Alt_L, Alt_R, Super_L, Super_R
const int EnterSyms[] = {0xff0d, 0xff8d};               // Return, KP_Enter

// The hardware code of the keymap's first entry for a keysym, 0 for none.
int FirstHardwareCode(GdkKeymap* keymap, int keysym)
{
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    int code = 0;
    if (gdk_keymap_get_entries_for_keyval(keymap, static_cast<guint>(keysym), &keys, &n) && n > 0)
        code = static_cast<int>(keys[0].keycode);
    g_free(keys);
    return code;
}

void FillCodes(GdkKeymap* keymap, const int* syms, int n, cList<int>* out)
{
    out->Clear();
    for (int i = 0; i < n; i++)
        out->Add(FirstHardwareCode(keymap, syms[i]));
}
} // namespace

std::mutex& cLinuxMain_GetKeysMutex()
{
    return s_KeysMutex;
}

void cLinuxMain_BuildKeyTables()
{
    GdkKeymap* keymap = gdk_keymap_get_default();
    cLinuxMain_KeySyms.Clear();
    for (int sym : KeySyms)
        cLinuxMain_KeySyms.Add(sym);
    FillCodes(keymap, KeySyms, cLinuxMain_KeyCount, &cLinuxMain_Codes);
    FillCodes(keymap, ShiftSyms, 2, &cLinuxMain_ShiftCodes);
    FillCodes(keymap, ControlSyms, 2, &cLinuxMain_ControlCodes);
    FillCodes(keymap, AltSyms, 4, &cLinuxMain_AltCodes);
    FillCodes(keymap, EnterSyms, 2, &cLinuxMain_EnterCodes);
    cLinuxMain_Repeated.Clear();
    cLinuxMain_Repeated.Add(false, cLinuxMain_Codes.Count());
}
} // namespace quorl
