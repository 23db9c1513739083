// The orbit camera's Alt paths driven through the real keyboard snapshot with
// a faked key map: this program defines XQueryKeymap (the keys this test
// holds) and gtk_window_is_active (an unshown window counts as focused), so
// no focus move or typed key on the shared display is needed. Alt + button
// starts an operation, a release with Alt held keeps the capture, Alt + wheel
// aims, releasing Alt ends it; every move checked against its formula. A
// press while another widget holds the capture is declined.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cRenderRecorder.h"
#include "core/cMat3.h"
#include "core/cQuat.h"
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

namespace
{
char g_Keys[32]; // the key map the server is said to have
} // namespace

extern "C" int XQueryKeymap(Display*, char keys[32])
{
    memcpy(keys, g_Keys, sizeof g_Keys);
    return 1;
}

extern "C" gboolean gtk_window_is_active(GtkWindow*)
{
    return TRUE;
}

using namespace quorl;

namespace
{

// One frame's input step: the keyboard snapshot, then dispatch.
void Frame()
{
    cInput::Acquire();
    cWidgets::HandleInputEvents();
}

// a ⊗ b, written out.
cQuat Hamilton(const cQuat& a, const cQuat& b)
{
    return cQuat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                 a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                 a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

void ExpectVec(const cVec3& got, const cVec3& want, float tol)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Takes every button and wheel step it is offered, so a test sees what passed the camera.
class Beneath : public cWidget
{
  public:
    int Taken = 0;
    bool OnButtonDown(int) override { return ++Taken > 0; }
};

class cFreeViewerAltKeys : public ::testing::Test
{
  protected:
    GtkWidget* Window = nullptr;
    int AltCode = 0;
    cFreeViewer* Cam = nullptr;
    Beneath* Under = nullptr;

    void SetUp() override
    {
        memset(g_Keys, 0, sizeof g_Keys);
        QUORL_NEED_GTK(testkit::InitGtk());
        Window = gtk_window_new(GTK_WINDOW_TOPLEVEL); // never shown: the cursor stays alone
        cLinuxMain_Window = Window;
        cLinuxMain_Display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        cLinuxMain_BuildKeyTables();
        AltCode = cInput::KeyAlt < cLinuxMain_Codes.Count() ? cLinuxMain_Codes[cInput::KeyAlt] : 0;
        if (AltCode <= 0 && cLinuxMain_AltCodes.Count() > 0) AltCode = cLinuxMain_AltCodes[0];
        ASSERT_GT(AltCode, 0) << "the display's keymap has no Alt key";
        ASSERT_LT(AltCode, 256);
        ASSERT_TRUE(cRender::Init(0));
        Under = new Beneath();
        cWidgets::AddWidget(Under, 0);
        cFreeViewer::CtorArgs a;
        a.SetDefaults();
        Cam = new cFreeViewer(a);
        cWidgets::AddWidget(Cam, 2);
        Frame();
        ASSERT_FALSE(cInput::IsDown(cInput::KeyAlt));
    }
    void TearDown() override
    {
        memset(g_Keys, 0, sizeof g_Keys);
        if (!Window) return;
        Frame();
        cWidgets::ReleaseCapture();
        cWidgets::FreeAll();
        cInput::FreeEvents();
        if (cRender::GetInstance()) cRender::Free();
        cLinuxMain_Window = nullptr;
        gtk_widget_destroy(Window);
        cLinuxMain_Display = nullptr;
    }

    // Holds or lets go of Alt on the faked server; the next frame reads it.
    void HoldAlt(bool down)
    {
        if (down)
            g_Keys[AltCode >> 3] |= static_cast<char>(1 << (AltCode & 7));
        else
            g_Keys[AltCode >> 3] &= static_cast<char>(~(1 << (AltCode & 7)));
    }

    // The pivot cross's line draws of one OnRender.
    size_t CrossLines()
    {
        cRenderRecorder::Calls.clear();
        Cam->OnRender();
        const std::vector<std::string> draws = cRenderRecorder::Only("DrawArrays");
        for (const std::string& s : draws)
            EXPECT_EQ(s, "DrawArrays 1 2");
        return draws.size();
    }

    // The camera sits Distance behind the pivot along the forward axis of q.
    void ExpectOrbit(const cQuat& q, float distance)
    {
        const float sign = (q.x * Cam->State.Orient.x + q.y * Cam->State.Orient.y +
                            q.z * Cam->State.Orient.z + q.w * Cam->State.Orient.w) < 0
                               ? -1.0f
                               : 1.0f;
        EXPECT_NEAR(Cam->State.Orient.x, sign * q.x, 1e-5);
        EXPECT_NEAR(Cam->State.Orient.y, sign * q.y, 1e-5);
        EXPECT_NEAR(Cam->State.Orient.z, sign * q.z, 1e-5);
        EXPECT_NEAR(Cam->State.Orient.w, sign * q.w, 1e-5);
        const cVec3 forward = q.ToMat3().Row(2) * -1.0f;
        EXPECT_NEAR(Cam->Distance, distance, 1e-4);
        ExpectVec(Cam->State.Pos, Cam->Center - forward * distance, 1e-3f);
    }
};

} // namespace

TEST_F(cFreeViewerAltKeys, DragsStartWithAltAndOutliveTheirButtonWhileAltIsHeld)
{
    HoldAlt(true);
    Frame();
    ASSERT_TRUE(cInput::IsDown(cInput::KeyAlt));

    // Alt + left drag (40, 10): pitch by 10 x 0.3 about the camera's own X,
    // then yaw by -40 x 0.3 about world Y.
    const cQuat q0 = Cam->State.Orient;
    inputtest::AddButton(cInput::LeftButton, true);
    inputtest::AddDrag(40, 10);
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpTumble);
    EXPECT_TRUE(cWidgets::IsCaptured(Cam));
    const cQuat tumbled =
        Hamilton(cMat3::RotationY(-12).ToQuat(), Hamilton(q0, cMat3::RotationX(3).ToQuat()));
    ExpectOrbit(tumbled, 20);
    ExpectVec(Cam->Center, cVec3(0, 0, 0), 0);
    EXPECT_EQ(CrossLines(), 3u);

