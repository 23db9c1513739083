// The stroke test's dialog keys show what the user chose or typed literally:
// a result full of conversion specifiers ("a%sb%n%x") is the box's title and
// its message, byte for byte. The window-system dialogs are replaced at link
// time by ones that answer a set text; without a main window the box goes
// to the log as "title: message", which the test reads.
#include <gtest/gtest.h>

#include <string>

#include "app/Tests.h"
#include "core/cStr.h"
#include "platform/cIODialogs.h"
#include "tests/support/cTestKit.h"

namespace
{
const char* s_Answer = nullptr; // null: the user cancelled
std::string s_Title;
} // namespace

namespace quorl
{
bool cLinuxMain_SelectFolderDialog(const char* title, cStr* result, const char*)
{
    s_Title = title;
    if (!s_Answer) return false;
    *result = s_Answer;
    return true;
}
bool cLinuxMain_InputString(cStr* text)
{
    s_Title = "popup";
    if (!s_Answer) return false;
    *text = s_Answer;
    return true;
}
} // namespace quorl

using namespace quorl;

TEST(StrokeTestResults, DialogResultsShowLiterally)
{
    struct Case
    {
        const char* name;
        int key;
        const char* title;
        const char* answer;
    };
    const Case cases[] = {
        {"folder with conversions", 57, "Select folder", "/tmp/data/a%sb%n%x"},
        {"folder with a lone percent", 57, "Select folder", "/home/u/100%"},
        {"popup text with conversions", 60, "popup", "%s%s%s%n%99999999d"},
    };
    StrokeTest* test = StrokeTest::GetInstance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_Answer = c.answer;
        s_Title.clear();
        const std::string said = testkit::Logged([&] { EXPECT_TRUE(test->OnButtonDown(c.key)); });
        EXPECT_EQ(s_Title, c.title);
        const std::string box = std::string(c.answer) + ": " + c.answer;
        EXPECT_NE(said.find(box), std::string::npos) << said;
    }

    // A cancelled dialog shows no box.
    s_Answer = nullptr;
    EXPECT_EQ(testkit::Logged([&] { EXPECT_TRUE(test->OnButtonDown(57)); }), "");
}
