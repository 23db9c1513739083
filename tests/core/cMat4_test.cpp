// 4x4 matrices: translations, rotations and scalings about centres, the
// projections' depth ranges, the cube-face and look-at view-projections, the
// mixed-precision inverse (refusal, in place, random M·M⁻¹), the normal
// matrix, rotation get/set and the text forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/cAngles.h"
#include "core/cBounds.h"
#include "core/cMat4.h"
#include "core/cQuat.h"
#include "core/cStr.h"
#include "core/dMat4.h"
#include "core/dVec3.h"
#include "tests/core/cMathTestKit.h"

using namespace quorl;
using namespace mathtest;

namespace
{

// (x, y, z, 1)·m divided by w.
cVec3 Project(const cVec3& p, const cMat4& m)
{
    // The point gets w = 1 and is multiplied as a row, then x, y and z are divided by the
    // resulting w. This is done here, not through the library, so projections can be checked
    // independently.
    cVec4 c = cVec4(p, 1.0f) * m;
    return cVec3(c.x / c.w, c.y / c.w, c.z / c.w);
}

// Runs the library's own TransformCoordinate on one point, the path under test.
cVec3 Point(const cVec3& p, const cMat4& m)
{
    cVec3 q = p;
    cVec3::TransformCoordinate(&q, 1, m);
    return q;
}

// Same compile-time check as for cMat3: the constants must be constant expressions.
static_assert(cMat4::Identity.m[3][3] == 1.0f && cMat4::Zero.m[0][0] == 0.0f, "constexpr constants");

TEST(cMat4Build, TranslationsAndEmbeddings)
{
    // Translation lives in row 3. The two-value and cVec2 overloads leave z at 0.
    EXPECT_EQ(cMat4::Translation(1, 2, 3).GetTranslation(), cVec3(1, 2, 3));
    EXPECT_EQ(cMat4::Translation(1, 2), cMat4::Translation(1, 2, 0));
    EXPECT_EQ(cMat4::Translation(cVec2(1, 2)), cMat4::Translation(1, 2, 0));
    EXPECT_EQ(cMat4::Translation(cVec3(1, 2, 3)), cMat4::Translation(1, 2, 3));
    EXPECT_EQ(Point(cVec3(1, 1, 1), cMat4::Translation(1, 2, 3)), cVec3(2, 3, 4));
    // Each rotation builder embeds the cMat3 result in the upper 3x3. The checks below confirm
    // column 3 and row 3 stay as in identity.
    EXPECT_EQ(cMat4::RotationXYZ(10, 20, 30).GetMat3(), cMat3::RotationXYZ(10, 20, 30));
    EXPECT_EQ(cMat4::EulerZYX(10, 20, 30).GetMat3(), cMat3::EulerZYX(10, 20, 30));
    EXPECT_EQ(cMat4::Rotation(cVec3::AxisY, 33).GetMat3(), cMat3::Rotation(cVec3::AxisY, 33));
    cMat4 r = cMat4::RotationZ(40);
    EXPECT_EQ(r.GetMat3(), cMat3::RotationZ(40));
    EXPECT_EQ(r.m[0][3], 0.0f);
    EXPECT_EQ(r.m[3][3], 1.0f);
    EXPECT_EQ(r.GetTranslation(), cVec3::Zero);
    // In A·B the left matrix acts first.
    cMat4 ab = cMat4::Translation(1, 0, 0) * cMat4::RotationZ(90);
    // The origin is first moved to (1,0,0), then the quarter turn about Z carries it to (0,1,0).
    ExpectNear(Point(cVec3::Zero, ab), cVec3(0, 1, 0), 1e-6f);
}

TEST(cMat4Build, RotationAndScalingAboutACentre)
{
    // (2,0) is one unit right of the centre (1,0). A quarter turn puts it one unit above, at
    // (1,1), and the centre itself stays fixed.
    cMat4 r = cMat4::RotationAt(cVec2(1, 0), 90);
    ExpectNear(Point(cVec3(2, 0, 0), r), cVec3(1, 1, 0), 1e-6f);
    ExpectNear(Point(cVec3(1, 0, 0), r), cVec3(1, 0, 0), 1e-6f);
    // (0,1,5) lies one unit along +Y from the centre (0,0,5). A quarter turn about X carries Y to
    // Z, giving (0,0,6). Column 3 stays zero, so the map is affine.
    cMat4 r3 = cMat4::RotationAt(cVec3(0, 0, 5), cVec3::AxisX, 90);
    ExpectNear(Point(cVec3(0, 1, 5), r3), cVec3(0, 0, 6), 1e-6f);
    EXPECT_EQ(r3.m[2][3], 0.0f);
    // (2,2) is offset (1,1) from the centre. Doubled, that is (2,2), and adding the centre back
    // gives (3,3). The 2D form scales z by 1.
    cMat4 s = cMat4::ScalingAt(cVec2(1, 1), 2);
    EXPECT_EQ(Point(cVec3(2, 2, 0), s), cVec3(3, 3, 0));
    EXPECT_EQ(Point(cVec3(1, 1, 0), s), cVec3(1, 1, 0));
    EXPECT_EQ(Point(cVec3(2, 2, 7), s), cVec3(3, 3, 7)); // z kept
    // Every overload is the same matrix as its general form.
    const cMat4 general = cMat4::ScalingAt(cVec3(1, 2, 0), cVec3(3, 4, 1));
    // The general form takes a centre and per-axis factors. The 2D and scalar overloads fill in z
    // factor 1 and centre z 0, and a single factor goes to every axis it covers.
    EXPECT_EQ(cMat4::ScalingAt(1, 2, 3, 4), general);
    EXPECT_EQ(cMat4::ScalingAt(cVec2(1, 2), 3, 4), general);
    EXPECT_EQ(cMat4::ScalingAt(cVec2(1, 2), cVec2(3, 4)), general);
    EXPECT_EQ(cMat4::ScalingAt(1, 2, 3), cMat4::ScalingAt(cVec3(1, 2, 0), cVec3(3, 3, 1)));
    EXPECT_EQ(cMat4::ScalingAt(cVec2(1, 2), 3), cMat4::ScalingAt(cVec3(1, 2, 0), cVec3(3, 3, 1)));
    EXPECT_EQ(cMat4::ScalingAt(cVec3(1, 2, 3), 2), cMat4::ScalingAt(cVec3(1, 2, 3), cVec3(2, 2, 2)));
    EXPECT_EQ(cMat4::ScalingAt(cVec3(1, 2, 3), 2, 3, 4), cMat4::ScalingAt(cVec3(1, 2, 3), cVec3(2, 3, 4)));
    // (2,3,4) is offset (1,1,1) from (1,2,3). Doubled and shifted back, it becomes (3,4,5).
    EXPECT_EQ(Point(cVec3(2, 3, 4), cMat4::ScalingAt(cVec3(1, 2, 3), 2)), cVec3(3, 4, 5));
    EXPECT_EQ(cMat4::Scaling(2), cMat4::Scaling(cVec3(2, 2, 2)));
    EXPECT_EQ(cMat4::Scaling(2, 3), cMat4::Scaling(cVec2(2, 3)));
    EXPECT_EQ(cMat4::Scaling(2, 3).m[2][2], 1.0f);
}

TEST(cMat4Build, DirectionalScaling)
{
    // A factor of 0 along Y through the origin flattens every point onto the plane y = 0.
    cMat4 flat = cMat4::ScalingAt(cVec3(0, 0, 0), cVec3(0, 1, 0), 0);
    EXPECT_EQ(Point(cVec3(3, 7, -2), flat), cVec3(3, 0, -2));
    // Distances from the plane through point across dir are multiplied by k.
    cVec3 dir = cVec3(1, 1, 0).Normalized(), at(1, 0, 0);
    cMat4 m = cMat4::ScalingAt(at, dir, 3);
    cMath::Randomize(2);
    for (int i = 0; i < 50; i++)
    {
        cVec3 v;
        v.RandRange1();
        // With k = 3, the part of v - at along dir grows by twice itself. That gives v + dir·2·((v
        // - at)·dir).
        cVec3 want = v + dir * (2.0f * (v - at).Dot(dir));
        ExpectNear(Point(v, m), want, 1e-5f);
    }
}

TEST(cMat4Build, PerspectiveDepthRange)
{
    // Depth runs from -1 at near (z = -1) to +1 at far (z = -100). m[2][3] = -1 copies -z into w.
    // At 90 degrees tan 45 = 1, so x = 1 at z = -1 lands on the edge.
    cMat4 p = cMat4::Perspective(90, 1, 1, 100);
    EXPECT_EQ(p.m[3][3], 0.0f);
    EXPECT_EQ(p.m[2][3], -1.0f);
    EXPECT_NEAR(Project(cVec3(0, 0, -1), p).z, -1.0f, 1e-6f);
    EXPECT_NEAR(Project(cVec3(0, 0, -100), p).z, 1.0f, 1e-6f);
    EXPECT_NEAR(Project(cVec3(1, 1, -1), p).x, 1.0f, 1e-6f); // 90 degrees: edge of the view
    // The infinite-far form offsets m[2][2] and m[3][2] by Epsilon. Projected depth then tends to
    // 1 - Epsilon as z goes to minus infinity and never reaches 1; at z = -1e6 it sits between
    // 0.9989 and 0.999.
    cMat4 inf = cMat4::PerspectiveInf(90, 1, 1);
    EXPECT_EQ(inf.m[2][2], cMath::Epsilon - 1.0f);
    EXPECT_EQ(inf.m[3][2], cMath::Epsilon - 2.0f);
    EXPECT_NEAR(Project(cVec3(0, 0, -1), inf).z, -1.0f, 1e-6f);
    float far = Project(cVec3(0, 0, -1e6f), inf).z;
    EXPECT_LT(far, 0.999f);
    EXPECT_GT(far, 0.9989f);
    // m[0][0] is the y scale divided by the aspect, so with aspect 2 it is half of m[1][1].
    cMat4 wide = cMat4::Perspective(60, 2, 0.5f, 50);
    EXPECT_NEAR(wide.m[0][0], wide.m[1][1] / 2, 1e-6f);
}

TEST(cMat4Build, OrthographicDepthRange)
{
    // Unlike Perspective, Ortho maps depth from 0 at near to 1 at far. Width and height 2 send
    // (1,1) to the corner (1,1).
    cMat4 o = cMat4::Ortho(2, 2, 1, 101);
    ExpectNear(Project(cVec3(1, 1, -1), o), cVec3(1, 1, 0), 1e-6f);
    EXPECT_NEAR(Project(cVec3(0, 0, -101), o).z, 1.0f, 1e-6f);
    EXPECT_EQ(o.m[3][3], 1.0f);
    // Box with x from -1 to 3, y from -2 to 6, near 2 and far 10. Its near-low corner maps to
    // (-1,-1,0) and its far-high corner to (1,1,1).
    cMat4 box = cMat4::Ortho(-1, 3, -2, 6, 2, 10);
    ExpectNear(Project(cVec3(-1, -2, -2), box), cVec3(-1, -1, 0), 1e-6f);
    ExpectNear(Project(cVec3(3, 6, -10), box), cVec3(1, 1, 1), 1e-6f);
    // Bounds z from -10 to -2 become near 2 and far 10, because the view looks down -Z.
    EXPECT_EQ(cMat4::Ortho(cBounds(cVec3(-1, -1, -10), cVec3(1, 1, -2))), cMat4::Ortho(-1, 1, -1, 1, 2, 10));
}

TEST(cMat4Build, CubeFacesLookAlongTheirAxes)
{
    const cVec3 p(1, 2, 3);
    const cVec3 gl[6] = {cVec3::AxisX,    cVec3::AxisNegX, cVec3::AxisY,
                         cVec3::AxisNegY, cVec3::AxisZ,    cVec3::AxisNegZ};
    // For each face and each table, a point two units ahead must project to the image centre with
    // depth inside (-1, 1).
    for (int face = 0; face < 6; face++)
    {
        for (int k = 0; k < 2; k++)
        {
            bool isGl = k == 0;
            // The DX table swaps each pair of faces.
            cVec3 fwd = isGl ? gl[face] : -gl[face];
            cMat4 m = cMat4::CubeViewProjection(p, face, 50, isGl);
            cVec3 c = Project(p + fwd * 2.0f, m);
            EXPECT_NEAR(c.x, 0.0f, 1e-6f) << face << " gl " << isGl;
            EXPECT_NEAR(c.y, 0.0f, 1e-6f) << face << " gl " << isGl;
            EXPECT_GT(c.z, -1.0f);
            EXPECT_LT(c.z, 1.0f);
            // Near plane at 0.01 maps to depth -1.
            EXPECT_NEAR(Project(p + fwd * 0.01f, m).z, -1.0f, 1e-3f);
        }
    }
    // On GL face 0, looking along +X, a point one unit ahead projects to x exactly 0.
    cMat4 m = cMat4::CubeViewProjection(p, 0, 50, true);
    EXPECT_NEAR(Project(p + cVec3::AxisX, m).x, 0.0f, 0);
    // A face outside 0..5 reads no table: identity.
    EXPECT_EQ(cMat4::CubeViewProjection(p, 6, 50, true), cMat4::Identity);
    // Face -1 also reads no table, so the result is identity.
    EXPECT_EQ(cMat4::CubeViewProjection(p, -1, 50, false), cMat4::Identity);
}

// The elements of a view-projection written out from its right R, up U and
// forward F, position p, x and y scales a and b and depth terms D and E.
cMat4 WrittenOut(const cVec3& R, const cVec3& U, const cVec3& F, const cVec3& p, float a, float b, float D,
                 float E)
{
    // Columns 0 and 1 are right and up times their scales. Column 2 is the backward axis times D,
    // and column 3 is F, so w becomes the depth ahead of the eye.
    cMat4 m;
    for (int i = 0; i < 3; i++)
    {
        m.m[i][0] = R[i] * a;
        m.m[i][1] = U[i] * b;
        m.m[i][2] = -F[i] * D;
        m.m[i][3] = F[i];
    }
    // Row 3 moves the eye to the origin. It makes w = F·(x - p), the distance ahead of the eye,
    // and adds E to the depth.
    m.m[3][0] = -R.Dot(p) * a;
    m.m[3][1] = -U.Dot(p) * b;
    m.m[3][2] = F.Dot(p) * D + E;
    m.m[3][3] = -F.Dot(p);
    return m;
}

void ExpectClose(const cMat4& got, const cMat4& want, const char* what)
{
    // The tolerance is relative, 1e-5·(1 + |want|), so large depth terms get proportionally more
    // room.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(got.m[i][j], want.m[i][j], 1e-5f * (1.0f + std::fabs(want.m[i][j])))
                << what << " [" << i << "][" << j << "]";
}

// Both face tables as rows right, up, backward, typed in independently of the
// code: a flipped up or right would still centre the forward point but mirror
// the image, so every element is compared.
TEST(cMat4Build, CubeFacesMatchTheWrittenOutFormulaForBothTables)
{
    const float kGL[6][9] = {{0, 0, -1, 0, -1, 0, -1, 0, 0}, {0, 0, 1, 0, -1, 0, 1, 0, 0},
                             {1, 0, 0, 0, 0, 1, 0, -1, 0},   {1, 0, 0, 0, 0, -1, 0, 1, 0},
                             {1, 0, 0, 0, -1, 0, 0, 0, -1},  {-1, 0, 0, 0, -1, 0, 0, 0, 1}};
    const float kDX[6][9] = {{0, 0, 1, 0, -1, 0, 1, 0, 0},  {0, 0, -1, 0, -1, 0, -1, 0, 0},
                             {-1, 0, 0, 0, 0, 1, 0, 1, 0},  {-1, 0, 0, 0, 0, -1, 0, -1, 0},
                             {-1, 0, 0, 0, -1, 0, 0, 0, 1}, {1, 0, 0, 0, -1, 0, 0, 0, -1}};
    const cVec3 p(1.5f, -2, 3);
    // At 90 degrees, w = 1/tan 45 = 1. D = (f+n)/(n-f) and E = 2nf/(n-f), with near n = 0.01 and
    // far f = zFar.
    const float zFar = 40, w = 1.0f / std::tan(90 * cMath::RadsPerDeg * 0.5f);
    const float D = (zFar + 0.01f) / (0.01f - zFar), E = 0.02f * zFar / (0.01f - zFar);
    for (int face = 0; face < 6; face++)
        for (bool gl : {true, false})
        {
            const float* o = gl ? kGL[face] : kDX[face];
            const cVec3 R(o[0], o[1], o[2]), U(o[3], o[4], o[5]), F(-o[6], -o[7], -o[8]);
            const std::string what = "face " + std::to_string(face) + (gl ? " GL" : " DX");
            ExpectClose(cMat4::CubeViewProjection(p, face, zFar, gl), WrittenOut(R, U, F, p, w, w, D, E),
                        what.c_str());
        }
}

TEST(cMat4Build, LookAtMatchesTheWrittenOutFormula)
{
    cMath::Randomize(33);
    for (int n = 0; n < 100; n++)
    {
        cVec3 eye, target;
        eye.RandRange1();
        target.RandRange1();
        eye *= 10.0f;
        target *= 10.0f;
        const float fovY = 30 + 60 * cMath::Rand01(), aspect = 0.5f + cMath::Rand01(), zn = 0.1f, zf = 90;
        // Forward runs from eye to target, right is forward × Y, and up is right × forward, each
        // normalised. The x scale is 1/(aspect·tan), the y scale 1/tan.
        const cVec3 F = (target - eye).Normalized();
        const cVec3 R = F.Cross(cVec3::AxisY).Normalized();
        const cVec3 U = R.Cross(F).Normalized();
        const float t = std::tan(fovY * cMath::RadsPerDeg * 0.5f);
        const cMat4 want =
            WrittenOut(R, U, F, eye, 1 / (aspect * t), 1 / t, (zn + zf) / (zn - zf), 2 * zn * zf / (zn - zf));
        ExpectClose(cMat4::LookAtViewProjection(eye, target, fovY, aspect, zn, zf), want, "look-at");
    }
    // A target straight above the eye has no right or up: those columns are zero.
    cMat4 up = cMat4::LookAtViewProjection(cVec3::Zero, cVec3(0, 5, 0), 60, 1, 0.1f, 90);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(up.m[i][0], 0.0f);
        EXPECT_EQ(up.m[i][1], 0.0f);
    }
}

