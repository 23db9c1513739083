// The orbit camera against its formulas: default placement, track, dolly and
// the orthographic zoom with its bounds, aim, home, presets, the pivot
// override, tumble and roll properties, gestures; and its widget slots without
// Alt (keys, a captured drag, wheel pass-through, cursor, hotness and the pivot
// cross counted on the recording back end).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cRenderRecorder.h"
#include "platform/cInput.h"
#include "render/cFreeViewer.h"
#include "render/cRender.h"
#include "render/cWidget.h"
#include "tests/platform/cInputTestKit.h"

using namespace quorl;

namespace
{

cFreeViewer::CtorArgs Defaults()
{
    cFreeViewer::CtorArgs a;
    a.SetDefaults();
    return a;
}

void ExpectVec(const cVec3& got, const cVec3& want, double tol)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

void ExpectVec(const cVec3& got, double x, double y, double z, double tol)
{
    ExpectVec(got, cVec3((float)x, (float)y, (float)z), tol);
}

// The camera stands Distance behind the pivot along the view axis.
void ExpectPlaced(const cFreeViewer& v)
{
    ExpectVec(v.State.Pos, v.Center - v.Forward * v.Distance, 1e-3 * (1 + std::fabs(v.Distance)));
}

// Takes every button and wheel step it is offered, so a test sees what passed the camera.
class Below : public cWidget
{
  public:
    int Taken = 0;
    bool OnButtonDown(int) override { return ++Taken > 0; }
};

} // namespace

TEST(cFreeViewer, DefaultsLookAtTheOriginFrom28DegreesUp)
{
    cFreeViewer v(Defaults());
    ExpectVec(v.Right, 0.7071, 0, -0.7071, 1e-4);
    ExpectVec(v.Up, -0.3320, 0.8829, -0.3320, 1e-4);
    ExpectVec(v.Forward, -0.6243, -0.4695, -0.6243, 1e-4);
    ExpectVec(v.State.Pos, 12.487, 9.389, 12.487, 1e-3);
    EXPECT_EQ(v.Distance, 20.0f);
    EXPECT_EQ(v.OrthoZoom, 20.0f);
    EXPECT_FALSE(v.State.IsOrtho);
    EXPECT_EQ(v.State.Fov, 67.5f);
    EXPECT_TRUE(v.KeysEnabled && v.ShowPivot);

    // Only the near and far planes are taken from the argument's viewer part.
    cFreeViewer::CtorArgs a = Defaults();
    a.Fov = 30;
    a.ZNear = 0.25f;
    a.ZFar = 900;
    a.IsInfiniteFar = true;
    a.Pos = cVec3(5, 5, 5);
    cFreeViewer w(a);
    EXPECT_EQ(w.State.Fov, 67.5f);
    EXPECT_FALSE(w.State.IsInfiniteFar);
    EXPECT_EQ(w.State.ZNear, 0.25f);
    EXPECT_EQ(w.State.ZFar, 900.0f);
    ExpectPlaced(w);
}

TEST(cFreeViewer, TrackMovesThePivotAgainstTheDrag)
{
    cFreeViewer v(Defaults());
    const cVec3 right = v.Right;
    v.Track(cVec2(100, 0));
    ExpectVec(v.Center, right * -3.0f, 1e-4); // 100 x 0.001 x (20 + 10)
    ExpectPlaced(v);

    cFreeViewer o(Defaults());
    o.SetOrthoProj(cFreeViewer::OrthoView::Keep);
    const cVec3 up = o.Up;
    o.Track(cVec2(0, 100));
    ExpectVec(o.Center, up * -5.0f, 1e-4);  // 100 / 20
    ExpectVec(o.State.Pos, o.Center, 1e-5); // orthographic: at the pivot

    // In offset mode the shift changes, not the pivot.
    cFreeViewer s(Defaults());
    s.IsOffset = true;
    s.Track(cVec2(100, 50));
    ExpectVec(s.Center, 0, 0, 0, 0);
    EXPECT_NEAR(s.Offset.x, -3, 1e-5);
    EXPECT_NEAR(s.Offset.y, -1.5, 1e-5);
}

