// Axis-aligned boxes: cBounds (3D float, Min/Max, virtual destructor) grown
// from points, transformed by matrices, tested against rays and lines; and the
// template Bounds<T, N> (int/float, 2D/3D) with point and segment containment.
// A box with Min above Max on an axis is empty; FromPoints of no points gives
// cBounds::Empty. Nothing allocates or reports errors.
#pragma once

#include <array>
#include <cmath>
#include <type_traits>

#include "core/cList.h"
#include "core/cMath.h"
#include "core/cMathFwd.h"
#include "core/cVec.h"
#include "core/cVec2.h"
#include "core/cVec3.h"

namespace quorl
{

class cBounds
{
  public:
    cVec3 Min;
    cVec3 Max;

    cBounds() = default;
    constexpr cBounds(const cVec3& min, const cVec3& max) : Min(min), Max(max) {}
    cBounds(const cBounds&) = default;
    cBounds& operator=(const cBounds&) = default;
    virtual ~cBounds() = default;

    bool operator==(const cBounds& b) const { return Min == b.Min && Max == b.Max; }
    bool operator!=(const cBounds& b) const { return !(*this == b); }

    // Box of n points (z 0 for the 2D form); Empty for n < 1.
    static cBounds FromPoints(const cVec2* points, int n);
    static cBounds FromPoints(const cVec3* points, int n);
    static cBounds FromPoints(const cList<cVec3>& points);

    // Squared distance to the x-y rectangle / the box; 0 inside.
    float DistanceToPointSq(const cVec2& p) const;
    float DistanceToPointSq(const cVec3& p) const;
    // Eight corners: the Min.z face, then the Max.z face, each going round.
    void ToPoints(cVec3* corners) const;
    // Face crossing of a ray; t (in units of dir, may be negative) is written even on a miss.
    bool RayIntersection(const cVec3& origin, const cVec3& dir, float& t) const;
    // Slab test of a line; t = 0 inside, else the nearer |t|; t untouched on a miss.
    bool LineIntersection(const cVec3& origin, const cVec3& dir, float& t) const;
    // Box of the eight transformed corners; Empty when inverted on x or y.
    static cBounds Transform(const cBounds& box, const cMat4& m);
    void Transform(const cMat4& m);

    std::array<float, 6> __getstate__() const { return {Min.x, Min.y, Min.z, Max.x, Max.y, Max.z}; }
    void __setstate__(const std::array<float, 6>& s)
    {
        Min = cVec3(s[0], s[1], s[2]);
        Max = cVec3(s[3], s[4], s[5]);
    }