TEST(cMat4Build, LookAtViewProjection)
{
    cVec3 eye(1, 2, 3);
    // Looking straight down -Z, the view rotation is identity. The result must then equal the
    // translation times the perspective exactly.
    cMat4 m = cMat4::LookAtViewProjection(eye, eye + cVec3(0, 0, -1), 60, 1.5f, 0.5f, 80);
    EXPECT_EQ(m, cMat4::Translation(-eye) * cMat4::Perspective(60, 1.5f, 0.5f, 80));
    cVec3 target(-4, 0, 7);
    cMat4 l = cMat4::LookAtViewProjection(eye, target, 60, 1, 0.5f, 80);
    // Whatever the target, it must project to the image centre.
    cVec3 c = Project(target, l);
    EXPECT_NEAR(c.x, 0.0f, 1e-5f);
    EXPECT_NEAR(c.y, 0.0f, 1e-5f);
}

TEST(cMat4Query, InverseRefusalInPlaceAndRandom)
{
    cMat4 out;
    // A translation's inverse is the negated translation.
    ASSERT_TRUE(cMat4::Invert(cMat4::Translation(1, 2, 3), &out));
    EXPECT_EQ(out, cMat4::Translation(-1, -2, -3));
    cMat4 keep = cMat4::Scaling(7);
    // A refused inversion leaves the output untouched, still Scaling(7).
    EXPECT_FALSE(cMat4::Invert(cMat4::Zero, &keep));
    EXPECT_EQ(keep, cMat4::Scaling(7));
    // A determinant of 1e-15 is refused.
    cMat4 tiny = cMat4::Scaling(1e-5f, 1e-5f, 1e-5f) * cMat4::Scaling(1, 1, 1); // det 1e-15
    EXPECT_FALSE(cMat4::Invert(tiny, &keep));
    EXPECT_EQ(cMat4::Scaling(2, 3, 4).Determinant(), 24.0f);
    cMath::Randomize(30);
    for (int i = 0; i < 200; i++)
    {
        cMat4 m;
        // Adding 2 on the diagonal pushes the random matrices away from singular, so every one
        // must invert.
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                m.m[r][c] = cMath::RandRange1() + (r == c ? 2.0f : 0.0f);
        cMat4 inv;
        ASSERT_TRUE(cMat4::Invert(m, &inv));
        ExpectNear(m * inv, cMat4::Identity, 1e-5f, "M * inverse");
        cMat4 same = m;
        ASSERT_TRUE(cMat4::Invert(same, &same));
        EXPECT_EQ(same, inv);
    }
}

