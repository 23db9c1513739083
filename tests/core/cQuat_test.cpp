// Quaternions: the Hamilton product and its matrix rule, the matrix, angle
// and axis conversions, and the interpolation toolkit (lerp, slerp, log and
// exp, squad) at its documented edges and on random inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <sstream>

#include "core/cAngles.h"
#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cQuat.h"
#include "core/cRotation.h"
#include "core/cStr.h"
#include "tests/core/cMathTestKit.h"

using namespace quorl;
using namespace mathtest;

// Counts heap allocations made while g_counting is set (this test program only).
static bool g_counting = false;
static long g_allocations = 0;

void* operator new(std::size_t n)
{
    if (g_counting) g_allocations++;
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

cQuat AxisAngle(const cVec3& axis, float deg)
{
    float h = deg * cMath::RadsPerDeg * 0.5f;
    return cQuat(axis * std::sin(h), std::cos(h));
}

static_assert(cQuat::Identity.w == 1.0f && cQuat::Zero.w == 0.0f, "constexpr constants");

TEST(cQuatProduct, HamiltonProductAndMatrixRule)
{
    const cQuat i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    EXPECT_EQ(i * j, k); // Hamilton: ij = k
    EXPECT_EQ(j * i, -k);
    EXPECT_EQ(i * i, cQuat(0, 0, 0, -1));
    cMath::Randomize(40);
    for (int n = 0; n < 200; n++)
    {
        cQuat a = RandomUnitQuat(), b = RandomUnitQuat();
        // The matrix of a ⊗ b is b's matrix times a's: "b followed by a".
        ExpectNear((a * b).ToMat3(), b.ToMat3() * a.ToMat3(), 2e-5f, "matrix of a*b");
        ExpectNear(a * a.Inverse(), cQuat::Identity, 2e-6f, "inverse");
    }
    EXPECT_EQ(cQuat::Zero.Inverse(), cQuat::Zero); // used unchanged
}

TEST(cQuatConvert, MatricesAndAngles)
{
    EXPECT_EQ(cQuat::Identity.ToMat3(), cMat3::Identity);
    EXPECT_EQ(cQuat(0, 0, 0, 2).ToMat3(), cMat3::Identity); // the norm is divided out
    ExpectNear(cQuat(0, 0, 3, 3).ToMat3(), cMat3::RotationZ(90), 1e-6f);
    ExpectNear(AxisAngle(cVec3::AxisY, 30).ToMat3(), cMat3::Rotation(cVec3::AxisY, 30), 1e-6f);
    cQuat q = AxisAngle(cVec3(0, 0.6f, 0.8f), 50);
    EXPECT_EQ(q.ToMat4(), cMat4(q.ToMat3(), cVec3::Zero));
    cAngles a = cAngles(10, 20, 30).ToQuat().ToAngles();
    EXPECT_NEAR(a.x, 10, 1e-3f);
    EXPECT_NEAR(a.y, 20, 1e-3f);
    EXPECT_NEAR(a.z, 30, 1e-3f);
}

TEST(cQuatConvert, ToRotationAndAngularVelocity)
{
    cRotation r = cQuat::Identity.ToRotation();
    EXPECT_EQ(r.Axis, cVec3(0, 0, 1));
    EXPECT_EQ(r.Angle, 0.0f);
    EXPECT_EQ(r.Center, cVec3::Zero);
    EXPECT_FALSE(r.MatrixValid);
    r = cQuat(0, 0, 0, -1).ToRotation();
    EXPECT_EQ(r.Axis, cVec3(0, 0, -1)); // the zero vector through FixDegenerateNormal
    EXPECT_NEAR(r.Angle, 360.0f, 1e-4f);
    r = AxisAngle(cVec3::AxisX, 90).ToRotation();
    EXPECT_EQ(r.Axis, cVec3(1, 0, 0));
    EXPECT_NEAR(r.Angle, 90.0f, 1e-4f);
    r = AxisAngle(cVec3::AxisX, -90).ToRotation(); // not folded to the shorter way
    EXPECT_NEAR(r.Angle, 90.0f, 1e-4f);
    EXPECT_EQ(r.Axis, cVec3(-1, 0, 0));
    r = cQuat(0, 0, 0.70710677f, -0.70710677f).ToRotation();
    EXPECT_NEAR(r.Angle, 270.0f, 1e-3f);
    // Half the angle, in radians, along the unit axis.
    cVec3 w = AxisAngle(cVec3::AxisZ, 90).ToAngularVelocity();
    EXPECT_NEAR(w.z, cMath::QuarterPi, 1e-6f);
    EXPECT_EQ(cQuat::Identity.ToAngularVelocity(), cVec3::Zero);
}

TEST(cQuatInterp, LerpAndSlerpOfOppositeSigns)
{
    const cQuat a = AxisAngle(cVec3(0, 0.6f, 0.8f), 50), na = -a;
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f})
    {
        ExpectNear(cQuat::Slerp(a, na, t, false), a, 1e-6f, "slerp a,-a");
        ExpectNear(cQuat::Slerp(a, na, t, true), a, 1e-6f, "slerp flag ignored");
    }
    EXPECT_EQ(cQuat::Lerp(a, na, 0.5f, false), cQuat::Zero);
    ExpectNear(cQuat::Lerp(a, na, 0.5f, true), a, 1e-6f);
    cQuat b = AxisAngle(cVec3::AxisX, 80);
    cQuat mid = cQuat::Lerp(cQuat::Identity, b, 0.5f, false);
    EXPECT_NEAR(mid.Length(), 1.0f, 1e-6f);
    ExpectNear(mid, AxisAngle(cVec3::AxisX, 40), 1e-6f);
    // The sum a + t·(b - a) divided by its length.
    const cQuat sum = cQuat::Identity + (b - cQuat::Identity) * 0.5f;
    const float len = sum.Length();
    EXPECT_EQ(mid, cQuat(sum.x / len, sum.y / len, sum.z / len, sum.w / len));
}

