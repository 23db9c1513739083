// The camera against values worked out by hand and in double precision (GLM
// for the perspective and look-at builders): axes, matrices, projection to
// pixels, culling, pick rays, the pull into the view volume, the state stack,
// the look-at setter and the clip plane without a back end (GetType 0).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#define GLM_FORCE_RADIANS
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "render/cFrustum.h"
#include "render/cViewer.h"

using namespace quorl;

namespace
{

cViewer::CtorArgs Defaults()
{
    cViewer::CtorArgs a;
    a.SetDefaults();
    return a;
}

// Pixel (x, y) and normalised depth of a world point, as the renderer sees it.
cVec3 ToPixel(const cViewer& v, const cVec3& p)
{
    const cVec4 r = cVec4(p.x, p.y, p.z, 1.0f) * v.WorldToScreen;
    return cVec3(r.x / r.w, r.y / r.w, r.z / r.w);
}

void ExpectVec(const cVec3& got, double x, double y, double z, double tol)
{
    EXPECT_NEAR(got.x, x, tol);
    EXPECT_NEAR(got.y, y, tol);
    EXPECT_NEAR(got.z, z, tol);
}

void ExpectMatNear(const cMat4& got, const glm::dmat4& want, double tol)
{
    // Row vectors: our m[r][c] is GLM's [r][c] (its column r, row c).
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(got.m[r][c], want[r][c], tol) << "element " << r << "," << c;
}

} // namespace

TEST(cViewer, DefaultsGiveAxesMatricesAndAspect)
{
    cViewer v(Defaults());
    ExpectVec(v.Forward, 0, 0, -1, 0);
    ExpectVec(v.Right, 1, 0, 0, 0);
    ExpectVec(v.Up, 0, 1, 0, 0);
    EXPECT_TRUE(v.View == cMat4::Identity);
    EXPECT_FLOAT_EQ(v.CurAspect, 640.0f / 480.0f);
    EXPECT_NEAR(v.Proj.m[0][0], 1.1224544, 1e-6);
    EXPECT_NEAR(v.Proj.m[1][1], 1.4966058, 1e-6);
    EXPECT_NEAR(v.Proj.m[2][2], -1.0010005, 1e-6);
    EXPECT_EQ(v.Proj.m[2][3], -1.0f);
    EXPECT_NEAR(v.Proj.m[3][2], -2.0010005, 1e-6);
    EXPECT_EQ(v.State.OrthoZoom, 1.0f);
    EXPECT_EQ(v.State.OrthoDepth, 5000.0f);
    EXPECT_EQ(v.State.Aspect, 0.0f);
    EXPECT_EQ(v.DXY, cVec2(0, 0));
}

TEST(cViewer, PerspectiveAndInfiniteFarMatchDoubleFormulas)
{
    struct Case
    {
        float fov, nearZ, farZ;
        cRect viewport;
    } cases[] = {
        {67.5f, 1, 2000, cRect(0, 0, 640, 480)},
        {30, 0.1f, 100, cRect(10, 20, 810, 620)},
        {120, 5, 50000, cRect(0, 0, 300, 900)},
    };
    for (const Case& c : cases)
    {
        cViewer::CtorArgs a = Defaults();
        a.Fov = c.fov;
        a.ZNear = c.nearZ;
        a.ZFar = c.farZ;
        cViewer v(a);
        v.State.Viewport = c.viewport;
        v.Update();
        const double aspect =
            (double)(c.viewport.MaxX - c.viewport.MinX) / (c.viewport.MaxY - c.viewport.MinY);
        const glm::dmat4 want =
            glm::perspective(c.fov * M_PI / 180.0, aspect, (double)c.nearZ, (double)c.farZ);
        ExpectMatNear(v.Proj, want, 1e-5 * std::fabs(want[3][2]) + 1e-6);

        v.State.IsInfiniteFar = true;
        v.Update();
        const double t = std::tan(c.fov * M_PI / 360.0);
        EXPECT_NEAR(v.Proj.m[0][0], 1.0 / (aspect * t), 1e-5);
        EXPECT_NEAR(v.Proj.m[1][1], 1.0 / t, 1e-5);
        EXPECT_NEAR(v.Proj.m[2][2], -0.999, 1e-6);
        EXPECT_EQ(v.Proj.m[2][3], -1.0f);
        EXPECT_NEAR(v.Proj.m[3][2], -1.999 * c.nearZ, 1e-5 * c.nearZ);
    }
}

