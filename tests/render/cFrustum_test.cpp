// The frustum record: planes of the default camera's volume (also with a small
// near distance), the winding of the triangle table, degenerate faces at any
// size, scaling, the box test on fixed boxes (also under a mirroring matrix)
// and, on random frusta and boxes, that a culled box never holds a point
// inside the frustum.
#include <gtest/gtest.h>

#include <random>

#include "render/cFrustum.h"
#include "render/cViewer.h"

using namespace quorl;

namespace
{

cFrustum DefaultFrustum()
{
    cViewer::CtorArgs a;
    a.SetDefaults();
    cViewer v(a);
    cFrustum f;
    v.CalcFrustum(&f, v.State.ZFar);
    return f;
}

cVec3 Centroid(const cVec3* p, int n)
{
    cVec3 c(0, 0, 0);
    for (int i = 0; i < n; i++)
        c += p[i];
    return c / (float)n;
}

cBounds Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return cBounds(cVec3(x0, y0, z0), cVec3(x1, y1, z1));
}

} // namespace

TEST(cFrustum, DefaultCameraPlanesAndPoints)
{
    const cFrustum f = DefaultFrustum();
    EXPECT_EQ(f.Planes[cFrustum::PlaneNear].Normal, cVec3(0, 0, 1));
    EXPECT_NEAR(f.Planes[cFrustum::PlaneNear].Dist, 1, 1e-6);
    EXPECT_EQ(f.Planes[cFrustum::PlaneFar].Normal, cVec3(0, 0, -1));
    EXPECT_NEAR(f.Planes[cFrustum::PlaneFar].Dist, -2000, 1e-3);
    // Corner 0 is the near face's bottom-left, 6 the far face's top-right.
    EXPECT_LT(f.Points[0].x, 0);
    EXPECT_LT(f.Points[0].y, 0);
    EXPECT_NEAR(f.Points[0].z, -1, 1e-6);
    EXPECT_GT(f.Points[6].x, 0);
    EXPECT_GT(f.Points[6].y, 0);
    EXPECT_NEAR(f.Points[6].z, -2000, 1e-3);

    struct Case
    {
        cVec3 p;
        bool culled;
    } cases[] = {{cVec3(0, 0, -0.5f), true}, {cVec3(0, 0, -2001), true}, {cVec3(0, 0, -10), false},
                 {cVec3(0, 0, -1), false},   {cVec3(50, 0, -10), true},  {cVec3(0, -50, -10), true}};
    for (const Case& c : cases)
        EXPECT_EQ(f.CullPoint(c.p), c.culled) << c.p.z;
    EXPECT_FALSE(f.CullPoint(cVec3(NAN, NAN, NAN)));
}

TEST(cFrustum, BothTrianglesOfEachFacePointOutward)
{
    const cFrustum f = DefaultFrustum();
    const cVec3 centre = Centroid(f.Points, 8);
    for (int t = 0; t < 12; t++)
    {
        const cVec3& a = f.Points[cFrustum::Triangles[t][0]];
        const cVec3& b = f.Points[cFrustum::Triangles[t][1]];
        const cVec3& c = f.Points[cFrustum::Triangles[t][2]];
        const cVec3 n = (b - a).Cross(c - a);
        const cVec3 mid = (a + b + c) / 3.0f;
        EXPECT_GT(n.Dot(mid - centre), 0) << "triangle " << t;
        // The face's plane (from its first triangle) is the one this triangle lies in.
        const cPlane& p = f.Planes[t / 2];
        EXPECT_NEAR(p.Normal.Dot(mid) + p.Dist, 0, 1e-2) << "triangle " << t;
    }
    // Every edge joins two corners of one face or a near corner to its far twin.
    for (const auto& s : cFrustum::Segments)
        EXPECT_TRUE(s[0] / 4 == s[1] / 4 || s[1] == s[0] + 4);
}

TEST(cFrustum, CoincidingNearCornersLeaveThreePlanes)
{
    cFrustum f = DefaultFrustum();
    for (int i = 0; i < 4; i++)
        f.Points[i] = cVec3(0, 0, 0);
    f.CalcPlanes();
    for (int i : {cFrustum::PlaneNear, cFrustum::PlaneBottom, cFrustum::PlaneTop})
    {
        EXPECT_EQ(f.Planes[i].Normal, cVec3(0, 0, 0)) << i;
        EXPECT_EQ(f.Planes[i].Dist, 0.0f) << i;
    }
    for (int i : {cFrustum::PlaneFar, cFrustum::PlaneLeft, cFrustum::PlaneRight})
        EXPECT_NEAR(f.Planes[i].Normal.Length(), 1, 1e-6) << i;
    // Only far, left and right cull now: a point far above the volume stays inside.
    EXPECT_FALSE(f.CullPoint(cVec3(0, 5000, -10)));
    EXPECT_TRUE(f.CullPoint(cVec3(5000, 0, -10)));
    EXPECT_TRUE(f.CullPoint(cVec3(0, 0, -3000)));
}