TEST(cQuatInterp, SlerpPathAndLinearBranch)
{
    const cQuat b = AxisAngle(cVec3::AxisY, 120);
    for (float t : {0.25f, 0.5f, 0.75f})
        ExpectNear(cQuat::Slerp(cQuat::Identity, b, t, false), AxisAngle(cVec3::AxisY, 120 * t), 1e-5f,
                   "path");
    ExpectNear(cQuat::Slerp(cQuat::Identity, b, 0, false), cQuat::Identity, 1e-6f);
    ExpectNear(cQuat::Slerp(cQuat::Identity, b, 1, false), b, 1e-6f);
    // Always the shorter way: -b is the same rotation.
    ExpectNear(cQuat::Slerp(cQuat::Identity, -b, 0.5f, false), AxisAngle(cVec3::AxisY, 60), 1e-5f);
    // Nearly equal inputs mix linearly, without renormalising.
    cQuat p(0, 0, 0, 1), q(0, 0, 0, 1.0000002f);
    cQuat r = cQuat::Slerp(p, q, 0.5f, false);
    EXPECT_EQ(r, p * 0.5f + q * 0.5f);
    EXPECT_NE(r.Length(), 1.0f);
}

TEST(cQuatInterp, LogAndExp)
{
    EXPECT_EQ(cQuat::Ln(cQuat::Identity), cQuat::Zero);
    EXPECT_EQ(cQuat::Exp(cQuat::Zero), cQuat(0, 0, 0, 1));
    cQuat q = AxisAngle(cVec3::AxisZ, 0.05f); // below Epsilon: zero log
    EXPECT_EQ(cQuat::Ln(q), cQuat::Zero);
    cMath::Randomize(41);
    for (int n = 0; n < 100; n++)
    {
        cQuat a = RandomUnitQuat();
        EXPECT_EQ(cQuat::LnDif(a, a), cQuat::Zero);
        if (std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z) <= cMath::Epsilon) continue;
        ExpectNear(cQuat::Exp(cQuat::Ln(a)), a, 2e-6f, "exp(ln q)");
    }
    // LnDif(a, b) is the log of the rotation that leads from a to b: b = a followed by exp(LnDif).
    cQuat a = AxisAngle(cVec3::AxisX, 30), b = AxisAngle(cVec3(0, 0.6f, 0.8f), 70);
    ExpectNear(cQuat::Exp(cQuat::LnDif(a, b)) * a, b, 2e-6f, "a then the difference");
}