// Reference of the precision rule, written straight from the cofactor
// definition: 2x2 minors of two rows in float, widened; the rest in double.
bool ReferenceInvert(const cMat4& src, cMat4* out, double* detOut)
{
    const float(*a)[4] = src.m;
    // Each 2x2 minor is computed in float and only then widened to double. This is the precision
    // step Invert must copy exactly.
    auto minor2 = [&](int r0, int r1, int c0, int c1)
    { return (double)(a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]); };
    double c[4][4];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
        {
            int rows[3], cols[3], nr = 0, nc = 0;
            for (int k = 0; k < 4; k++)
            {
                if (k != i) rows[nr++] = k;
                if (k != j) cols[nc++] = k;
            }
            // Expand the 3x3 minor along its first row when i >= 2 (its 2x2
            // terms then come from rows 0 and 1), else along its last row.
            int er = i < 2 ? rows[0] : rows[2];
            int o0 = i < 2 ? rows[1] : rows[0], o1 = i < 2 ? rows[2] : rows[1];
            // Expands the 3x3 minor along row er in double, with the float 2x2 minors of the other
            // two rows.
            double m3 = (double)a[er][cols[0]] * minor2(o0, o1, cols[1], cols[2]) -
                        (double)a[er][cols[1]] * minor2(o0, o1, cols[0], cols[2]) +
                        (double)a[er][cols[2]] * minor2(o0, o1, cols[0], cols[1]);
            c[i][j] = ((i + j) % 2 ? -1.0 : 1.0) * m3;
        }
    // The determinant is expanded along row 0 with the double cofactors. It is returned even on
    // refusal, so the test can compare Determinant.
    double det = (double)a[0][0] * c[0][0] + (double)a[0][1] * c[0][1] + (double)a[0][2] * c[0][2] +
                 (double)a[0][3] * c[0][3];
    *detOut = det;
    // Refuses with the same threshold constant the library uses, compared in double.
    if (std::fabs(det) <= (double)cMath::MatrixInvertEpsilon) return false;
    double r = 1.0 / det;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            out->m[i][j] = (float)(c[j][i] * r);
    return true;
}

