// Orbit camera snapping and framing: axis snapping of the default orbit, the
// candidate sets, the straight-down top view, the refusals of Frame, the
// orthographic zoom fit and a property check of the perspective fit (every
// corner inside the centred region, one on its edge, larger region = closer).
#include <gtest/gtest.h>

#include <cmath>

#include "core/cMat3.h"
#include "core/cVec4.h"
#include "render/cFreeViewer.h"

using namespace quorl;

namespace
{

cFreeViewer::CtorArgs Defaults()
{
    cFreeViewer::CtorArgs a;
    a.SetDefaults();
    return a;
}

void ExpectVec(const cVec3& got, float x, float y, float z, float tol = 1e-3f)
{
    EXPECT_NEAR(got.x, x, tol);
    EXPECT_NEAR(got.y, y, tol);
    EXPECT_NEAR(got.z, z, tol);
}

// Camera with the given orthonormal orientation rows.
void SetRows(cFreeViewer& v, const cVec3& r0, const cVec3& r1, const cVec3& r2)
{
    v.State.Orient = cMat3(r0, r1, r2).ToQuat();
    v.Update();
}

cMat4 Translation(const cVec3& t)
{
    cMat4 m = cMat4::Identity;
    m.SetTranslation(t);
    return m;
}

cVec2 Project(const cViewer& v, const cVec3& p)
{
    const cVec4 s = cVec4(p.x, p.y, p.z, 1.0f) * v.WorldToScreen;
    return cVec2(s.x / s.w, s.y / s.w);
}

} // namespace

TEST(FreeViewerSnap, SnapAxisOnDefaultOrbitRemovesPitchKeepsHeading)
{
    cFreeViewer v(Defaults());
    v.SnapAxis();
    ExpectVec(v.Right, 0.7071f, 0, -0.7071f);
    ExpectVec(v.Up, 0, 1, 0);
    ExpectVec(v.Forward, -0.7071f, 0, -0.7071f);
    // With pitch removed, the camera sits level with the pivot at the orbit distance of 20, split
    // along the 45-degree heading: 20 x 0.7071 = 14.14 on x and z and 0 on y. The looser 1e-2
    // tolerance covers that factor of 20.
    ExpectVec(v.State.Pos, v.Center.x + 0.7071f * 20, 0, v.Center.z + 0.7071f * 20, 1e-2f);

    cFreeViewer w(Defaults());
    w.SnapAxisEx(false, false, false);
    // SnapAxis is checked against SnapAxisEx with all three flags off by comparing the two full
    // orientation matrices element by element.
    const cMat3 a = v.State.Orient.ToMat3(), b = w.State.Orient.ToMat3();
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_FLOAT_EQ(a.m[r][c], b.m[r][c]);
}

TEST(FreeViewerSnap, SnapAxisExCubeSnapsToNearestCandidate)
{
    cFreeViewer v(Defaults());
    // A diagonal right vector is a cube candidate and stays; a nearly-X one goes to X.
    const float k = 0.70710678f;
    // The third row points backward: Forward comes out as its negation, as the (0,0,1) row giving
    // Forward (0,0,-1) below shows.
    SetRows(v, cVec3(k, 0, -k), cVec3(0, 1, 0), cVec3(k, 0, k));
    v.SnapAxisEx(true, false, false);
    ExpectVec(v.Right, k, 0, -k);
    ExpectVec(v.Up, 0, 1, 0);

    const cVec3 r0 = cVec3(0.9f, 0.1f, 0).Normalized();
    const cVec3 r2 = cVec3(0, 0, 1);
    // The up row is r2 x r0, about (-0.110, 0.994, 0), so the three rows stay orthonormal and
    // right-handed.
    SetRows(v, r0, r2.Cross(r0), r2);
    v.SnapAxisEx(true, false, false);
    ExpectVec(v.Right, 1, 0, 0);
    ExpectVec(v.Up, 0, 1, 0);
    ExpectVec(v.Forward, 0, 0, -1);
}

TEST(FreeViewerSnap, SnapAxisExSteepPrefersItsOwnSetFirst)
{
    cFreeViewer v(Defaults());
    // Right tilted about 63 degrees up: (1,2,0)/sqrt5 is a steep candidate.
    const cVec3 right = cVec3(1, 2, 0).Normalized();
    const cVec3 back(0, 0, 1);
    SetRows(v, right, back.Cross(right), back);
    v.SnapAxisEx(true, true, false);
    ExpectVec(v.Right, right.x, right.y, right.z);
    ExpectVec(v.Forward, 0, 0, -1);
    // Cube alone has no such direction: the 45-degree candidate wins.
    SetRows(v, right, back.Cross(right), back);
    v.SnapAxisEx(true, false, false);
    ExpectVec(v.Right, 0.7071f, 0.7071f, 0);
}

