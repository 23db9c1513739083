// The real program under its own Xvfb, driven through XTEST: a mouse stroke
// whose button is released while the folder dialog is open ends when the
// dialog is cancelled. Later moves with no button held add no point, and
// the stroke turns grey.
#include <gtest/gtest.h>

#include "cAppRunKit.h"

using appkit::cAppRun;
using appkit::Pixel;

namespace
{
bool Same(const Pixel& a, const Pixel& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}
} // namespace

TEST(AppRunDialogRelease, AStrokeReleasedInsideTheFolderDialogEndsWithIt)
{
    cAppRun run;
    std::string why;
    if (!run.StartServer(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(run.StartProgram(&why, "")) << why;

    const auto near = [&](int x, int y, int v, int tolerance)
    { return appkit::Near(run.At(x, y), v, v, v, tolerance); };
    const auto strokeIs = [&](int v, int tolerance)
    { return near(100, 100, v, tolerance) && near(160, 120, v, tolerance); };

    // Where the pointer goes afterwards, as the frame shows it before.
    const int later[][2] = {{600, 150}, {640, 150}, {680, 150}};
    Pixel before[3];
    for (int i = 0; i < 3; i++)
        before[i] = run.At(later[i][0], later[i][1]);

    run.Xdo("mousemove 100 100 mousedown 1");
    for (int x = 120; x <= 200; x += 20)
    {
        run.Xdo("mousemove " + std::to_string(x) + " 120");
        usleep(60000);
    }
    ASSERT_TRUE(run.WaitFor([&] { return strokeIs(255, 0); })) << "a white mouse stroke";

    run.Xdo("key f");
    std::string chooser;
    ASSERT_EQ(run.Xdo("search --sync --onlyvisible --name '^Select folder$'", &chooser), 0);
    run.Xdo("mousemove --window " + chooser + " 60 60 mouseup 1");
    run.Xdo("key Escape");
    ASSERT_TRUE(run.WaitFor(
        [&]
        {
            std::string left;
            run.Xdo("search --onlyvisible --name '^Select folder$'", &left);
            return left.empty();
        }));

    for (const auto& at : later)
    {
        run.Xdo("mousemove " + std::to_string(at[0]) + " " + std::to_string(at[1]));
        usleep(100000);
    }
    EXPECT_TRUE(run.WaitFor([&] { return strokeIs(128, 1); })) << "the stroke ended: grey";
    usleep(500000); // a few more frames for any point that was added
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(Same(run.At(later[i][0], later[i][1]), before[i])) << "a dot at " << later[i][0];
    EXPECT_EQ(run.Close(), 0);
}
