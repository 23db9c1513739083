// cBounds operations: boxes from points (Empty for none), distances, corners,
// the ray and line tests and transformation by a matrix. RayIntersection
// writes t even when it then answers false; LineIntersection leaves t alone
// on a miss.
#include "core/cBounds.h"

#include <cstdint>
#include <cstring>

#include "core/cMat4.h"

namespace quorl
{

cBounds cBounds::FromPoints(const cVec2* points, int n)
{
    // The box starts from the first point rather than from Empty, so a single point gives a
    // zero-size box at that point.
    if (!points || n < 1) return Empty;
    cBounds b(cVec3(points[0].x, points[0].y, 0.0f), cVec3(points[0].x, points[0].y, 0.0f));
    for (int i = 1; i < n; i++)
    {
        const cVec2& p = points[i];
        if (p.x < b.Min.x) b.Min.x = p.x;
        if (p.y < b.Min.y) b.Min.y = p.y;
        if (p.x > b.Max.x) b.Max.x = p.x;
        if (p.y > b.Max.y) b.Max.y = p.y;
    }
    return b;
}

cBounds cBounds::FromPoints(const cVec3* points, int n)
{
    if (!points || n < 1) return Empty;
    cBounds b(points[0], points[0]);
    for (int i = 1; i < n; i++)
    {
        const cVec3& p = points[i];
        if (p.x < b.Min.x) b.Min.x = p.x;
        if (p.y < b.Min.y) b.Min.y = p.y;
        if (p.z < b.Min.z) b.Min.z = p.z;
        if (p.x > b.Max.x) b.Max.x = p.x;
        if (p.y > b.Max.y) b.Max.y = p.y;
        if (p.z > b.Max.z) b.Max.z = p.z;
    }
    return b;
}

cBounds cBounds::FromPoints(const cList<cVec3>& points)
{
    // The count check must come first, because &points[0] would index an empty list.
    if (points.Count() < 1) return Empty;
    return FromPoints(&points[0], points.Count());
}

static inline float AxisDistanceSq(float p, float lo, float hi)
{
    // Each axis adds the square of the gap to its nearer face. For example, p 5 with lo 0 and hi 3
    // gives (5 - 3)^2 = 4.
    if (p < lo) return (lo - p) * (lo - p);
    if (p > hi) return (p - hi) * (p - hi);
    return 0.0f;
}

float cBounds::DistanceToPointSq(const cVec2& p) const
{
    return AxisDistanceSq(p.x, Min.x, Max.x) + AxisDistanceSq(p.y, Min.y, Max.y);
}

float cBounds::DistanceToPointSq(const cVec3& p) const
{
    return AxisDistanceSq(p.x, Min.x, Max.x) + AxisDistanceSq(p.y, Min.y, Max.y) +
           AxisDistanceSq(p.z, Min.z, Max.z);
}

void cBounds::ToPoints(cVec3* c) const
{
    c[0] = cVec3(Max.x, Min.y, Min.z);
    c[1] = cVec3(Min.x, Min.y, Min.z);
    c[2] = cVec3(Min.x, Max.y, Min.z);
    c[3] = cVec3(Max.x, Max.y, Min.z);
    c[4] = cVec3(Max.x, Min.y, Max.z);
    c[5] = cVec3(Min.x, Min.y, Max.z);
    c[6] = cVec3(Min.x, Max.y, Max.z);
    c[7] = cVec3(Max.x, Max.y, Max.z);
}

// Square root by halving the exponent of the float's bits (a coarse estimate,
// good enough for a tolerance). Worked in 64 bits so no bit pattern overflows.
static float FastSqrt(float sq)
{
    int32_t b;
    std::memcpy(&b, &sq, 4);
    int64_t v = (((int64_t)b - 0x800000) >> 1) + 0x20000000;
    uint32_t r = (uint32_t)v;
    float f;
    std::memcpy(&f, &r, 4);
    return f;
}

bool cBounds::RayIntersection(const cVec3& origin, const cVec3& dir, float& t) const
{
    // inside counts the axes whose slab holds the origin. k is the axis of the chosen face plane
    // and stays -1 until a plane is found, so t is never read before it is written.
    int inside = 0, k = -1;
    for (int i = 0; i < 3; i++)
    {
        float plane;
        if (origin[i] < Min[i])
        {
            plane = Min[i];
        }
        else if (origin[i] > Max[i])
        {
            plane = Max[i];
        }
        else
        {
            inside++;
            continue;
        }
        // A ray parallel to a slab it lies outside offers no plane. If every such axis is
        // parallel, k stays -1 and the test fails.
        if (dir[i] == 0.0f) continue;
        float ti = (plane - origin[i]) / dir[i];
        // Since ti * dir[i] equals plane - origin[i], this compares |ti| with |t| without
        // dividing. It keeps the plane with the largest |ti|, the last face the ray reaches on its
        // way in.
        if (k < 0 || std::fabs(origin[i] - plane) > std::fabs(t * dir[i]))
        {
            t = ti;
            k = i;
        }
    }
    if (k < 0)
    {
        // A ray whose origin lies inside all three slabs hits at t 0. Any other case with no plane
        // misses.
        t = 0.0f;
        return inside == 3;
    }
    // The tolerance is about the box diagonal over 1024; a diagonal of 1024 allows roughly one
    // unit of slack.
    float tol = FastSqrt((Max - Min).LengthSq()) / 1024.0f;
    for (int n = 1; n <= 2; n++)
    {
        int i = (k + n) % 3;
        float p = origin[i] + t * dir[i];
        // The hit point is checked on the other two axes. The negated test also rejects a NaN p.
        if (!(p >= Min[i] - tol && p <= Max[i] + tol)) return false;
    }
    return true;
}

bool cBounds::LineIntersection(const cVec3& origin, const cVec3& dir, float& t) const
{
    float nearT = 0.0f, farT = 0.0f;
    for (int i = 0; i < 3; i++)
    {
        // Directions close to zero become +1e-8 whatever their sign, which keeps the divisions
        // finite; a parallel line outside the slab then gets a huge empty interval.
        float d = std::fabs((double)dir[i]) < 1e-8 ? 1e-8f : dir[i];
        float t1 = (Min[i] - origin[i]) / d;
        float t2 = (Max[i] - origin[i]) / d;
        float lo = t1 < t2 ? t1 : t2, hi = t1 < t2 ? t2 : t1;
        // The first axis seeds the interval, and later axes narrow it to the largest entry and the
        // smallest exit.
        if (i == 0 || lo > nearT) nearT = lo;
        if (i == 0 || hi < farT) farT = hi;
    }
    if (nearT > farT) return false;
    // Opposite signs mean the origin lies between entry and exit. Otherwise the answer drops the
    // sign, so near -5 and far -2 give t 2.
    if (nearT * farT < 0.0f)
        t = 0.0f;
    else
        t = std::fabs(nearT) < std::fabs(farT) ? std::fabs(nearT) : std::fabs(farT);
    return true;
}

cBounds cBounds::Transform(const cBounds& box, const cMat4& m)
{
    // Empty is inverted on every axis, so it is caught here. z is not checked.
    if (box.Min.x > box.Max.x || box.Min.y > box.Max.y) return Empty;
    cVec3 c[8];
    box.ToPoints(c);
    // Refitting the moved corners gives a box that holds the transformed box, and under rotation
    // it can be larger.
    cVec3::TransformCoordinate(c, 8, m);
    return FromPoints(c, 8);
}

void cBounds::Transform(const cMat4& m)
{
    *this = Transform(*this, m);
}

} // namespace quorl
