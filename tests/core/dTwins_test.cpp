// Double-precision twins: behaviours shared with the float types run as typed
// tests over both precisions; every point where a twin departs from its float
// model (constants, thresholds, static random draws, rounding to cAngles) has
// its own test.
#include "core/cAngles.h"
#include "core/cBounds.h"
#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cMath.h"
#include "core/cSeg.h"
#include "core/cStr.h"
#include "core/dMat3.h"
#include "core/dMat4.h"
#include "core/dSeg.h"
#include "core/dVec2.h"
#include "core/dVec3.h"
#include "core/dVec4.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <type_traits>

using namespace quorl;

namespace
{

// FloatTypes and DoubleTypes give one precision's scalar, vector and matrix types shared names, so
// each TYPED_TEST body writes TypeParam::V3 and so on and runs once for each precision.
struct FloatTypes
{
    typedef float S;
    typedef cVec2 V2;
    typedef cVec3 V3;
    typedef cVec4 V4;
    typedef cMat3 M3;
    typedef cMat4 M4;
};
struct DoubleTypes
{
    typedef double S;
    typedef dVec2 V2;
    typedef dVec3 V3;
    typedef dVec4 V4;
    typedef dMat3 M3;
    typedef dMat4 M4;
};

// Empty fixture that only carries the type parameter for the typed suite.
template <typename T> class Twins : public testing::Test
{
};
// Every TYPED_TEST below is instantiated over both bundles, so a failure names the precision it
// occurred in.
typedef testing::Types<FloatTypes, DoubleTypes> Precisions;
TYPED_TEST_SUITE(Twins, Precisions);

// The tolerance and expected values are doubles so one helper serves float and double vectors; a
// tolerance of 0 demands exact equality.
template <typename V3> void ExpectVec(const V3& a, double x, double y, double z, double tol)
{
    EXPECT_NEAR(a.x, x, tol);
    EXPECT_NEAR(a.y, y, tol);
    EXPECT_NEAR(a.z, z, tol);
}

// N is given explicitly because the helper reads only the m[i][j] array, which is 3x3 or 4x4
// depending on M.
template <typename M, int N> void ExpectIdentity(const M& m, double tol)
{
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++)
            EXPECT_NEAR(m.m[i][j], i == j ? 1.0 : 0.0, tol) << i << "," << j;
}

// Callers write Project<V4>(p, m), and M4 and V3 are deduced. The point is multiplied as a row
// vector with w = 1 on the left of the matrix, then each coordinate is divided by the resulting w.
template <typename V4, typename M4, typename V3> V3 Project(const V3& p, const M4& m)
{
    const V4 c = V4(p, 1) * m;
    return V3(c.x / c.w, c.y / c.w, c.z / c.w);
}

} // namespace

// Both precisions share their operations through empty bases: every type
// stays its plain fields, copyable as bytes, and the segments share one set
// of clamp bits.
template <typename T, typename S> constexpr bool PlainOf(int n)
{
    // Size equal to n scalars rules out padding or any hidden member; for example, dSeg must be
    // exactly 12 doubles.
    return sizeof(T) == n * sizeof(S) && std::is_standard_layout<T>::value &&
           std::is_trivially_copyable<T>::value && std::is_trivially_default_constructible<T>::value;
}
static_assert(PlainOf<cVec2, float>(2) && PlainOf<cVec3, float>(3) && PlainOf<cVec4, float>(4),
              "float vectors");
static_assert(PlainOf<dVec2, double>(2) && PlainOf<dVec3, double>(3) && PlainOf<dVec4, double>(4),
              "double vectors");
static_assert(PlainOf<cMat3, float>(9) && PlainOf<cMat4, float>(16), "float matrices");
static_assert(PlainOf<dMat3, double>(9) && PlainOf<dMat4, double>(16), "double matrices");
static_assert(PlainOf<cSeg, float>(12) && PlainOf<dSeg, double>(12), "segments");
// z must be the third double and InvLength the twelfth and last of dSeg's twelve, fixing the field
// order.
static_assert(offsetof(dVec3, z) == 2 * sizeof(double) && offsetof(dSeg, InvLength) == 11 * sizeof(double),
              "field order");
