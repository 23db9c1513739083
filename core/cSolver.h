// Small single-precision numeric routines: quadratic and cubic roots, the
// lowest root inside an interval, eigen decomposition of a symmetric 3x3, a
// best-fit plane through points and the even-odd point-in-polygon test.
// Degenerate input shows in the result codes; nothing is logged.
#pragma once

#include "core/cList.h"
#include "core/cMathFwd.h"
#include "core/cVec2.h"
#include "core/cVec3.h"

namespace quorl
{

class cSolver
{
  public:
    // Roots of a·x² + b·x + c = 0: 2 two roots, 1 a double root, 0 a complex
    // pair (real, imaginary), -1 linear, -2 no solution, -3 every x.
    static int GetRoots2(float a, float b, float c, float* roots);
    // Smallest real root strictly between 0 and maxR.
    static bool GetLowestPositiveRoot2(float a, float b, float c, float maxR, float* root);
    // Roots of x³ + a·x² + b·x + c = 0: 3 real roots, 2 a single and a double
    // root, 1 a real root and a complex pair (real, imaginary).
    static int GetRoots3(float a, float b, float c, float* roots);
    // Eigenvalues and unit eigenvectors of a symmetric matrix; outputs may be null.
    static bool EigenSolve(const cMat3& m, float* values, cVec3* vectors);
    // Best-fit plane: centre and unit normal; false for fewer than 3 points or no normal.
    static bool ApproximatePoints(const cVec3* points, int count, cVec3* centre, cVec3* normal,
                                  float tolerance);
    static bool PointInPolygon(const cList<cVec2>& polygon, const cVec2& point);
};

} // namespace quorl