// The near face shrinks with the near distance; its plane must not vanish.
TEST(cFrustum, SmallNearDistancesKeepTheNearPlane)
{
    cViewer::CtorArgs a;
    a.SetDefaults();
    cViewer v(a);
    for (float zNear : {1.0f, 0.03f, 0.02f, 0.01f, 1e-3f, 1e-4f})
    {
        cFrustum f;
        v.CalcFrustum(&f, zNear, v.State.ZFar);
        const cPlane& n = f.Planes[cFrustum::PlaneNear];
        EXPECT_NEAR(n.Normal.z, 1, 1e-6) << zNear;
        EXPECT_NEAR(n.Dist, zNear, 1e-3 * zNear) << zNear;
        for (int i = 0; i < 6; i++)
            EXPECT_NEAR(f.Planes[i].Normal.Length(), 1, 1e-5) << zNear << " plane " << i;
        EXPECT_TRUE(f.CullPoint(cVec3(0, 0, -zNear / 2))) << zNear;
        EXPECT_TRUE(f.CullPoint(cVec3(0, 0, 5))) << zNear;
        EXPECT_FALSE(f.CullPoint(cVec3(0, 0, -2 * zNear))) << zNear;
    }

    // A point behind the camera is pulled onto the near plane, at the centre.
    a.ZNear = 0.01f;
    cViewer close(a);
    cVec2 screen(-1, -1);
    EXPECT_FALSE(close.WorldToClosestScreenPoint(cVec3(0, 0, 5), &screen, nullptr));
    EXPECT_NEAR(screen.x, 320, 1e-2);
    EXPECT_NEAR(screen.y, 240, 1e-2);
}

// Degenerate means a corner angle whose sine is at most 0.001, at any size.
TEST(cFrustum, DegenerateFacesAreZeroedWhateverTheirSize)
{
    struct Case
    {
        const char* what;
        float scale, lift; // near face corner 2 and 3 raised by lift * scale
        bool zeroed;
    } cases[] = {
        {"tiny square", 1e-4f, 1, false},
        {"large square", 1e4f, 1, false},
        {"tiny sliver", 1e-4f, 1e-4f, true},
        {"large sliver", 1e4f, 1e-4f, true},
        {"flat", 1, 0, true},
        {"all at one point", 0, 1, true},
    };
    for (const Case& c : cases)
    {
        cFrustum f = DefaultFrustum();
        const float s = c.scale;
        f.Points[0] = cVec3(-s, 0, -1);
        f.Points[1] = cVec3(s, 0, -1);
        f.Points[2] = cVec3(s, c.lift * s, -1);
        f.Points[3] = cVec3(-s, c.lift * s, -1);
        f.CalcPlanes();
        const cPlane& n = f.Planes[cFrustum::PlaneNear];
        if (c.zeroed)
        {
            EXPECT_EQ(n.Normal, cVec3(0, 0, 0)) << c.what;
            EXPECT_EQ(n.Dist, 0.0f) << c.what;
        }
        else
        {
            EXPECT_NEAR(n.Normal.z, 1, 1e-6) << c.what;
            EXPECT_NEAR(n.Dist, 1, 1e-6) << c.what;
        }
    }
}

TEST(cFrustum, ScaleShrinksFacesAboutTheirCentres)
{
    const cFrustum f = DefaultFrustum();
    cFrustum g = f;
    g.Scale(cVec2(1, 1));
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(g.Points[i], f.Points[i]) << i;

    g.Scale(cVec2(0.5f, 0.25f));
    for (int face = 0; face < 8; face += 4)
    {
        const cVec3 c0 = Centroid(f.Points + face, 4), c1 = Centroid(g.Points + face, 4);
        EXPECT_NEAR((c1 - c0).Length(), 0, 1e-3 * (1 + c0.Length()));
        const float w0 = (f.Points[face + 1] - f.Points[face]).Length();
        const float h0 = (f.Points[face + 3] - f.Points[face]).Length();
        EXPECT_NEAR((g.Points[face + 1] - g.Points[face]).Length(), 0.5f * w0, 1e-3 * w0);
        EXPECT_NEAR((g.Points[face + 2] - g.Points[face + 3]).Length(), 0.5f * w0, 1e-3 * w0);
        EXPECT_NEAR((g.Points[face + 3] - g.Points[face]).Length(), 0.25f * h0, 1e-3 * h0);
        EXPECT_NEAR((g.Points[face + 2] - g.Points[face + 1]).Length(), 0.25f * h0, 1e-3 * h0);
    }
    // The planes were recomputed: a point inside the old volume near its edge is now out.
    const cVec3 nearRight = (f.Points[5] + f.Points[6]) * 0.5f * 0.9f;
    EXPECT_FALSE(f.CullPoint(nearRight));
    EXPECT_TRUE(g.CullPoint(nearRight));
}