// Both segment types name one and the same ConsiderAs type, so clamp flags can pass between them
// unchanged.
static_assert(std::is_same<cSeg::ConsiderAs, dSeg::ConsiderAs>::value, "one set of clamp bits");

// ---- shared behaviours

TYPED_TEST(Twins, RotationBuildersFollowTheConventions)
{
    typedef typename TypeParam::V3 V3;
    typedef typename TypeParam::M3 M3;
    const double tol = 1e-6;
    // With row vectors on the left, a 90 degree turn about Z takes +X to +Y, about X takes +Y to
    // +Z, and about Y takes +Z to +X.
    ExpectVec(V3(1, 0, 0) * M3::RotationZ(90), 0, 1, 0, tol);
    ExpectVec(V3(0, 1, 0) * M3::RotationX(90), 0, 0, 1, tol);
    ExpectVec(V3(0, 0, 1) * M3::RotationY(90), 1, 0, 0, tol);
    // EulerZYX of the same three angles is expected to undo RotationXYZ, so their product is the
    // identity.
    ExpectIdentity<M3, 3>(M3::RotationXYZ(10, 20, 30) * M3::EulerZYX(10, 20, 30), tol);
    // The axis-angle builder about +X must match RotationX element by element within 1e-6.
    const M3 a = M3::Rotation(V3(1, 0, 0), 37), b = M3::RotationX(37);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tol);
    // ToAngles returns float cAngles for both precisions, and here it recovers the building angles
    // to within 1e-3.
    const cAngles angles = M3::RotationXYZ(10, 20, 30).ToAngles();
    EXPECT_NEAR(angles.x, 10, 1e-3);
    EXPECT_NEAR(angles.y, 20, 1e-3);
    EXPECT_NEAR(angles.z, 30, 1e-3);
    // At y = 90 exactly (the float case; the widened double degree constant
    // misses 90 by a hair) x and z merge into x.
    M3 g = M3::Zero;
    // The matrix is built by hand so that row 0 is (0, 0, -1), forcing pitch to +90. Rows 1 and 2
    // hold the sine and cosine of 20 degrees, and that 20 must come out merged into x.
    const double s20 = std::sin(20 * 3.14159265358979 / 180), c20 = std::cos(20 * 3.14159265358979 / 180);
    g.m[0][2] = -1;
    g.m[1][0] = s20;
    g.m[1][1] = c20;
    g.m[2][0] = c20;
    g.m[2][1] = -s20;
    const cAngles gimbal = g.ToAngles();
    EXPECT_NEAR(gimbal.x, 20, 1e-4);
    // Exact comparisons: on this branch y and z are set to 90 and 0, not computed.
    EXPECT_EQ(gimbal.y, 90.0f);
    EXPECT_EQ(gimbal.z, 0.0f);
    // Flipping the sign of m[0][2] flips the clamped pitch to -90.
    g.m[0][2] = 1;
    EXPECT_EQ(g.ToAngles().y, -90.0f);
}

TYPED_TEST(Twins, InverseTimesMatrixIsIdentity)
{
    typedef typename TypeParam::M3 M3;
    typedef typename TypeParam::M4 M4;
    typedef typename TypeParam::V3 V3;
    // A fixed seed makes the 50 random matrices the same on every run. Scale offsets of 1.5 and 2,
    // with z fixed at 0.7, keep the scale factors away from the draws themselves.
    cMath::Randomize(3);
    for (int n = 0; n < 50; n++)
    {
        M4 m =
            M4::RotationXYZ(cMath::RandRange1() * 180, cMath::RandRange1() * 90, cMath::RandRange1() * 180) *
            M4::Scaling(1.5 + cMath::RandRange1(), 2 + cMath::RandRange1(), 0.7) *
            M4::Translation(V3(cMath::RandRange1() * 9, cMath::RandRange1() * 9, cMath::RandRange1() * 9));
        M4 inv;
        // ASSERT stops the test here so later checks never read an output that was not written.
        ASSERT_TRUE(M4::Invert(m, &inv));
        ExpectIdentity<M4, 4>(m * inv, 1e-4);
        M4 same = m;
        // Passing the same matrix as source and destination must give a result equal to the
        // out-of-place inverse.
        ASSERT_TRUE(M4::Invert(same, &same)); // in place
        EXPECT_TRUE(same == inv);
        M3 m3 = m.GetMat3(), i3;
        ASSERT_TRUE(M3::Invert(m3, &i3));
        ExpectIdentity<M3, 3>(m3 * i3, 1e-4);
    }
    M4 untouched = M4::Identity;
    // A zero matrix is refused: Invert returns false and the output keeps its previous value, here
    // Identity.
    EXPECT_FALSE(M4::Invert(M4::Zero, &untouched));
    EXPECT_TRUE(untouched == M4::Identity);
    M4 t;
    // The inverse of a translation by (1, 2, 3) translates by (-1, -2, -3).
    ASSERT_TRUE(M4::Invert(M4::Translation(1, 2, 3), &t));
    ExpectVec(t.GetTranslation(), -1, -2, -3, 1e-6);
}

