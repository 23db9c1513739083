// The handlers end to end: real X events made with xdotool on the test
// command's display reach the focused shell-like window and come out of the
// queue as records (keys with their folds, buttons, motion, the wheel, and
// the pen path with the XTEST pointer named as the stylus).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cInput.h"
#include "platform/cLinuxMainLocal.h"
#include "tests/platform/cInputTestKit.h"
#include "tests/platform/cInputWindowKit.h"

using namespace quorl;
using namespace inputtest;

namespace
{
class cLinuxMainEventsX : public ::testing::Test
{
  protected:
    ShellWindow W;
    std::string Xid;

    void SetUp() override
    {
        if (!W.Open()) GTEST_SKIP() << "no X display";
        if (!XDo("version")) GTEST_SKIP() << "no xdotool";
        Xid = std::to_string(XidOf(W.Window));
        ASSERT_TRUE(W.Focus());
        // The pointer inside the drawing area, then a clean queue.
        ASSERT_TRUE(XDo("mousemove --sync --window " + Xid + " 200 150"));
        PumpUntil([] { return false; }, 20);
        ShellWindow::Reset();
    }

    // Runs xdotool, then collects records until n have arrived.
    std::vector<Rec> Collect(const std::string& args, size_t n)
    {
        EXPECT_TRUE(XDo(args)) << args;
        std::vector<Rec> got;
        PumpUntil(
            [&]
            {
                std::vector<Rec> more = Drain();
                got.insert(got.end(), more.begin(), more.end());
                return got.size() >= n;
            });
        return got;
    }
};

std::vector<Rec> ButtonsOnly(const std::vector<Rec>& in)
{
    std::vector<Rec> out;
    for (const Rec& r : in)
        if (r.Device != 0 || r.Type == 1) out.push_back(r);
    return out;
}
} // namespace

TEST_F(cLinuxMainEventsX, KeysWithTheirFolds)
{
    const struct
    {
        const char* Key;
        int Code;
    } keys[] = {{"a", 52},       {"Shift_R", 47},   {"KP_Enter", 39},
                {"Super_L", 49}, {"Control_R", 48}, {"grave", 51}};
    for (const auto& k : keys)
    {
        std::vector<Rec> got = Collect(std::string("key ") + k.Key, 2);
        ASSERT_GE(got.size(), 2u) << k.Key;
        EXPECT_EQ(got[0], Button(k.Code, true)) << k.Key;
        // xdotool may release a modifier's other key as well: that folds to the same code.
        for (size_t i = 1; i < got.size(); i++)
            EXPECT_EQ(got[i], Button(k.Code, false)) << k.Key;
    }
    // A held key is one press however long; its release clears the mark.
    EXPECT_EQ(Collect("keydown b", 1), (std::vector<Rec>{Button(53, true)}));
    EXPECT_TRUE(cLinuxMain_Repeated[53]);
    EXPECT_EQ(Collect("keyup b", 1), (std::vector<Rec>{Button(53, false)}));
    EXPECT_FALSE(cLinuxMain_Repeated[53]);
}

TEST_F(cLinuxMainEventsX, ButtonsMotionAndWheel)
{
    const int h = W.Height();
    std::vector<Rec> got = Collect("mousemove --sync --window " + Xid + " 30 40", 1);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().X, 30);
    EXPECT_EQ(got.back().Y, h - 40);
    EXPECT_EQ(got.back().DX, -170); // from (200, 150)
    EXPECT_EQ(got.back().DY, 110);

    const float y = static_cast<float>(h - 40);
    EXPECT_EQ(ButtonsOnly(Collect("click 1", 2)),
              (std::vector<Rec>{Button(93, true, 30, y), Button(93, false, 30, y)}));
    EXPECT_EQ(ButtonsOnly(Collect("click 3", 2)),
              (std::vector<Rec>{Button(94, true, 30, y), Button(94, false, 30, y)}));
    EXPECT_EQ(ButtonsOnly(Collect("click 2", 2)),
              (std::vector<Rec>{Button(95, true, 30, y), Button(95, false, 30, y)}));
    EXPECT_EQ(ButtonsOnly(Collect("click 4", 1)), (std::vector<Rec>{Wheel(98, 30, y)}));
    EXPECT_EQ(ButtonsOnly(Collect("click 5", 1)), (std::vector<Rec>{Wheel(99, 30, y)}));
    // Two quick clicks: the second press is the double click.
    got = ButtonsOnly(Collect("click --repeat 2 --delay 30 1", 4));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_FALSE(got[0].Double);
    EXPECT_TRUE(got[2].Double);
    EXPECT_TRUE(got[2].Pressed);
}

TEST_F(cLinuxMainEventsX, XTestPointerAsTheStylus)
{
    // The XTEST pointer, switched to screen mode, delivers its own events.
    GdkDevice* pen = nullptr;
    for (GList* l = gdk_devices_list(); l; l = l->next)
    {
        GdkDevice* d = static_cast<GdkDevice*>(l->data);
        if (d && d->name && std::string(d->name) == "Virtual core XTEST pointer") pen = d;
    }
    if (!pen) GTEST_SKIP() << "no XTEST pointer device";
    gdk_device_set_mode(pen, GDK_MODE_SCREEN);
    gtk_widget_set_extension_events(W.Area, GDK_EXTENSION_EVENTS_CURSOR); // again, as the shell does
    PumpUntil([] { return false; }, 20); // GDK takes the new selection in its own events
    cLinuxMain_Stylus = pen;
    std::vector<Rec> got = ButtonsOnly(Collect("mousemove --window " + Xid + " 210 160 click 1", 4));
    std::vector<int> phases;
    for (const Rec& r : got)
        phases.push_back(r.Device == 2 ? r.Phase : -r.Code);
    EXPECT_EQ(phases, (std::vector<int>{1, -93, 2, -93}));
    cLinuxMain_Stylus = nullptr;
}
