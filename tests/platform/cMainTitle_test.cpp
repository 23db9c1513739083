// The window caption with its build stamp: the shape of the text (the date
// and time come from the build, so only their form is checked) and that it
// reaches the window.
#include <regex>

#include "core/cStr.h"
#include "platform/cLinuxMainLocal.h"
#include "platform/cMain.h"
#include "tests/platform/cShellTestKit.h"

using namespace quorl;

TEST(cMainTitle, CaptionGetsTheBuildStamp)
{
    const std::regex stamp(
        " \\| \\(64\\) Build: [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}$");
    cLinuxMain_Window = nullptr;
    cMain_SetTitle("Stroke Test");
    std::string title = cMain_Title.c_str();
    EXPECT_TRUE(std::regex_match(title, std::regex("^Stroke Test" + std::string(" \\| \\(64\\) Build: .*"))));
    EXPECT_TRUE(std::regex_search(title, stamp)) << title;
    cMain_SetTitle("");
    EXPECT_EQ(std::string(cMain_Title.c_str()).rfind(" | (64) Build: ", 0), 0u);
    cMain_SetTitle(nullptr);
    EXPECT_EQ(std::string(cMain_Title.c_str()).rfind(" | (64)", 0), 0u);
}

TEST(cMainTitle, ShownInTheWindow)
{
    SHELL_NEEDS_DISPLAY();
    cLinuxMain_Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    cMain_SetTitle("Stroke Test");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(cLinuxMain_Window)), cMain_Title.c_str());
    gtk_widget_destroy(cLinuxMain_Window);
    cLinuxMain_Window = nullptr;
}