TYPED_TEST(Twins, ProjectionsMapDepthRanges)
{
    typedef typename TypeParam::V3 V3;
    typedef typename TypeParam::V4 V4;
    typedef typename TypeParam::M4 M4;
    // The near plane at z = -1 maps to depth -1 and the far plane at z = -100 maps to +1, so the
    // camera looks down -z. m[3][3] is 0 because w comes from -z.
    const M4 p = M4::Perspective(90, 1, 1, 100);
    EXPECT_NEAR((Project<V4>(V3(0, 0, -1), p)).z, -1, 1e-5);
    EXPECT_NEAR((Project<V4>(V3(0, 0, -100), p)).z, 1, 1e-5);
    EXPECT_EQ(p.m[3][3], 0);
    // The near plane still maps to -1, while a point a million units away stays under 0.999.
    const M4 inf = M4::PerspectiveInf(90, 1, 1);
    EXPECT_NEAR((Project<V4>(V3(0, 0, -1), inf)).z, -1, 1e-5);
    EXPECT_LT((Project<V4>(V3(0, 0, -1e6), inf)).z, 0.999);
    // The orthographic form maps the near plane to depth 0, not -1, and far (z = -101) to 1. The
    // corner (1, 1, -1) of a 2 by 2 box lands at (1, 1, 0).
    const M4 o = M4::Ortho(2, 2, 1, 101);
    ExpectVec(Project<V4>(V3(1, 1, -1), o), 1, 1, 0, 1e-6);
    EXPECT_NEAR((Project<V4>(V3(0, 0, -101), o)).z, 1, 1e-5);
    // The bounds overload negates z: a box from -10 to -2 gives near 2 and far 10, matching the
    // explicit six-argument call.
    const M4 box = M4::Ortho(cBounds(cVec3(-1, -1, -10), cVec3(1, 1, -2)));
    EXPECT_TRUE(box == M4::Ortho(-1, 1, -1, 1, 2, 10));
}

TYPED_TEST(Twins, CubeFacesLookAlongTheirForward)
{
    typedef typename TypeParam::V3 V3;
    typedef typename TypeParam::V4 V4;
    typedef typename TypeParam::M4 M4;
    const V3 pos(1, 2, 3);
    // Faces are indexed +X, -X, +Y, -Y, +Z, -Z. With the flag true, the point one unit along the
    // face's direction projects to the centre. With the flag false, the point one unit the
    // opposite way does.
    const V3 glForward[6] = {V3(1, 0, 0), V3(-1, 0, 0), V3(0, 1, 0), V3(0, -1, 0), V3(0, 0, 1), V3(0, 0, -1)};
    for (int face = 0; face < 6; face++)
    {
        SCOPED_TRACE(face);
        const V3 gl = Project<V4>(pos + glForward[face], M4::CubeViewProjection(pos, face, 100, true));
        EXPECT_NEAR(gl.x, 0, 1e-5);
        EXPECT_NEAR(gl.y, 0, 1e-5);
        const V3 dx = Project<V4>(pos - glForward[face], M4::CubeViewProjection(pos, face, 100, false));
        EXPECT_NEAR(dx.x, 0, 1e-5);
        EXPECT_NEAR(dx.y, 0, 1e-5);
    }
    // Face indices outside 0..5, here 6 and -1, give the identity matrix.
    EXPECT_TRUE(M4::CubeViewProjection(pos, 6, 100, true) == M4::Identity);
    EXPECT_TRUE(M4::CubeViewProjection(pos, -1, 100, false) == M4::Identity);

    const V3 eye(4, 5, 6);
    // Looking down -z from eye, the combined matrix equals translation by -eye followed by the
    // perspective, i.e. view times projection in row-vector order.
    const M4 look = M4::LookAtViewProjection(eye, eye + V3(0, 0, -1), 60, 1.5, 0.5, 50);
    const M4 plain = M4::Translation(-eye) * M4::Perspective(60, 1.5, 0.5, 50);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(look.m[i][j], plain.m[i][j], 1e-5);
}