TEST(cViewer, WorldPointsLandOnPixels)
{
    cViewer v(Defaults());
    ExpectVec(ToPixel(v, cVec3(0, 0, -10)), 320, 240, 0.8009, 1e-3);
    const cVec3 p = ToPixel(v, cVec3(1, 1, -10));
    EXPECT_NEAR(p.x, 355.92, 0.01);
    EXPECT_NEAR(p.y, 275.92, 0.01);

    // The screen matrix puts NDC (-1, -1) at the bottom-left pixel, without a y flip.
    EXPECT_EQ(v.Screen.m[0][0], 320.0f);
    EXPECT_EQ(v.Screen.m[1][1], 240.0f);
    EXPECT_EQ(v.Screen.m[3][0], 320.0f);
    EXPECT_EQ(v.Screen.m[3][1], 240.0f);
    const cVec4 corner = cVec4(-1, -1, 0.5f, 1) * v.Screen;
    ExpectVec(cVec3(corner.x, corner.y, corner.z), 0, 0, 0.5, 0);
}

TEST(cViewer, ScreenMatricesFollowAnOffsetViewport)
{
    cViewer v(Defaults());
    v.State.Viewport = cRect(100, 50, 500, 350);
    v.Update();
    const cMat4 both = v.Screen * v.ScreenInverse;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(both.m[r][c], r == c ? 1 : 0, 1e-6);
    EXPECT_FLOAT_EQ(v.ScreenInverse.m[3][0], -1.0f - 2.0f * 100 / 400);
    EXPECT_FLOAT_EQ(v.ScreenInverse.m[3][1], -1.0f - 2.0f * 50 / 300);
    // The view axis lands on the viewport's centre.
    const cVec3 c = ToPixel(v, cVec3(0, 0, -10));
    EXPECT_NEAR(c.x, 300, 1e-3);
    EXPECT_NEAR(c.y, 200, 1e-3);
}

TEST(cViewer, RoundTripThroughScreenToWorld)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    cViewer::CtorArgs a = Defaults();
    a.Pos = cVec3(3, -2, 8);
    a.Angles = cAngles(-20, 35, 10);
    cViewer v(a);
    for (int i = 0; i < 200; i++)
    {
        // A point in front of the camera, between the planes.
        const cVec3 p =
            v.State.Pos + v.Forward * (2 + 50 * (u(rng) + 1)) + v.Right * 5 * u(rng) + v.Up * 5 * u(rng);
        const cVec4 s = cVec4(p.x, p.y, p.z, 1) * v.WorldToScreen;
        const cVec4 back = cVec4(s.x / s.w, s.y / s.w, s.z / s.w, 1) * v.ScreenToWorld;
        ExpectVec(cVec3(back.x / back.w, back.y / back.w, back.z / back.w), p.x, p.y, p.z,
                  2e-3 * (1 + (p - v.State.Pos).Length()));
    }
}

TEST(cViewer, CullPointAgreesWithClipVolume)
{
    struct Case
    {
        cVec3 p;
        bool culled;
    } cases[] = {
        {cVec3(0, 0, -0.5f), true}, // before the near plane
        {cVec3(0, 0, -10), false},  //
        {cVec3(0, 0, -2001), true}, // beyond the far plane
        {cVec3(0, 0, -1), false},   // on the near plane
        {cVec3(100, 0, -10), true}, // right of the view
        {cVec3(0, 0, 5), true},     // behind
    };
    cViewer v(Defaults());
    for (const Case& c : cases)
        EXPECT_EQ(v.CullPoint(c.p), c.culled) << c.p.x << " " << c.p.y << " " << c.p.z;
    EXPECT_FALSE(v.CullPoint(cVec3(NAN, 0, -10))); // NaN distances count as inside

    v.State.IsInfiniteFar = true;
    v.Update();
    EXPECT_FALSE(v.CullPoint(cVec3(0, 0, -100000)));

    // Random points: culled exactly when the clip coordinates leave -w..w.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1);
    cViewer::CtorArgs a = Defaults();
    a.Angles = cAngles(10, -30, 0);
    a.Pos = cVec3(1, 2, 3);
    cViewer w(a);
    for (int i = 0; i < 2000; i++)
    {
        const cVec3 p(u(rng) * 40, u(rng) * 40, u(rng) * 40);
        const cVec4 c = cVec4(p.x, p.y, p.z, 1) * w.ViewProj;
        const double m = 1e-3 * std::fabs(c.w); // skip points too close to a face
        const double e[6] = {c.w - c.x, c.w + c.x, c.w - c.y, c.w + c.y, c.w - c.z, c.w + c.z};
        bool near = false, outside = false;
        for (double d : e)
        {
            near = near || std::fabs(d) < m;
            outside = outside || d < 0;
        }
        if (!near)
        {
            EXPECT_EQ(w.CullPoint(p), outside) << i;
        }
    }
}