TEST(FreeViewerSnap, SnapAxisEx2TopViews)
{
    cFreeViewer v(Defaults());
    const cVec3 c0 = v.Center;
    // IsAiming is set first so the test can check that SnapAxisEx2 clears it.
    v.IsAiming = true;
    v.SnapAxisEx2(false, true, false);
    ExpectVec(v.Forward, 0, -1, 0);
    // The up direction of the top view is the ground part of the old Up, normalized: the default
    // Up (-0.332, 0.883, -0.332) gives (-0.7071, 0, -0.7071). The third flag, used on n below,
    // gives -Z up regardless.
    ExpectVec(v.Up, -0.7071f, 0, -0.7071f);
    ExpectVec(v.Right, 0.7071f, 0, -0.7071f);
    EXPECT_FALSE(v.IsAiming);
    EXPECT_FALSE(v.IsOffset);
    ExpectVec(v.Center, c0.x, c0.y, c0.z);

    cFreeViewer n(Defaults());
    n.SnapAxisEx2(false, false, true);
    ExpectVec(n.Forward, 0, -1, 0);
    ExpectVec(n.Up, 0, 0, -1);
    ExpectVec(n.Right, 1, 0, 0);

    // An up vector with almost no ground part falls back to -Z up.
    cFreeViewer d(Defaults());
    // The up row's ground part is only about 0.045, and the third row is right x up, giving (0,
    // -0.0447, 0.999) before normalizing.
    SetRows(d, cVec3(1, 0, 0), cVec3(0, 0.999f, 0.0447f).Normalized(),
            cVec3(1, 0, 0).Cross(cVec3(0, 0.999f, 0.0447f).Normalized()));
    d.SnapAxisEx2(false, true, false);
    ExpectVec(d.Up, 0, 0, -1);
    ExpectVec(d.Right, 1, 0, 0);
}

TEST(FreeViewerSnap, SnapAxisEx2ResetOnlyMovesPivot)
{
    // The reset flag zeroes the pivot, the distance and the offset but keeps the orientation, so
    // with Distance 0 the camera lands on the origin.
    cFreeViewer v(Defaults());
    v.Center = cVec3(3, 4, 5);
    v.IsOffset = true;
    v.Offset = cVec2(2, 1);
    v.Update();
    const cQuat q = v.State.Orient;
    v.SnapAxisEx2(true, false, false);
    ExpectVec(v.Center, 0, 0, 0);
    EXPECT_EQ(v.Distance, 0.0f);
    EXPECT_EQ(v.Offset.x, 0.0f);
    EXPECT_EQ(v.Offset.y, 0.0f);
    EXPECT_EQ(v.State.Orient.x, q.x);
    EXPECT_EQ(v.State.Orient.w, q.w);
    ExpectVec(v.State.Pos, 0, 0, 0);
}

