// The keyboard tables against the X server's keymap (the test command's Xvfb
// has the US layout): the 93 keysyms in key-code order, the first hardware
// code of each, the fold lists and the held-key flags.
#include "platform/cLinuxMainLocal.h"
#include "tests/platform/cShellTestKit.h"

using namespace quorl;

namespace
{
// Whether the key with this hardware code types the keysym at some level.
bool KeyTypes(int code, int keysym)
{
    guint* syms = nullptr;
    gint n = 0;
    bool found = false;
    if (gdk_keymap_get_entries_for_keycode(gdk_keymap_get_default(), code, nullptr, &syms, &n))
        for (int i = 0; i < n; i++)
            found = found || static_cast<int>(syms[i]) == keysym;
    g_free(syms);
    return found;
}
} // namespace

TEST(cShellKeys, TablesFollowTheKeyCodeOrder)
{
    SHELL_NEEDS_DISPLAY();
    cLinuxMain_BuildKeyTables();
    ASSERT_EQ(cLinuxMain_KeySyms.Count(), 93);
    ASSERT_EQ(cLinuxMain_Codes.Count(), 93);
    ASSERT_EQ(cLinuxMain_Repeated.Count(), 93);
    struct
    {
        int code;
        int keysym;
    } cases[] = {{0, 0xff1b},  {1, 0xffbe},  {12, 0xffc9}, {13, 0x30},   {22, 0x39},   {23, 0x2d},
                 {25, 0xff08}, {27, 0xffe5}, {29, 0xffff}, {30, 0xff50}, {33, 0xff56}, {37, 0xff53},
                 {38, 0x5c},   {39, 0xff0d}, {43, 0x27},   {46, 0x2f},   {47, 0xffe1}, {49, 0xffe9},
                 {50, 0x20},   {51, 0x60},   {52, 0x41},   {77, 0x5a},   {78, 0xffb0}, {87, 0xffb9},
                 {88, 0xffab}, {91, 0xffaf}, {92, 0xffae}};
    for (auto c : cases)
    {
        EXPECT_EQ(cLinuxMain_KeySyms[c.code], c.keysym) << "key code " << c.code;
        EXPECT_TRUE(KeyTypes(cLinuxMain_Codes[c.code], c.keysym)) << "key code " << c.code;
    }
    for (int i = 0; i < 93; i++)
    {
        EXPECT_NE(cLinuxMain_Codes[i], 0) << "the US keymap has key code " << i;
        EXPECT_FALSE(cLinuxMain_Repeated[i]);
    }
    // Letters go by their upper-case keysyms and still find their keys.
    EXPECT_TRUE(KeyTypes(cLinuxMain_Codes[52], 0x61));
}

TEST(cShellKeys, FoldListsStartWithTheLeftKey)
{
    SHELL_NEEDS_DISPLAY();
    cLinuxMain_BuildKeyTables();
    ASSERT_EQ(cLinuxMain_ShiftCodes.Count(), 2);
    ASSERT_EQ(cLinuxMain_ControlCodes.Count(), 2);
    ASSERT_EQ(cLinuxMain_AltCodes.Count(), 4);
    ASSERT_EQ(cLinuxMain_EnterCodes.Count(), 2);
    EXPECT_EQ(cLinuxMain_ShiftCodes[0], cLinuxMain_Codes[47]);
    EXPECT_TRUE(KeyTypes(cLinuxMain_ShiftCodes[1], 0xffe2));
    EXPECT_EQ(cLinuxMain_ControlCodes[0], cLinuxMain_Codes[48]);
    EXPECT_TRUE(KeyTypes(cLinuxMain_ControlCodes[1], 0xffe4));
    EXPECT_EQ(cLinuxMain_AltCodes[0], cLinuxMain_Codes[49]);
    EXPECT_TRUE(KeyTypes(cLinuxMain_AltCodes[2], 0xffeb));
    EXPECT_TRUE(KeyTypes(cLinuxMain_AltCodes[3], 0xffec));
    EXPECT_EQ(cLinuxMain_EnterCodes[0], cLinuxMain_Codes[39]);
    EXPECT_TRUE(KeyTypes(cLinuxMain_EnterCodes[1], 0xff8d));
    EXPECT_NE(cLinuxMain_ShiftCodes[1], 0);
    EXPECT_NE(cLinuxMain_EnterCodes[1], 0);

    // Building again replaces the tables and clears the held flags.
    cLinuxMain_Repeated[5] = true;
    cLinuxMain_BuildKeyTables();
    EXPECT_EQ(cLinuxMain_Codes.Count(), 93);
    EXPECT_EQ(cLinuxMain_AltCodes.Count(), 4);
    EXPECT_FALSE(cLinuxMain_Repeated[5]);
}
