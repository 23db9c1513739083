// The real program end to end under its own Xvfb, driven through XTEST: the
// first frame with its grid and cube, a mouse stroke, the Space-held dialog
// and its result box, the folder dialog on key F (cancelled, then choosing a
// folder named "a%sb%n%x"), the terminal's start-up report and an orderly
// close. One program run for all of it keeps the test short.
#include <gtest/gtest.h>

#include "cAppRunKit.h"

using appkit::cAppRun;
using appkit::Near;
using appkit::Pixel;

namespace
{
// Of several samples, how many are near the colour (grid lines may cross some).
int CountNear(cAppRun& run, std::initializer_list<std::pair<int, int>> at, int r, int g, int b)
{
    int n = 0;
    for (auto& p : at)
        n += Near(run.At(p.first, p.second), r, g, b) ? 1 : 0;
    return n;
}

int CountWhite(cAppRun& run, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y <= y1; y += 1)
        for (int x = x0; x <= x1; x += 2)
            n += Near(run.At(x, y), 255, 255, 255, 0) ? 1 : 0;
    return n;
}

int VisibleWindows(cAppRun& run)
{
    std::string ids;
    run.Xdo("search --onlyvisible --class .", &ids);
    return static_cast<int>(testkit::Lines(ids).size());
}

// Waits up to the time for the count of visible windows to reach want.
bool WaitWindows(cAppRun& run, int want, int tenths)
{
    for (int i = 0; i < tenths; i++)
    {
        if (VisibleWindows(run) == want) return true;
        usleep(100000);
    }
    return false;
}
} // namespace