TEST(FreeViewerSnap, FrameRefusalsChangeNothing)
{
    // Refused rows: boxes inverted on x or y, rects under a pixel wide or high (including the
    // inverted (10,0,0,100)), and an empty viewport.
    struct Case
    {
        cBounds Box;
        cRect Rect;
        cRect Viewport;
    } cases[] = {
        {cBounds(cVec3(1, -1, -1), cVec3(0, 1, 1)), cRect(0, 0, 200, 100), cRect(0, 0, 800, 600)},
        {cBounds(cVec3(-1, 1, -1), cVec3(1, 0, 1)), cRect(0, 0, 200, 100), cRect(0, 0, 800, 600)},
        {cBounds(cVec3(-1, -1, -1), cVec3(1, 1, 1)), cRect(0, 0, 0.5f, 100), cRect(0, 0, 800, 600)},
        {cBounds(cVec3(-1, -1, -1), cVec3(1, 1, 1)), cRect(10, 0, 0, 100), cRect(0, 0, 800, 600)},
        {cBounds(cVec3(-1, -1, -1), cVec3(1, 1, 1)), cRect(0, 100, 200, 0), cRect(0, 0, 800, 600)},
        {cBounds(cVec3(-1, -1, -1), cVec3(1, 1, 1)), cRect(0, 0, 200, 0.5f), cRect(0, 0, 800, 600)},
        // Framing needs a viewport of at least a pixel (the orthographic rows are in
        // cFreeViewerFrame_test.cpp).
        {cBounds(cVec3(-1, -1, -1), cVec3(1, 1, 1)), cRect(0, 0, 200, 100), cRect(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        cFreeViewer v(Defaults());
        v.State.Viewport = c.Viewport;
        v.Center = cVec3(7, 8, 9);
        v.Distance = 33;
        v.Update();
        const cVec3 pos = v.State.Pos;
        v.Frame(c.Box, cMat4::Identity, c.Rect);
        // A tolerance of 0 requires the refused call to leave every value exactly unchanged.
        ExpectVec(v.Center, 7, 8, 9, 0);
        EXPECT_EQ(v.Distance, 33.0f);
        ExpectVec(v.State.Pos, pos.x, pos.y, pos.z, 0);
    }
}

TEST(FreeViewerSnap, FrameOrthographicFitsZoom)
{
    cFreeViewer v(Defaults());
    v.State.Viewport = cRect(0, 0, 800, 600);
    v.SetOrthoProj(cFreeViewer::OrthoView::Front);
    // The zoom is the smaller of the rect-to-box ratios: 200/2 = 100 across and 100/2 = 50 down,
    // so it ends at 50.
    v.Frame(cBounds(cVec3(-1, -1, -1), cVec3(1, 1, 1)), cMat4::Identity, cRect(0, 0, 200, 100));
    EXPECT_NEAR(v.OrthoZoom, 50.0f, 1e-4);
    EXPECT_TRUE(v.IsOrtho);
    // Framing in orthographic mode resets Distance to HomeDistance and keeps the Front
    // orientation.
    EXPECT_EQ(v.Distance, v.HomeDistance);
    ExpectVec(v.Forward, 0, 0, -1);

    // A translated box: pivot at its centre, extents along Right/Up (4 x 1, raised to 1).
    v.Frame(cBounds(cVec3(-4, -0.5f, -1), cVec3(4, 0.5f, 1)), Translation(cVec3(10, 0, 0)),
            cRect(0, 0, 400, 100));
    ExpectVec(v.Center, 10, 0, 0);
    EXPECT_NEAR(v.OrthoZoom, 50.0f, 1e-4);
}

TEST(FreeViewerSnap, FramePerspectiveKeepsCornersInsideCentredRegion)
{
    // The box centre (1, -0.5, 0.75) plus the translation (5, 1, -3) gives the expected pivot (6,
    // 0.5, -2.25).
    const cBounds box(cVec3(-1, -2, -0.5f), cVec3(3, 1, 2));
    const cMat4 m = Translation(cVec3(5, 1, -3));
    // A huge start lets the first rect pass the check that Distance shrinks.
    float prevDistance = 1e30f;
    for (float rw : {100.0f, 200.0f, 400.0f})
    {
        cFreeViewer v(Defaults());
        v.State.Viewport = cRect(0, 0, 800, 600);
        v.Update();
        const cQuat q = v.State.Orient;
        // Only the rect's size matters to the check: corners are measured against a region of that
        // size centred on the viewport centre (400, 300).
        v.Frame(box, m, cRect(300, 50, 300 + rw, 50 + rw * 0.75f));
        EXPECT_FALSE(v.IsOrtho);
        EXPECT_FLOAT_EQ(v.State.Orient.x, q.x);
        EXPECT_FLOAT_EQ(v.State.Orient.w, q.w);
        ExpectVec(v.Center, 6, 0.5f, -2.25f);

        cVec3 p[8];
        box.ToPoints(p);
        const float hw = rw / 2, hh = rw * 0.75f / 2, tol = 0.05f;
        float closest = 1e30f;
        for (cVec3& c : p)
        {
            // Applies the same translation as m by hand, so the projected points are the framed
            // world corners.
            c = cVec3(c.x + 5, c.y + 1, c.z - 3);
            const cVec2 s = Project(v, c);
            const float dx = std::fabs(s.x - 400), dy = std::fabs(s.y - 300);
            EXPECT_LE(dx, hw + tol);
            EXPECT_LE(dy, hh + tol);
            // The smallest margin over all eight corners is close to 0 only when one corner
            // touches the region's edge, which shows the fit is tight rather than merely inside.
            closest = std::fmin(closest, std::fmin(hw - dx, hh - dy));
        }
        EXPECT_NEAR(closest, 0.0f, 0.05f);
        // Each larger region must bring the camera strictly closer than the previous one.
        EXPECT_LT(v.Distance, prevDistance);
        prevDistance = v.Distance;
    }
}
