// The first window on a 1920x1080 screen without a window manager: the real
// shell and application, run from a copy of this test program in a folder
// with the data linked in, write every label box of their first frame; no
// two boxes overlap. The boxes are what the text calls answer (the font's
// cells), checked against cRender::MeasureStringCells.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/cColor.h"
#include "core/cRect.h"
#include "platform/cLinuxMain.h"
#include "platform/cLinuxMainLocal.h"
#include "render/cRender.h"
#include "render/cViewer.h"
#include "tests/support/cOwnXvfb.h"
#include "tests/support/cTestKit.h"

namespace
{
struct Label
{
    std::string Text;
    quorl::cRect Box;
    bool CellsMatch;
};

std::vector<Label> s_Labels; // the first frame's
quorl::cRect s_Viewport;
int s_Frame = 0;
} // namespace

namespace quorl
{
// Every label of both tests comes through here; the 3D-mouse test's title,
// drawn first in each frame, starts a frame.
cRect cRender::DrawString(int font, const char* text, float x, float y, int flags, const cColor& color)
{
    const cRect box = DrawString(font, text, x, y, flags, &color);
    if (text && strcmp(text, "3Dconnexion") == 0 && ++s_Frame == 2) cLinuxMain_Close = true;
    if (s_Frame == 1 && text && text[0])
    {
        if (s_Labels.empty() && GetViewer()) s_Viewport = GetViewer()->State.Viewport;
        const cRect cells = MeasureStringCells(font, text);
        const bool match = std::fabs((cells.MaxX - cells.MinX) - (box.MaxX - box.MinX)) < 0.01f &&
                           std::fabs((cells.MaxY - cells.MinY) - (box.MaxY - box.MinY)) < 0.01f;
        s_Labels.push_back({text, box, match});
    }
    return box;
}
} // namespace quorl

namespace
{
// The child half: the program itself, then its labels to the named file.
void RunProgramAndWriteLabels(const char* out)
{
    static char name[] = "quorl-inputtest";
    char* argv[] = {name, nullptr};
    const int status = quorl::cLinuxMain_Main(1, argv);
    FILE* f = fopen(out, "w");
    if (!f) return;
    fprintf(f, "status %d\nviewport %g %g %g %g\n", status, s_Viewport.MinX, s_Viewport.MinY, s_Viewport.MaxX,
            s_Viewport.MaxY);
    for (const Label& l : s_Labels)
        fprintf(f, "%g %g %g %g %d %s\n", l.Box.MinX, l.Box.MinY, l.Box.MaxX, l.Box.MaxY,
                l.CellsMatch ? 1 : 0, l.Text.c_str());
    fclose(f);
}

bool Overlap(const quorl::cRect& a, const quorl::cRect& b)
{
    return a.MinX < b.MaxX && b.MinX < a.MaxX && a.MinY < b.MaxY && b.MinY < a.MaxY;
}
} // namespace

TEST(FirstWindow, LabelsOfTheFirstFrameDoNotOverlapOnA1920x1080Screen)
{
    if (const char* out = getenv("QUORL_LABELS_OUT"))
    {
        RunProgramAndWriteLabels(out);
        return;
    }
    if (!testkit::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb missing";
    testkit::OwnXvfb server({}, "1920x1080x24");
    ASSERT_FALSE(server.Display.empty()) << "Xvfb did not start";
    const testkit::TempFolder tmp("labels");
    const std::string& folder = tmp.Path;
    const std::string boxes = folder + "/boxes.txt";
    ASSERT_EQ(testkit::Shell("cp /proc/" + std::to_string(getpid()) + "/exe " +
                             testkit::Quoted(folder + "/quorl-inputtest") + " && ln -s " +
                             testkit::Quoted(std::string(QUORL_ROOT) + "/data") + " " +
                             testkit::Quoted(folder + "/data")),
              0);
    const std::string cmd = "cd " + testkit::Quoted(folder) + " && DISPLAY=" + server.Display +
                            " LIBGL_ALWAYS_SOFTWARE=1 " + testkit::NoLeakCheck() +
                            " QUORL_LABELS_OUT=" + testkit::Quoted(boxes) +
                            " timeout 240 ./quorl-inputtest --gtest_filter=FirstWindow.* >out.txt 2>&1";
    const int rc = testkit::Shell(cmd);
    std::string said = testkit::ReadFile(folder + "/out.txt");
    std::istringstream in(testkit::ReadFile(boxes));
    ASSERT_EQ(rc, 0) << said;

    std::string word;
    int status = -1;
    float vx0, vy0, vx1, vy1;
    ASSERT_TRUE(in >> word >> status) << said;
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(in >> word >> vx0 >> vy0 >> vx1 >> vy1);
    EXPECT_EQ(vx1 - vx0, 1440) << "the window opens at 1440x900 where the screen has room";
    EXPECT_EQ(vy1 - vy0, 900);
    std::vector<Label> labels;
    for (Label l; in >> l.Box.MinX >> l.Box.MinY >> l.Box.MaxX >> l.Box.MaxY >> l.CellsMatch;)
    {
        std::getline(in, l.Text);
        if (!l.Text.empty() && l.Text[0] == ' ') l.Text.erase(0, 1);
        labels.push_back(l);
    }
    // The 3D-mouse block (five lines, the last in three parts) and the stroke
    // test's device, keys and coordinates lines at least.
    ASSERT_GE(labels.size(), 10u) << said;
    for (size_t i = 0; i < labels.size(); i++)
    {
        EXPECT_TRUE(labels[i].CellsMatch) << labels[i].Text;
        EXPECT_GE(labels[i].Box.MinX, vx0) << labels[i].Text;
        EXPECT_LE(labels[i].Box.MaxX, vx1) << labels[i].Text;
        for (size_t j = i + 1; j < labels.size(); j++)
            EXPECT_FALSE(Overlap(labels[i].Box, labels[j].Box))
                << "\"" << labels[i].Text << "\" and \"" << labels[j].Text << "\"";
    }
}
