// The camera: from position, orientation, viewport and projection (State),
// Update eagerly derives the axes, view/projection/screen matrices with their
// products and inverses, and six inward planes. Row vectors, looking down -Z,
// no y flip; nothing is checked (a zero viewport, zoom or near gives inf/NaN).
// Outside the class write the record type `struct cViewer::State`. Sources:
// cViewer.cpp (update, stack, setters), cViewerQueries.cpp (culling, picking).
#pragma once

#include "core/cAngles.h"
#include "core/cList.h"
#include "core/cMat4.h"
#include "core/cPlane.h"
#include "core/cQuat.h"
#include "core/cRect.h"
#include "core/cSeg.h"
#include "core/cVec2.h"
#include "core/cVec3.h"
#include "render/cWidget.h"

namespace quorl
{

class cFrustum;

class cViewer : public cWidget
{
  public:
    // Camera parameters, copied whole by the state stack.
    struct State
    {
        cVec3 Pos;
        cQuat Orient;
        // Pixels; MinY is the bottom edge.
        cRect Viewport;
        bool IsInfiniteFar;
        // Vertical field of view, degrees.
        float Fov;
        float ZNear;
        float ZFar;
        // 0 means the viewport's width / height.
        float Aspect;
        bool UseClipPlane;
        cPlane ClipPlane;
        bool IsOrtho;
        // Pixels per world unit.
        float OrthoZoom;
        // Half the depth range, reaching behind the camera as far as in front.
        float OrthoDepth;

        // Everything 0 or false except OrthoZoom 1.
        State();
    };

    struct CtorArgs
    {
        cVec3 Pos;
        cAngles Angles;
        float Fov;
        float ZNear;
        float ZFar;
        bool IsInfiniteFar;
        float OrthoDepth;

        // Fov 67.5, near 1, far 2000, ortho depth 5000, the rest 0.
        void SetDefaults();
    };

    // Indexes of Planes (inward normals).
    enum PlaneIndex
    {
        PlaneRight = 0,
        PlaneLeft = 1,
        PlaneTop = 2,
        PlaneBottom = 3,
        PlaneFar = 4,
        PlaneNear = 5,
        PlaneCount = 6
    };

    struct State State;
    cList<struct State> States;
    // Unit view direction: minus the third row of the orientation matrix.
    cVec3 Forward;
    cVec3 Right;
    cVec3 Up;
    // Aspect ratio in use (width / height).
    float CurAspect;
    // Projection offset; not part of State, so the stack keeps it.
    cVec2 DXY;
    cMat4 View;
    cMat4 ViewInverse;
    // Includes the DXY shift and the oblique clip plane.
    cMat4 Proj;
    cMat4 ProjInverse;
    // Normalised device coordinates to viewport pixels, and back.
    cMat4 Screen;
    cMat4 ScreenInverse;
    cMat4 ViewProj;
    cMat4 ViewProjInverse;
    // World to pixels (x and y divided by w).
    cMat4 WorldToScreen;
    cMat4 ScreenToWorld;
    cMat4 ViewToScreen;
    cMat4 ScreenToView;
    // World-space planes, normals inward, indexed by PlaneIndex.
    cPlane Planes[PlaneCount];

    explicit cViewer(const CtorArgs& args);
    ~cViewer() override;

    // Recomputes every derived member from State and DXY.
    void Update();
    // Appends a copy of State; answers its index.
    int PushState();
    // Restores the last saved State and updates; nothing on an empty stack.
    void PopState();
    // Replaces the whole State with a perspective look from eye at target; DXY is kept.
    void SetLookAtViewProjection(const cVec3& eye, const cVec3& target, float fov, const cRect& viewport,
                                 float zNear, float zFar);
    cVec2 GetDXY() const { return DXY; }
    void SetDXY(float dx, float dy);

    // True when p lies outside (strictly) of any view plane; NaN counts as inside.
    bool CullPoint(const cVec3& p) const;
    // Ray from the world point under a pixel at normalised depth 0.
    cSeg GetPickRay(const cVec2& screenPoint) const;
    // Pixel of p after pulling it into the view volume; true when no pull was needed.
    bool WorldToClosestScreenPoint(const cVec3& p, cVec2* screen, cVec2* unclamped) const;
    // World-space perspective frustum between two distances (ortho, DXY and clip plane ignored).
    void CalcFrustum(cFrustum* frustum, float zNear, float zFar) const;
    void CalcFrustum(cFrustum* frustum, float zFar) const;
};

// For the camera sources only: the orientation looking along forward with +Y
// as the up hint (the X axis when forward is nearly vertical).
void cViewer_CalcOrientFromForwardDir(cQuat* result, const cVec3& forward);

} // namespace quorl
