// 3x3 matrices: rotation directions, the Euler builders and their inverse,
// axis rotations, inversion and its refusal, the quaternion and Euler-angle
// conversions (tables plus random round trips) and the text forms.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/cAngles.h"
#include "core/cMat3.h"
#include "core/cQuat.h"
#include "tests/core/cMathTestKit.h"

using namespace quorl;
using namespace mathtest;

namespace
{

// Compiles only if Identity and Zero are constant expressions, so a constant built at run time
// fails the build rather than a test.
static_assert(cMat3::Identity.m[1][1] == 1.0f && cMat3::Zero.m[2][2] == 0.0f, "constexpr constants");

// Vectors are rows multiplied on the left (v * M). A counter-clockwise quarter turn about Z
// carries X to Y, about X carries Y to Z, and about Y carries Z to X, which is the cyclic order of
// the axes.
TEST(cMat3Build, RotationsTurnCounterClockwise)
{
    ExpectNear(cVec3::AxisX * cMat3::RotationZ(90), cVec3::AxisY, 1e-7f);
    ExpectNear(cVec3::AxisY * cMat3::RotationX(90), cVec3::AxisZ, 1e-7f);
    ExpectNear(cVec3::AxisZ * cMat3::RotationY(90), cVec3::AxisX, 1e-7f);
    // The three-angle builder with x and y zero must reduce to the single-axis one exactly;
    // EXPECT_EQ allows no tolerance.
    EXPECT_EQ(cMat3::RotationXYZ(0, 0, 90), cMat3::RotationZ(90));
    // RotationY's sign placement for row vectors.
    cMat3 y = cMat3::RotationY(30);
    // At 30 degrees c ≈ 0.866 and s = 0.5. The expected rows put -s in the top-right corner and +s
    // in the bottom-left, as suits row vectors.
    float c = std::cos(30 * cMath::RadsPerDeg), s = std::sin(30 * cMath::RadsPerDeg);
    EXPECT_EQ(y, cMat3(c, 0, -s, 0, 1, 0, s, 0, c));
}

TEST(cMat3Build, EulerBuildersMatchTheClosedFormAndInvertEachOther)
{
    // A fixed seed gives the same 200 angle triples on every run, so a failure reproduces.
    cMath::Randomize(21);
    for (int i = 0; i < 200; i++)
    {
        float x = RandAngle(), y = RandAngle(), z = RandAngle();
        cMat3 r = cMat3::RotationXYZ(x, y, z);
        float a = x * cMath::RadsPerDeg, b = y * cMath::RadsPerDeg, c = z * cMath::RadsPerDeg;
        float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
              cc = std::cos(c);
        // The closed form, written row by row. As a check, with x = y = 0 row 0 becomes (cc, sc,
        // 0), which is RotationZ's first row.
        cMat3 closed(cb * cc, cb * sc, -sb, sa * sb * cc - ca * sc, sa * sb * sc + ca * cc, sa * cb,
                     ca * sb * cc + sa * sc, ca * sb * sc - sa * cc, ca * cb);
        ExpectNear(r, closed, 1e-6f, "closed form");
        // EulerZYX must be the transpose of RotationXYZ. A rotation's transpose is its inverse, so
        // the next line's product must come out as identity within 1e-5.
        ExpectNear(cMat3::EulerZYX(x, y, z), closed.Transpose(), 1e-6f, "transpose");
        ExpectNear(r * cMat3::EulerZYX(x, y, z), cMat3::Identity, 1e-5f, "inverse");
        // Given a unit axis, the general axis-angle builder must agree with each single-axis
        // builder.
        ExpectNear(cMat3::Rotation(cVec3::AxisX, x), cMat3::RotationX(x), 1e-6f, "axis form");
        ExpectNear(cMat3::Rotation(cVec3::AxisY, y), cMat3::RotationY(y), 1e-6f, "axis form");
        ExpectNear(cMat3::Rotation(cVec3::AxisZ, z), cMat3::RotationZ(z), 1e-6f, "axis form");
    }
}

TEST(cMat3Build, AxisRotationIsTheQuaternionMatrixAndNotNormalised)
{
    // The axis is normalised so that the quaternion below, (axis·sin h, cos h), has unit length. h
    // is half of 40 degrees in radians.
    cVec3 axis = cVec3(1, 2, 3).Normalized();
    float h = 40 * cMath::RadsPerDeg * 0.5f;
    ExpectNear(cMat3::Rotation(axis, 40), cQuat(axis * std::sin(h), std::cos(h)).ToMat3(), 1e-6f);
    // A vector lying on the axis stays where it is for any angle, here 77 degrees.
    ExpectNear(axis * cMat3::Rotation(axis, 77), axis, 1e-6f); // the axis is fixed
    // A non-unit axis is used as given: the result is not a rotation.
    EXPECT_GT(std::fabs(cMat3::Rotation(cVec3(0, 0, 2), 90).Determinant() - 1.0f), 0.5f);
}

TEST(cMat3Build, ScalingsAndOrientations)
{
    // One value fills the whole diagonal. With two values the third entry stays 1. The vector
    // overloads must equal the scalar ones.
    EXPECT_EQ(cMat3::Scaling(2), cMat3(2, 0, 0, 0, 2, 0, 0, 0, 2));
    EXPECT_EQ(cMat3::Scaling(2, 3), cMat3(2, 0, 0, 0, 3, 0, 0, 0, 1));
    EXPECT_EQ(cMat3::Scaling(cVec2(2, 3)), cMat3::Scaling(2, 3));
    EXPECT_EQ(cMat3::Scaling(cVec3(2, 3, 4)), cMat3::Scaling(2, 3, 4));
    // Identity here means forward (0,0,-1) lands in row 2 negated, right in row 0 and up in row 1,
    // the same layout ToVectors reads back below.
    EXPECT_EQ(cMat3::FromVectors(cVec3(0, 0, -1), cVec3(1, 0, 0), cVec3(0, 1, 0)), cMat3::Identity);
    EXPECT_EQ(cMat3::FromForward(cVec3(0, 0, -1)), cMat3::Identity);
    // The right row is not normalised. Its length 0.8 is sqrt(1 - 0.6²), the horizontal part of
    // the tilted forward.
    cMat3 f = cMat3::FromForward(cVec3(0, 0.6f, -0.8f));
    EXPECT_NEAR(f.Row(0).Length(), 0.8f, 1e-6f);
    ExpectNear(f.ToForward(), cVec3(0, 0.6f, -0.8f), 1e-6f);
    // Looking along +X, right comes out +Z and up +Y, and zero tolerance demands exact values.
    cMat3 side = cMat3::FromForward(cVec3(1, 0, 0));
    ExpectNear(side.ToRight(), cVec3(0, 0, 1), 0);
    ExpectNear(side.ToUp(), cVec3(0, 1, 0), 0);
}

// The 9,9,9 start values show that only the outputs passed as non-null are overwritten.
TEST(cMat3Query, ToVectorsSkipsNullPointers)
{
    cMat3 m = cMat3::RotationXYZ(10, 20, 30);
    cVec3 right(9, 9, 9), fwd(9, 9, 9), up(9, 9, 9);
    m.ToVectors(nullptr, &right, nullptr);
    EXPECT_EQ(right, m.Row(0));
    m.ToVectors(&fwd, nullptr, &up);
    EXPECT_EQ(fwd, -m.Row(2));
    EXPECT_EQ(up, m.Row(1));
}

TEST(cMat3Query, DeterminantAndInverse)
{
    // 2·3·4 = 24, which float holds exactly.
    EXPECT_EQ(cMat3::Scaling(2, 3, 4).Determinant(), 24.0f);
    cMat3 tiny = cMat3::Scaling(1e-5f, 1e-5f, 1e-5f); // det 1e-15
    cMat3 out = cMat3::Zero;
    // A determinant of 1e-15 is refused, and the output keeps its previous value, Zero.
    EXPECT_FALSE(cMat3::Invert(tiny, &out));
    EXPECT_EQ(out, cMat3::Zero);
    EXPECT_FALSE(cMat3::Invert(cMat3::Zero, &out));
    cMath::Randomize(4);
    for (int i = 0; i < 100; i++)
    {
        // A rotation has determinant 1, so each product has determinant 1.5·0.5·2 = 1.5. That is
        // far from refusal, so every case must invert.
        cMat3 m =
            cMat3::RotationXYZ(RandAngle(), RandAngle(), RandAngle()) * cMat3::Scaling(1.5f, 0.5f, 2.0f);
        cMat3 inv;
        ASSERT_TRUE(cMat3::Invert(m, &inv));
        ExpectNear(m * inv, cMat3::Identity, 2e-6f, "M * inverse");
        // Inverting into the input matrix itself must give the same bits as inverting into a
        // separate one.
        cMat3 inPlace = m;
        ASSERT_TRUE(cMat3::Invert(inPlace, &inPlace));
        EXPECT_EQ(inPlace, inv);
    }
}

TEST(cMat3Query, ToQuat)
{
    EXPECT_EQ(cMat3::Identity.ToQuat(), cQuat(0, 0, 0, 1));
    // A half turn about X has trace -1, so w is 0 and a branch keyed on the largest diagonal entry
    // is taken. x comes out 1 and y and z exactly 0.
    cQuat q = cMat3::RotationX(180).ToQuat();
    EXPECT_NEAR(q.x, 1.0f, 1e-6f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_NEAR(q.w, 0.0f, 1e-6f);
    // Each T <= 0 branch (i = 0, 1, 2) and rows scaled by 2.
    const cVec3 axes[] = {cVec3::AxisX, cVec3::AxisY, cVec3::AxisZ, cVec3(1, 1, 0).Normalized()};
    // At 170 degrees the trace is 1 + 2cos170 ≈ -0.97, so the X, Y and Z axes each reach a
    // different diagonal branch. Rows scaled by 2 must give the same x and w.
    for (const cVec3& ax : axes)
    {
        cMat3 r = cMat3::Rotation(ax, 170);
        cQuat a = r.ToQuat(), b = (r * cMat3::Scaling(2)).ToQuat();
        EXPECT_NEAR(a.x, b.x, 1e-6f);
        EXPECT_NEAR(a.w, b.w, 1e-6f);
        ExpectNear(a.ToMat3(), r, 1e-5f, "branch round trip");
    }
    cMath::Randomize(8);
    // 300 random unit quaternions round-trip through the matrix within 2e-5.
    for (int i = 0; i < 300; i++)
    {
        cQuat p = RandomUnitQuat();
        cQuat back = p.ToMat3().ToQuat();
        float sign = back.Dot(p) < 0 ? -1.0f : 1.0f; // q and -q are the same rotation
        EXPECT_NEAR(back.x * sign, p.x, 2e-5f);
        EXPECT_NEAR(back.y * sign, p.y, 2e-5f);
        EXPECT_NEAR(back.z * sign, p.z, 2e-5f);
        EXPECT_NEAR(back.w * sign, p.w, 2e-5f);
    }
}

TEST(cMat3Query, ToAngles)
{
    // Away from gimbal lock the angles come back as given, within 1e-4 degrees.
    cAngles a = cMat3::RotationXYZ(10, 20, 30).ToAngles();
    EXPECT_NEAR(a.x, 10, 1e-4f);
    EXPECT_NEAR(a.y, 20, 1e-4f);
    EXPECT_NEAR(a.z, 30, 1e-4f);
    // At y = +90, x and z turn about the same axis, so only their difference survives. ToAngles
    // sets z to 0 and puts 30 - 10 = 20 into x.
    a = cMat3::RotationXYZ(30, 90, 10).ToAngles(); // gimbal lock, y = +90
    EXPECT_NEAR(a.x, 20, 1e-3f);
    EXPECT_EQ(a.y, 90.0f);
    EXPECT_EQ(a.z, 0.0f);
    // For y = -90, x is not pinned down; instead the matrix rebuilt from the returned angles must
    // equal the original.
    a = cMat3::RotationXYZ(30, -90, 10).ToAngles(); // y = -90
    EXPECT_EQ(a.y, -90.0f);
    EXPECT_EQ(a.z, 0.0f);
    ExpectNear(cMat3::RotationXYZ(a.x, a.y, a.z), cMat3::RotationXYZ(30, -90, 10), 1e-5f, "gimbal -90");
    cMath::Randomize(9);
    for (int i = 0; i < 300; i++)
    {
        // The returned y always lies in [-90, 90], and the rebuilt matrix must match within 2e-5.
        cMat3 m = cMat3::RotationXYZ(RandAngle(), RandAngle() * 0.5f, RandAngle());
        cAngles b = m.ToAngles();
        EXPECT_GE(b.y, -90.0f);
        EXPECT_LE(b.y, 90.0f);
        ExpectNear(cMat3::RotationXYZ(b.x, b.y, b.z), m, 2e-5f, "angles round trip");
    }
}

// __repr__ writes four decimals in row order. The stream form uses short numbers and separates
// rows with ", ". __getstate__ is flat row-major, so index 5 is row 1, column 2, which holds 6.
TEST(cMat3Text, ReprStreamAndState)
{
    cMat3 m(1, 2, 3, 4, 5, 6, 7, 8, 9.5f);
    EXPECT_EQ(m.__repr__(), "1.0000 2.0000 3.0000 4.0000 5.0000 6.0000 7.0000 8.0000 9.5000");
    std::ostringstream os;
    os << m;
    EXPECT_EQ(os.str(), "[1,2,3, 4,5,6, 7,8,9.5]");
    cMat3 n = cMat3::Zero;
    n.__setstate__(m.__getstate__());
    EXPECT_EQ(n, m);
    EXPECT_EQ(m.__getstate__()[5], 6.0f);
}

} // namespace