    // Releasing the button with Alt held: operation 4, the capture kept.
    inputtest::AddButton(cInput::LeftButton, false);
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpAltHeld);
    EXPECT_TRUE(cWidgets::IsCaptured(Cam));

    // A right press dollies by c = dx - dy = 50: 20 - 50 x 0.2 = 10.
    inputtest::AddButton(cInput::RightButton, true);
    inputtest::AddDrag(30, -20);
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpDolly);
    EXPECT_TRUE(cWidgets::IsCaptured(Cam));
    ExpectOrbit(tumbled, 10);

    // During the dolly a left press is swallowed; with it down the drag
    // tracks: (50, 25) x 0.001 x (10 + 10) against Right and Up.
    inputtest::AddButton(cInput::LeftButton, true);
    const cVec3 right = Cam->Right, up = Cam->Up;
    inputtest::AddDrag(50, 25);
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpDolly);
    ExpectVec(Cam->Center, (right * 1.0f + up * 0.5f) * -1.0f, 1e-5f);
    ExpectOrbit(tumbled, 10);
    // Only the starting button ends it, and with Alt held that leaves operation 4.
    inputtest::AddButton(cInput::LeftButton, false);
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpDolly);
    inputtest::AddButton(cInput::RightButton, false);
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpAltHeld);
    EXPECT_TRUE(cWidgets::IsCaptured(Cam));

    // A middle press tracks and shows the four-way cursor.
    inputtest::AddButton(cInput::MiddleButton, true);
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpTrack);
    cInput::Cursor::Enum shape = cInput::Cursor::Arrow;
    EXPECT_TRUE(Cam->OnSetCursor(&shape));
    EXPECT_EQ(shape, cInput::Cursor::SizeAll);

    // Alt let go during the track: its release record changes nothing, and
    // the button's release then ends the operation and the capture.
    HoldAlt(false);
    inputtest::AddButton(cInput::KeyAlt, false);
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpTrack);
    inputtest::AddButton(cInput::MiddleButton, false);
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpNone);
    EXPECT_FALSE(cWidgets::IsCaptured());
    EXPECT_EQ(Under->Taken, 0); // every press went to the camera
}