TEST(cFreeViewer, DollyAndOrthographicZoom)
{
    cFreeViewer v(Defaults());
    v.Dolly(cVec2(0, -50));
    EXPECT_NEAR(v.Distance, 10, 1e-5);
    const cVec3 f = v.Forward;
    v.Dolly(cVec2(0, -100)); // 10 past the pivot: the pivot moves forward by the excess
    EXPECT_EQ(v.Distance, 0.0f);
    ExpectVec(v.Center, f * 10.0f, 1e-4);
    ExpectPlaced(v);

    cFreeViewer s(Defaults());
    s.IsOffset = true;
    s.Dolly(cVec2(0, -150));
    EXPECT_NEAR(s.Distance, -10, 1e-5); // documented: negative in offset mode

    struct Case
    {
        float from;
        cVec2 d;
        float want;
    } cases[] = {
        {20, cVec2(100, 0), 24},      {900, cVec2(100, 0), 1000}, // lowered to MaxOrthoZoom
        {20, cVec2(-500, 0), 0.001f},                             // would be 0: held at 1 / MaxOrthoZoom
        {20, cVec2(0, 2000), 0.001f},                             // would be negative
        {5, cVec2(-50, 0), 4.5f},
    };
    for (const Case& c : cases)
    {
        cFreeViewer o(Defaults());
        o.IsOrtho = true;
        o.OrthoZoom = c.from;
        o.Dolly(c.d);
        EXPECT_NEAR(o.OrthoZoom, c.want, 1e-4 * c.want) << c.from << " " << c.d.x << " " << c.d.y;
        EXPECT_EQ(o.State.OrthoZoom, o.OrthoZoom);
        EXPECT_EQ(o.Distance, 20.0f);
        for (int r = 0; r < 4; r++)
            for (int k = 0; k < 4; k++)
                EXPECT_TRUE(std::isfinite(o.Proj.m[r][k]));
        EXPECT_GT(o.Proj.m[0][0], 0); // never mirrored
    }
}

TEST(cFreeViewer, AimMovesThePivotNotTheCamera)
{
    cFreeViewer v(Defaults());
    const cVec3 pos = v.State.Pos, f = v.Forward;
    v.Aim(1);
    EXPECT_NEAR(v.Distance, 21.2, 1e-5);
    ExpectVec(v.Center, f * 1.2f, 1e-5);
    ExpectVec(v.State.Pos, pos, 1e-4);
    EXPECT_TRUE(v.IsAiming);
    v.Aim(-50);
    EXPECT_EQ(v.Distance, 0.0f);
    ExpectVec(v.State.Pos, pos, 1e-4);

    for (int mode = 0; mode < 2; mode++)
    {
        cFreeViewer w(Defaults());
        (mode ? w.IsOffset : w.IsOrtho) = true;
        w.Update();
        const cVec3 c = w.Center;
        w.Aim(3);
        EXPECT_EQ(w.Distance, 20.0f);
        EXPECT_EQ(w.Center, c);
        EXPECT_FALSE(w.IsAiming);
    }
}

TEST(cFreeViewer, HomePresetsAndProjections)
{
    cFreeViewer v(Defaults());
    v.SetOrthoProj(cFreeViewer::OrthoView::Front);
    ExpectVec(v.Forward, 0, 0, -1, 1e-6);
    ExpectVec(v.Right, 1, 0, 0, 1e-6);
    EXPECT_TRUE(v.State.IsOrtho);
    EXPECT_EQ(v.OrthoZoom, 20.0f);
    v.Dolly(cVec2(100, 0));
    v.Track(cVec2(40, 40));
    v.Home();
    EXPECT_FALSE(v.State.IsOrtho);
    EXPECT_NEAR(v.OrthoZoom, 24, 1e-4); // the zoom is kept
    ExpectVec(v.Center, 0, 0, 0, 0);
    ExpectVec(v.State.Pos, 12.487, 9.389, 12.487, 1e-3);

    // Each preset's forward, right and up.
    const cVec3 X = cVec3::AxisX, Y = cVec3::AxisY, Z = cVec3::AxisZ;
    const cVec3 table[8][3] = {{-X, -Z, Y}, {-Y, Z, X}, {-Z, X, Y},  {X, Z, Y},
                               {Y, Z, -X},  {Z, -X, Y}, {-Y, X, -Z}, {Y, X, Z}};
    for (int p = 1; p <= 8; p++)
    {
        v.Offset = cVec2(3, 4);
        v.SetView(static_cast<cFreeViewer::OrthoView::Enum>(p));
        ExpectVec(v.Forward, table[p - 1][0], 1e-6);
        ExpectVec(v.Right, table[p - 1][1], 1e-6);
        ExpectVec(v.Up, table[p - 1][2], 1e-6);
        EXPECT_EQ(v.Offset, cVec2(0, 0));
    }
    const cQuat kept = v.State.Orient;
    v.Offset = cVec2(3, 4);
    v.SetView(cFreeViewer::OrthoView::Keep);
    EXPECT_EQ(v.State.Orient, kept);
    EXPECT_EQ(v.Offset, cVec2(3, 4));
    v.SetView(static_cast<cFreeViewer::OrthoView::Enum>(9)); // keeps the orientation, resets the shift
    EXPECT_EQ(v.State.Orient, kept);
    EXPECT_EQ(v.Offset, cVec2(0, 0));

    v.SetOrthoProj(cFreeViewer::OrthoView::Keep);
    EXPECT_TRUE(v.State.IsOrtho);
    v.SetPerspProj();
    EXPECT_FALSE(v.State.IsOrtho);
    ExpectPlaced(v);
}

