// A pen stroke from the window system to the stroke test's dots: button and
// motion events of a fabricated stylus with a pressure axis, put on GDK's
// queue and handled by the shell's real handlers, then dispatched by the
// widget layer to the stroke test. The dot radii follow the pressure.
#include <gtest/gtest.h>

#include "app/Tests.h"
#include "platform/cLinuxMainLocal.h"
#include "render/cWidget.h"
#include "tests/platform/cInputWindowKit.h"

using namespace quorl;
using namespace inputtest;

namespace
{
float Radius(float pressure)
{
    return (pressure * (22.0f - 0.1f) + 0.1f) * 1.5f;
}
} // namespace

TEST(StrokePen, PressureSetsTheDotSizes)
{
    ShellWindow w;
    INPUT_NEEDS_WINDOW(w);
    GdkDevice* stylus = MakeTabletDevice("Wacom Intuos Pen stylus", GDK_SOURCE_PEN, 0, 1024);
    GList* devices = g_list_append(g_list_copy(gdk_devices_list()), stylus);
    cLinuxMain_SetDeviceMode = NoModeChange; // a fabricated device crashes GDK's
    testkit::Logged([&] { cLinuxMain_ClassifyDevices(devices); });
    g_list_free(devices);
    ASSERT_EQ(cLinuxMain_Stylus, stylus);
    ShellWindow::Reset();

    StrokeTest* test = StrokeTest::GetInstance();
    cWidgets::AddWidget(test, 0);
    PutPenEvent(GDK_BUTTON_PRESS, w.Area, stylus, 10, 20, 256);
    PutPenEvent(GDK_MOTION_NOTIFY, w.Area, stylus, 30, 40, 512);
    PutPenEvent(GDK_MOTION_NOTIFY, w.Area, stylus, 50, 60, 4096); // beyond the range
    PutPenEvent(GDK_BUTTON_RELEASE, w.Area, stylus, 50, 60, 0);
    Pump();
    cWidgets::HandleInputEvents();

    EXPECT_FALSE(test->PenDown);
    ASSERT_EQ(test->Points.Count(), 3);
    const struct
    {
        cVec2 at;
        float radius;
    } dots[] = {
        {cVec2(10, 280), Radius(0.25f)}, {cVec2(30, 260), Radius(0.5f)}, {cVec2(50, 240), Radius(1.0f)}};
    for (int i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(test->Points[i], dots[i].at);
        EXPECT_FLOAT_EQ(test->Widths[i], dots[i].radius);
    }
}