TYPED_TEST(Twins, VectorHelpers)
{
    typedef typename TypeParam::V3 V3;
    typedef typename TypeParam::V2 V2;
    // ToAngles of directions.
    // Straight up: the pitch rounds to 90 before its test (for double the
    // product is 89.9999976), so the heading is 0 and not atan2(-0, -0).
    cAngles a = V3(0, 1, 0).ToAngles();
    EXPECT_EQ(a.x, 90.0f);
    EXPECT_EQ(a.y, 0.0f);
    // +Z gives a heading of -180 rather than +180, because a negative zero reaches atan2.
    a = V3(0, 0, 1).ToAngles(); // -0.0 reaches atan2: -180, not +180
    EXPECT_NEAR(a.y, -180, 1e-4);
    a = V3(1, 0, 0).ToAngles();
    EXPECT_NEAR(a.y, -90, 1e-4);
    // Orthonormal helpers.
    ExpectVec(V3(1, 0, 0).GetOrthonormal(), 0, -1, 0, 1e-6);
    ExpectVec(V3(0, 0, 1).GetOrthonormal(), 0, 1, 0, 1e-6);
    V3 first, second;
    // ToPerps must give two unit vectors that are perpendicular to each other and to v. This holds
    // even for the zero vector and for the non-unit (0, -2, 0).
    for (const V3& v : {V3(0, 0, 1), V3(1, 0, 0), V3(0.3, -0.4, 0.5), V3(0, 0, 0), V3(0, -2, 0)})
    {
        v.ToPerps(first, second);
        EXPECT_NEAR(first.Length(), 1, 1e-5);
        EXPECT_NEAR(second.Length(), 1, 1e-5);
        EXPECT_NEAR(first.Dot(second), 0, 1e-5);
        EXPECT_NEAR(first.Dot(v), 0, 1e-5);
    }
    V3(0, 0, 1).ToPerps(first, second);
    ExpectVec(first, 1, 0, 0, 1e-6);
    ExpectVec(second, 0, 1, 0, 1e-6);
    V3(1, 0, 0).ToPerps(first, second);
    ExpectVec(first, 0, 0, -1, 1e-6);
    // Slerp, including aliasing.
    V3 s;
    // Halfway between +X and +Y, Slerp gives (sqrt(0.5), sqrt(0.5), 0).
    s.Slerp(V3(1, 0, 0), V3(0, 1, 0), 0.5);
    ExpectVec(s, 0.70710677, 0.70710677, 0, 1e-6);
    // s is both the object and the start vector; with t = 1 the result must be exactly (0, 1, 0).
    s = V3(1, 0, 0);
    s.Slerp(s, V3(0, 1, 0), 1);
    ExpectVec(s, 0, 1, 0, 0);
    // FixDegenerateNormal.
    struct Case
    {
        V3 in, out;
        bool changed;
    } cases[] = {{V3(0, 0, 0), V3(0, 0, -1), true},
                 {V3(0, 0, 5), V3(0, 0, 1), true},
                 {V3(0, -0.5, 0), V3(0, -1, 0), true},
                 {V3(1, 0.2, 0), V3(1, 0, 0), true},
                 {V3(0.6, 0.8, 0), V3(0.6, 0.8, 0), false}};
    // c is a copy, so FixDegenerateNormal changes the copy and the table stays intact.
    for (Case c : cases)
    {
        EXPECT_EQ(c.in.FixDegenerateNormal(), c.changed);
        EXPECT_TRUE(c.in == c.out);
    }
    // 2D segment helpers.
    typename TypeParam::S t = 0, u = 0;
    // (0,0)-(2,0) and (1,-1)-(1,1) cross at (1, 0), halfway along each, so t and u are both 0.5.
    EXPECT_TRUE(V2::SegIntersection(V2(0, 0), V2(2, 0), V2(1, -1), V2(1, 1), &t, &u));
    EXPECT_NEAR(t, 0.5, 1e-6);
    EXPECT_NEAR(u, 0.5, 1e-6);
    // Collinear overlapping segments report no intersection.
    EXPECT_FALSE(V2::SegIntersection(V2(0, 0), V2(2, 0), V2(1, 0), V2(3, 0), &t, &u)); // collinear
    // (5, 1) is nearest the end (2, 0): 3 squared plus 1 squared gives 10. The reported t lies
    // past 1, beyond that end.
    EXPECT_NEAR(V2(5, 1).DistanceToLineSegSq(V2(0, 0), V2(2, 0), &t), 10, 1e-5);
    EXPECT_GT(t, 1);
    // A segment only 0.01 long is measured from its midpoint (1.005, 0): 0.005 squared plus 9
    // gives 9.000025, with t exactly 0.5.
    EXPECT_NEAR(V2(1, 3).DistanceToLineSegSq(V2(1, 0), V2(1.01, 0), &t), 9.00002, 1e-3);
    EXPECT_EQ(t, 0.5);
}