TEST(cFreeViewer, OverrideCenterKeepsTheCameraAndTumblesAboutIt)
{
    cFreeViewer v(Defaults());
    v.Track(cVec2(30, -20));
    const cVec3 pos = v.State.Pos;
    const cQuat orient = v.State.Orient;
    const cVec3 c(2, -1, 3);
    v.OverrideCenter(c);
    EXPECT_TRUE(v.IsOffset);
    EXPECT_EQ(v.Center, c);
    ExpectVec(v.State.Pos, pos, 1e-4);
    EXPECT_EQ(v.State.Orient, orient);
    // The pivot lies in front of the camera: a positive distance.
    EXPECT_GT(v.Distance, 0);

    const float radius = (v.State.Pos - c).Length();
    v.Tumble(cVec2(120, -45));
    EXPECT_NEAR((v.State.Pos - c).Length(), radius, 1e-3);

    // A pivot behind the camera gives a negative distance, and the camera still stays.
    cFreeViewer w(Defaults());
    const cVec3 p = w.State.Pos;
    w.OverrideCenter(p - w.Forward * 5.0f);
    EXPECT_NEAR(w.Distance, -5, 1e-4);
    ExpectVec(w.State.Pos, p, 1e-4);
}

TEST(cFreeViewer, TumbleOrbitsWithALevelHorizonAndRollTurnsAboutTheViewAxis)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-100, 100);
    cFreeViewer v(Defaults());
    for (int i = 0; i < 50; i++)
    {
        v.Tumble(cVec2(u(rng), u(rng) * 0.3f));
        ExpectPlaced(v);
        EXPECT_NEAR(v.Right.y, 0, 1e-4); // yaw about world Y, pitch about the camera's own X
        EXPECT_NEAR((v.State.Pos - v.Center).Length(), 20, 1e-3);
    }

    const cVec3 f = v.Forward, r = v.Right;
    v.Roll(cVec2(60, 40)); // (60 + 40) x 0.3 = 30 degrees
    ExpectVec(v.Forward, f, 1e-5);
    EXPECT_NEAR(v.Right.Dot(r), std::cos(30 * M_PI / 180), 1e-5);

    const cVec3 f2 = v.Forward;
    v.ScreenRoll(cVec2(10, 20));
    ExpectVec(v.Forward, f2, 1e-5);
    const cVec3 r2 = v.Right;
    v.ScreenTumble(cVec2(0, 50)); // about the screen's right axis only
    ExpectVec(v.Right, r2, 1e-5);
    EXPECT_NEAR(v.Forward.Dot(f2), std::cos(15 * M_PI / 180), 1e-4);
}

TEST(cFreeViewer, PlaneTrackLookAtTransformAndUpdateFromState)
{
    cFreeViewer v(Defaults());
    v.PlaneTrack(cVec2(100, 70), cVec3::AxisY);
    EXPECT_NEAR(v.Center.y, 0, 1e-5); // stays in the ground plane
    EXPECT_GT((v.Center - cVec3(0, 0, 0)).Length(), 1);
    ExpectPlaced(v);

    v.LookAt(cVec3(1, 2, 3), cVec3(0, 0, -5));
    ExpectVec(v.Forward, 0, 0, -1, 1e-6);
    ExpectVec(v.State.Pos, 1, 2, 23, 1e-4);
    EXPECT_FALSE(v.IsOffset);

    v.Transform(cMat4::RotationY(90) * cMat4::Translation(cVec3(1, 0, 0)));
    ExpectVec(v.Center, 2, 2, 3, 1e-5);
    EXPECT_NEAR(std::fabs(v.Forward.x), 1, 1e-5);

    cFreeViewer w(Defaults());
    w.State.Pos = cVec3(0, 0, 50);
    w.State.Orient = cQuat(0, 0, 0, 1);
    w.UpdateFromState();
    ExpectVec(w.Center, 0, 0, 30, 1e-5);
    EXPECT_EQ(w.Distance, 20.0f);
    ExpectVec(w.Forward, -0.6243, -0.4695, -0.6243, 1e-4); // no update yet
}

