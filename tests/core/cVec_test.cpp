// Vectors: the 2D angle and segment helpers, the 3D direction helpers, bulk
// transforms, the triangle tests, the cVec template's undefined marker and
// the text forms. Random-input properties use the framework's own generator
// with a fixed seed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/cAngles.h"
#include "core/cList.h"
#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cStr.h"
#include "core/cVec.h"
#include "core/cVec2.h"
#include "core/cVec3.h"
#include "core/cVec4.h"
#include "core/dVec3.h"
#include "tests/core/cMathTestKit.h"

using namespace quorl;
using namespace mathtest;

namespace
{

// Compile-time constants, usable by other files' static initialisers.
static_assert(cVec3::AxisNegZ.z == -1.0f, "constexpr constant");
static_assert(cVec2::Infinity.x == cMath::FloatMaxValue, "constexpr constant");
static_assert(cVec4::AxisW.w == 1.0f && cVec4::AxisW.x == 0.0f, "constexpr constant");

// ---- inline arithmetic

TEST(cVecArithmetic, CrossDotLengthAndZeroNormalisation)
{
    cVec3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a.Cross(b), cVec3(-3, 6, -3));
    EXPECT_EQ(cVec3::AxisX.Cross(cVec3::AxisY), cVec3::AxisZ); // right-handed
    EXPECT_EQ(a.Dot(b), 32.0f);
    EXPECT_EQ(cVec3(3, 4, 0).Length(), 5.0f);
    EXPECT_EQ(cVec3(0, 0, 0).Normalize(), cVec3::Zero);
    EXPECT_EQ(cVec2(0, 0).Normalize(), cVec2::Zero);
    EXPECT_EQ(cVec4(0, 0, 0, 0).Normalize(), cVec4::Zero);
    EXPECT_EQ(cVec3(0, 0, -7).Normalized(), cVec3::AxisNegZ);
    EXPECT_EQ(a + b, cVec3(5, 7, 9));
    EXPECT_EQ(b - a, cVec3(3, 3, 3));
    EXPECT_EQ(2.0f * a, a * 2.0f);
    EXPECT_EQ(-a, cVec3(-1, -2, -3));
}

TEST(cVecArithmetic, ConversionsBetweenWidths)
{
    cVec3 p;
    p = cVec4(2, 4, 6, 2); // divides by w
    EXPECT_EQ(p, cVec3(1, 2, 3));
    cVec4 q(9, 9, 9, 9);
    q = cVec3(1, 2, 3); // w becomes 1
    EXPECT_EQ(q, cVec4(1, 2, 3, 1));
    cVec3 f(dVec3(0.1, 1e300, -2.5)); // each double rounded to the nearest float
    EXPECT_EQ(f.x, 0.1f);
    EXPECT_TRUE(std::isinf(f.y));
    EXPECT_EQ(f.z, -2.5f);
}

// ---- cVec2