TEST(AppRun, FrameStrokeDialogsAndOrderlyClose)
{
    cAppRun run;
    std::string why;
    if (!run.StartServer(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(run.StartProgram(&why, "")) << why;

    // The first frame: clear colour in the top corners, the cube's three faces.
    EXPECT_TRUE(Near(run.At(2, 2), 211, 211, 211));
    EXPECT_TRUE(Near(run.At(797, 2), 211, 211, 211));
    EXPECT_TRUE(Near(run.At(400, 240), 0, 255, 0)) << "top face";
    EXPECT_TRUE(Near(run.At(450, 300), 255, 0, 0)) << "right face";
    EXPECT_TRUE(Near(run.At(340, 290), 0, 0, 255)) << "left face";
    // The grid on both sides of the cube, away from the labels: its minor
    // (grey) and major (dim grey) lines, and the blue +Z and red +X axes.
    const auto gridGrey = [](int v) { return [v](const Pixel& p) { return Near(p, v, v, v); }; };
    const auto pure = [](int r, int g, int b) { return [=](const Pixel& p) { return Near(p, r, g, b, 0); }; };
    const struct
    {
        const char* name;
        int x, y, w, h;
    } sides[] = {{"left of the cube", 10, 240, 280, 240}, {"right of the cube", 520, 250, 270, 180}};
    for (const auto& side : sides)
    {
        SCOPED_TRACE(side.name);
        EXPECT_GT(run.Count(side.x, side.y, side.w, side.h, gridGrey(128)), 1000) << "minor lines";
        EXPECT_GT(run.Count(side.x, side.y, side.w, side.h, gridGrey(105)), 200) << "major lines";
    }
    EXPECT_GT(run.Count(10, 240, 280, 240, pure(0, 0, 255)), 50) << "the +Z axis";
    EXPECT_GT(run.Count(520, 250, 270, 180, pure(255, 0, 0)), 50) << "the +X axis";
    const int windows = VisibleWindows(run);

    // A mouse stroke: white dots on the path and "MOUSE" above the last point.
    run.Xdo("mousemove 100 100 mousedown 1");
    for (int x = 120; x <= 200; x += 20)
    {
        run.Xdo("mousemove " + std::to_string(x) + " 120");
        usleep(60000);
    }
    const auto white = [&](int x, int y) { return Near(run.At(x, y), 255, 255, 255, 0); };
    EXPECT_TRUE(run.WaitFor([&] { return white(100, 100) && white(160, 120); }));
    EXPECT_TRUE(run.WaitFor([&] { return CountWhite(run, 165, 92, 235, 116) > 20; })) << "the MOUSE label";
    run.Xdo("mouseup 1");
    const auto grey = [&](int x, int y) { return Near(run.At(x, y), 128, 128, 128, 1); };
    EXPECT_TRUE(run.WaitFor([&] { return grey(100, 100) && grey(160, 120); })) << "a finished stroke is grey";
    EXPECT_TRUE(run.WaitFor([&] { return CountWhite(run, 165, 92, 235, 116) == 0; }))
        << "no device word after release";

    // Space held over the left panel: left pure red, right green at 0.2 over grey.
    const auto leftPanel = [&] {
        return CountNear(run, {{210, 210}, {232, 214}, {250, 380}, {214, 392}, {270, 205}}, 255, 0, 0) >= 3;
    };
    const auto rightPanel = [&] {
        return CountNear(run, {{580, 215}, {592, 390}, {560, 384}, {588, 300}, {570, 226}}, 169, 220, 169) >=
               3;
    };
    run.Xdo("mousemove 300 300 keydown space");
    EXPECT_TRUE(run.WaitFor([&] { return leftPanel() && rightPanel(); }));
    run.Xdo("keyup space");
    EXPECT_TRUE(WaitWindows(run, windows + 1, 300)) << "the result box";
    run.Xdo("key Return");
    EXPECT_TRUE(WaitWindows(run, windows, 300));

    // Over neither panel no box follows the release.
    run.Xdo("mousemove 50 50 keydown space");
    EXPECT_TRUE(run.WaitFor(rightPanel)) << "the dialog shows before the release";
    run.Xdo("keyup space");
    EXPECT_FALSE(WaitWindows(run, windows + 1, 15));

    // Key F: the folder chooser; Escape cancels it and no box follows.
    run.Xdo("key f");
    std::string id;
    EXPECT_EQ(run.Xdo("search --sync --onlyvisible --name '^Select folder$'", &id), 0);
    run.Xdo("key Escape");
    EXPECT_TRUE(WaitWindows(run, windows, 300));
    EXPECT_FALSE(WaitWindows(run, windows + 1, 10));

    // A folder named with conversion specifiers, chosen by its typed path:
    // its result box comes up and the program lives on to close cleanly.
    testkit::Shell("mkdir " + testkit::Quoted(run.Folder + "/a%sb%n%x"));
    run.Xdo("windowfocus --sync " + std::to_string(run.Win));
    run.Xdo("key f");
    std::string chooser;
    ASSERT_EQ(run.Xdo("search --sync --onlyvisible --name '^Select folder$'", &chooser), 0);
    run.Xdo("windowfocus --sync " + chooser);
    run.Xdo("type --delay 20 " + testkit::Quoted(run.Folder + "/a%sb%n%x"));
    run.Xdo("key Return");
    const auto chooserGone = [&]
    {
        std::string left;
        run.Xdo("search --onlyvisible --name '^Select folder$'", &left);
        return left.empty();
    };
    EXPECT_TRUE(run.WaitFor([&] { return chooserGone() && VisibleWindows(run) == windows + 1; }))
        << "the result box";
    std::string ids;
    run.Xdo("search --onlyvisible --class .", &ids);
    for (const std::string& id : testkit::Lines(ids))
        if (id != std::to_string(run.Win)) run.Xdo("windowfocus --sync " + id);
    run.Xdo("key Return");
    EXPECT_TRUE(WaitWindows(run, windows, 300));

    EXPECT_EQ(run.Close(), 0);

    // The terminal: the device table first, then the 3D-mouse line.
    const std::string out = run.Out();
    const size_t table = out.find("Input Devices (source | \"name\" | mode)");
    const size_t tdx = out.find("Space Navigator daemon for 3Dconnexion devices: NOT found");
    ASSERT_NE(table, std::string::npos) << out;
    ASSERT_NE(tdx, std::string::npos) << out;
    EXPECT_LT(out.find("Environment variable \"VELM_PEN\""), table);
    EXPECT_LT(table, tdx);

    // The log was saved whole: start-up, the fonts and shaders, and no warning.
    const std::string log = run.Log();
    EXPECT_NE(log.find("OpenGL | Renderer"), std::string::npos);
    EXPECT_NE(log.find("Loading font \"Calibri B24\""), std::string::npos);
    EXPECT_NE(log.find("SolidUI.glsl"), std::string::npos);
    EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
}
