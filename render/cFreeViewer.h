// The orbit camera: a viewer placed Distance behind a pivot Center along its
// view axis (at the pivot when orthographic), optionally shifted in the view
// plane, with tumble, track, dolly/zoom, roll, wheel aim, preset axis views
// and touch gestures. As a widget it takes Alt + mouse and a few keys.
// Its own Update places the camera; cViewer::Update alone does not.
// An orthographic zoom never drops below 1 / MaxOrthoZoom.
#pragma once

#include "core/cAngles.h"
#include "core/cBounds.h"
#include "core/cMat4.h"
#include "core/cRect.h"
#include "core/cVec2.h"
#include "core/cVec3.h"
#include "platform/cInput.h"
#include "platform/cInputEvent.h"
#include "render/cViewer.h"

namespace quorl
{

class cFreeViewer : public cViewer
{
  public:
    struct CtorArgs : cViewer::CtorArgs
    {
        cVec3 HomeCenter;
        cAngles HomeAngles;
        float HomeDistance;
        float HomeOrthoZoom;

        // The viewer defaults, then pivot (0, 0, 0), angles (-28, 45, 0), distance 20, zoom 20.
        void SetDefaults();
    };

    // Preset orientations by the direction the camera looks; 0 and values above 8 keep it
    // (a fixed int base, so every int is a value of the type).
    class OrthoView
    {
      public:
        enum Enum : int
        {
            Keep = 0,
            Right = 1,     // looking along -X
            Top = 2,       // along -Y, +X up
            Front = 3,     // along -Z
            Left = 4,      // along +X
            Bottom = 5,    // along +Y, -X up
            Back = 6,      // along +Z
            TopFlat = 7,   // along -Y, -Z up
            BottomFlat = 8 // along +Y, +Z up
        };
    };

    // The mouse operation in progress.
    enum
    {
        OpNone = 0,
        OpTrack = 1,
        OpTumble = 2,
        OpDolly = 3,
        OpAltHeld = 4 // after a wheel step or a drag, until Alt is released
    };

    // False: no key and no mouse button is handled unless the capture is held.
    bool KeysEnabled;
    bool ShowPivot;
    cVec3 HomeCenter;
    cAngles HomeAngles;
    float HomeDistance;
    float HomeOrthoZoom;
    cVec3 Center;
    float Distance;
    // Pixels per world unit, copied into the camera state.
    float OrthoZoom;
    bool IsOrtho;
    // While set the camera is shifted by Offset along Right and Up instead of moving the pivot.
    bool IsOffset;
    cVec2 Offset;
    int Op;
    // The wheel moved the pivot; the cross stays while Alt is held.
    bool IsAiming;
    float TrackSpeed;
    float TumbleSpeed;
    float DollySpeed;
    float RollSpeed;
    float WheelSpeed;
    float OrthoZoomSpeed;
    float MaxOrthoZoom;

    explicit cFreeViewer(const CtorArgs& args);
    ~cFreeViewer() override;

    // Places the camera from the orbit, then updates the viewer.
    void Update();
    void Home();
    void SetView(OrthoView::Enum view);
    void SetOrthoProj(OrthoView::Enum view);
    void SetPerspProj();
    // The orbit from the camera state: pivot HomeDistance ahead. No update.
    void UpdateFromState();
    // Makes c the pivot without moving the camera (switches to the offset mode).
    void OverrideCenter(const cVec3& c);
    // Pivot and view direction (not a target point).
    void LookAt(const cVec3& center, const cVec3& direction);

    // Moves by a mouse delta in pixels.
    void Tumble(const cVec2& d);
    void Track(const cVec2& d);
    void Dolly(const cVec2& d);
    void Roll(const cVec2& d);
    // Pans within the plane of the given normal.
    void PlaneTrack(const cVec2& d, const cVec3& normal);
    // Tumble and roll about the screen's axes.
    void ScreenTumble(const cVec2& d);
    void ScreenRoll(const cVec2& d);
    // Wheel steps: the pivot moves along the view axis, the camera stays.
    void Aim(float steps);
    // Turns by the rotation part of m (in camera space) and moves the pivot by its translation.
    void Transform(const cMat4& m);
    void HandleGesture(cGestureType::Enum kind, const cVec2& delta, float angle, float scale);

    // Snapping and framing (cFreeViewerSnap.cpp). Each row of the orientation to
    // its strictly largest world axis (a tie keeps the row), then re-orthonormalised.
    void SnapAxis();
    // To the nearest direction of the enabled sets (tried steep, steeper, cube); all false = SnapAxis.
    void SnapAxisEx(bool cube, bool steep, bool steeper);
    // Optional reset of pivot, distance and offset; topView or northUp looks straight down.
    void SnapAxisEx2(bool reset, bool topView, bool northUp);
    // Fits box transformed by m to a centred region of rect's size (pixels); only the size matters.
    void Frame(const cBounds& box, const cMat4& m, const cRect& rect);

    bool OnButtonDown(int code) override;
    bool OnButtonUp(int code) override;
    bool OnMouseMove() override;
    void OnRender() override;
    bool IsHot(bool hotFound) override;
    bool OnSetCursor(cInput::Cursor::Enum* cursor) override;

  private:
    void TrackStep(const cVec2& d);
    void ZoomStep(float amount);
    void RollStep(float degrees);
};

} // namespace quorl