TEST_F(cFreeViewerAltKeys, ReleasingAltEndsOperationFour)
{
    HoldAlt(true);
    Frame();
    inputtest::AddButton(cInput::RightButton, true);
    inputtest::AddButton(cInput::RightButton, false);
    Frame();
    ASSERT_EQ(Cam->Op, cFreeViewer::OpAltHeld);
    // Another key's release keeps it; Alt's ends it.
    inputtest::AddButton(cInput::KeyShift, false);
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpAltHeld);
    EXPECT_TRUE(cWidgets::IsCaptured(Cam));
    HoldAlt(false);
    inputtest::AddButton(cInput::KeyAlt, false);
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpNone);
    EXPECT_FALSE(cWidgets::IsCaptured());
    // Without Alt the buttons pass the camera again.
    inputtest::AddButton(cInput::LeftButton, true);
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpNone);
    EXPECT_EQ(Under->Taken, 1);
}

TEST_F(cFreeViewerAltKeys, AltWheelAimsAndTheCrossStaysWhileAltIsHeld)
{
    HoldAlt(true);
    Frame();
    const cVec3 pos = Cam->State.Pos, forward = Cam->Forward;
    const cQuat q = Cam->State.Orient;

    // One step up: Distance 20 + 1 x 1.2, the pivot 1.2 along Forward, the camera still.
    inputtest::AddWheel(cInput::WheelUp, 1);
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpAltHeld);
    EXPECT_TRUE(cWidgets::IsCaptured(Cam));
    EXPECT_TRUE(Cam->IsAiming);
    ExpectOrbit(q, 21.2f);
    ExpectVec(Cam->Center, forward * 1.2f, 1e-5f);
    ExpectVec(Cam->State.Pos, pos, 1e-4f);

    // Three steps down in state 4: 21.2 - 3.6, still operation 4.
    inputtest::AddWheel(cInput::WheelDown, -3);
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpAltHeld);
    ExpectOrbit(q, 17.6f);
    ExpectVec(Cam->Center, forward * -2.4f, 1e-5f);
    ExpectVec(Cam->State.Pos, pos, 1e-4f);
    EXPECT_EQ(Under->Taken, 0);

    // Alt's release record ends operation 4; the cross stays while the key
    // still reads down, and goes with the snapshot that reads it up.
    inputtest::AddButton(cInput::KeyAlt, false);
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpNone);
    EXPECT_FALSE(cWidgets::IsCaptured());
    EXPECT_EQ(CrossLines(), 3u);
    EXPECT_TRUE(Cam->IsAiming);
    HoldAlt(false);
    Frame();
    EXPECT_EQ(CrossLines(), 0u);
    EXPECT_FALSE(Cam->IsAiming);
}

TEST_F(cFreeViewerAltKeys, AltWheelLeavesAnOrthographicOrShiftedCameraAlone)
{
    struct Case
    {
        bool Ortho, Offset;
    } cases[] = {{true, false}, {false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ortho " << c.Ortho << " offset " << c.Offset);
        Cam->Home();
        Cam->IsOrtho = c.Ortho;
        Cam->IsOffset = c.Offset;
        Cam->Update();
        const float distance = Cam->Distance, zoom = Cam->OrthoZoom;
        const cVec3 centre = Cam->Center;
        HoldAlt(true);
        Frame();
        inputtest::AddWheel(cInput::WheelUp, 1);
        Frame();
        EXPECT_EQ(Cam->Op, cFreeViewer::OpAltHeld);
        EXPECT_TRUE(cWidgets::IsCaptured(Cam));
        EXPECT_EQ(Cam->Distance, distance);
        EXPECT_EQ(Cam->OrthoZoom, zoom);
        ExpectVec(Cam->Center, centre, 0);
        EXPECT_FALSE(Cam->IsAiming);
        HoldAlt(false);
        inputtest::AddButton(cInput::KeyAlt, false);
        Frame();
        EXPECT_EQ(Cam->Op, cFreeViewer::OpNone);
        EXPECT_EQ(Under->Taken, 0);
    }
}

TEST_F(cFreeViewerAltKeys, WhoTakesAPressByAltAndKeysEnabled)
{
    struct Case
    {
        bool Alt, KeysEnabled;
        int Code;
        bool CameraTakes;
        int Op;
    } cases[] = {
        {false, true, cInput::LeftButton, false, cFreeViewer::OpNone},
        {false, true, cInput::WheelUp, false, cFreeViewer::OpNone},
        {true, false, cInput::LeftButton, false, cFreeViewer::OpNone},
        {true, false, cInput::WheelUp, false, cFreeViewer::OpNone},
        {true, true, cInput::LeftButton, true, cFreeViewer::OpTumble},
        {true, true, cInput::MiddleButton, true, cFreeViewer::OpTrack},
        {true, true, cInput::WheelUp, true, cFreeViewer::OpAltHeld},
        {true, true, 5, false, cFreeViewer::OpNone}, // a letter with Alt: not a mouse code
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "alt " << c.Alt << " keys " << c.KeysEnabled << " code " << c.Code);
        Cam->KeysEnabled = c.KeysEnabled;
        HoldAlt(c.Alt);
        Frame();
        Under->Taken = 0;
        if (c.Code == cInput::WheelUp)
            inputtest::AddWheel(c.Code, 1);
        else
            inputtest::AddButton(c.Code, true);
        Frame();
        EXPECT_EQ(Under->Taken, c.CameraTakes ? 0 : 1);
        EXPECT_EQ(Cam->Op, c.Op);
        EXPECT_EQ(cWidgets::IsCaptured(Cam), c.CameraTakes);
        // Back to rest: the button up and Alt's release.
        if (c.Code != cInput::WheelUp) inputtest::AddButton(c.Code, false);
        Frame();
        HoldAlt(false);
        inputtest::AddButton(cInput::KeyAlt, false);
        Frame();
        EXPECT_EQ(Cam->Op, cFreeViewer::OpNone);
        EXPECT_FALSE(cWidgets::IsCaptured());
        Cam->Home();
    }
}