TEST(cQuatInterp, SquadEndsAndSetup)
{
    const cQuat q = AxisAngle(cVec3(0, 0.6f, 0.8f), 50);
    cQuat a, b, c;
    cQuat::SquadSetup(q, q, q, q, a, b, c);
    ExpectNear(a, q, 1e-6f);
    ExpectNear(b, q, 1e-6f);
    EXPECT_EQ(c, q);
    cMath::Randomize(42);
    for (int n = 0; n < 50; n++)
    {
        cQuat q0 = RandomUnitQuat(), q1 = RandomUnitQuat(), q2 = RandomUnitQuat(), q3 = RandomUnitQuat();
        cQuat::SquadSetup(q0, q1, q2, q3, a, b, c);
        EXPECT_EQ(c, q1.Dot(q2) < 0 ? -q2 : q2);
        ExpectNear(cQuat::Squad(q1, a, b, c, 0), q1, 2e-5f, "t = 0");
        ExpectNear(cQuat::Squad(q1, a, b, c, 1), c, 2e-5f, "t = 1");
    }
    // Squad's end at 1 is q, or -q when p·q < 0.
    cQuat p = cQuat::Identity, far = -AxisAngle(cVec3::AxisX, 20);
    ExpectNear(cQuat::Squad(p, p, far, far, 1), -far, 1e-5f);
    // Outputs may alias the inputs.
    cQuat x0 = q, x1 = AxisAngle(cVec3::AxisX, 10), x2 = AxisAngle(cVec3::AxisX, 20),
          x3 = AxisAngle(cVec3::AxisX, 40);
    cQuat ra, rb, rc;
    cQuat::SquadSetup(x0, x1, x2, x3, ra, rb, rc);
    cQuat::SquadSetup(x0, x1, x2, x3, x1, x2, x3);
    EXPECT_EQ(x1, ra);
    EXPECT_EQ(x3, rc);
}

// The rotation types work on the stack: a run of every non-text operation allocates nothing.
TEST(cQuatInterp, NothingAllocates)
{
    const cQuat a = AxisAngle(cVec3::AxisX, 30), b = AxisAngle(cVec3(0, 0.6f, 0.8f), 70);
    float sink = 0;
    g_allocations = 0;
    g_counting = true;
    static int* volatile probe;
    probe = new int(1); // the counter itself works (volatile: not elided)
    delete probe;
    g_counting = false;
    ASSERT_EQ(g_allocations, 1);
    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i < 10; i++)
    {
        cQuat p, q, r;
        cQuat::SquadSetup(a, b, a, b, p, q, r);
        sink += cQuat::Squad(a, p, q, r, 0.3f).x + cQuat::Slerp(a, b, 0.4f, false).y +
                cQuat::Lerp(a, b, 0.2f, true).z;
        sink += (a * b).ToMat4().m[0][0] + b.ToAngles().x + a.ToRotation().Angle + a.ToAngularVelocity().x;
        sink += cQuat::LnDif(a, b).x + cQuat::Exp(cQuat::Ln(b)).w + cAngles(1, 2, 3).ToQuat().w;
        cRotation rot(cVec3::AxisZ, 40);
        sink += rot.ToMat3().m[0][1] + rot.ToQuat().z;
    }
    g_counting = false;
    EXPECT_EQ(g_allocations, 0);
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(cQuatText, ToStrStreamAndState)
{
    EXPECT_STREQ(cQuat(0, 0.5f, 0, 1).ToStr(2).c_str(), "0.00 0.50 0.00 1.00");
    std::ostringstream os;
    os << cQuat(0, 0.5f, 0, 1);
    EXPECT_EQ(os.str(), "[0, 0.5, 0, 1]");
    cQuat q = cQuat::Zero;
    q.__setstate__(cQuat(1, 2, 3, 4).__getstate__());
    EXPECT_EQ(q, cQuat(1, 2, 3, 4));
}

} // namespace