TEST(cVec2Ops, SignedAngle)
{
    struct Case
    {
        cVec2 a, b;
        float deg;
    } cases[] = {
        {{1, 0}, {0, 1}, 90}, {{0, 1}, {1, 0}, -90},  {{1, 0}, {-1, 0}, 180},
        {{1, 0}, {2, 0}, 0},  {{0, -3}, {0, 5}, 180}, {{1, 1}, {-1, 1}, 90},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(cVec2::Angle(c.a, c.b), c.deg, 1e-4f) << c.a.x << "," << c.a.y;
    EXPECT_EQ(cVec2::Angle({1, 0}, {-1, 0}), 180.0f); // opposite vectors give +180 exactly
    EXPECT_TRUE(std::isnan(cVec2::Angle({0, 0}, {1, 0})));
}

TEST(cVec2Ops, DistanceToLineSeg)
{
    float t = -1;
    // Segment shorter than sqrt(Epsilon): measured to its midpoint, parameter 0.5.
    EXPECT_NEAR(cVec2(0, 1).DistanceToLineSegSq({0, 0}, {0.01f, 0}, &t), 1.0f + 0.005f * 0.005f, 1e-6f);
    EXPECT_EQ(t, 0.5f);
    // Beyond b: parameter above 1 (unclamped), distance to b.
    EXPECT_EQ(cVec2(3, 1).DistanceToLineSegSq({0, 0}, {2, 0}, &t), 2.0f);
    EXPECT_EQ(t, 1.5f);
    // Before a.
    EXPECT_EQ(cVec2(-1, 0).DistanceToLineSegSq({0, 0}, {2, 0}, &t), 1.0f);
    EXPECT_EQ(t, -0.5f);
    // Inside, and a null parameter pointer.
    EXPECT_EQ(cVec2(1, 2).DistanceToLineSegSq({0, 0}, {2, 0}, nullptr), 4.0f);
    // The degenerate test compares the squared length with Epsilon: 0.03 long
    // (0.0009) is still a midpoint case, 0.04 long (0.0016) is a segment.
    EXPECT_EQ(cVec2(0.03f, 1).DistanceToLineSegSq({0, 0}, {0.03f, 0}, &t), 1.0f + 0.015f * 0.015f);
    EXPECT_EQ(t, 0.5f);
    EXPECT_EQ(cVec2(0.04f, 1).DistanceToLineSegSq({0, 0}, {0.04f, 0}, &t), 1.0f);
    EXPECT_EQ(t, 1.0f);
}

TEST(cVec2Ops, SegmentIntersection)
{
    float t = -7, s = -7;
    EXPECT_TRUE(cVec2::SegIntersection({0, 0}, {2, 0}, {1, -1}, {1, 1}, &t, &s));
    EXPECT_EQ(t, 0.5f);
    EXPECT_EQ(s, 0.5f);
    EXPECT_TRUE(cVec2::SegIntersection({0, 0}, {1, 1}, {1, 1}, {2, 0}, &t, &s)); // shared end point
    EXPECT_EQ(t, 1.0f);
    EXPECT_EQ(s, 0.0f);
    t = s = -7;
    EXPECT_FALSE(cVec2::SegIntersection({0, 0}, {2, 0}, {1, 0}, {3, 0}, &t, &s));  // collinear overlap
    EXPECT_FALSE(cVec2::SegIntersection({0, 0}, {2, 0}, {0, 1}, {2, 1}, &t, &s));  // parallel
    EXPECT_FALSE(cVec2::SegIntersection({0, 0}, {1, 0}, {2, -1}, {2, 1}, &t, &s)); // lines meet, segments not
    EXPECT_EQ(t, -7.0f); // outputs untouched on failure
    EXPECT_EQ(s, -7.0f);
    EXPECT_TRUE(cVec2::SegIntersection({0, 0}, {2, 0}, {1, -1}, {1, 1}, nullptr, nullptr));
}

TEST(cVec2Ops, RandomVectors)
{
    cMath::Randomize(7);
    int quadrant[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4000; i++)
    {
        cVec2 v;
        v.RandNormal();
        ASSERT_NEAR(v.Length(), 1.0f, 1e-5f);
        quadrant[(v.x >= 0 ? 0 : 1) + (v.y >= 0 ? 0 : 2)]++;
    }
    for (int q : quadrant)
        EXPECT_NEAR(q, 1000, 150); // coarse uniformity
    cMath::Randomize(7);
    cVec2 r;
    r.RandRange1();
    cMath::Randomize(7);
    float x = cMath::RandRange1(), y = cMath::RandRange1();
    EXPECT_EQ(r, cVec2(x, y)); // x drawn first
}

// RandNormal redraws every component, x first, until Epsilon <= q <= 1, then
// normalises: the same draws made by hand give the same vectors bit for bit,
// over a run long enough to meet many rejected draws.
TEST(cVecRandom, RandNormalRedrawsAllComponentsUntilTheSquareFits)
{
    int rejected2 = 0, rejected3 = 0;
    for (int i = 0; i < 500; i++)
    {
        const unsigned seed = 1000u + (unsigned)i;
        cMath::Randomize(seed);
        cVec2 v2;
        v2.RandNormal();
        cVec3 v3;
        v3.RandNormal();
        cMath::Randomize(seed);
        cVec2 w2;
        for (;;)
        {
            w2.x = cMath::RandRange1();
            w2.y = cMath::RandRange1();
            const float q = w2.x * w2.x + w2.y * w2.y;
            if (q >= cMath::Epsilon && q <= 1.0f) break;
            rejected2++;
        }
        cVec3 w3;
        for (;;)
        {
            w3.x = cMath::RandRange1();
            w3.y = cMath::RandRange1();
            w3.z = cMath::RandRange1();
            const float q = w3.x * w3.x + w3.y * w3.y + w3.z * w3.z;
            if (q >= cMath::Epsilon && q <= 1.0f) break;
            rejected3++;
        }
        const float l2 = std::sqrt(w2.x * w2.x + w2.y * w2.y);
        const float l3 = std::sqrt(w3.x * w3.x + w3.y * w3.y + w3.z * w3.z);
        EXPECT_EQ(v2, cVec2(w2.x * (1.0f / l2), w2.y * (1.0f / l2))) << seed;
        EXPECT_EQ(v3, cVec3(w3.x * (1.0f / l3), w3.y * (1.0f / l3), w3.z * (1.0f / l3))) << seed;
    }
    EXPECT_GT(rejected2, 50);
    EXPECT_GT(rejected3, 200);
}

TEST(cVec2Ops, TextForms)
{
    EXPECT_STREQ(cVec2(1.5f, -2.0f).ToString(2).c_str(), "1.50 -2.00");
    cStr s("p=");
    s << cVec2(1, 2.126f);
    EXPECT_STREQ(s.c_str(), "p=1.00 2.13");
    EXPECT_EQ(cVec2(0.5f, 1).__repr__(), "0.5000 1.0000");
    EXPECT_STREQ(cVec3(1, 2, 3).ToString(1).c_str(), "1.0 2.0 3.0");
    EXPECT_EQ(cVec4(1, 2, 3, 4).__repr__(), "1.0000 2.0000 3.0000 4.0000");
    cVec3 v(1, 2, 3);
    auto st = v.__getstate__();
    cVec3 w(0, 0, 0);
    w.__setstate__(st);
    EXPECT_EQ(w, v);
}

// ---- cVec3 directions

TEST(cVec3Ops, ToAnglesOfAxes)
{
    struct Case
    {
        cVec3 dir;
        cAngles want;
    } cases[] = {
        {{0, 0, -1}, {0, 0, 0}},          {{0, 1, 0}, {90, 0, 0}},      {{0, -1, 0}, {-90, 0, 0}},
        {{1, 0, 0}, {0, -90, 0}},         {{-1, 0, 0}, {0, 90, 0}},     {{0, 0, 1}, {0, -180, 0}},
        {{0, 1.0000001f, 0}, {90, 0, 0}}, {{0, -1.5f, 0}, {-90, 0, 0}}, // clamped, not asin's NaN
    };
    for (const auto& c : cases)
    {
        cAngles a = c.dir.ToAngles();
        EXPECT_EQ(a.x, c.want.x) << c.dir.__repr__();
        EXPECT_EQ(a.y, c.want.y) << c.dir.__repr__();
        EXPECT_EQ(a.z, 0.0f);
    }
}

TEST(cVec3Ops, ToAnglesLooksAlongTheDirection)
{
    cMath::Randomize(11);
    for (int i = 0; i < 200; i++)
    {
        cVec3 d;
        d.RandNormal();
        ExpectNear(d.ToAngles().ToForward(), d, 2e-4f, "forward of ToAngles");
    }
}

TEST(cVec3Ops, Orthonormals)
{
    EXPECT_EQ(cVec3(1, 0, 0).GetOrthonormal(), cVec3(0, -1, 0)); // falls back to the Z axis
    EXPECT_EQ(cVec3(0, 0, 1).GetOrthonormal(), cVec3(0, 1, 0));
    cMath::Randomize(3);
    for (int i = 0; i < 200; i++)
    {
        cVec3 n;
        n.RandRange1();
        auto pr = n.GetOrthonormalPair();
        cVec3 u = n.Normalized();
        EXPECT_NEAR(pr.first.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(pr.second.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(pr.first.Dot(u), 0.0f, 1e-5f);
        EXPECT_NEAR(pr.second.Dot(u), 0.0f, 1e-5f);
        EXPECT_NEAR(pr.first.Dot(pr.second), 0.0f, 1e-5f);
        ExpectNear(pr.first.Cross(u), pr.second, 1e-6f);
    }
    cVec3 v(1, 1, 0);
    v.MakeOrthonormalTo(cVec3(0, 5, 0));
    ExpectNear(v, cVec3(1, 0, 0), 1e-7f);
    cVec3 z(0, 3, 0);
    z.MakeOrthonormalTo(cVec3::AxisY); // nothing left: stays zero
    EXPECT_EQ(z.Length(), 0.0f);
}

TEST(cVec3Ops, Slerp)
{
    cVec3 r;
    r.Slerp(cVec3::AxisX, cVec3::AxisY, 0.5f);
    EXPECT_EQ(Bits(r.x), Bits(0.70710677f));
    EXPECT_EQ(Bits(r.y), Bits(0.70710677f));
    EXPECT_EQ(r.z, 0.0f);
    cVec3 a(0.6f, 0.8f, 0);
    r.Slerp(a, a, 0.25f); // equal inputs: linear branch
    EXPECT_EQ(r, a * 0.75f + a * 0.25f);
    r.Slerp(a, cVec3::AxisZ, -1.0f);
    EXPECT_EQ(r, a); // t <= 0 copies a exactly
    r.Slerp(a, cVec3::AxisZ, 1.0f);
    EXPECT_EQ(r, cVec3::AxisZ);
    cVec3 self = cVec3::AxisX; // inputs may alias the result
    self.Slerp(self, cVec3::AxisY, 0.5f);
    ExpectNear(self, cVec3(0.70710677f, 0.70710677f, 0), 1e-7f);
    cVec3 other = cVec3::AxisY;
    other.Slerp(cVec3::AxisX, other, 0.5f);
    ExpectNear(other, cVec3(0.70710677f, 0.70710677f, 0), 1e-7f);
}

TEST(cVec3Ops, FixDegenerateNormal)
{
    struct Case
    {
        cVec3 in, out;
        bool changed;
    } cases[] = {
        {{0, 0, 0}, {0, 0, -1}, true},      {{0, 0, 5}, {0, 0, 1}, true},
        {{0, 0, -1}, {0, 0, -1}, false},    {{0, -0.5f, 0}, {0, -1, 0}, true},
        {{0, 1, 0}, {0, 1, 0}, false},      {{3, 0, 0}, {1, 0, 0}, true},
        {{1, 0.2f, 0}, {1, 0, 0}, true},    {{0.3f, -1, 0.3f}, {0, -1, 0}, true},
        {{0.2f, 0.1f, 1}, {0, 0, 1}, true}, {{0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}, false},
    };
    for (const auto& c : cases)
    {
        cVec3 v = c.in;
        EXPECT_EQ(v.FixDegenerateNormal(), c.changed) << c.in.__repr__();
        EXPECT_EQ(v, c.out) << c.in.__repr__();
    }
}

TEST(cVec3Ops, FixDenormals)
{
    struct Case
    {
        cVec3 in, out;
        bool result;
    } cases[] = {
        {{0.0005f, 0.9995f, -0.9995f}, {0, 1, -0.9995f}, true},
        {{0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, true}, // an exact 0 still counts
        {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, false},
        {{-0.0009f, 1.0009f, 0.2f}, {0, 1, 0.2f}, true},
    };
    for (const auto& c : cases)
    {
        cVec3 v = c.in;
        EXPECT_EQ(v.FixDenormals(), c.result) << c.in.__repr__();
        EXPECT_EQ(v, c.out) << c.in.__repr__();
    }
}

TEST(cVec3Ops, PerpendicularFrames)
{
    cVec3 f, s;
    cVec3(0, 0, 1).ToPerps(f, s);
    ExpectNear(f, cVec3(1, 0, 0), 1e-6f);
    ExpectNear(s, cVec3(0, 1, 0), 1e-6f);
    cVec3(1, 0, 0).ToPerps(f, s);
    ExpectNear(f, cVec3(0, 0, -1), 1e-6f);
    ExpectNear(s, cVec3(0, 1, 0), 1e-6f);
    EXPECT_EQ(cVec3(1, 0, 0).ToPerp(), f);
    // A zero vector gives a finite frame (elevation 0), not NaN.
    cVec3(0, 0, 0).ToPerps(f, s);
    ExpectNear(f, cVec3(1, 0, 0), 0);
    ExpectNear(s, cVec3(0, 1, 0), 0);
    // Random directions: (first, second, direction) is a right-handed orthonormal frame.
    cMath::Randomize(5);
    for (int i = 0; i < 200; i++)
    {
        cVec3 d;
        d.RandRange1();
        d.ToPerps(f, s);
        cVec3 u = d.Normalized();
        EXPECT_NEAR(f.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(s.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(f.Dot(s), 0.0f, 1e-5f);
        ExpectNear(f.Cross(s), u, 1e-4f, "third column is the direction");
    }
}

// ---- bulk transforms

TEST(cVec3Ops, TransformCoordinateAndNormal)
{
    cMat4 m = cMat4::Scaling(2, 3, 4) * cMat4::Translation(1, 2, 3);
    cVec3 p[2] = {{1, 1, 1}, {0, 0, 0}};
    cVec3::TransformCoordinate(p, 2, m);
    EXPECT_EQ(p[0], cVec3(3, 5, 7)); // affine: no division
    EXPECT_EQ(p[1], cVec3(1, 2, 3));
    cVec3 n[1] = {{1, 1, 1}};
    cVec3::TransformNormal(n, 1, m);
    EXPECT_EQ(n[0], cVec3(2, 3, 4)); // no translation, no normalisation
    cVec3 q[1] = {{0, 0, -50.5f}};
    cVec3::TransformCoordinate(q, 1, cMat4::Perspective(90, 1, 1, 100));
    EXPECT_NEAR(q[0].z, (cVec4(0, 0, -50.5f, 1) * cMat4::Perspective(90, 1, 1, 100)).z / 50.5f, 1e-6f);
    cVec3 untouched[1] = {{1, 2, 3}};
    cVec3::TransformCoordinate(untouched, 0, m);
    cVec3::TransformNormal(untouched, -1, m);
    EXPECT_EQ(untouched[0], cVec3(1, 2, 3));
    cList<cVec3> list;
    cVec3::TransformCoordinate(&list, m); // empty list: nothing to do
    list.Add(cVec3(1, 1, 1));
    list.Add(cVec3(0, 0, 0));
    cVec3::TransformCoordinate(&list, m);
    EXPECT_EQ(list[0], cVec3(3, 5, 7));
    EXPECT_EQ(list[1], cVec3(1, 2, 3));
    cVec3::TransformNormal(&list, cMat4::Translation(5, 5, 5));
    EXPECT_EQ(list[0], cVec3(3, 5, 7));
}

// ---- intersection tests

TEST(cVec3Ops, RayTriangle)
{
    const cVec3 o(0.25f, 0.25f, 1), d(0, 0, -1), a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    float u, v, t = 99;
    ASSERT_TRUE(cVec3::RayTri(o, d, a, b, c, u, v, t, true));
    EXPECT_EQ(t, 1.0f);
    EXPECT_EQ(u, 0.25f);
    EXPECT_EQ(v, 0.25f);
    // Opposite winding: a back face, hit only without culling.
    t = 99;
    EXPECT_FALSE(cVec3::RayTri(o, d, a, c, b, u, v, t, true));
    EXPECT_EQ(t, 99.0f);
    ASSERT_TRUE(cVec3::RayTri(o, d, a, c, b, u, v, t, false));
    EXPECT_EQ(t, 1.0f);
    // Behind the origin still counts (t is not tested).
    ASSERT_TRUE(cVec3::RayTri(cVec3(0.25f, 0.25f, -1), d, a, b, c, u, v, t, true));
    EXPECT_EQ(t, -1.0f);
    // Misses: outside the triangle, and a ray parallel to its plane.
    t = 99;
    EXPECT_FALSE(cVec3::RayTri(cVec3(0.8f, 0.8f, 1), d, a, b, c, u, v, t, false));
    EXPECT_FALSE(cVec3::RayTri(o, cVec3(1, 0, 0), a, b, c, u, v, t, false));
    EXPECT_EQ(t, 99.0f);
    // Random rays: a hit point equals the barycentric point.
    cMath::Randomize(17);
    int hits = 0;
    for (int i = 0; i < 300; i++)
    {
        cVec3 ro, rd, ta, tb, tc;
        ro.RandRange1();
        rd.RandNormal();
        ta.RandRange1();
        tb.RandRange1();
        tc.RandRange1();
        if (!cVec3::RayTri(ro, rd, ta, tb, tc, u, v, t, false)) continue;
        hits++;
        ExpectNear(ro + rd * t, ta * (1 - u - v) + tb * u + tc * v, 2e-3f);
    }
    EXPECT_GT(hits, 10);
}

TEST(cVec3Ops, PointInTriangle)
{
    const cVec3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case
    {
        cVec3 p;
        bool inside;
    } cases[] = {
        {{1, 0, 0}, true},                                  // midpoint of a-b
        {{0, 1, 0}, true},                                  // midpoint of a-c
        {{0.5f, 0.5f, 0}, true},   {{0.5f, 0.5f, 3}, true}, // projected onto the plane
        {{1, 1, 0}, false},                                 // midpoint of b-c
        {{2, 0, 0}, false},                                 // corner b
        {{0, 2, 0}, false},                                 // corner c
        {{-0.1f, 0.5f, 0}, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(cVec3::PointInTriangle(k.p, a, b, c), k.inside) << k.p.__repr__();
}

// ---- the template

TEST(cVecTemplate, DefaultIsTheUndefinedMarker)
{
    cVec<int, 3> i3;
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(i3[k], 2147483647);
    cVec<float, 2> f2;
    EXPECT_EQ(f2[0], 3.4028235e38f);
    EXPECT_EQ(f2[1], 3.4028235e38f);
    cVec<float, 4> f4;
    EXPECT_EQ(f4, (cVec<float, 4>::UNDEFINED()));
    cVec<cVec3, 2> pair;
    EXPECT_EQ(pair[0], cVec3::Zero); // no largest cVec3: its zero value
    EXPECT_EQ((cVec<int, 2>::ZERO()), (cVec<int, 2>(0, 0)));
    EXPECT_EQ((cVec<cVec3, 2>::ZERO())[1], cVec3::Zero);
    cVec<int, 1> one(5);
    EXPECT_EQ(one[0], 5);
    cVec<int, 1> copy(one); // copy, not the one-value constructor
    EXPECT_EQ(copy[0], 5);
    cVec<float, 3> conv(cVec<int, 3>(1, -2, 3));
    EXPECT_EQ(conv, (cVec<float, 3>(1.0f, -2.0f, 3.0f)));
    EXPECT_EQ((cVec<float, 3>(1, 2, 2).Length()), 3.0f);
    EXPECT_EQ((cVec<int, 2>(1, 2) + cVec<int, 2>(3, 4)), (cVec<int, 2>(4, 6)));
}

TEST(cVecTemplate, NewListSlotsHoldTheMarker)
{
    cList<cVec<float, 3>> list;
    list.SetCount(3);
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(list[i][k], cMath::FloatMaxValue);
}

} // namespace