TEST(cViewer, PlanesAreInwardInTheirNamedOrder)
{
    cViewer v(Defaults());
    ExpectVec(v.Planes[cViewer::PlaneNear].Normal, 0, 0, -1, 1e-6);
    EXPECT_NEAR(v.Planes[cViewer::PlaneNear].Dist, -1, 1e-3);
    ExpectVec(v.Planes[cViewer::PlaneFar].Normal, 0, 0, 1, 1e-6);
    EXPECT_NEAR(v.Planes[cViewer::PlaneFar].Dist, 2000, 0.5);
    EXPECT_LT(v.Planes[cViewer::PlaneRight].Normal.x, 0);
    EXPECT_GT(v.Planes[cViewer::PlaneLeft].Normal.x, 0);
    EXPECT_LT(v.Planes[cViewer::PlaneTop].Normal.y, 0);
    EXPECT_GT(v.Planes[cViewer::PlaneBottom].Normal.y, 0);

    // The frustum's outward planes are the same planes turned round.
    cFrustum f;
    v.CalcFrustum(&f, v.State.ZFar);
    const int pairs[6][2] = {
        {cViewer::PlaneNear, cFrustum::PlaneNear},     {cViewer::PlaneFar, cFrustum::PlaneFar},
        {cViewer::PlaneBottom, cFrustum::PlaneBottom}, {cViewer::PlaneTop, cFrustum::PlaneTop},
        {cViewer::PlaneLeft, cFrustum::PlaneLeft},     {cViewer::PlaneRight, cFrustum::PlaneRight}};
    for (const auto& p : pairs)
    {
        const cPlane& in = v.Planes[p[0]];
        const cPlane& out = f.Planes[p[1]];
        ExpectVec(in.Normal, -out.Normal.x, -out.Normal.y, -out.Normal.z, 1e-4);
        EXPECT_NEAR(in.Dist, -out.Dist, 1e-3 * (1 + std::fabs(out.Dist)));
    }
}

TEST(cViewer, OffsetMovesHalfThePixelsAndSurvivesTheStack)
{
    cViewer v(Defaults());
    const cVec3 before = ToPixel(v, cVec3(1, 1, -10));
    v.SetDXY(10, 0);
    EXPECT_EQ(v.GetDXY(), cVec2(10, 0));
    cVec3 after = ToPixel(v, cVec3(1, 1, -10));
    EXPECT_NEAR(after.x - before.x, 5, 1e-3);
    EXPECT_NEAR(after.y - before.y, 0, 1e-3);

    v.PushState();
    v.State.Fov = 20;
    v.PopState();
    after = ToPixel(v, cVec3(1, 1, -10));
    EXPECT_NEAR(after.x - before.x, 5, 1e-3);
    EXPECT_EQ(v.State.Fov, 67.5f);
}

TEST(cViewer, StateStackIsLastInFirstOut)
{
    cViewer v(Defaults());
    v.PopState(); // empty: no change, no update
    v.State.Fov = 10;
    v.PopState();
    EXPECT_EQ(v.State.Fov, 10.0f);
    EXPECT_NEAR(v.Proj.m[1][1], 1.4966058, 1e-6); // still the matrices of 67.5

    v.State.Fov = 40;
    EXPECT_EQ(v.PushState(), 0);
    v.State.Fov = 50;
    EXPECT_EQ(v.PushState(), 1);
    v.State.Fov = 60;
    v.PopState();
    EXPECT_EQ(v.State.Fov, 50.0f);
    EXPECT_NEAR(v.Proj.m[1][1], 1 / std::tan(25 * M_PI / 180), 1e-5);
    v.PopState();
    EXPECT_EQ(v.State.Fov, 40.0f);
    EXPECT_EQ(v.States.Count(), 0);
}