TYPED_TEST(Twins, TrianglesAndBulkTransforms)
{
    typedef typename TypeParam::V3 V3;
    typedef typename TypeParam::M4 M4;
    typename TypeParam::S u = 0, v = 0, t = 0;
    const V3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    // A ray from (0.25, 0.25, 1) straight down hits the triangle at (0.25, 0.25, 0), with t = 1
    // and barycentric u = v = 0.25.
    ASSERT_TRUE(V3::RayTri(V3(0.25, 0.25, 1), V3(0, 0, -1), a, b, c, u, v, t, true));
    EXPECT_NEAR(t, 1, 1e-6);
    EXPECT_NEAR(u, 0.25, 1e-6);
    EXPECT_NEAR(v, 0.25, 1e-6);
    // Swapping b and c reverses the winding: it misses when the last flag is true and hits when it
    // is false.
    EXPECT_FALSE(V3::RayTri(V3(0.25, 0.25, 1), V3(0, 0, -1), a, c, b, u, v, t, true));
    EXPECT_TRUE(V3::RayTri(V3(0.25, 0.25, 1), V3(0, 0, -1), a, c, b, u, v, t, false));
    // A point on edge ab counts as inside, while the point on edge bc and the vertex b do not.
    EXPECT_TRUE(V3::PointInTriangle(V3(0.5, 0, 0), a, b, c));
    EXPECT_FALSE(V3::PointInTriangle(V3(0.5, 0.5, 0), a, b, c));
    EXPECT_FALSE(V3::PointInTriangle(b, a, b, c));

    V3 pts[2] = {V3(1, 2, 3), V3(0, 0, -10)};
    V3::TransformCoordinate(pts, 2, M4::Translation(1, 1, 1));
    ExpectVec(pts[0], 2, 3, 4, 1e-6);
    // pts[1] is now (1, 1, -9), so w = 9 and x becomes 1/9.
    V3::TransformCoordinate(pts + 1, 1, M4::Perspective(90, 1, 1, 100)); // (1, 1, -9): w = 9
    EXPECT_NEAR(pts[1].x, 1.0 / 9, 1e-6);
    V3 n[1] = {V3(1, 0, 0)};
    // TransformNormal ignores the translation row, so only the 90 degree turn about Z acts, taking
    // +X to +Y.
    V3::TransformNormal(n, 1, M4::RotationZ(90) * M4::Translation(5, 5, 5));
    ExpectVec(n[0], 0, 1, 0, 1e-6);
}

// ---- departures of the double twins

TEST(dTwins, InfinityConstants)
{
    // dVec4::Infinity holds FLT_MAX widened, while dVec3 and dVec2 hold DBL_MAX.
    EXPECT_EQ(dVec4::Infinity.x, 3.4028234663852886e38);
    EXPECT_EQ(dVec4::Infinity.w, (double)FLT_MAX);
    EXPECT_EQ(dVec3::Infinity.x, 1.7976931348623157e308);
    EXPECT_EQ(dVec2::Infinity.y, DBL_MAX);
    // These constants are usable at compile time.
    static_assert(dMat4::Identity.m[3][3] == 1.0 && dMat3::Zero.m[1][1] == 0.0, "compile-time constants");
}