TEST(cMat4Query, InverseFollowsTheMixedPrecisionRuleBitForBit)
{
    cMath::Randomize(31);
    // 500 matrices with entries scaled by 10. Refusal must agree, Determinant must equal the
    // reference rounded to float, and every inverse element must match bit for bit.
    for (int n = 0; n < 500; n++)
    {
        cMat4 m;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                m.m[r][c] = cMath::RandRange1() * 10.0f;
        cMat4 want, got;
        double det;
        bool ok = ReferenceInvert(m, &want, &det);
        ASSERT_EQ(cMat4::Invert(m, &got), ok);
        EXPECT_EQ(m.Determinant(), (float)det);
        if (!ok) continue;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                ASSERT_EQ(got.m[r][c], want.m[r][c]) << n << " [" << r << "][" << c << "]";
    }
}

// Bulk point transforms keep the matrix in locals; they answer bit for bit as
// the form that reads it through memory for every point, in both precisions,
// over projections, affine maps, random matrices of every magnitude and
// points with zeros, subnormals, infinities and NaNs (w of 0, 1 and below).
// A NaN matches any NaN: which operand's sign a NaN result carries depends
// on the register order the compiler picks, not on the arithmetic.
template <class T> bool Same(T a, T b)
{
    // memcmp compares bits, so 0 and -0 differ and infinities must match in sign.
    return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, sizeof a) == 0;
}

