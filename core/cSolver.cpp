// Quadratic and cubic roots, symmetric 3x3 eigen decomposition, plane fit and
// point-in-polygon, all in single precision. A triple cubic root gives -a/3
// three times; an eigenvector whose defining row vanishes is taken from the
// next row that does not vanish; a plane fit without a normal answers false.
#include "core/cSolver.h"
#include "core/cBounds.h"
#include "core/cMat3.h"
#include "core/tMathTraits.h"

#include <cassert>
#include <cmath>

namespace quorl
{

int cSolver::GetRoots2(float a, float b, float c, float* roots)
{
    if (a == 0.0f)
    {
        if (b != 0.0f)
        {
            roots[0] = -c / b;
            return -1;
        }
        return c == 0.0f ? -3 : -2;
    }
    const float d = b * b + (-4.0f) * a * c;
    if (d == 0.0f)
    {
        roots[0] = -b / (a + a);
        return 1;
    }
    if (d < 0.0f)
    {
        roots[0] = -b * (0.5f / a);
        roots[1] = (0.5f / a) * std::sqrt(-d);
        return 0;
    }
    const float s = std::sqrt(d);
    const float q = b >= 0.0f ? -0.5f * (b + s) : -0.5f * (b - s);
    roots[0] = q / a;
    roots[1] = c / q;
    return 2;
}

bool cSolver::GetLowestPositiveRoot2(float a, float b, float c, float maxR, float* root)
{
    float r[2];
    const int n = GetRoots2(a, b, c, r); // 0 or less: no real roots of a true quadratic
    if (n <= 0) return false;
    float r0 = r[0], r1 = n == 1 ? r[0] : r[1];
    if (r1 < r0) cMath::Swap(r0, r1);
    if (r0 > 0.0f && r0 < maxR)
    {
        *root = r0;
        return true;
    }
    if (r1 > 0.0f && r1 < maxR)
    {
        *root = r1;
        return true;
    }
    return false;
}

int cSolver::GetRoots3(float a, float b, float c, float* roots)
{
    const float Q = (a * a - 3.0f * b) / 9.0f;
    const float R = (a * (2.0f * a * a - 9.0f * b) + 27.0f * c) / 54.0f;
    const float Q3 = Q * Q * Q;
    const float R2 = R * R;
    const float a3 = a / 3.0f;
    if (Q3 >= R2)
    {
        // Q3 = 0 here means Q = R = 0: a triple root, where t would be 0/0.
        const float sq = std::sqrt(Q3);
        const float theta = sq == 0.0f ? 0.0f : detail::ClampedAcos(R / sq);
        const float k = -2.0f * std::sqrt(Q);
        roots[0] = k * std::cos(theta / 3.0f) - a3;
        roots[1] = k * std::cos((theta + cMath::TwoPi) / 3.0f) - a3;
        roots[2] = k * std::cos((theta - cMath::TwoPi) / 3.0f) - a3;
        return 3;
    }
    const float sign = R >= 0.0f ? 1.0f : -1.0f;
    const float A = -sign * std::pow(std::fabs(R) + std::sqrt(R2 - Q3), 0.33333334f);
    const float B = A != 0.0f ? Q / A : 0.0f;
    roots[0] = A + B - a3;
    roots[1] = -(A + B) / 2.0f - a3;
    const float im = 0.8660254f * std::fabs(A - B);
    if (im != 0.0f)
    {
        roots[2] = im;
        return 1;
    }
    return 2;
}

bool cSolver::EigenSolve(const cMat3& m, float* values, cVec3* vectors)
{
    const float T = m.m[0][0] + m.m[1][1] + m.m[2][2];
    const float S = m.m[0][0] * m.m[1][1] + m.m[0][0] * m.m[2][2] + m.m[1][1] * m.m[2][2] -
                    m.m[1][2] * m.m[2][1] - m.m[0][1] * m.m[1][0] - m.m[0][2] * m.m[2][0];
    const float D = m.Determinant();
    float roots[3];
    if (GetRoots3(-T, S, -D, roots) != 3) return false;
    if (values)
        for (int i = 0; i < 3; i++)
            values[i] = roots[i];
    if (vectors)
    {
        const cMat3 m2 = m * m;
        float f2 = 0.0f; // squared Frobenius norm: the scale of the rows below
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                f2 += m.m[r][c] * m.m[r][c];
        const float vanish = f2 * 1e-5f;
        for (int i = 0; i < 3; i++)
        {
            const float l = roots[i];
            const float k1 = l - T, k0 = l * l - T * l + S;
            // Every row of m² + (λ - T)m + (λ² - Tλ + S)I is a multiple of the
            // eigenvector; take the third unless it vanishes, then the second,
            // then the first. In float a row that vanishes exactly comes out as
            // rounding noise, so "vanishes" is measured against the size of the
            // matrix's squared terms; a repeated eigenvalue leaves every row at
            // noise level and gives the zero vector.
            cVec3 v(0.0f, 0.0f, 0.0f);
            for (int r = 2; r >= 0; r--)
            {
                cVec3 row(m2.m[r][0] + k1 * m.m[r][0], m2.m[r][1] + k1 * m.m[r][1],
                          m2.m[r][2] + k1 * m.m[r][2]);
                row[r] += k0;
                const float len = row.Length();
                if (len > 0.0f && len > vanish)
                {
                    v = row * (1.0f / len);
                    break;
                }
            }
            vectors[i] = v;
        }
    }
    return true;
}

bool cSolver::ApproximatePoints(const cVec3* points, int count, cVec3* centre, cVec3* normal, float tolerance)
{
    assert(centre && normal);
    if (!centre || !normal) return false;
    *centre = cVec3::Zero;
    *normal = cVec3::Zero;
    if (count < 3 || !points) return false;
    cVec3 sum = cVec3::Zero;
    for (int i = 0; i < count; i++)
        sum += points[i];
    *centre = sum * (1.0f / (float)count);

    const cBounds box = cBounds::FromPoints(points, count);
    if (!(std::fabs(box.Max.x - box.Min.x) > tolerance))
    {
        *normal = cVec3::AxisX;
        return true;
    }
    if (!(std::fabs(box.Max.y - box.Min.y) > tolerance))
    {
        *normal = cVec3::AxisY;
        return true;
    }
    if (!(std::fabs(box.Max.z - box.Min.z) > tolerance))
    {
        *normal = cVec3::AxisZ;
        return true;
    }

    const cVec3 c = *centre;
    float s[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (int k = 0; k < count; k++)
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                s[i][j] += points[k][i] * points[k][j];
    cMat3 M;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            M.m[i][j] = (float)count * c[i] * c[j] - s[i][j];

    float values[3];
    cVec3 vectors[3];
    if (!EigenSolve(M, values, vectors)) return false;
    int best = 0;
    for (int i = 1; i < 3; i++)
        if (values[i] >= values[best]) best = i;
    if (vectors[best].LengthSq() == 0.0f) return false;
    *normal = vectors[best];
    return true;
}

bool cSolver::PointInPolygon(const cList<cVec2>& polygon, const cVec2& point)
{
    const int n = polygon.Count();
    if (n < 2) return false;
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const cVec2& vi = polygon[i];
        const cVec2& vj = polygon[j];
        const float f = (point.y - vj.y) * (vi.x - vj.x) - (point.x - vj.x) * (vi.y - vj.y);
        if (vj.y < point.y && point.y <= vi.y)
        {
            if (f > 0.0f) inside = !inside;
        }
        else if (vi.y < point.y && point.y <= vj.y)
        {
            if (f < 0.0f) inside = !inside;
        }
    }
    return inside;
}

} // namespace quorl
