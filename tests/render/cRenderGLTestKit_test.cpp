// The GL test kit itself: a case of it skips only when no display is set; on
// a display where no context opens it fails, so ctest cannot count a lost
// server as a pass. Each check runs one case of this program in a child
// process with its own DISPLAY.
#include "cRenderGLTestKit.h"

#include <string>

using namespace quorl;

namespace
{
class Kit : public glkit::GLTest
{
};

// Runs Kit.DrawsAPixel in a child with the given environment prefix.
int RunCase(const std::string& environment, std::string* out)
{
    char self[4096] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    return testkit::Shell(environment + " " + testkit::Quoted(std::string(self, static_cast<size_t>(n))) +
                              " --gtest_filter=Kit.DrawsAPixel",
                          out);
}

// A display number that no server answers.
std::string DeadDisplay()
{
    for (int d = 4321; d < 4400; d++)
        if (!testkit::Exists("/tmp/.X11-unix/X" + std::to_string(d))) return ":" + std::to_string(d);
    return ":4399";
}
} // namespace

// The case the children run; here it simply draws.
TEST_F(Kit, DrawsAPixel)
{
    ClearTo(0, 1, 0);
    EXPECT_EQ(ReadPixel(1, 1), 0xFF00FF00u);
}

TEST(GLTestKit, ADisplayWithoutAContextFailsTheCase)
{
    std::string out;
    int status = RunCase("DISPLAY=" + DeadDisplay(), &out);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("[  FAILED  ] Kit.DrawsAPixel"), std::string::npos) << out;
    EXPECT_EQ(out.find("[  SKIPPED ]"), std::string::npos) << out;
}

TEST(GLTestKit, NoDisplaySkipsTheCase)
{
    std::string out;
    int status = RunCase("env -u DISPLAY", &out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  SKIPPED ] Kit.DrawsAPixel"), std::string::npos) << out;
}