TEST(cFrustum, CullBoundsOnFixedBoxes)
{
    const cFrustum f = DefaultFrustum();
    struct Case
    {
        const char* what;
        cBounds box;
        bool culled;
    } cases[] = {
        {"corners inside", Box(-1, -1, -11, 1, 1, -9), false},
        {"beyond the far plane", Box(-1, -1, -3001, 1, 1, -2999), true},
        {"behind the near plane", Box(-1, -1, 9, 1, 1, 11), true},
        {"encloses the frustum", Box(-5000, -5000, -5000, 5000, 5000, 5000), false},
        // A thin slab across the volume at z = -100: no corner of either lies in the other.
        {"thin crossing slab", Box(-1000, -1000, -100.5f, 1000, 1000, -99.5f), false},
        // A thin rod piercing the volume along x, wider than it.
        {"thin crossing rod", Box(-1000, -0.1f, -50.1f, 1000, 0.1f, -49.9f), false},
        {"wholly right of the volume", Box(1000, -1, -11, 1002, 1, -9), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.CullBounds(c.box, cMat4::Identity), c.culled) << c.what;

    // A transformed box: the unit box moved into view, and moved behind.
    EXPECT_FALSE(f.CullBounds(Box(0, 0, 0, 1, 1, 1), cMat4::Translation(cVec3(0, 0, -20))));
    EXPECT_TRUE(f.CullBounds(Box(0, 0, 0, 1, 1, 1), cMat4::Translation(cVec3(0, 0, 20))));
}

TEST(cFrustum, MirroringMatrixStillSeesAnEnclosingBox)
{
    const cFrustum f = DefaultFrustum();
    const cBounds big = Box(-5000, -5000, -5000, 5000, 5000, 5000);
    for (const cMat4& m : {cMat4::Scaling(-1, 1, 1), cMat4::Scaling(1, 1, -1), cMat4::Scaling(-1, -1, -1)})
    {
        EXPECT_LT(m.Determinant(), 0);
        EXPECT_FALSE(f.CullBounds(big, m));
        EXPECT_FALSE(f.CullBounds(Box(-1, -1, 9, 1, 1, 11), m * cMat4::Translation(cVec3(0, 0, -20))));
        EXPECT_TRUE(f.CullBounds(Box(-1, -1, -3001, 1, 1, -2999), cMat4::Scaling(-1, 1, 1)));
    }
}

TEST(cFrustum, RandomBoxesNeverCullVisiblePoints)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1, 1);
    int culled = 0, kept = 0;
    for (int round = 0; round < 60; round++)
    {
        cViewer::CtorArgs a;
        a.SetDefaults();
        a.Pos = cVec3(u(rng) * 10, u(rng) * 10, u(rng) * 10);
        a.Angles = cAngles(u(rng) * 90, u(rng) * 180, u(rng) * 180);
        a.Fov = 40 + 40 * (u(rng) + 1);
        a.ZNear = 0.5f + (u(rng) + 1);
        a.ZFar = 30 + 20 * (u(rng) + 1);
        cViewer v(a);
        cFrustum f;
        v.CalcFrustum(&f, v.State.ZFar);
        for (int b = 0; b < 50; b++)
        {
            const cVec3 c(u(rng) * 60, u(rng) * 60, u(rng) * 60);
            const cVec3 h(0.1f + 8 * (u(rng) + 1), 0.1f + 8 * (u(rng) + 1), 0.1f + 8 * (u(rng) + 1));
            const cBounds box(c - h, c + h);
            const cMat4 m = b % 2 ? cMat4::Identity : cMat4::RotationXYZ(u(rng) * 180, u(rng) * 180, 0);
            const bool result = f.CullBounds(box, m);
            (result ? culled : kept)++;
            if (!result) continue;
            // Sample the box on a grid: no sample may lie inside the frustum.
            for (int i = 0; i <= 6; i++)
                for (int j = 0; j <= 6; j++)
                    for (int k = 0; k <= 6; k++)
                    {
                        cVec3 p(box.Min.x + (box.Max.x - box.Min.x) * i / 6,
                                box.Min.y + (box.Max.y - box.Min.y) * j / 6,
                                box.Min.z + (box.Max.z - box.Min.z) * k / 6);
                        cVec3::TransformCoordinate(&p, 1, m);
                        ASSERT_TRUE(f.CullPoint(p)) << "round " << round << " box " << b;
                    }
        }
    }
    // Both answers occurred, so the property was actually exercised.
    EXPECT_GT(culled, 100);
    EXPECT_GT(kept, 100);
}

TEST(cFrustum, ZeroIsAllZero)
{
    for (const cVec3& p : cFrustum::Zero.Points)
        EXPECT_EQ(p, cVec3(0, 0, 0));
    for (const cPlane& p : cFrustum::Zero.Planes)
    {
        EXPECT_EQ(p.Normal, cVec3(0, 0, 0));
        EXPECT_EQ(p.Dist, 0.0f);
    }
}
