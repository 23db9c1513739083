// Axis rotations: the cached matrix and its staleness rule, the quaternion
// and angular-velocity forms, the angle reductions and the scripting state.
#include <gtest/gtest.h>

#include <cmath>

#include "core/cAngles.h"
#include "core/cMat4.h"
#include "core/cQuat.h"
#include "core/cRotation.h"

using namespace quorl;

namespace
{

// Constructors never fill the cache: MatrixValid stays false until the first ToMat3 builds Matrix
// from Axis and Angle and sets the flag.
TEST(cRotation, ConstructorsLeaveTheCacheClear)
{
    cRotation a;
    EXPECT_FALSE(a.MatrixValid);
    EXPECT_EQ(a.Axis, cVec3(0, 0, 1));
    EXPECT_EQ(a.Angle, 0.0f);
    EXPECT_EQ(a.ToMat3(), cMat3::Identity);
    cRotation b(cVec3(1, 2, 3), cVec3::AxisX, 90);
    EXPECT_FALSE(b.MatrixValid);
    EXPECT_EQ(b.Center, cVec3(1, 2, 3));
    cRotation c(cVec3::AxisY, 45);
    EXPECT_FALSE(c.MatrixValid);
    EXPECT_EQ(c.ToMat3(), cMat3::Rotation(cVec3::AxisY, 45));
    EXPECT_TRUE(c.MatrixValid);
}

TEST(cRotation, CacheIsKeptUntilCleared)
{
    cRotation r(cVec3::AxisZ, 90);
    const cMat3 first = r.ToMat3();
    EXPECT_EQ(&r.ToMat3(), &r.Matrix); // a reference to the cache
    // The flag is not cleared, so every matrix-based answer below still shows the old Z rotation.
    r.Axis = cVec3::AxisX;             // changed without clearing MatrixValid
    EXPECT_EQ(r.ToMat3(), first);
    EXPECT_EQ(r.ToMat4().GetMat3(), first);
    EXPECT_NEAR(r.ToAngles().z, 90.0f, 1e-4f);
    // ToQuat reads Axis and Angle directly, not the cache: 90 degrees gives x = sin(45°) on the
    // new X axis.
    EXPECT_NEAR(r.ToQuat().x, std::sin(45 * cMath::RadsPerDeg), 1e-6f); // follows the new axis
    // The angular velocity is the axis times the whole angle in radians: 90 degrees gives pi/2.
    EXPECT_NEAR(r.ToAngularVelocity().x, cMath::HalfPi, 1e-6f);
    r.MatrixValid = false;
    EXPECT_EQ(r.ToMat3(), cMat3::Rotation(cVec3::AxisX, 90));
    // ToMat4 carries only the rotation; its translation stays zero whatever Center holds.
    EXPECT_EQ(r.ToMat4().GetTranslation(), cVec3::Zero); // Center is not applied
}

TEST(cRotation, QuatAndAngularVelocity)
{
    cQuat q = cRotation(cVec3::AxisZ, 180).ToQuat();
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 1.0f);
    // The cosine of 90 degrees is only near zero in float.
    EXPECT_NEAR(q.w, 0.0f, 1e-7f);
    cVec3 w = cRotation(cVec3::AxisY, 90).ToAngularVelocity(); // the whole angle
    EXPECT_NEAR(w.y, cMath::HalfPi, 1e-6f);
    cRotation back = cRotation(cVec3(0, 0.6f, 0.8f), 75).ToQuat().ToRotation();
    EXPECT_NEAR(back.Angle, 75.0f, 1e-3f);
    EXPECT_NEAR(back.Axis.y, 0.6f, 1e-5f);
}

TEST(cRotation, NormalizeLeavesTheCache)
{
    struct Case
    {
        float in, to180, to360;
    } cases[] = {{190, -170, 190}, {-190, 170, 170}, {720, 0, 0},
                 {180, 180, 180},  {-180, 180, 180}, {-30, -30, 330}};
    for (const auto& c : cases)
    {
        cRotation r(cVec3::AxisZ, c.in);
        // Filling the cache first shows that Normalize180 keeps the flag set.
        r.ToMat3();
        r.Normalize180();
        EXPECT_EQ(r.Angle, c.to180) << c.in;
        EXPECT_TRUE(r.MatrixValid);
        cRotation s(cVec3::AxisZ, c.in);
        s.Normalize360();
        EXPECT_EQ(s.Angle, c.to360) << c.in;
        EXPECT_FALSE(s.MatrixValid);
    }
}

TEST(cRotation, StateRoundTripClearsTheCache)
{
    cRotation r(cVec3(1, 2, 3), cVec3::AxisX, 30);
    // The state holds Center at 0 to 2, Axis.x at 3 and Angle at 6.
    auto st = r.__getstate__();
    EXPECT_EQ(st[0], 1.0f);
    EXPECT_EQ(st[3], 1.0f);
    EXPECT_EQ(st[6], 30.0f);
    cRotation s(cVec3::AxisY, 10);
    // A filled cache that __setstate__ must clear, or ToMat3 would return the Y rotation.
    s.ToMat3();
    s.__setstate__(st);
    EXPECT_FALSE(s.MatrixValid);
    EXPECT_EQ(s.Center, r.Center);
    EXPECT_EQ(s.ToMat3(), r.ToMat3());
}

} // namespace