template <class V, class M> void TransformReadingMemory(V* points, int n, const M& m)
{
    using T = decltype(points[0].x);
    for (int i = 0; i < n; i++)
    {
        V& p = points[i];
        // Reads every element through m for each point, with the same order of additions as the
        // reference form.
        T x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
        T y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
        T z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
        const T w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
        // When w is exactly 1 the divide is skipped, so affine maps are not scaled. A w of 0 gives
        // infinities or NaNs.
        if (w != T(1))
        {
            const T inv = T(1) / w;
            x *= inv;
            y *= inv;
            z *= inv;
        }
        p = V(x, y, z);
    }
}

template <class V, class M> void ExpectTransformsAsReadingMemory()
{
    using T = decltype(V().x);
    // A fixed seed makes the matrices and points the same on every run.
    std::mt19937 rng(41);
    // Any magnitude from 1e-38 to 1e38 with either sign, and now and then a special value.
    auto any = [&rng]
    {
        const T specials[] = {T(0),
                              -T(0),
                              T(1),
                              -T(1),
                              std::numeric_limits<T>::infinity(),
                              -std::numeric_limits<T>::infinity(),
                              std::numeric_limits<T>::quiet_NaN(),
                              std::numeric_limits<T>::denorm_min(),
                              T(1e-40f),
                              T(3e38f)};
        // About one draw in 16 picks a special value, including signed zeros, infinities, NaN and
        // subnormals.
        if (rng() % 16 == 0) return specials[rng() % 10];
        const T mantissa = T(1) + T(rng() % 1000000) / T(1000000);
        // The mantissa lies in [1, 2). rng() % 77 - 38 gives exponents from -38 to 38, and a
        // double sign draw follows.
        const T value = mantissa * std::pow(T(10), T(static_cast<int>(rng() % 77) - 38));
        return rng() % 2 ? value : -value;
    };
    // Multiples of 1/8 between -125 and 125, all exactly representable.
    auto nice = [&rng] { return T(static_cast<int>(rng() % 2001) - 1000) / T(8); };
    std::vector<M> matrices = {
        M::Identity,
        M::Perspective(60, 1.5f, 0.1f, 100) * M::Translation(0, 0, -0.5f),
        M::PerspectiveInf(90, 1, 1),
        M::Ortho(-3, 5, -2, 7, 0.5f, 40),
        M::LookAtViewProjection(V(3, 4, 5), V(-1, 0, 2), 70, 1.25f, 0.2f, 300),
        M::CubeViewProjection(V(1, 2, 3), 4, 50, true),
        M::RotationAt(V(1, -2, 3), V(0.6f, 0, 0.8f), 33) * M::Scaling(2, 0.5f, -3),
        M::Zero,
    };
    for (int k = 0; k < 48; k++)
    {
        M m;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                m.m[r][c] = k % 3 ? any() : nice();
        // Every fourth random matrix gets column 3 set to (0,0,0,1), so w stays 1 and the divide
        // is skipped.
        if (k % 4 == 0) m.m[0][3] = m.m[1][3] = m.m[2][3] = T(0), m.m[3][3] = T(1); // affine: w stays 1
        matrices.push_back(m);
    }
    std::vector<V> points(4096);
    for (size_t i = 0; i < points.size(); i++)
        points[i] = i % 2 ? V(any(), any(), any()) : V(nice(), nice(), nice());
    for (size_t k = 0; k < matrices.size(); k++)
    {
        // Both copies start from the same points, one run through the library and one through the
        // reference.
        std::vector<V> got = points, want = points;
        V::TransformCoordinate(got.data(), static_cast<int>(got.size()), matrices[k]);
        TransformReadingMemory(want.data(), static_cast<int>(want.size()), matrices[k]);
        int differ = 0;
        for (size_t i = 0; i < points.size(); i++)
            differ += !Same(got[i].x, want[i].x) || !Same(got[i].y, want[i].y) || !Same(got[i].z, want[i].z);
        EXPECT_EQ(differ, 0) << "matrix " << k;
    }
}

