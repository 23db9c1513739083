// Planes: the least-squares fit with its orientation rule, the box-below test
// and the mirrored orientation.
#include "core/cPlane.h"
#include "core/cBounds.h"
#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cMath.h"
#include "core/cQuat.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorl;

namespace
{

cList<cVec3> Points(std::initializer_list<cVec3> pts)
{
    cList<cVec3> l;
    for (const cVec3& p : pts)
        l.Add(p);
    return l;
}

} // namespace

TEST(cPlane, FitToPointsFollowsTheWinding)
{
    cPlane p;
    p.FitToPoints(Points({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}));
    EXPECT_EQ(p.Normal, cVec3(0, 0, 1));
    EXPECT_FLOAT_EQ(p.Dist, -5);
    p.FitToPoints(Points({{0, 0, 5}, {0, 1, 5}, {1, 0, 5}}));
    EXPECT_EQ(p.Normal, cVec3(0, 0, -1));
    EXPECT_FLOAT_EQ(p.Dist, 5);
}

TEST(cPlane, FitToPointsDegenerateClouds)
{
    cPlane p(cVec3(1, 2, 3), 4);
    p.FitToPoints(cList<cVec3>());
    EXPECT_EQ(p.Normal, cVec3(1, 2, 3)); // unchanged
    EXPECT_EQ(p.Dist, 4.0f);

    p.FitToPoints(Points({{3, 4, 5}}));
    EXPECT_EQ(p.Normal, cVec3(1, 0, 0));
    EXPECT_FLOAT_EQ(p.Dist, -3);

    // Collinear points: no triangle passes the test, the fitted orientation stays.
    p.FitToPoints(Points({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}));
    EXPECT_NEAR(p.Normal.Length(), 1, 1e-5);
    EXPECT_NEAR(p.Normal.Dot(cVec3(1, 1, 0).Normalized()), 0, 1e-5);
}

TEST(cPlane, FitToPointsRecoversATiltedPlane)
{
    cMath::Randomize(5);
    const cVec3 n = cVec3(0.3f, -0.5f, 0.8f).Normalized();
    const float d = -2.0f;
    cList<cVec3> pts;
    const cVec3 t1 = n.GetOrthonormal(), t2 = t1.Cross(n);
    for (int i = 0; i < 200; i++)
    {
        const float a = cMath::RandRange1() * 10, b = cMath::RandRange1() * 10;
        pts.Add(t1 * a + t2 * b - n * d + n * (cMath::RandRange1() * 0.01f));
    }
    cPlane p;
    p.FitToPoints(pts);
    EXPECT_NEAR(std::fabs(p.Normal.Dot(n)), 1, 1e-4);
    const float sign = p.Normal.Dot(n) > 0 ? 1.0f : -1.0f;
    EXPECT_NEAR(p.Dist * sign, d, 1e-2);
    for (int i = 0; i < pts.Count(); i++)
        EXPECT_LT(std::fabs(p.Normal.Dot(pts[i]) + p.Dist), 0.02f);
}

TEST(cPlane, BelowPlane)
{
    const cPlane p(cVec3(0, 0, 1), 0);
    EXPECT_FALSE(p.BelowPlane(cBounds::One, cMat4::Identity));
    EXPECT_TRUE(
        p.BelowPlane(cBounds(cVec3(-1, -1, -2), cVec3(1, 1, 0)), cMat4::Identity)); // on the plane counts
    EXPECT_TRUE(p.BelowPlane(cBounds::One, cMat4::Translation(0, 0, -1)));
    EXPECT_FALSE(p.BelowPlane(cBounds::One, cMat4::Translation(0, 0, -0.9f)));
}

TEST(cPlane, MirrorOrient)
{
    // Mirroring in the plane z = 0 turns a view down -Z into a view down +Z, up kept.
    const cPlane p(cVec3(0, 0, 1), 0);
    const cQuat m = p.MirrorOrient(cQuat(0, 0, 0, 1));
    cVec3 forward, right, up;
    m.ToMat3().ToVectors(&forward, &right, &up);
    EXPECT_NEAR((forward - cVec3(0, 0, 1)).Length(), 0, 1e-5);
    EXPECT_NEAR((up - cVec3(0, 1, 0)).Length(), 0, 1e-5);
    EXPECT_NEAR((right - cVec3(-1, 0, 0)).Length(), 0, 1e-5); // kept right-handed
    // A plane that contains the view direction leaves the forward vector alone.
    const cPlane side(cVec3(1, 0, 0), 3);
    side.MirrorOrient(cQuat(0, 0, 0, 1)).ToMat3().ToVectors(&forward, &right, &up);
    EXPECT_NEAR((forward - cVec3(0, 0, -1)).Length(), 0, 1e-5);
}