TEST(cFreeViewer, GesturesPanZoomAndRoll)
{
    cFreeViewer v(Defaults());
    v.HandleGesture(cGestureType::Zoom, cVec2(0, 0), 0, 1.1f);
    EXPECT_NEAR(v.Distance, 17, 1e-4); // (1.1 - 1) x 150 x 0.2
    ExpectVec(v.Center, 0, 0, 0, 1e-6);

    const cVec3 f = v.Forward, r = v.Right;
    v.HandleGesture(cGestureType::Rotate, cVec2(0, 0), 10, 2);
    EXPECT_NEAR(v.Distance, 17, 1e-4);
    ExpectVec(v.Forward, f, 1e-5);
    EXPECT_NEAR(v.Right.Dot(r), std::cos(9 * M_PI / 180), 1e-5);

    const cVec3 right = v.Right;
    v.HandleGesture(cGestureType::TwoFingers, cVec2(20, 0), 0, 1);
    ExpectVec(v.Center, right * (-30 * 0.001f * 27), 1e-4);

    cFreeViewer o(Defaults());
    o.IsOrtho = true;
    o.HandleGesture(cGestureType::TwoFingers, cVec2(0, 0), 0, -3); // a bad scale
    EXPECT_NEAR(o.OrthoZoom, 0.001f, 1e-7);

    const cQuat q = v.State.Orient;
    v.HandleGesture(static_cast<cGestureType::Enum>(9), cVec2(50, 50), 5, 2);
    EXPECT_EQ(v.State.Orient, q);
}

// ---- widget slots, without Alt

class cFreeViewerWidget : public ::testing::Test
{
  protected:
    cFreeViewer* Cam = nullptr;
    Below* Under = nullptr;
    void SetUp() override
    {
        Under = new Below();
        cWidgets::AddWidget(Under, 0);
        Cam = new cFreeViewer(Defaults());
        cWidgets::AddWidget(Cam, 2);
    }
    void TearDown() override
    {
        cWidgets::ReleaseCapture();
        cWidgets::FreeAll();
        cInput::FreeEvents();
    }
};

TEST_F(cFreeViewerWidget, KeysWithoutAlt)
{
    inputtest::AddButton(83, true); // NumPad5
    cWidgets::HandleInputEvents();
    EXPECT_TRUE(Cam->State.IsOrtho);
    inputtest::AddButton(83, true);
    cWidgets::HandleInputEvents();
    EXPECT_FALSE(Cam->State.IsOrtho);

    const int presets[][2] = {{84, 1}, {85, 2}, {80, 3}, {82, 4}, {79, 5}, {86, 6}};
    for (const auto& p : presets)
    {
        cFreeViewer ref(Defaults());
        ref.SetView(static_cast<cFreeViewer::OrthoView::Enum>(p[1]));
        inputtest::AddButton(p[0], true);
        cWidgets::HandleInputEvents();
        ExpectVec(Cam->Forward, ref.Forward, 1e-6);
    }
    Cam->Track(cVec2(50, 50));
    inputtest::AddButton(30, true); // Home
    cWidgets::HandleInputEvents();
    ExpectVec(Cam->State.Pos, 12.487, 9.389, 12.487, 1e-3);
    EXPECT_EQ(Under->Taken, 0);

    // Wheel and buttons without Alt pass on to the widgets below.
    inputtest::AddWheel(cInput::WheelUp, 1);
    inputtest::AddButton(cInput::LeftButton, true);
    cWidgets::HandleInputEvents();
    EXPECT_EQ(Under->Taken, 2);
    EXPECT_EQ(Cam->Distance, 20.0f);

    Cam->KeysEnabled = false;
    inputtest::AddButton(83, true);
    inputtest::AddButton(30, true);
    cWidgets::HandleInputEvents();
    EXPECT_FALSE(Cam->State.IsOrtho);
    EXPECT_EQ(Under->Taken, 4);
}