    static const cBounds Zero, Empty, One;
};

#if defined(__clang__)
#define QUORL_CONSTINIT [[clang::require_constant_initialization]]
#else
#define QUORL_CONSTINIT __constinit
#endif

// cBounds has a virtual destructor, so it is not a literal type in C++17; its
// constexpr constructor still makes these constant-initialised (before any
// dynamic initialiser runs), which QUORL_CONSTINIT enforces.
QUORL_CONSTINIT inline const cBounds cBounds::Zero{cVec3(0, 0, 0), cVec3(0, 0, 0)};
QUORL_CONSTINIT inline const cBounds cBounds::Empty{
    cVec3(cMath::FloatMaxValue, cMath::FloatMaxValue, cMath::FloatMaxValue),
    cVec3(-cMath::FloatMaxValue, -cMath::FloatMaxValue, -cMath::FloatMaxValue)};
QUORL_CONSTINIT inline const cBounds cBounds::One{cVec3(-1, -1, -1), cVec3(1, 1, 1)};
#undef QUORL_CONSTINIT

// 2D or 3D box over int or float. ContainsPoint answers false while Size is zero.
template <typename T, int N> class Bounds
{
    static_assert(N == 2 || N == 3, "Bounds is 2D or 3D");

  public:
    cVec<T, N> Min;
    cVec<T, N> Max;
    cVec<T, N> Size;

    // p inside the closed box and Size not zero.
    bool ContainsPoint(const cVec<T, N>& p) const
    {
        for (int i = 0; i < N; i++)
            if (!(p.v[i] >= Min.v[i] && p.v[i] <= Max.v[i])) return false;
        for (int i = 0; i < N; i++)
        {
            if constexpr (std::is_integral<T>::value)
            {
                if (Size.v[i] != 0) return true;
            }
            else
            {
                if (std::fabs(Size.v[i]) > cMath::Epsilon) return true;
            }
        }
        return false;
    }

    // 2D: the infinite line through a and b crosses the rectangle (after
    // rejecting segments wholly beyond one edge); 3D: segment a-b touches the box.
    bool ContainsLine(const cVec<T, N>& a, const cVec<T, N>& b) const
    {
        if constexpr (N == 2)
        {
            return ContainsLine2D((float)a.v[0], (float)a.v[1], (float)b.v[0], (float)b.v[1]);
        }
        else if constexpr (std::is_integral<T>::value)
        {
            return ContainsLine(cVec<float, 3>(a), cVec<float, 3>(b));
        }
        else
        {
            return ContainsLine3D(a, b);
        }
    }

    // The 3D segment test with float end points, for int boxes.
    template <typename U = T, typename = std::enable_if_t<std::is_integral<U>::value && N == 3>>
    bool ContainsLine(const cVec<float, 3>& a, const cVec<float, 3>& b) const
    {
        return ContainsLine3D(a, b);
    }

  private:
    bool ContainsLine2D(float ax, float ay, float bx, float by) const
    {
        const float minX = (float)Min.v[0], minY = (float)Min.v[1];
        const float maxX = (float)Max.v[0], maxY = (float)Max.v[1];
        if (ax <= minX && bx <= minX) return false;
        if (ay <= minY && by <= minY) return false;
        if (ax >= maxX && bx >= maxX) return false;
        if (ay >= maxY && by >= maxY) return false;
        const float s = (by - ay) / (bx - ax);
        float y = (minX - ax) * s + ay;
        if (y > minY && y < maxY) return true;
        y = (maxX - ax) * s + ay;
        if (y > minY && y < maxY) return true;
        float x = (minY - ay) / s + ax;
        if (x > minX && x < maxX) return true;
        x = (maxY - ay) / s + ax;
        return x > minX && x < maxX;
    }

    // Separating-axis test of a segment against the box. Corner sums and
    // differences of int boxes are formed in 64 bits so that extreme corners
    // (such as the INT_MAX of an unset vector) cannot overflow.
    bool ContainsLine3D(const cVec<float, 3>& a, const cVec<float, 3>& b) const
    {
        const float eps = 1.1920929e-7f;
        float h[3], c[3], e[3];
        for (int i = 0; i < 3; i++)
        {
            float sum, dif;
            if constexpr (std::is_integral<T>::value)
            {
                sum = (float)((long long)Min.v[i] + (long long)Max.v[i]);
                dif = (float)((long long)Max.v[i] - (long long)Min.v[i]);
            }
            else
            {
                sum = Min.v[i] + Max.v[i];
                dif = Max.v[i] - Min.v[i];
            }
            h[i] = (b.v[i] - a.v[i]) * 0.5f;
            c[i] = a.v[i] + h[i] - sum * 0.5f;
            e[i] = dif * 0.5f;
        }
        for (int i = 0; i < 3; i++)
            if (std::fabs(c[i]) > e[i] + std::fabs(h[i])) return false;
        if (std::fabs(h[1] * c[2] - c[1] * h[2]) > e[1] * std::fabs(h[2]) + e[2] * std::fabs(h[1]) + eps)
            return false;
        if (std::fabs(h[2] * c[0] - c[2] * h[0]) > e[2] * std::fabs(h[0]) + e[0] * std::fabs(h[2]) + eps)
            return false;
        if (std::fabs(h[0] * c[1] - c[0] * h[1]) > e[0] * std::fabs(h[1]) + e[1] * std::fabs(h[0]) + eps)
            return false;
        return true;
    }
};

} // namespace quorl
