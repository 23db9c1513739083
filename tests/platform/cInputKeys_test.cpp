// Key codes and their names, the character classes, the record kinds and the
// one log line of a button change.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/cLog.h"
#include "platform/cInput.h"
#include "tests/core/cCoreTestKit.h"

using namespace quorl;

// Walks every code below CodeCount: each name must be non-empty and map back through ToCode to the
// same code, and the set of names must hold exactly 100 entries, which holds only when CodeCount
// is 100 and no two codes share a name.
TEST(cInputKeys, EveryNameRoundTripsAndIsUnique)
{
    std::set<std::string> seen;
    for (int code = 0; code < cInput::CodeCount; code++)
    {
        cStr name = cInput::ToString(code);
        ASSERT_GT(name.Length, 0) << code;
        EXPECT_EQ(cInput::ToCode(name.c_str()), code) << name.c_str();
        seen.insert(name.c_str());
    }
    EXPECT_EQ(seen.size(), 100u);
}

// The expected names are spelled exactly as ToString returns them, including case, so "Esc" here
// and "esc" in the next test are different checks.
TEST(cInputKeys, NamesAsTheTableWritesThem)
{
    const struct
    {
        int Code;
        const char* Name;
    } cases[] = {{0, "Esc"},       {1, "F1"},          {12, "F12"},         {13, "0"},
                 {22, "9"},        {23, "-"},          {24, "="},           {25, "BackSpace"},
                 {27, "CapsLock"}, {32, "PageUp"},     {33, "PageDown"},    {37, "Right"},
                 {38, "\\"},       {39, "Enter"},      {43, "'"},           {46, "/"},
                 {49, "Alt"},      {50, "Space"},      {51, "~"},           {52, "A"},
                 {77, "Z"},        {78, "NumPad0"},    {87, "NumPad9"},     {88, "Add"},
                 {92, "Decimal"},  {93, "LeftButton"}, {94, "RightButton"}, {95, "MiddleButton"},
                 {96, "XButton1"}, {97, "XButton2"},   {98, "WheelUp"},     {99, "WheelDown"}};
    for (const auto& c : cases)
        EXPECT_STREQ(cInput::ToString(c.Code).c_str(), c.Name) << c.Code;
    // Codes just outside the table, -1 and 100, give an empty name.
    EXPECT_STREQ(cInput::ToString(-1).c_str(), "");
    EXPECT_STREQ(cInput::ToString(100).c_str(), "");
}

// ToCode matches whole names without regard to case: "esc" and "ESC" both give 0. A prefix ("Es"),
// a trailing space, a longer word ("Escape"), an unknown name such as F13, an empty text or a null
// pointer all give -1.
TEST(cInputKeys, ToCodeFoldsCaseAndRefusesOtherTexts)
{
    const struct
    {
        const char* Name;
        int Code;
    } cases[] = {{"esc", 0}, {"ESC", 0},   {"WHEELUP", 98}, {"wheeldown", 99}, {"0", 13},
                 {"~", 51},  {"a", 52},    {"numpad5", 83}, {"", -1},          {"Escape", -1},
                 {"Es", -1}, {"Esc ", -1}, {"F13", -1},     {"\\", 38}};
    for (const auto& c : cases)
        EXPECT_EQ(cInput::ToCode(c.Name), c.Code) << '"' << c.Name << '"';
    EXPECT_EQ(cInput::ToCode(nullptr), -1);
}

// The loop runs from -5 to 104, so codes outside the table must also give class 0. Class 1 is
// digits, - and =, backslash, 40..46, Space, ~ and the letters. Class 2 is BackSpace, Tab, 29 and
// 34..37, the range that holds Left and Right.
TEST(cInputKeys, CharacterClasses)
{
    for (int code = -5; code < 105; code++)
    {
        int want = 0;
        if ((code >= 13 && code <= 24) || code == 38 || (code >= 40 && code <= 46) ||
            (code >= 50 && code <= 77))
            want = 1;
        if (code == 25 || code == 26 || code == 29 || (code >= 34 && code <= 37)) want = 2;
        EXPECT_EQ(cInput::GetCharClass(code), want) << code;
    }
    EXPECT_EQ(cInput::GetCharClass(39), 0); // Enter types nothing
}

// Only Button records write a line: the quoted key name, then Pressed or Unpressed, ended by CRLF.
// Both pressed lines shown carry WheelDelta with two decimals; the release line has none.
TEST(cInputKeys, LogThisWritesButtonChangesOnly)
{
    cKeyMouseEvent wheel(cKeyMouseEvent::Button, 98, true);
    wheel.WheelDelta = 1;
    EXPECT_EQ(coretest::Logged([&] { wheel.LogThis(); }), "Button \"WheelUp\" Pressed WheelDelta = 1.00\r\n");

    cKeyMouseEvent down(cKeyMouseEvent::Button, 99, true);
    down.WheelDelta = -1;
    EXPECT_EQ(coretest::Logged([&] { down.LogThis(); }),
              "Button \"WheelDown\" Pressed WheelDelta = -1.00\r\n");

    cKeyMouseEvent release(cKeyMouseEvent::Button, 93, false);
    EXPECT_EQ(coretest::Logged([&] { release.LogThis(); }), "Button \"LeftButton\" Unpressed\r\n");

    // Move, Character, pen and gesture records write nothing, whatever their fields hold.
    cKeyMouseEvent move(cKeyMouseEvent::Move, -1, false);
    cKeyMouseEvent character(cKeyMouseEvent::Character, 52, false);
    cPenEvent pen;
    cGestureEvent gesture(cGestureType::OneFinger, cGestureEvent::Down);
    EXPECT_EQ(coretest::Logged([&] { move.LogThis(); }), "");
    EXPECT_EQ(coretest::Logged([&] { character.LogThis(); }), "");
    EXPECT_EQ(coretest::Logged([&] { pen.LogThis(); }), "");
    EXPECT_EQ(coretest::Logged([&] { gesture.LogThis(); }), "");
}

// A default record's Device tells its kind: 0 for key and mouse, 1 for touch, 2 for pen, 3 for
// gesture. A gesture's Scale starts at 1.
TEST(cInputKeys, KindsStartNeutralAndDeleteThroughTheCommonType)
{
    cKeyMouseEvent k;
    EXPECT_EQ(k.Device, 0);
    EXPECT_EQ(k.Code, -1);
    EXPECT_EQ(k.Char, -1);
    EXPECT_EQ(k.MousePos, cVec2::Zero);
    EXPECT_EQ(k.WheelDelta, 0.0f);
    cGestureEvent g;
    EXPECT_EQ(g.Device, 3);
    EXPECT_EQ(g.Scale, 1.0f);
    EXPECT_EQ(cTouchEvent().Device, 1);
    EXPECT_EQ(cPenEvent().Device, 2);

    // Each kind has its own size; deleting through the base must free the
    // whole object (the sanitizer build checks the sizes).
    cInputEvent* records[] = {new cKeyMouseEvent, new cTouchEvent, new cPenEvent, new cGestureEvent};
    // cInputEvent_As gives null for a record of another kind and for a null pointer.
    EXPECT_EQ(cInputEvent_As<cPenEvent>(records[0]), nullptr);
    EXPECT_NE(cInputEvent_As<cPenEvent>(records[2]), nullptr);
    EXPECT_EQ(cInputEvent_As<cKeyMouseEvent>(static_cast<cInputEvent*>(nullptr)), nullptr);
    for (cInputEvent* r : records)
        delete r;
}
