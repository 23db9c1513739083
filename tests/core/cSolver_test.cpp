// Numeric solvers: root tables for the quadratic and cubic, the triple root,
// eigen decomposition checked by M·v = λ·v on random symmetric matrices, the
// plane fit on generated planes and the even-odd polygon test.
#include "core/cSolver.h"
#include "core/cMat3.h"
#include "core/cMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace quorl;

TEST(cSolver, GetRoots2Table)
{
    struct Case
    {
        float a, b, c;
        int result;
        float r0, r1;
    } cases[] = {
        {1, -3, 2, 2, 2, 1},                      // unsorted: q / a first
        {1, 2, 1, 1, -1, 0},  {1, 0, 1, 0, 0, 1}, // complex pair: real part, imaginary part
        {2, 4, 10, 0, -1, 2},                     // (-4 ± sqrt(16 - 80)) / 4 = -1 ± 2i
        {0, 2, -4, -1, 2, 0}, {0, 0, 5, -2, 0, 0}, {0, 0, 0, -3, 0, 0}, {1, 3, 2, 2, -2, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        float roots[2] = {99, 99};
        ASSERT_EQ(cSolver::GetRoots2(c.a, c.b, c.c, roots), c.result);
        if (c.result >= 0 || c.result == -1)
        {
            EXPECT_FLOAT_EQ(roots[0], c.r0);
        }
        if (c.result == 2 || c.result == 0)
        {
            EXPECT_FLOAT_EQ(roots[1], c.r1);
        }
        if (c.result <= -2)
        {
            EXPECT_EQ(roots[0], 99);
        }
    }
}

TEST(cSolver, GetLowestPositiveRoot2)
{
    float r = -7;
    EXPECT_TRUE(cSolver::GetLowestPositiveRoot2(1, -3, 2, 10, &r));
    EXPECT_FLOAT_EQ(r, 1);
    r = -7;
    EXPECT_FALSE(cSolver::GetLowestPositiveRoot2(1, -3, 2, 1, &r)); // bounds are exclusive
    EXPECT_EQ(r, -7);
    EXPECT_TRUE(cSolver::GetLowestPositiveRoot2(1, -3, 2, 1.5f, &r));
    EXPECT_FLOAT_EQ(r, 1);
    EXPECT_TRUE(cSolver::GetLowestPositiveRoot2(1, -1, -2, 10, &r)); // -1 and 2
    EXPECT_FLOAT_EQ(r, 2);
    EXPECT_FALSE(cSolver::GetLowestPositiveRoot2(1, 0, 1, 10, &r));
    EXPECT_FALSE(cSolver::GetLowestPositiveRoot2(0, 1, -1, 10, &r)); // no linear case
    EXPECT_TRUE(cSolver::GetLowestPositiveRoot2(1, -4, 4, 10, &r));  // double root 2
    EXPECT_FLOAT_EQ(r, 2);
    EXPECT_FALSE(cSolver::GetLowestPositiveRoot2(1, 4, 4, 10, &r)); // double root -2
}

TEST(cSolver, GetRoots3)
{
    float roots[3] = {0, 0, 0};
    ASSERT_EQ(cSolver::GetRoots3(-6, 11, -6, roots), 3);
    EXPECT_NEAR(roots[0], 1, 1e-4);
    EXPECT_NEAR(roots[1], 3, 1e-4);
    EXPECT_NEAR(roots[2], 2, 1e-4);

    ASSERT_EQ(cSolver::GetRoots3(0, 0, -1, roots), 1); // x³ = 1
    EXPECT_NEAR(roots[0], 1, 1e-6);
    EXPECT_NEAR(roots[1], -0.5, 1e-6);
    EXPECT_NEAR(roots[2], 0.8660254, 1e-6);

    ASSERT_EQ(cSolver::GetRoots3(0, 0, 1, roots), 1);
    EXPECT_NEAR(roots[0], -1, 1e-6);

    // Triple roots: x³ = 0 and (x - 2)³ give -a/3 three times, not NaN.
    ASSERT_EQ(cSolver::GetRoots3(0, 0, 0, roots), 3);
    for (float r : roots)
        EXPECT_EQ(r, 0.0f);
    ASSERT_EQ(cSolver::GetRoots3(-6, 12, -8, roots), 3);
    for (float r : roots)
        EXPECT_NEAR(r, 2, 1e-3);
}

TEST(cSolver, EigenSolveOfDiagonalAndIdentityMultiples)
{
    float values[3];
    cVec3 vectors[3];
    ASSERT_TRUE(cSolver::EigenSolve(cMat3::Scaling(1, 2, 3), values, vectors));
    EXPECT_NEAR(values[0], 1, 1e-4);
    EXPECT_NEAR(values[1], 3, 1e-4);
    EXPECT_NEAR(values[2], 2, 1e-4);
    EXPECT_NEAR(std::fabs(vectors[1].z), 1, 1e-4); // value 3
    // Values 1 and 2 have no z component: taken from the next row that does not vanish.
    EXPECT_NEAR(std::fabs(vectors[0].x), 1, 1e-3);
    EXPECT_NEAR(std::fabs(vectors[2].y), 1, 1e-3);

    ASSERT_TRUE(cSolver::EigenSolve(cMat3::Scaling(4.0f), values, nullptr));
    for (float v : values)
        EXPECT_NEAR(v, 4, 1e-4);
    // Outputs may be null.
    EXPECT_TRUE(cSolver::EigenSolve(cMat3::Scaling(1, 2, 3), nullptr, nullptr));
}

TEST(cSolver, EigenSolveSatisfiesTheEigenEquationOnRandomSymmetricMatrices)
{
    cMath::Randomize(1234);
    int solved = 0;
    for (int n = 0; n < 200; n++)
    {
        cMat3 m;
        for (int i = 0; i < 3; i++)
            for (int j = i; j < 3; j++)
                m.m[i][j] = m.m[j][i] = cMath::RandRange1() * 5.0f;
        float values[3];
        cVec3 vectors[3];
        if (!cSolver::EigenSolve(m, values, vectors)) continue; // rounding may lose a real root
        solved++;
        for (int k = 0; k < 3; k++)
        {
            const cVec3 mv = vectors[k] * m;
            const cVec3 lv = vectors[k] * values[k];
            EXPECT_NEAR(vectors[k].Length(), 1, 1e-3);
            EXPECT_LT((mv - lv).Length(), 0.05f) << "matrix " << n << " value " << values[k];
        }
        // The trace is the sum of the eigenvalues.
        EXPECT_NEAR(values[0] + values[1] + values[2], m.m[0][0] + m.m[1][1] + m.m[2][2], 1e-3);
    }
    EXPECT_GT(solved, 150);
}

TEST(cSolver, ApproximatePointsFitsAPlane)
{
    cMath::Randomize(99);
    std::vector<cVec3> pts;
    for (int i = 0; i < 50; i++)
    {
        float x = cMath::RandRange1() * 10, y = cMath::RandRange1() * 10;
        pts.push_back(cVec3(x, y, 0.5f * x + 2.0f * y + 10.0f));
    }
    cVec3 centre, normal;
    ASSERT_TRUE(cSolver::ApproximatePoints(pts.data(), (int)pts.size(), &centre, &normal, 0.01f));
    const cVec3 expected = cVec3(0.5f, 2.0f, -1.0f).Normalized();
    EXPECT_NEAR(std::fabs(normal.Dot(expected)), 1, 1e-3);
    EXPECT_NEAR(normal.Length(), 1, 1e-4);
    EXPECT_NEAR(centre.z, 0.5f * centre.x + 2.0f * centre.y + 10.0f, 1e-2);
}

TEST(cSolver, ApproximatePointsShortcutsAndFailures)
{
    cVec3 centre, normal;
    const cVec3 sameX[] = {{3, 0, 0}, {3, 1, 5}, {3, 7, 2}, {3, 2, 2}};
    ASSERT_TRUE(cSolver::ApproximatePoints(sameX, 4, &centre, &normal, 0.001f));
    EXPECT_EQ(normal, cVec3::AxisX);
    EXPECT_FLOAT_EQ(centre.x, 3);
    const cVec3 sameY[] = {{0, 2, 0}, {1, 2.0005f, 0}, {0, 2, 1}};
    ASSERT_TRUE(cSolver::ApproximatePoints(sameY, 3, &centre, &normal, 0.001f));
    EXPECT_EQ(normal, cVec3::AxisY); // extent 0.0005 is not above the tolerance
    const cVec3 sameZ[] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    ASSERT_TRUE(cSolver::ApproximatePoints(sameZ, 3, &centre, &normal, 0.001f));
    EXPECT_EQ(normal, cVec3::AxisZ);

    EXPECT_FALSE(cSolver::ApproximatePoints(sameX, 2, &centre, &normal, 0.001f));
    EXPECT_EQ(normal, cVec3::Zero);

    // The vertical plane x = y: answered with its real normal, never a zero one.
    std::vector<cVec3> diag;
    for (int i = 0; i < 5; i++)
        for (int k = 0; k < 5; k++)
            diag.push_back(cVec3((float)i, (float)i, (float)k));
    ASSERT_TRUE(cSolver::ApproximatePoints(diag.data(), (int)diag.size(), &centre, &normal, 0.001f));
    EXPECT_NEAR(normal.Length(), 1, 1e-3);
    EXPECT_NEAR(std::fabs(normal.Dot(cVec3(1, -1, 0).Normalized())), 1, 1e-3);

    // Collinear points: any plane through the line fits; a true answer must
    // carry a unit normal across the line, a false one a zero normal.
    std::vector<cVec3> line;
    for (int i = 0; i < 10; i++)
        line.push_back(cVec3((float)i, 2.0f * i, 3.0f * i));
    if (cSolver::ApproximatePoints(line.data(), (int)line.size(), &centre, &normal, 0.001f))
    {
        EXPECT_NEAR(normal.Length(), 1, 1e-3);
        EXPECT_NEAR(normal.Dot(cVec3(1, 2, 3).Normalized()), 0, 1e-2);
    }
    else
    {
        EXPECT_EQ(normal, cVec3::Zero);
    }
}

TEST(cSolver, PointInPolygon)
{
    cList<cVec2> square;
    square.Add(cVec2(0, 0));
    square.Add(cVec2(1, 0));
    square.Add(cVec2(1, 1));
    square.Add(cVec2(0, 1));
    EXPECT_TRUE(cSolver::PointInPolygon(square, cVec2(0.5f, 0.5f)));
    EXPECT_FALSE(cSolver::PointInPolygon(square, cVec2(1.5f, 0.5f)));
    EXPECT_FALSE(cSolver::PointInPolygon(square, cVec2(-0.5f, 0.5f)));
    EXPECT_FALSE(cSolver::PointInPolygon(square, cVec2(0.5f, 1.5f)));

    // A concave "U": the notch is outside.
    cList<cVec2> u;
    for (cVec2 p : {cVec2(0, 0), cVec2(3, 0), cVec2(3, 3), cVec2(2, 3), cVec2(2, 1), cVec2(1, 1), cVec2(1, 3),
                    cVec2(0, 3)})
        u.Add(p);
    EXPECT_TRUE(cSolver::PointInPolygon(u, cVec2(0.5f, 2)));
    EXPECT_FALSE(cSolver::PointInPolygon(u, cVec2(1.5f, 2)));
    EXPECT_TRUE(cSolver::PointInPolygon(u, cVec2(1.5f, 0.5f)));

    cList<cVec2> one;
    one.Add(cVec2(0, 0));
    EXPECT_FALSE(cSolver::PointInPolygon(one, cVec2(0, 0)));
    cList<cVec2> none;
    EXPECT_FALSE(cSolver::PointInPolygon(none, cVec2(0, 0)));
}
