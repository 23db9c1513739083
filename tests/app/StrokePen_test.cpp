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
void NoModeChange(GdkDevice*, GdkInputMode) {}

// X, Y and a pressure axis of 0..1024. Never freed: events keep the pointer.
GdkDevice* MakeStylus()
{
    GdkDevice* d = GDK_DEVICE(g_object_new(GDK_TYPE_DEVICE, nullptr));
    d->name = g_strdup("Wacom Intuos Pen stylus");
    d->source = GDK_SOURCE_PEN;
    d->mode = GDK_MODE_DISABLED;
    d->has_cursor = TRUE;
    d->num_axes = 3;
    d->axes = g_new0(GdkDeviceAxis, 3);
    d->axes[0] = {GDK_AXIS_X, 0, 400};
    d->axes[1] = {GDK_AXIS_Y, 0, 300};
    d->axes[2] = {GDK_AXIS_PRESSURE, 0, 1024};
    return d;
}

void Put(GdkEventType type, GtkWidget* area, GdkDevice* pen, double x, double y, double pressure)
{
    double axes[3] = {x, y, pressure};
    if (type == GDK_MOTION_NOTIFY)
    {
        GdkEventMotion m = MakeMotion(area, x, y, pen);
        m.axes = axes;
        gdk_event_put(reinterpret_cast<GdkEvent*>(&m));
        return;
    }
    GdkEventButton b = MakeButton(area, type, 1, x, y, pen);
    b.axes = axes;
    gdk_event_put(reinterpret_cast<GdkEvent*>(&b));
}

float Radius(float pressure)
{
    return (pressure * (22.0f - 0.1f) + 0.1f) * 1.5f;
}
} // namespace

TEST(StrokePen, PressureSetsTheDotSizes)
{
    ShellWindow w;
    INPUT_NEEDS_WINDOW(w);
    GdkDevice* stylus = MakeStylus();
    GList* devices = g_list_append(g_list_copy(gdk_devices_list()), stylus);
    cLinuxMain_SetDeviceMode = NoModeChange; // a fabricated device crashes GDK's
    testkit::Logged([&] { cLinuxMain_ClassifyDevices(devices); });
    g_list_free(devices);
    ASSERT_EQ(cLinuxMain_Stylus, stylus);
    ShellWindow::Reset();

    StrokeTest* test = StrokeTest::GetInstance();
    cWidgets::AddWidget(test, 0);
    Put(GDK_BUTTON_PRESS, w.Area, stylus, 10, 20, 256);
    Put(GDK_MOTION_NOTIFY, w.Area, stylus, 30, 40, 512);
    Put(GDK_MOTION_NOTIFY, w.Area, stylus, 50, 60, 4096); // beyond the range
    Put(GDK_BUTTON_RELEASE, w.Area, stylus, 50, 60, 0);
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