TEST(cViewer, PickRayStartsAtDepthZero)
{
    cViewer v(Defaults());
    const cSeg ray = v.GetPickRay(cVec2(320, 240));
    ExpectVec(ray.Start, 0, 0, -1.9990005, 1e-5);
    ExpectVec(ray.End, 0, 0, -2 * 1.9990005, 1e-4);

    // Off-centre: the ray runs through the pixel it was made from.
    const cSeg side = v.GetPickRay(cVec2(500, 100));
    const cVec3 far = side.Start + (side.End - side.Start) * 40;
    const cVec3 px = ToPixel(v, far);
    EXPECT_NEAR(px.x, 500, 1e-2);
    EXPECT_NEAR(px.y, 100, 1e-2);

    v.State.IsOrtho = true;
    v.State.OrthoZoom = 20;
    v.Update();
    const cSeg o = v.GetPickRay(cVec2(640, 240));
    EXPECT_NEAR(o.Start.x, 16, 1e-4);
    EXPECT_NEAR(o.Start.y, 0, 1e-4);
    ExpectVec(o.End - o.Start, 0, 0, -1, 1e-6);
    EXPECT_NEAR(o.Length, 1, 1e-6);
}

TEST(cViewer, OrthographicZoomIsPixelsPerUnitAtAnyDepth)
{
    cViewer v(Defaults());
    v.State.IsOrtho = true;
    v.State.OrthoZoom = 20;
    v.Update();
    for (float z : {-4999.0f, -100.0f, -1.0f, 0.0f, 10.0f, 4999.0f})
    {
        const cVec3 p = ToPixel(v, cVec3(16, 0, z));
        EXPECT_NEAR(p.x, 640, 1e-3) << z;
        EXPECT_NEAR(p.y, 240, 1e-3) << z;
        EXPECT_NEAR(p.z, (5000 - z) / 10000, 1e-5) << z; // depth 0 behind the camera, 1 in front
    }
    // Only half the GL range is in use: the near plane lies at -3 OrthoDepth.
    EXPECT_NEAR(v.Planes[cViewer::PlaneNear].Dist, 15000, 1);
}

TEST(cViewer, ClosestScreenPointPullsIntoTheView)
{
    cViewer v(Defaults());
    cVec2 screen(-1, -1), unclamped(-1, -1);
    EXPECT_FALSE(v.WorldToClosestScreenPoint(cVec3(0, 0, 5), &screen, &unclamped));
    EXPECT_NEAR(screen.x, 320, 1e-3);
    EXPECT_NEAR(screen.y, 240, 1e-3);
    EXPECT_NEAR(unclamped.x, 320, 1e-3);

    EXPECT_TRUE(v.WorldToClosestScreenPoint(cVec3(1, 1, -10), &screen, nullptr));
    EXPECT_NEAR(screen.x, 355.92, 0.01);
    EXPECT_NEAR(screen.y, 275.92, 0.01);

    // Far to the right: pulled onto the right edge, unclamped stays off screen.
    EXPECT_FALSE(v.WorldToClosestScreenPoint(cVec3(1000, 0, -10), &screen, &unclamped));
    EXPECT_NEAR(screen.x, 640, 0.05);
    EXPECT_NEAR(screen.y, 240, 0.05);
    EXPECT_GT(unclamped.x, 640);
    // Both outputs may be null.
    EXPECT_FALSE(v.WorldToClosestScreenPoint(cVec3(0, -1000, -10), nullptr, nullptr));
}