TEST_F(cFreeViewerAltKeys, HomeDuringAnAltDragIsSwallowed)
{
    HoldAlt(true);
    Frame();
    inputtest::AddButton(cInput::LeftButton, true);
    inputtest::AddDrag(30, 0);
    Frame();
    const cQuat q = Cam->State.Orient;
    inputtest::AddButton(30, true); // Home
    Frame();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpTumble);
    ExpectOrbit(q, 20);
    EXPECT_EQ(Under->Taken, 0);
}

// Another widget holds the capture and declines the press, so an Alt + button
// or Alt + wheel reaches the camera through the walk: the camera cannot take
// the capture, so it declines too and starts nothing. Once the capture is
// free, the next Alt press works and Alt's release ends it.
TEST_F(cFreeViewerAltKeys, APressWhileAnotherWidgetHoldsTheCaptureIsDeclined)
{
    cWidget holder; // declines every press, consumes moves while captured
    cWidgets::AddWidget(&holder, 5);
    HoldAlt(true);
    Frame();
    const int codes[] = {cInput::LeftButton, cInput::RightButton, cInput::MiddleButton, cInput::WheelUp};
    for (int code : codes)
    {
        SCOPED_TRACE(testing::Message() << "code " << code);
        cWidgets::SetCapture(&holder);
        const float distance = Cam->Distance;
        const cVec3 centre = Cam->Center;
        Under->Taken = 0;
        if (code == cInput::WheelUp)
            inputtest::AddWheel(code, 1);
        else
            inputtest::AddButton(code, true);
        Frame();
        EXPECT_EQ(Cam->Op, cFreeViewer::OpNone);
        EXPECT_EQ(Under->Taken, 1); // passed on below the camera
        EXPECT_FALSE(Cam->IsAiming);
        EXPECT_EQ(Cam->Distance, distance);
        ExpectVec(Cam->Center, centre, 0);
        EXPECT_FALSE(Cam->IsHot(false));
        EXPECT_EQ(CrossLines(), 0u);
        if (code != cInput::WheelUp) inputtest::AddButton(code, false);
        Frame();

        // The capture free again: an Alt press starts the operation, Alt's release ends it.
        cWidgets::ReleaseCapture();
        if (code == cInput::WheelUp)
            inputtest::AddWheel(code, 1);
        else
        {
            inputtest::AddButton(code, true);
            inputtest::AddButton(code, false);
        }
        Frame();
        EXPECT_EQ(Cam->Op, cFreeViewer::OpAltHeld);
        EXPECT_TRUE(cWidgets::IsCaptured(Cam));
        inputtest::AddButton(cInput::KeyAlt, false);
        Frame();
        EXPECT_EQ(Cam->Op, cFreeViewer::OpNone);
        EXPECT_FALSE(cWidgets::IsCaptured());
        Cam->Home();
    }
    cWidgets::FreeWidget(&holder, false);
}