TEST(cMat4Query, BulkTransformAnswersBitForBitAsReadingTheMatrixPerPoint)
{
    ExpectTransformsAsReadingMemory<cVec3, cMat4>();
    // Runs once in float and once in double precision.
    ExpectTransformsAsReadingMemory<dVec3, dMat4>();
}

TEST(cMat4Query, NormalMatrixInvertsTheScaleAndFallsBackToIdentity)
{
    // The expected normal matrix holds the reciprocal scales, 1/2, 1/4 and 1/8, on the diagonal.
    cMat3 n = cMat4::Scaling(2, 4, 8).ToNormalMatrix();
    EXPECT_EQ(n, cMat3(0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f));
    // With a zero linear part there is nothing to invert, and the result falls back to identity.
    cMat4 flat = cMat4::Translation(1, 2, 3);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            flat.m[i][j] = 0;
    EXPECT_EQ(flat.ToNormalMatrix(), cMat3::Identity);
}

TEST(cMat4Query, RotationReadsAndWritesTheLinearPartOnly)
{
    // The translation does not change the quaternion of the linear part.
    cMat4 rt = cMat4::RotationXYZ(10, 20, 30) * cMat4::Translation(5, 6, 7);
    cQuat q = rt.ToQuat();
    cQuat w = cMat3::RotationXYZ(10, 20, 30).ToQuat();
    EXPECT_EQ(q, w);
    cMat4 t = cMat4::Translation(1, 2, 3);
    // SetRotation writes the upper 3x3, resets column 3 to (0,0,0,1) and keeps the translation.
    t.m[0][3] = 5; // column 3 gets reset
    t.SetRotation(cAngles(10, 20, 30));
    EXPECT_EQ(t.GetTranslation(), cVec3(1, 2, 3));
    EXPECT_EQ(t.GetMat3(), cMat3::RotationXYZ(10, 20, 30));
    EXPECT_EQ(t.m[0][3], 0.0f);
    EXPECT_EQ(t.m[3][3], 1.0f);
    cAngles a = t.GetRotation();
    EXPECT_NEAR(a.x, 10, 1e-4f);
    EXPECT_NEAR(a.y, 20, 1e-4f);
    EXPECT_NEAR(a.z, 30, 1e-4f);
}

TEST(cMat4Text, ToStringReprStreamAndState)
{
    cMat4 m = cMat4::Translation(1, 2.5f, 3);
    // One decimal per element, in row order, so the translation appears in the last four values.
    EXPECT_STREQ(m.ToString(1).c_str(), "1.0 0.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 0.0 1.0 0.0 1.0 2.5 3.0 1.0");
    EXPECT_EQ(cMat4::Identity.__repr__().substr(0, 14), "1.0000 0.0000 ");
    std::ostringstream os;
    os << m;
    EXPECT_EQ(os.str(), "[1,0,0,0, 0,1,0,0, 0,0,1,0, 1,2.5,3,1]");
    cMat4 n = cMat4::Zero;
    n.__setstate__(m.__getstate__());
    EXPECT_EQ(n, m);
}

} // namespace