TEST_F(cFreeViewerWidget, CapturedDragRunsTheStateMachine)
{
    cWidgets::SetCapture(Cam); // as if an Alt press had started it
    inputtest::AddButton(cInput::MiddleButton, true);
    cWidgets::HandleInputEvents();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpTrack);
    cInput::Cursor::Enum shape = cInput::Cursor::Arrow;
    EXPECT_TRUE(Cam->OnSetCursor(&shape));
    EXPECT_EQ(shape, cInput::Cursor::SizeAll);
    EXPECT_TRUE(Cam->IsHot(false));
    EXPECT_FALSE(Cam->IsHot(true));

    const cVec3 right = Cam->Right;
    inputtest::AddDrag(100, 0);
    inputtest::AddButton(30, true);                 // Home is swallowed during the drag
    inputtest::AddButton(cInput::LeftButton, true); // and so is another button
    cWidgets::HandleInputEvents();
    ExpectVec(Cam->Center, right * -3.0f, 1e-4);
    EXPECT_EQ(Cam->Op, cFreeViewer::OpTrack);
    EXPECT_EQ(Under->Taken, 0);

    inputtest::AddButton(cInput::LeftButton, false); // not the button that started it
    cWidgets::HandleInputEvents();
    EXPECT_TRUE(cWidgets::IsCaptured(Cam));
    inputtest::AddButton(cInput::MiddleButton, false); // without Alt: the drag and the capture end
    cWidgets::HandleInputEvents();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpNone);
    EXPECT_FALSE(cWidgets::IsCaptured());
    EXPECT_FALSE(Cam->IsHot(false));

    // A dolly drag: up the screen brings the camera closer.
    cWidgets::SetCapture(Cam);
    inputtest::AddButton(cInput::RightButton, true);
    inputtest::AddDrag(0, -50);
    cWidgets::HandleInputEvents();
    EXPECT_EQ(Cam->Op, cFreeViewer::OpDolly);
    EXPECT_NEAR(Cam->Distance, 10, 1e-4);
    EXPECT_FALSE(Cam->OnSetCursor(&shape));
    // With the left button also down, the dolly drag tracks.
    inputtest::AddButton(cInput::LeftButton, true);
    const cVec3 up = Cam->Up, c0 = Cam->Center;
    inputtest::AddDrag(0, 100);
    cWidgets::HandleInputEvents();
    ExpectVec(Cam->Center, c0 - up * (100 * 0.001f * 20), 1e-4);
    EXPECT_NEAR(Cam->Distance, 10, 1e-4);
    inputtest::AddButton(cInput::LeftButton, false);
    inputtest::AddButton(cInput::RightButton, false);
    cWidgets::HandleInputEvents();
    EXPECT_FALSE(cWidgets::IsCaptured());

    // Without the capture, moves are not the camera's.
    EXPECT_FALSE(Cam->OnMouseMove());
    EXPECT_FALSE(Cam->OnButtonUp(cInput::LeftButton));
}

TEST_F(cFreeViewerWidget, PivotCrossIsThreeLinesDuringAnOperation)
{
    ASSERT_TRUE(cRender::Init(0));
    auto lines = []
    {
        const std::vector<std::string> draws = cRenderRecorder::Only("DrawArrays");
        for (const std::string& s : draws)
            EXPECT_EQ(s, "DrawArrays 1 2"); // line lists of two vertices
        return draws.size();
    };
    cRenderRecorder::Calls.clear();
    Cam->OnRender();
    EXPECT_EQ(lines(), 0u);

    Cam->Op = cFreeViewer::OpTumble;
    Cam->IsAiming = true;
    Cam->OnRender();
    EXPECT_EQ(lines(), 3u);
    EXPECT_FALSE(Cam->IsAiming);

    // Aiming with Alt up (no window: never down): cleared, nothing drawn.
    cRenderRecorder::Calls.clear();
    Cam->Op = cFreeViewer::OpNone;
    Cam->IsAiming = true;
    Cam->OnRender();
    EXPECT_EQ(lines(), 0u);
    EXPECT_FALSE(Cam->IsAiming);

    Cam->ShowPivot = false;
    Cam->Op = cFreeViewer::OpTrack;
    Cam->OnRender();
    EXPECT_EQ(lines(), 0u);
    cRender::Free();
}