TEST(cViewer, LookAtReplacesTheStateAndFallsBackToX)
{
    cViewer v(Defaults());
    v.SetDXY(4, 2);
    v.State.UseClipPlane = true;
    v.State.IsOrtho = true;
    v.SetLookAtViewProjection(cVec3(0, 0, 10), cVec3(0, 0, 0), 45, cRect(0, 0, 800, 600), 0.5f, 500);
    ExpectVec(v.Forward, 0, 0, -1, 1e-6);
    ExpectVec(v.Right, 1, 0, 0, 1e-6);
    ExpectVec(v.Up, 0, 1, 0, 1e-6);
    EXPECT_EQ(v.State.OrthoDepth, 20000.0f);
    EXPECT_FALSE(v.State.UseClipPlane);
    EXPECT_FALSE(v.State.IsOrtho);
    EXPECT_EQ(v.State.Aspect, 0.0f);
    EXPECT_EQ(v.GetDXY(), cVec2(4, 2));

    v.SetLookAtViewProjection(cVec3(0, 10, 0), cVec3(0, 0, 0), 45, cRect(0, 0, 800, 600), 0.5f, 500);
    ExpectVec(v.Forward, 0, -1, 0, 1e-6);
    ExpectVec(v.Right, 0, 0, 1, 1e-6);
    ExpectVec(v.Up, 1, 0, 0, 1e-6);

    // A general look-at against GLM's right-handed builders.
    v.SetDXY(0, 0);
    const cVec3 eye(4, 3, 9), target(-1, 0.5f, -2);
    v.SetLookAtViewProjection(eye, target, 50, cRect(0, 0, 800, 600), 0.5f, 500);
    const glm::dmat4 view = glm::lookAt(glm::dvec3(4, 3, 9), glm::dvec3(-1, 0.5, -2), glm::dvec3(0, 1, 0));
    ExpectMatNear(v.View, view, 1e-5);
    const glm::dmat4 vp = glm::perspective(50 * M_PI / 180, 800.0 / 600.0, 0.5, 500.0) * view;
    ExpectMatNear(v.ViewProj, vp, 1e-4);
}

TEST(cViewer, ClipPlaneWithoutBackEndPutsThePlaneAtDepthZero)
{
    cViewer v(Defaults());
    v.State.UseClipPlane = true;
    // The plane -z - 20 = 0 (z = -20), given with a normal of length 3: only the
    // normal is scaled to unit length, the distance is kept.
    v.State.ClipPlane = cPlane(cVec3(0, 0, -3), -20);
    v.Update();
    auto ndcZ = [&](const cVec3& p)
    {
        const cVec4 c = cVec4(p.x, p.y, p.z, 1) * v.ViewProj;
        return c.z / c.w;
    };
    EXPECT_NEAR(ndcZ(cVec3(0, 0, -20)), 0, 1e-4);
    EXPECT_NEAR(ndcZ(cVec3(3, -2, -20)), 0, 1e-4);
    // Points on the negative side (nearer the camera) fall below depth 0, the others above.
    EXPECT_LT(ndcZ(cVec3(0, 0, -10)), 0);
    EXPECT_GT(ndcZ(cVec3(0, 0, -30)), 0);
    // x and y stay those of the plain projection.
    cViewer plain(Defaults());
    const cVec4 a = cVec4(1, 1, -10, 1) * v.ViewProj, b = cVec4(1, 1, -10, 1) * plain.ViewProj;
    EXPECT_NEAR(a.x / a.w, b.x / b.w, 1e-6);
    EXPECT_NEAR(a.y / a.w, b.y / b.w, 1e-6);
}

TEST(cViewer, SingularFirstProjectionLeavesDefinedInverse)
{
    // A near plane this small makes the projection's determinant fall below the inversion threshold.
    cViewer::CtorArgs a = Defaults();
    a.ZNear = 1e-15f;
    cViewer v(a);
    EXPECT_TRUE(v.ProjInverse == cMat4::Identity);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
        {
            EXPECT_TRUE(std::isfinite(v.ViewProjInverse.m[r][c]));
            EXPECT_TRUE(std::isfinite(v.ScreenToView.m[r][c]));
        }

    // Later a failed inversion keeps the previous inverse.
    cViewer w(Defaults());
    const cMat4 kept = w.ProjInverse;
    w.State.ZNear = 1e-15f;
    w.Update();
    EXPECT_TRUE(w.ProjInverse == kept);
}

TEST(cViewer, DefaultStateIsZeroButZoom)
{
    struct cViewer::State s;
    EXPECT_EQ(s.Pos, cVec3(0, 0, 0));
    EXPECT_EQ(s.Orient, cQuat(0, 0, 0, 0));
    EXPECT_EQ(s.Fov, 0.0f);
    EXPECT_EQ(s.OrthoZoom, 1.0f);
    EXPECT_EQ(s.OrthoDepth, 0.0f);
    EXPECT_FALSE(s.IsOrtho || s.IsInfiniteFar || s.UseClipPlane);
}
