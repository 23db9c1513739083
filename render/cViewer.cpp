// The camera's parameters, its eager Update (axes, matrices, planes, in a fixed
// order), the state stack and the look-at setter. Pure maths over the core
// types; the only outside call is the back-end type, which decides the GL
// depth correction of an oblique clip plane. cViewerQueries.cpp holds culling,
// picking and frustum building.
#include "render/cViewer.h"

#include <cmath>

#include "core/cMat3.h"
#include "core/cMath.h"
#include "render/cRender.h"

namespace quorl
{

// ---- records

cViewer::State::State()
    : Pos(0.0f, 0.0f, 0.0f), Orient(0.0f, 0.0f, 0.0f, 0.0f), Viewport(0.0f, 0.0f, 0.0f, 0.0f),
      IsInfiniteFar(false), Fov(0.0f), ZNear(0.0f), ZFar(0.0f), Aspect(0.0f), UseClipPlane(false),
      ClipPlane(cVec3(0.0f, 0.0f, 0.0f), 0.0f), IsOrtho(false), OrthoZoom(1.0f), OrthoDepth(0.0f)
{
}

void cViewer::CtorArgs::SetDefaults()
{
    Pos = cVec3(0.0f, 0.0f, 0.0f);
    Angles = cAngles(0.0f, 0.0f, 0.0f);
    Fov = 67.5f;
    ZNear = 1.0f;
    ZFar = 2000.0f;
    IsInfiniteFar = false;
    OrthoDepth = 5000.0f;
}

// ---- life

cViewer::cViewer(const CtorArgs& args)
    : Forward(0.0f, 0.0f, 0.0f), Right(0.0f, 0.0f, 0.0f), Up(0.0f, 0.0f, 0.0f), CurAspect(0.0f),
      DXY(0.0f, 0.0f), View(cMat4::Identity), ViewInverse(cMat4::Identity), Proj(cMat4::Identity),
      ProjInverse(cMat4::Identity), Screen(cMat4::Identity), ScreenInverse(cMat4::Identity),
      ViewProj(cMat4::Identity), ViewProjInverse(cMat4::Identity), WorldToScreen(cMat4::Identity),
      ScreenToWorld(cMat4::Identity), ViewToScreen(cMat4::Identity), ScreenToView(cMat4::Identity)
{
    // Defined values first, so a projection that cannot be inverted in the
    // first Update leaves no uninitialised inverse behind.
    for (cPlane& p : Planes)
        p = cPlane(cVec3(0.0f, 0.0f, 0.0f), 0.0f);
    State.Pos = args.Pos;
    State.Orient = args.Angles.ToQuat();
    State.Viewport = cRect(0.0f, 0.0f, 640.0f, 480.0f);
    State.IsInfiniteFar = args.IsInfiniteFar;
    State.Fov = args.Fov;
    State.ZNear = args.ZNear;
    State.ZFar = args.ZFar;
    State.OrthoDepth = args.OrthoDepth;
    Update();
}

cViewer::~cViewer() {}

// ---- update

namespace
{

// Column j of m as a plane (first three rows the normal, the fourth the distance).
cVec4 Column(const cMat4& m, int j)
{
    return cVec4(m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]);
}

// Plane from four components, scaled to a unit normal unless the normal's length is exactly 0.
cPlane PlaneFrom(const cVec4& c)
{
    const cVec3 n(c.x, c.y, c.z);
    const float len = n.Length();
    if (len != 0.0f) return cPlane(n / len, c.w / len);
    return cPlane(n, c.w);
}

// Proj × N, N the identity with its third column replaced by c.
void ReplaceDepthColumn(cMat4* proj, const float c[4])
{
    for (int i = 0; i < 4; i++)
    {
        const float* r = proj->m[i];
        proj->m[i][2] = r[0] * c[0] + r[1] * c[1] + r[2] * c[2] + r[3] * c[3];
    }
}

} // namespace

