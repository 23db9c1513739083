// The orbit camera's placement, its moves (tumble, track, dolly and zoom, roll,
// aim, presets, pivot override, gestures) and its widget slots: the Alt + mouse
// state machine over the widget capture, the cursor while tracking and the
// pivot cross. The orthographic zoom is held at or above 1 / MaxOrthoZoom.
#include "render/cFreeViewer.h"

#include <cmath>

#include "core/cColor.h"
#include "core/cMat3.h"
#include "core/cMath.h"
#include "core/cQuat.h"
#include "render/cRender.h"
#include "render/cWidget.h"

namespace quorl
{

namespace
{

// The base is built from plain viewer defaults; the constructor copies only ZNear and ZFar from
// the caller's arguments.
cViewer::CtorArgs ViewerDefaults()
{
    cViewer::CtorArgs a;
    a.SetDefaults();
    return a;
}

cQuat Quat(const cMat3& m)
{
    return m.ToQuat();
}

// Row 0 of the orientation matrix serves as the camera's right, row 1 as its up, and row 2 points
// backward, so callers negate it for forward.
cVec3 Row(const cMat3& m, int r)
{
    return cVec3(m.m[r][0], m.m[r][1], m.m[r][2]);
}

// A zero vector comes back unchanged rather than divided by zero.
cVec3 Unit(const cVec3& v)
{
    const float len = v.Length();
    return len > 0.0f ? v / len : v;
}

} // namespace

// ---- life and placement

void cFreeViewer::CtorArgs::SetDefaults()
{
    cViewer::CtorArgs::SetDefaults();
    HomeCenter = cVec3(0.0f, 0.0f, 0.0f);
    HomeAngles = cAngles(-28.0f, 45.0f, 0.0f);
    HomeDistance = 20.0f;
    HomeOrthoZoom = 20.0f;
}

cFreeViewer::cFreeViewer(const CtorArgs& a)
    : cViewer(ViewerDefaults()), KeysEnabled(true), ShowPivot(true), HomeCenter(a.HomeCenter),
      HomeAngles(a.HomeAngles), HomeDistance(a.HomeDistance), HomeOrthoZoom(a.HomeOrthoZoom),
      Center(a.HomeCenter), Distance(a.HomeDistance), OrthoZoom(a.HomeOrthoZoom), IsOrtho(false),
      IsOffset(false), Offset(0.0f, 0.0f), Op(OpNone), IsAiming(false), TrackSpeed(0.001f), TumbleSpeed(0.3f),
      DollySpeed(0.2f), RollSpeed(0.3f), WheelSpeed(1.2f), OrthoZoomSpeed(0.002f), MaxOrthoZoom(1000.0f)
{
    State.ZNear = a.ZNear;
    State.ZFar = a.ZFar;
    State.Orient = HomeAngles.ToQuat();
    Update();
}

cFreeViewer::~cFreeViewer() {}

void cFreeViewer::Update()
{
    // Perspective puts the camera Distance behind the pivot: Center (0,0,0), forward (0,0,-1) and
    // Distance 20 give (0,0,20); orthographic keeps it at the pivot. The offset then shifts it
    // along right and up.
    const cMat3 r = State.Orient.ToMat3();
    const cVec3 f = -Row(r, 2);
    State.Pos = Center;
    if (!IsOrtho) State.Pos = Center - f * Distance;
    if (IsOffset) State.Pos += Row(r, 0) * Offset.x + Row(r, 1) * Offset.y;
    State.IsOrtho = IsOrtho;
    State.OrthoZoom = OrthoZoom;
    cViewer::Update();
}

// ---- views

void cFreeViewer::Home()
{
    // Back to perspective with an update first; the home orbit is then set and placed by the
    // second update.
    IsOrtho = false;
    Update();
    Center = HomeCenter;
    State.Orient = HomeAngles.ToQuat();
    Distance = HomeDistance;
    IsAiming = false;
    IsOffset = false;
    Offset = cVec2(0.0f, 0.0f);
    Update();
}

void cFreeViewer::SetView(OrthoView::Enum view)
{
    // Forward, right and up of each preset, 1..8.
    static const cVec3 presets[8][3] = {
        {cVec3::AxisNegX, cVec3::AxisNegZ, cVec3::AxisY}, {cVec3::AxisNegY, cVec3::AxisZ, cVec3::AxisX},
        {cVec3::AxisNegZ, cVec3::AxisX, cVec3::AxisY},    {cVec3::AxisX, cVec3::AxisZ, cVec3::AxisY},
        {cVec3::AxisY, cVec3::AxisZ, cVec3::AxisNegX},    {cVec3::AxisZ, cVec3::AxisNegX, cVec3::AxisY},
        {cVec3::AxisNegY, cVec3::AxisX, cVec3::AxisNegZ}, {cVec3::AxisY, cVec3::AxisX, cVec3::AxisZ},
    };
    // Any value but Keep clears the shift, values above 8 included, while IsOffset itself is left
    // as it is.
    if (view != OrthoView::Keep) Offset = cVec2(0.0f, 0.0f);
    if (view >= 1 && view <= 8)
    {
        // The preset number picks its row: Front (3) reads row 2, forward -Z, right +X, up +Y.
        const cVec3* p = presets[view - 1];
        State.Orient = Quat(cMat3::FromVectors(p[0], p[1], p[2]));
    }
    Update();
}

void cFreeViewer::SetOrthoProj(OrthoView::Enum view)
{
    IsOrtho = true;
    // Keep leaves zoom and orientation; a preset restores HomeOrthoZoom and its orientation.
    if (view != OrthoView::Keep)
    {
        OrthoZoom = HomeOrthoZoom;
        SetView(view);
    }
    Update();
}

void cFreeViewer::SetPerspProj()
{
    IsOrtho = false;
    Update();
}

void cFreeViewer::UpdateFromState()
{
    const cVec3 f = -Row(State.Orient.ToMat3(), 2);
    Distance = HomeDistance;
    Center = State.Pos + f * HomeDistance;
}

void cFreeViewer::OverrideCenter(const cVec3& c)
{
    const cMat3 r = State.Orient.ToMat3();
    const cVec3 f = -Row(r, 2), rt = Row(r, 0), u = Row(r, 1);
    // The camera position, taken as the perspective one even when orthographic.
    cVec3 e = Center - f * Distance;
    if (IsOffset) e += rt * Offset.x + u * Offset.y;
    Center = c;
    // p is c slid back along the view axis into the eye's plane; the eye's distance from p becomes
    // the offset, so Update puts the camera back at e. Eye (0,0,20) looking down -Z with c =
    // (3,0,0): w = 20, p = (3,0,20), Offset (-3,0), Distance 20.
    const float w = f.Dot(c - e);
    const cVec3 p = c - f * w;
    Offset = cVec2(rt.Dot(e - p), u.Dot(e - p));
    const float along = f.Dot(c - p);
    const float len = (c - p).Length();
    // Distance is signed: negative when the new pivot lies behind the camera.
    Distance = along > 0.0f ? len : (along < 0.0f ? -len : 0.0f);
    IsOffset = true;
    Update();
}

void cFreeViewer::LookAt(const cVec3& center, const cVec3& direction)
{
    Center = center;
    cViewer_CalcOrientFromForwardDir(&State.Orient, direction);
    IsAiming = false;
    IsOffset = false;
    Offset = cVec2(0.0f, 0.0f);
    Update();
}

// ---- moves

void cFreeViewer::TrackStep(const cVec2& d)
{
    // Orthographic deltas divide pixels by pixels per unit; perspective ones grow with the
    // distance, plus 10 so a move still happens at the pivot: Distance 20 gives 0.03 units per
    // pixel. Callers do the update.
    const cVec2 amount = IsOrtho ? d / OrthoZoom : d * (TrackSpeed * (std::fabs(Distance) + 10.0f));
    if (IsOffset)
        Offset -= amount;
    else
        Center -= Right * amount.x + Up * amount.y;
}

void cFreeViewer::ZoomStep(float amount)
{
    if (IsOrtho)
    {
        // The zoom scales by a factor: amount 100 at speed 0.002 multiplies it by 1.2.
        OrthoZoom = OrthoZoom + amount * OrthoZoomSpeed * OrthoZoom;
        if (OrthoZoom > MaxOrthoZoom) OrthoZoom = MaxOrthoZoom;
        // A zero or negative zoom would collapse or mirror the projection.
        const float least = 1.0f / MaxOrthoZoom;
        // The negated compare also sends NaN to the floor.
        if (!(OrthoZoom >= least)) OrthoZoom = least;
        return;
    }
    Distance -= amount * DollySpeed;
    // Passing the pivot without an offset pushes the pivot ahead instead: Distance 1 and amount 10
    // give Distance -1, so Center moves 1 unit forward and Distance becomes 0. With an offset,
    // Distance may go negative.
    if (!IsOffset && Distance < 0.0f)
    {
        Center += Forward * -Distance;
        Distance = 0.0f;
    }
}

void cFreeViewer::RollStep(float degrees)
{
    // Multiplied on the right, the turn is about the camera's own Z.
    State.Orient = State.Orient * Quat(cMat3::RotationZ(degrees));
}

void cFreeViewer::Track(const cVec2& d)
{
    TrackStep(d);
    Update();
}

void cFreeViewer::Dolly(const cVec2& d)
{
    ZoomStep(d.x - d.y);
    Update();
}

void cFreeViewer::Roll(const cVec2& d)
{
    RollStep((d.x + d.y) * RollSpeed);
    Update();
}

void cFreeViewer::Tumble(const cVec2& d)
{
    // Pitch about the camera's own X, then yaw about the fixed Y axis by multiplying on the left.
    State.Orient = State.Orient * Quat(cMat3::RotationX(d.y * TumbleSpeed));
    State.Orient = Quat(cMat3::RotationY(-d.x * TumbleSpeed)) * State.Orient;
    Update();
}

void cFreeViewer::ScreenTumble(const cVec2& d)
{
    // Both axes as of the last update.
    const cVec3 right = Right, up = Up;
    State.Orient = Quat(cMat3::Rotation(right, d.y * TumbleSpeed)) * State.Orient;
    State.Orient = Quat(cMat3::Rotation(up, -d.x * TumbleSpeed)) * State.Orient;
    Update();
}

void cFreeViewer::ScreenRoll(const cVec2& d)
{
    State.Orient = Quat(cMat3::Rotation(Forward, (d.x + d.y) * RollSpeed)) * State.Orient;
    Update();
}

void cFreeViewer::PlaneTrack(const cVec2& d, const cVec3& normal)
{
    // h is Right projected into the plane and v the in-plane direction across it; when Right lies
    // along the normal, h is zero and horizontal moves do nothing.
    const cVec3 h = Unit(normal.Cross(Right).Cross(normal));
    const cVec3 v = Unit(normal.Cross(h));
    const cVec2 amount = IsOrtho ? d / OrthoZoom : d * (TrackSpeed * (std::fabs(Distance) + 10.0f));
    if (IsOffset)
        Offset -= amount;
    else
        Center -= h * amount.x + v * amount.y;
    Update();
}

void cFreeViewer::Aim(float steps)
{
    // The pivot moves by exactly the change applied to Distance, so the camera stays put: steps 2
    // at WheelSpeed 1.2 take Distance 20 to 22.4 and Center 2.4 units forward. The negated compare
    // sends NaN to 0.
    if (IsOrtho || IsOffset) return;
    IsAiming = true;
    const float old = Distance;
    Distance = steps * WheelSpeed + old;
    if (!(Distance >= 0.0f)) Distance = 0.0f;
    if (Distance > cMath::FloatMaxValue) Distance = cMath::FloatMaxValue;
    Center += Forward * (Distance - old);
    Update();
}

void cFreeViewer::Transform(const cMat4& m)
{
    // The rotation is applied in camera space; the translation is added to Center unrotated.
    State.Orient = State.Orient * m.ToQuat();
    Center += cVec3(m.m[3][0], m.m[3][1], m.m[3][2]);
    Update();
}

void cFreeViewer::HandleGesture(cGestureType::Enum kind, const cVec2& delta, float angle, float scale)
{
    switch (kind)
    {
    case cGestureType::OneFinger:
        Tumble(delta);
        return;
    case cGestureType::TwoFingers:
    case cGestureType::Rotate:
    case cGestureType::Zoom:
        // All three track; Rotate skips the zoom and Zoom skips the roll. A scale of 1.1 zooms by
        // 15 units.
        Track(delta * 1.5f);
        if (kind != cGestureType::Rotate)
        {
            ZoomStep((scale - 1.0f) * 150.0f);
            Update();
        }
        if (kind != cGestureType::Zoom)
        {
            RollStep(-3.0f * angle * RollSpeed);
            Update();
        }
        return;
    default:
        return;
    }
}

// ---- widget slots

bool cFreeViewer::OnButtonDown(int code)
{
    // Without the capture, keys come first (when enabled) and mouse buttons count only with Alt
    // held; with the capture, the press goes straight to the drag logic.
    if (!cWidgets::IsCaptured(this))
    {
        if (!KeysEnabled) return false;
        switch (code)
        {
        case 30: // Home
            Home();
            return true;
        case 83: // NumPad5: the projection only, zoom and orientation kept
            IsOrtho = !IsOrtho;
            Update();
            return true;
        case 84: // NumPad6
            SetView(OrthoView::Right);
            return true;
        case 85: // NumPad7
            SetView(OrthoView::Top);
            return true;
        case 80: // NumPad2
            SetView(OrthoView::Front);
            return true;
        case 82: // NumPad4
            SetView(OrthoView::Left);
            return true;
        case 79: // NumPad1
            SetView(OrthoView::Bottom);
            return true;
        case 86: // NumPad8
            SetView(OrthoView::Back);
            return true;
        default:
            break;
        }
        if (!cInput::IsDown(cInput::KeyAlt)) return false;
    }
    // A drag in progress swallows every other press.
    if (Op != OpNone && Op != OpAltHeld) return true;
    const bool wheel = code == cInput::WheelUp || code == cInput::WheelDown;
    int op;
    if (wheel)
        op = OpAltHeld;
    else if (code == cInput::LeftButton)
        op = OpTumble;
    else if (code == cInput::RightButton)
        op = OpDolly;
    else if (code == cInput::MiddleButton)
        op = OpTrack;
    else
        return Op != OpNone;
    // Without the capture no release would reach the camera and Op would stick:
    // while another widget holds it, the press is declined.
    if (!cWidgets::IsCaptured(this)) cWidgets::SetCapture();
    if (!cWidgets::IsCaptured(this)) return false;
    if (wheel) Aim(cInput::GetWheelDelta()); // does nothing orthographic or shifted
    Op = op;
    return true;
}

bool cFreeViewer::OnButtonUp(int code)
{
    // Every release is taken while captured; a drag ended with Alt still down keeps the capture in
    // the Alt hold until Alt itself is released.
    if (!cWidgets::IsCaptured(this)) return false;
    const bool endsDrag = (Op == OpTrack && code == cInput::MiddleButton) ||
                          (Op == OpTumble && code == cInput::LeftButton) ||
                          (Op == OpDolly && code == cInput::RightButton);
    if (endsDrag)
    {
        if (cInput::IsDown(cInput::KeyAlt))
            Op = OpAltHeld;
        else
        {
            Op = OpNone;
            cWidgets::ReleaseCapture();
        }
    }
    else if (Op == OpAltHeld && code == cInput::KeyAlt)
    {
        Op = OpNone;
        cWidgets::ReleaseCapture();
    }
    else if (Op == OpNone)
        cWidgets::ReleaseCapture();
    return true;
}

bool cFreeViewer::OnMouseMove()
{
    // Motion is consumed while captured, even in the Alt hold where it moves nothing.
    if (!cWidgets::IsCaptured(this)) return false;
    const cVec2 d = cInput::GetMouseDelta();
    switch (Op)
    {
    case OpTrack:
        Track(d);
        break;
    case OpTumble:
    case OpDolly:
        // A second button turns the drag into a track or a roll.
        if (cInput::IsDown(Op == OpTumble ? cInput::RightButton : cInput::LeftButton))
            Track(d);
        else if (cInput::IsDown(cInput::MiddleButton))
        {
            RollStep((d.x + d.y) * RollSpeed);
            Update();
        }
        else if (Op == OpTumble)
            Tumble(d);
        else
        {
            ZoomStep(d.x - d.y);
            Update();
        }
        break;
    default:
        break;
    }
    return true;
}

bool cFreeViewer::OnSetCursor(cInput::Cursor::Enum* cursor)
{
    if (Op != OpTrack) return false;
    *cursor = cInput::Cursor::SizeAll;
    return true;
}

bool cFreeViewer::IsHot(bool hotFound)
{
    // Hot during any operation unless another widget was already found hot.
    return Op != OpNone && !hotFound;
}

void cFreeViewer::OnRender()
{
    if (!ShowPivot) return;
    // The cross shows during any operation, which ends an aim, or after a wheel aim while Alt
    // stays down; releasing Alt ends the aim.
    if (Op != OpNone)
        IsAiming = false;
    else if (!IsAiming)
        return;
    else if (!cInput::IsDown(cInput::KeyAlt))
    {
        IsAiming = false;
        return;
    }
    // Three yellow lines, two units long, cross at the pivot.
    const cVec3 axes[3] = {cVec3::AxisX, cVec3::AxisY, cVec3::AxisZ};
    for (const cVec3& a : axes)
        cRender::DrawLine(Center - a, Center + a, cColor::Yellow);
}

} // namespace quorl