TEST(dTwins, ConversionsCopyExactlyTheElements)
{
    // Sentinels of 42 on both sides of m show that conversion from cMat3 writes only m's nine
    // doubles.
    struct Guarded
    {
        double before[4];
        dMat3 m;
        double after[4];
    } g;
    for (double& d : g.before)
        d = 42;
    for (double& d : g.after)
        d = 42;
    g.m = dMat3(cMat3::Identity);
    EXPECT_TRUE(g.m == dMat3::Identity);
    for (double d : g.before)
        EXPECT_EQ(d, 42);
    for (double d : g.after)
        EXPECT_EQ(d, 42);

    const cMat4 f = cMat4::RotationXYZ(10, 20, 30);
    const dMat4 d(f);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(d.m[i][j], (double)f.m[i][j]);
    // dVec3 widens exactly; cVec3 rounds back to the nearest float.
    const dVec3 w(cVec3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(w.x, (double)0.1f);
    const cVec3 back(dVec3(0.1, 0.2, 0.3));
    EXPECT_EQ(back.x, 0.1f);
}

TEST(dTwins, InversionThresholds)
{
    // Scaling by 1e-7 has determinant 1e-21. The double 3x3 Invert accepts it with inverse 1e7,
    // while the float one refuses.
    const dMat3 tiny = dMat3::Scaling(1e-7);
    dMat3 inv;
    ASSERT_TRUE(dMat3::Invert(tiny, &inv)); // det 1e-21 is above the double threshold
    EXPECT_NEAR(inv.m[0][0], 1e7, 1e-3);
    cMat3 finv = cMat3::Identity;
    EXPECT_FALSE(cMat3::Invert(cMat3::Scaling(1e-7f), &finv));
    // The same diagonal in a dMat4 is refused under the float threshold, and out keeps Identity.
    dMat4 d4 = dMat4::Identity, out = dMat4::Identity;
    for (int i = 0; i < 3; i++)
        d4.m[i][i] = 1e-7;
    EXPECT_FALSE(dMat4::Invert(d4, &out)); // keeps the float threshold
    EXPECT_TRUE(out == dMat4::Identity);
    // A determinant of 1e-27 is refused, so the double 3x3 threshold lies between 1e-27 and 1e-21.
    EXPECT_FALSE(dMat3::Invert(dMat3::Scaling(1e-9), &inv)); // det 1e-27

    // The normal matrix inherits the double 3x3 threshold; identity on refusal.
    const dMat3 nm = dMat4::Scaling(2, 4, 8).ToNormalMatrix();
    EXPECT_EQ(nm.m[0][0], 0.5);
    EXPECT_EQ(nm.m[1][1], 0.25);
    EXPECT_EQ(nm.m[2][2], 0.125);
    EXPECT_TRUE(dMat4::Scaling(0.0).ToNormalMatrix() == dMat3::Identity);
}

TEST(dTwins, DeterminantIsUnroundedDouble)
{
    // 1 + 1e-12 would round to 1 in float, so an exact match shows no float step in Determinant.
    dMat4 m = dMat4::Identity;
    m.m[0][0] = 1.0 + 1e-12;
    EXPECT_EQ(m.Determinant(), 1.0 + 1e-12);
    EXPECT_EQ(dMat3::Scaling(3.0, 1.0 / 3.0, 1.0 + 1e-13).Determinant(), 3.0 * (1.0 / 3.0) * (1.0 + 1e-13));
}

TEST(dTwins, FixDenormalsSnapsAtOneMillionth)
{
    // The double snap window is a millionth, so 0.0005 and 0.9995 survive, while the float twin
    // snaps them to 0 and 1.
    dVec3 d(0.0005, 0.9995, 0.5);
    EXPECT_FALSE(d.FixDenormals());
    EXPECT_TRUE(d == dVec3(0.0005, 0.9995, 0.5));
    cVec3 f(0.0005f, 0.9995f, 0.5f);
    EXPECT_TRUE(f.FixDenormals());
    EXPECT_TRUE(f == cVec3(0, 1, 0.5f));
    // 5e-7 snaps to 0 and 1 - 5e-7 snaps to 1, but -1 + 5e-7 is left as is.
    dVec3 e(5e-7, 1 - 5e-7, -1 + 5e-7);
    EXPECT_TRUE(e.FixDenormals());
    EXPECT_TRUE(e == dVec3(0, 1, -1 + 5e-7)); // -1 is not snapped
}

TEST(dTwins, RandomDrawsAreWidenedFloatDraws)
{
    // Reseeding with 11 replays the same sequence: the static draw gives the two float draws
    // widened, x first.
    cMath::Randomize(11);
    const float fx = cMath::RandRange1(), fy = cMath::RandRange1();
    cMath::Randomize(11);
    dVec2 keep(7, 7);
    const dVec2 r = dVec2::RandRange1(); // static: a new vector, no object changed
    EXPECT_EQ(r.x, (double)fx);
    EXPECT_EQ(r.y, (double)fy);
    EXPECT_TRUE(keep == dVec2(7, 7));
    // Unit length within 1e-14 means the normalisation is done in double.
    for (int i = 0; i < 100; i++)
    {
        const dVec2 n = dVec2::RandNormal();
        EXPECT_NEAR(n.Length(), 1.0, 1e-14);
    }
    cMath::Randomize(11);
    dVec3 v;
    // The member form fills v in place with the same widened draws after the reseed.
    v.RandRange1();
    EXPECT_EQ(v.x, (double)fx);
    EXPECT_EQ(v.y, (double)fy);
    v.RandNormal();
    EXPECT_NEAR(v.Length(), 1.0, 1e-14);
}

TEST(dTwins, WidenedFloatConstants)
{
    // Exact values are compared, so any change in how the float constant is widened shows up here;
    // near = 2 scales m[3][2].
    EXPECT_EQ(dMat4::PerspectiveInf(90, 1, 1).m[2][2], -0.9989999999525025);
    EXPECT_EQ(dMat4::PerspectiveInf(90, 1, 2).m[3][2], -1.9989999999525025 * 2);
    // The cube projection's near plane is the float 0.01 widened.
    const dMat4 cube = dMat4::CubeViewProjection(dVec3(0, 0, 0), 4, 100, true);
    const dMat4 p = dMat4::Perspective(90, 1, 0.009999999776482582, 100);
    EXPECT_EQ(cube.m[3][2], p.m[3][2]);
    // From (5, 5, 5), the point one unit along +Z projects to the centre of face 4 within 1e-12.
    const dVec4 h = dVec4(5, 5, 6, 1) * dMat4::CubeViewProjection(dVec3(5, 5, 5), 4, 100, true);
    EXPECT_NEAR(h.x / h.w, 0, 1e-12);
    EXPECT_NEAR(h.y / h.w, 0, 1e-12);
    // Degrees convert through the float constant widened.
    const dMat3 r = dMat3::RotationZ(1);
    // cos is taken of exactly 1 degree times the widened float conversion factor, so the entry
    // matches bit for bit.
    EXPECT_EQ(r.m[0][0], std::cos(1.0 * 0.01745329238474369));
}

TEST(dTwins, AnglesAreFloatAndRotationHasFloatPrecision)
{
    const cAngles a = dMat3::RotationXYZ(10, 20, 30).ToAngles();
    EXPECT_NEAR(a.x, 10, 1e-4);
    EXPECT_NEAR(a.y, 20, 1e-4);
    EXPECT_NEAR(a.z, 30, 1e-4);
    // At the clamp the angle is the widened HalfPi times the widened
    // DegsPerRad (89.9999976), rounded to 90 before the ±90 test; tested
    // unrounded it would take the general branch.
    dMat4 r = dMat4::Identity;
    // m[0][2] = -1 reaches the clamp, and row 1 holds sin 30 = 0.5 and cos 30 = sqrt(0.75), so x
    // must come out as 30.
    r.m[0][2] = -1.0;
    r.m[0][0] = 0;
    r.m[1][0] = 0.5;
    r.m[1][1] = std::sqrt(0.75);
    const cAngles g = r.GetRotation();
    EXPECT_EQ(g.y, 90.0f);
    EXPECT_EQ(g.z, 0.0f);
    EXPECT_NEAR(g.x, 30, 1e-4);

    // SetRotation replaces the 3x3 block with the widened float rotation and clears m[0][3] from 5
    // to 0, leaving m[3][3] and the translation exactly as they were.
    dMat4 m = dMat4::Translation(1, 2, 3);
    m.m[0][3] = 5;
    m.SetRotation(cAngles(10, 20, 30));
    const dMat3 expected(cAngles(10, 20, 30).ToMat3());
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(m.m[i][j], expected.m[i][j]);
    EXPECT_EQ(m.m[0][3], 0.0);
    EXPECT_EQ(m.m[3][3], 1.0);
    ExpectVec(m.GetTranslation(), 1, 2, 3, 0);
}

TEST(dTwins, RayTriThresholdIsTheFloatMillionthWidened)
{
    double u, v, t;
    // The determinant here equals b.x: 9.99e-7 is below 9.999999974752427e-07
    // (a miss), 1.0000001e-6 above it (a hit).
    const dVec3 a(0, 0, 0), c(0, 1, 0);
    EXPECT_FALSE(
        dVec3::RayTri(dVec3(0.1, 0.1, 1), dVec3(0, 0, -1), a, dVec3(9.99e-7, 0, 0), c, u, v, t, true));
    // Outputs are reset so a hit must write them afresh.
    u = v = t = 0;
    EXPECT_TRUE(dVec3::RayTri(dVec3(0.0000001, 0.1, 1), dVec3(0, 0, -1), a, dVec3(1.0000001e-6, 0, 0), c, u,
                              v, t, true));
    // Between the widened float and the double 1e-6: a hit only with the widened one.
    u = v = t = 0;
    // 9.99999999e-7 is above the widened float millionth but below the double 1e-6.
    EXPECT_TRUE(dVec3::RayTri(dVec3(0.0000001, 0.1, 1), dVec3(0, 0, -1), a, dVec3(9.99999999e-7, 0, 0), c, u,
                              v, t, true));
    EXPECT_NEAR(t, 1.0, 1e-12);
}

TEST(dTwins, TextForms)
{
    // Matrices print row by row inside brackets, with commas within a row and a comma and space
    // between rows; the translation lands in the last row.
    std::ostringstream os;
    os << dMat3::Identity;
    EXPECT_EQ(os.str(), "[1,0,0, 0,1,0, 0,0,1]");
    std::ostringstream os4;
    os4 << dMat4::Translation(1, 2, 3);
    EXPECT_EQ(os4.str(), "[1,0,0,0, 0,1,0,0, 0,0,1,0, 1,2,3,1]");
    // ToString(n) prints each component with n decimals, separated by spaces.
    EXPECT_STREQ(dVec3(1, 2.5, -3).ToString(1).c_str(), "1.0 2.5 -3.0");
    EXPECT_STREQ(dVec4(1, 2, 3, 4).ToString(0).c_str(), "1 2 3 4");
    cStr s("v=");
    // Streaming into cStr uses two decimals, so 0.126 becomes 0.13.
    s << dVec2(0.126, 2);
    EXPECT_STREQ(s.c_str(), "v=0.13 2.00");
    // Sixteen one-digit elements with fifteen separators give 31 characters.
    EXPECT_EQ(dMat4::Identity.ToString(0).Length, 31);
}

TEST(dTwins, AssignmentsBetweenThreeAndFourComponents)
{
    dVec4 h(1, 2, 3, 4);
    // Assigning a dVec3 to a dVec4 sets w to 1.
    h = dVec3(5, 6, 7); // w becomes 1
    EXPECT_TRUE(h == dVec4(5, 6, 7, 1));
    dVec3 p(0, 0, 0);
    // Assigning a dVec4 to a dVec3 divides x, y and z by w.
    p = dVec4(2, 4, 6, 2); // divided by w
    EXPECT_TRUE(p == dVec3(1, 2, 3));
    p = dVec4(1, 1, 1, 3);
    EXPECT_EQ(p.x, 1.0 / 3.0); // in double, not the float third widened
}
