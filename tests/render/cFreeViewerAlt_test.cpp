// The orbit camera's Alt + mouse state machine with Alt really held on the X
// server (xdotool, under the test command's Xvfb) and read through the
// keyboard snapshot of an active GTK window: Alt + left drag tumbles, its
// release with Alt held keeps the capture, a right press dollies without a new
// capture, Alt + wheel aims and keeps the cross, releasing Alt ends it all.
// Skipped without a display or xdotool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cRenderRecorder.h"
#include "platform/cInput.h"
#include "platform/cLinuxMainLocal.h"
#include "render/cFreeViewer.h"
#include "render/cRender.h"
#include "render/cWidget.h"
#include "tests/support/cGtkDisplay.h"
#include "tests/platform/cInputTestKit.h"

// Last: Xlib's macros (None, ...) clash with the framework's enumerators.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

using namespace quorl;

namespace
{

bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

void Pump()
{
    for (int i = 0; i < 50 && gtk_events_pending(); i++)
        gtk_main_iteration_do(FALSE);
}

// One frame's input step: the keyboard snapshot, then dispatch.
void Frame()
{
    cInput::Acquire();
    cWidgets::HandleInputEvents();
}

class Beneath : public cWidget
{
  public:
    int Taken = 0;
    bool OnButtonDown(int) override { return ++Taken > 0; }
};

} // namespace

TEST(cFreeViewerAlt, AltDragWheelAndRelease)
{
    QUORL_NEED_GTK(testkit::InitGtk());
    if (!Shell("xdotool version")) GTEST_SKIP() << "no xdotool";
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 150);
    gtk_widget_show_all(window);
    Pump();
    cLinuxMain_Window = window;
    cLinuxMain_Display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    cLinuxMain_BuildKeyTables();
    const unsigned long xid = GDK_WINDOW_XID(gtk_widget_get_window(window));
    ASSERT_TRUE(Shell("xdotool windowfocus --sync " + std::to_string(xid)));
    for (int i = 0; i < 100 && !gtk_window_is_active(GTK_WINDOW(window)); i++)
    {
        g_usleep(10000);
        Pump();
    }
    ASSERT_TRUE(gtk_window_is_active(GTK_WINDOW(window)));
    ASSERT_TRUE(cRender::Init(0));

    Beneath* under = new Beneath();
    cWidgets::AddWidget(under, 0);
    cFreeViewer::CtorArgs a;
    a.SetDefaults();
    cFreeViewer* cam = new cFreeViewer(a);
    cWidgets::AddWidget(cam, 2);

    // Alt must not stay held on the shared display when an assertion stops the test.
    struct ReleaseAlt
    {
        ~ReleaseAlt() { Shell("xdotool keyup Alt_L"); }
    } releaseAlt;
    ASSERT_TRUE(Shell("xdotool keydown Alt_L"));
    Frame();
    ASSERT_TRUE(cInput::IsDown(cInput::KeyAlt));

    // Alt + left drag tumbles about the pivot.
    const cVec3 f0 = cam->Forward;
    inputtest::AddButton(cInput::LeftButton, true);
    inputtest::AddDrag(40, 10);
    Frame();
    EXPECT_EQ(cam->Op, cFreeViewer::OpTumble);
    EXPECT_TRUE(cWidgets::IsCaptured(cam));
    EXPECT_LT(cam->Forward.Dot(f0), 0.999f);
    EXPECT_NEAR((cam->State.Pos - cam->Center).Length(), 20, 1e-3);

    // Releasing the button with Alt held keeps the capture in state 4.
    inputtest::AddButton(cInput::LeftButton, false);
    Frame();
    EXPECT_EQ(cam->Op, cFreeViewer::OpAltHeld);
    EXPECT_TRUE(cWidgets::IsCaptured(cam));

    // A right press now dollies, without a second capture.
    inputtest::AddButton(cInput::RightButton, true);
    inputtest::AddDrag(0, -25);
    Frame();
    EXPECT_EQ(cam->Op, cFreeViewer::OpDolly);
    EXPECT_NEAR(cam->Distance, 15, 1e-4);
    inputtest::AddButton(cInput::RightButton, false);
    Frame();
    EXPECT_EQ(cam->Op, cFreeViewer::OpAltHeld);

    // Alt + wheel aims; the cross stays while Alt is down.
    cKeyMouseEvent* wheel = new cKeyMouseEvent(cKeyMouseEvent::Button, cInput::WheelUp, true);
    wheel->WheelDelta = 1;
    cInput::AddEvent(wheel);
    Frame();
    EXPECT_NEAR(cam->Distance, 16.2, 1e-4);
    EXPECT_EQ(cam->Op, cFreeViewer::OpAltHeld);
    EXPECT_EQ(under->Taken, 0); // everything went to the camera

    // Releasing Alt ends the operation and the capture.
    ASSERT_TRUE(Shell("xdotool keyup Alt_L"));
    inputtest::AddButton(cInput::KeyAlt, false);
    Frame();
    EXPECT_FALSE(cInput::IsDown(cInput::KeyAlt));
    EXPECT_EQ(cam->Op, cFreeViewer::OpNone);
    EXPECT_FALSE(cWidgets::IsCaptured());

    // A wheel step from no operation takes the capture and shows the cross while Alt is held.
    ASSERT_TRUE(Shell("xdotool keydown Alt_L"));
    Frame();
    wheel = new cKeyMouseEvent(cKeyMouseEvent::Button, cInput::WheelDown, true);
    wheel->WheelDelta = -1;
    cInput::AddEvent(wheel);
    Frame();
    EXPECT_TRUE(cWidgets::IsCaptured(cam));
    EXPECT_TRUE(cam->IsAiming);
    cRenderRecorder::Calls.clear();
    inputtest::AddButton(cInput::KeyAlt, false); // Op 4 ends on Alt's release record...
    Frame();
    cam->OnRender(); // ...but the aim cross stays while Alt is still down
    EXPECT_EQ(cRenderRecorder::Only("DrawArrays").size(), 3u);
    ASSERT_TRUE(Shell("xdotool keyup Alt_L"));
    Frame();
    cRenderRecorder::Calls.clear();
    cam->OnRender();
    EXPECT_EQ(cRenderRecorder::Only("DrawArrays").size(), 0u);
    EXPECT_FALSE(cam->IsAiming);

    cWidgets::FreeAll();
    cRender::Free();
    cLinuxMain_Window = nullptr;
    gtk_widget_destroy(window);
    Pump();
    cLinuxMain_Display = nullptr;
}