void cViewer::Update()
{
    const cRect& vp = State.Viewport;
    const float w = vp.MaxX - vp.MinX;
    const float h = vp.MaxY - vp.MinY;
    const float x0 = vp.MinX;
    const float y0 = vp.MinY;

    const cMat3 r = State.Orient.ToMat3();
    Right = cVec3(r.m[0][0], r.m[0][1], r.m[0][2]);
    Up = cVec3(r.m[1][0], r.m[1][1], r.m[1][2]);
    Forward = -cVec3(r.m[2][0], r.m[2][1], r.m[2][2]);

    const cVec3& p = State.Pos;
    View = cMat4(Right.x, Up.x, -Forward.x, 0.0f, //
                 Right.y, Up.y, -Forward.y, 0.0f, //
                 Right.z, Up.z, -Forward.z, 0.0f, //
                 -Right.Dot(p), -Up.Dot(p), Forward.Dot(p), 1.0f);
    ViewInverse = cMat4(Right.x, Right.y, Right.z, 0.0f,          //
                        Up.x, Up.y, Up.z, 0.0f,                   //
                        -Forward.x, -Forward.y, -Forward.z, 0.0f, //
                        p.x, p.y, p.z, 1.0f);

    CurAspect = State.Aspect != 0.0f ? State.Aspect : w / h;

    if (State.IsOrtho)
        Proj = cMat4::Ortho(w / State.OrthoZoom, h / State.OrthoZoom, -State.OrthoDepth, State.OrthoDepth);
    else if (State.IsInfiniteFar)
        Proj = cMat4::PerspectiveInf(State.Fov, CurAspect, State.ZNear);
    else
        Proj = cMat4::Perspective(State.Fov, CurAspect, State.ZNear, State.ZFar);

    // A NaN offset counts as set.
    if (DXY.x != 0.0f || DXY.y != 0.0f) Proj = Proj * cMat4::Translation(DXY.x / w, DXY.y / h, 0.0f);

    if (State.UseClipPlane)
    {
        const cMat4 m = View * Proj;
        cMat4 mi;
        if (!cMat4::Invert(m, &mi)) mi = cMat4::Identity;
        cVec3 n = State.ClipPlane.Normal;
        const float len = n.Length();
        if (len > 0.0f) n = n / len;
        const float plane[4] = {n.x, n.y, n.z, State.ClipPlane.Dist};
        float c[4];
        for (int j = 0; j < 4; j++)
            c[j] =
                mi.m[j][0] * plane[0] + mi.m[j][1] * plane[1] + mi.m[j][2] * plane[2] + mi.m[j][3] * plane[3];
        const bool negative = c[2] < 0.0f;
        const float scale = std::fabs(c[2]);
        for (float& v : c)
            v /= scale;
        // GL clips depth at -w, not 0.
        if (cRender::GetType() == 1) c[3] -= 1.0f;
        if (negative)
            for (float& v : c)
                v = -v;
        ReplaceDepthColumn(&Proj, c);
    }

    cMat4::Invert(Proj, &ProjInverse); // keeps the previous inverse when singular

    Screen = cMat4(w * 0.5f, 0.0f, 0.0f, 0.0f, //
                   0.0f, h * 0.5f, 0.0f, 0.0f, //
                   0.0f, 0.0f, 1.0f, 0.0f,     //
                   x0 + w * 0.5f, y0 + h * 0.5f, 0.0f, 1.0f);
    ScreenInverse = cMat4(2.0f / w, 0.0f, 0.0f, 0.0f, //
                          0.0f, 2.0f / h, 0.0f, 0.0f, //
                          0.0f, 0.0f, 1.0f, 0.0f,     //
                          -1.0f - 2.0f * x0 / w, -1.0f - 2.0f * y0 / h, 0.0f, 1.0f);

    ViewProj = View * Proj;
    ViewProjInverse = ProjInverse * ViewInverse;
    WorldToScreen = ViewProj * Screen;
    ScreenToWorld = ScreenInverse * ViewProjInverse;
    ViewToScreen = Proj * Screen;
    ScreenToView = ScreenInverse * ProjInverse;

    const cVec4 c0 = Column(ViewProj, 0), c1 = Column(ViewProj, 1);
    const cVec4 c2 = Column(ViewProj, 2), c3 = Column(ViewProj, 3);
    Planes[PlaneRight] = PlaneFrom(c3 - c0);
    Planes[PlaneLeft] = PlaneFrom(c3 + c0);
    Planes[PlaneTop] = PlaneFrom(c3 - c1);
    Planes[PlaneBottom] = PlaneFrom(c3 + c1);
    Planes[PlaneFar] = PlaneFrom(c3 - c2);
    Planes[PlaneNear] = PlaneFrom(c3 + c2);
}

// ---- state stack and setters

int cViewer::PushState()
{
    return States.Add(State);
}

void cViewer::PopState()
{
    const int n = States.Count();
    if (n < 1) return;
    State = States[n - 1];
    States.Remove(n - 1);
    Update();
}

void cViewer::SetLookAtViewProjection(const cVec3& eye, const cVec3& target, float fov, const cRect& viewport,
                                      float zNear, float zFar)
{
    struct State s;
    s.Pos = eye;
    cViewer_CalcOrientFromForwardDir(&s.Orient, target - eye);
    s.Viewport = viewport;
    s.Fov = fov;
    s.ZNear = zNear;
    s.ZFar = zFar;
    s.OrthoDepth = 20000.0f;
    State = s;
    Update();
}

void cViewer::SetDXY(float dx, float dy)
{
    DXY = cVec2(dx, dy);
    Update();
}

void cViewer_CalcOrientFromForwardDir(cQuat* result, const cVec3& forward)
{
    cVec3 f = forward;
    const float lf = f.Length();
    if (lf > 0.0f) f = f / lf;
    cVec3 r = f.Cross(cVec3::AxisY);
    if (r.Length() < 0.1f) r = f.Cross(cVec3::AxisX);
    const float lr = r.Length();
    if (lr > 0.0f) r = r / lr;
    cVec3 u = r.Cross(f);
    const float lu = u.Length();
    if (lu > 0.0f) u = u / lu;
    *result = cMat3(r, u, -f).ToQuat();
}

} // namespace quorl
