// Euler angles: the reductions (with their single-precision edge values),
// the shortest-path fix-up, the conversions and the text forms.
#include <gtest/gtest.h>

#include <sstream>

#include "core/cAngles.h"
#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cQuat.h"
#include "core/cStr.h"

using namespace quorl;

namespace
{

// Reading a member of Zero inside static_assert only compiles if Zero is a constant expression.
static_assert(cAngles::Zero.y == 0.0f, "constexpr constant");

// Each case gives an input with its expected results in the 0 to 360 form and in the 180 form; 180
// and -180 both land on 180, and 181 wraps to -179.
TEST(cAnglesReduce, Normalize360And180)
{
    struct Case
    {
        float in, to360, to180;
    } cases[] = {
        {360, 0, 0},      {-90, 270, -90},  {720.5f, 0.5f, 0.5f}, {180, 180, 180},
        {-180, 180, 180}, {181, 181, -179}, {359, 359, -1},       {0, 0, 0},
        {-1e-6f, 360, 0}, {-720, 0, 0},
    };
    for (const auto& c : cases)
    {
        // x and z both take the input, so both axes are checked; b leaves y at 0, and that zero
        // must come through the reduction unchanged.
        cAngles a(c.in, c.in, c.in);
        // -1e-6 gives 360 here, not a value just below it, because 360 - 1e-6 rounds to 360 in
        // single precision.
        a.Normalize360();
        EXPECT_EQ(a.x, c.to360) << c.in;
        EXPECT_EQ(a.z, c.to360) << c.in;
        cAngles b(c.in, 0, c.in);
        b.Normalize180();
        // -1e-6 reduces to exactly 360 first, which is above 180: 360 - 360 = 0.
        EXPECT_EQ(b.x, c.to180) << c.in;
        EXPECT_EQ(b.y, 0.0f);
    }
}

TEST(cAnglesReduce, EnsureShortestPath)
{
    struct Case
    {
        float from, to, wantFrom, wantTo;
    } cases[] = {
        {170, -170, 170, 190},   {10, 350, 10, -10}, {0, 180, 0, 180},
        {-170, 170, -170, -190}, {540, 90, 180, 90},
    };
    for (const auto& c : cases)
    {
        // Only z is set, so the fix-up shows on one axis: from 170 to -170, to becomes 190, a step
        // of +20 instead of -340; a from of 540 is itself reduced to 180.
        cAngles from(0, 0, c.from), to(0, 0, c.to);
        cAngles::EnsureShortestPath(&from, &to);
        EXPECT_EQ(from.z, c.wantFrom) << c.from << " -> " << c.to;
        EXPECT_EQ(to.z, c.wantTo) << c.from << " -> " << c.to;
        // The step must lie in (-180, 180]; a difference of exactly 180, as in 0 to 180, is kept.
        EXPECT_GT(to.z - from.z, -180.0f);
        EXPECT_LE(to.z - from.z, 180.0f);
    }
}

TEST(cAnglesConvert, ZeroAnglesAndRoundTrips)
{
    cVec3 f, r, u;
    cAngles::Zero.ToVectors(&f, &r, &u);
    EXPECT_EQ(f, cVec3(0, 0, -1));
    EXPECT_EQ(r, cVec3(1, 0, 0));
    EXPECT_EQ(u, cVec3(0, 1, 0));
    // Each output pointer may be null, and this call must not write through any of them.
    cAngles::Zero.ToVectors(nullptr, nullptr, nullptr);
    EXPECT_EQ(cAngles::Zero.ToQuat(), cQuat::Identity);
    cAngles a(10, 20, 30);
    EXPECT_EQ(a.ToMat3(), cMat3::RotationXYZ(10, 20, 30));
    EXPECT_EQ(a.ToMat4(), cMat4(cMat3::RotationXYZ(10, 20, 30), cVec3::Zero));
    EXPECT_EQ(a.ToForward(), a.ToMat3().ToForward());
    EXPECT_EQ(a.ToRight(), a.ToMat3().ToRight());
    EXPECT_EQ(a.ToUp(), a.ToMat3().ToUp());
    // Through the quaternion the angles come back within 1e-3, not bit for bit.
    cAngles back = a.ToQuat().ToAngles();
    EXPECT_NEAR(back.x, 10, 1e-3f);
    EXPECT_NEAR(back.y, 20, 1e-3f);
    EXPECT_NEAR(back.z, 30, 1e-3f);
}

TEST(cAnglesText, ToStringAndStream)
{
    // ToString takes the number of decimals and separates values with spaces; the stream form uses
    // brackets and commas and prints 90 without decimals.
    EXPECT_STREQ(cAngles(1, -2.5f, 90).ToString(1).c_str(), "1.0 -2.5 90.0");
    std::ostringstream os;
    os << cAngles(1, -2.5f, 90);
    EXPECT_EQ(os.str(), "[1, -2.5, 90]");
}

} // namespace
