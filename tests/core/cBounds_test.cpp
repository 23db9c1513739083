// Bounds: boxes from points (none gives Empty), distances, the corner order
// the cameras rely on, the ray and line tests, transformation, and the
// Bounds<T, N> containment tests for int and float, 2D and 3D.
#include <gtest/gtest.h>

#include "core/cBounds.h"
#include "core/cList.h"
#include "core/cMat4.h"

using namespace quorl;

namespace
{

TEST(cBoundsBuild, FromPoints)
{
    cVec3 one[1] = {{1, 2, 3}};
    cBounds b = cBounds::FromPoints(one, 1);
    EXPECT_EQ(b.Min, cVec3(1, 2, 3));
    EXPECT_EQ(b.Max, cVec3(1, 2, 3));
    cVec2 flat[2] = {{1, 2}, {-1, 5}};
    b = cBounds::FromPoints(flat, 2);
    EXPECT_EQ(b.Min, cVec3(-1, 2, 0));
    EXPECT_EQ(b.Max, cVec3(1, 5, 0));
    cList<cVec3> list;
    list.Add(cVec3(0, 0, 0));
    list.Add(cVec3(-1, 4, 2));
    list.Add(cVec3(3, -2, 1));
    b = cBounds::FromPoints(list);
    EXPECT_EQ(b.Min, cVec3(-1, -2, 0));
    EXPECT_EQ(b.Max, cVec3(3, 4, 2));
    // No points: Empty, without reading anything.
    EXPECT_EQ(cBounds::FromPoints(static_cast<const cVec3*>(nullptr), 0), cBounds::Empty);
    EXPECT_EQ(cBounds::FromPoints(one, -3), cBounds::Empty);
    EXPECT_EQ(cBounds::FromPoints(flat, 0), cBounds::Empty);
    EXPECT_EQ(cBounds::FromPoints(cList<cVec3>()), cBounds::Empty);
}

TEST(cBoundsBuild, ConstantsAndState)
{
    EXPECT_EQ(cBounds::Empty.Min.x, cMath::FloatMaxValue);
    EXPECT_EQ(cBounds::Empty.Max.z, -cMath::FloatMaxValue);
    EXPECT_EQ(cBounds::One.Min, cVec3(-1, -1, -1));
    EXPECT_EQ(cBounds::Zero.Max, cVec3::Zero);
    cBounds b = cBounds::Zero;
    b.__setstate__(cBounds::One.__getstate__());
    EXPECT_EQ(b, cBounds::One);
}

TEST(cBoundsQuery, DistanceToPoint)
{
    EXPECT_EQ(cBounds::One.DistanceToPointSq(cVec3(2, 0, 3)), 5.0f);
    EXPECT_EQ(cBounds::One.DistanceToPointSq(cVec3(1, 0, 0)), 0.0f);
    EXPECT_EQ(cBounds::One.DistanceToPointSq(cVec3(0, 0, 0)), 0.0f);
    EXPECT_EQ(cBounds::One.DistanceToPointSq(cVec3(-3, -3, -3)), 12.0f);
    EXPECT_EQ(cBounds::One.DistanceToPointSq(cVec2(2, -3)), 5.0f); // x and y only
}

TEST(cBoundsQuery, CornerOrder)
{
    cBounds b(cVec3(1, 2, 3), cVec3(4, 5, 6));
    cVec3 c[8];
    b.ToPoints(c);
    const cVec3 want[8] = {{4, 2, 3}, {1, 2, 3}, {1, 5, 3}, {4, 5, 3},
                           {4, 2, 6}, {1, 2, 6}, {1, 5, 6}, {4, 5, 6}};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(c[i], want[i]) << "corner " << i;
}

TEST(cBoundsQuery, RayIntersection)
{
    struct Case
    {
        cVec3 o, d;
        bool hit;
        float t;
    } cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, true, 4},
        {{-5, 0, 0}, {-1, 0, 0}, true, -4}, // behind: negative t
        {{0, 0, 0}, {1, 0, 0}, true, 0},
        {{0, 0, 0}, {0, 0, 0}, true, 0},
        {{-5, 3, 0}, {1, 0, 0}, false, 4}, // t written, then refused
        {{-5, 0, 0}, {0, 1, 0}, false, 0}, // no candidate, origin outside
        {{-5, -5, 0}, {1, 1, 0}, true, 4},
        {{0, 0, 5}, {0, 0, -2}, true, 2},
        {{-5, 1.003f, 0}, {1, 0, 0}, true, 4}, // within the tolerance L/1024 = 3.5/1024
        {{-5, 1.004f, 0}, {1, 0, 0}, false, 4},
        // A later axis with the farther plane replaces t (then x lands on the face);
        // keeping x's t = 2 would test y at -3 and miss.
        {{-3, -5, 0}, {1, 1, 0}, true, 4},
        {{-5, -3, 0}, {1, 1, 0}, true, 4},     // the first axis keeps the farther plane
        {{-3, -5, 0}, {1, 0.5f, 0}, false, 8}, // y's plane is chosen; x ends at 5, outside
    };
    for (const auto& c : cases)
    {
        float t = 123;
        EXPECT_EQ(cBounds::One.RayIntersection(c.o, c.d, t), c.hit)
            << c.o.__repr__() << " " << c.d.__repr__();
        EXPECT_EQ(t, c.t) << c.o.__repr__() << " " << c.d.__repr__();
    }
}

TEST(cBoundsQuery, LineIntersection)
{
    struct Case
    {
        cVec3 o, d;
        bool hit;
        float t;
    } cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, true, 4}, {{-5, 0, 0}, {-1, 0, 0}, true, 4}, // unsigned nearest
        {{0, 0, 0}, {1, 2, 3}, true, 0},  {{-5, 3, 0}, {1, 0, 0}, false, 123},
        {{0, 0, 4}, {0, 0, 1}, true, 3},  {{-3, -3, 0}, {1, 1, 0}, true, 2},
    };
    for (const auto& c : cases)
    {
        float t = 123;
        EXPECT_EQ(cBounds::One.LineIntersection(c.o, c.d, t), c.hit) << c.o.__repr__();
        EXPECT_EQ(t, c.t) << c.o.__repr__();
    }
}

TEST(cBoundsTransform, EmptyStaysEmptyAndCornersAreTransformed)
{
    EXPECT_EQ(cBounds::Transform(cBounds::Empty, cMat4::RotationZ(30)), cBounds::Empty);
    cBounds b = cBounds::One;
    b.Transform(cMat4::Scaling(2, 3, 4) * cMat4::Translation(1, 1, 1));
    EXPECT_EQ(b.Min, cVec3(-1, -2, -3));
    EXPECT_EQ(b.Max, cVec3(3, 4, 5));
    // Inverted on z alone: not treated as empty, the eight corners are transformed.
    cBounds zInv(cVec3(-1, -1, 2), cVec3(1, 1, -2));
    cBounds t = cBounds::Transform(zInv, cMat4::Identity);
    EXPECT_EQ(t.Min, cVec3(-1, -1, -2));
    EXPECT_EQ(t.Max, cVec3(1, 1, 2));
    cBounds r = cBounds::Transform(cBounds::One, cMat4::RotationZ(45));
    EXPECT_NEAR(r.Max.x, 1.41421356f, 1e-5f);
    EXPECT_NEAR(r.Min.y, -1.41421356f, 1e-5f);
}

// ---- Bounds<T, N>

TEST(BoundsTemplate, ContainsPointNeedsANonZeroSize)
{
    Bounds<float, 2> b;
    b.Min = cVec<float, 2>(0.0f, 0.0f);
    b.Max = cVec<float, 2>(2.0f, 2.0f);
    const cVec<float, 2> in(1.0f, 1.0f), edge(2.0f, 0.0f), out(2.5f, 1.0f);
    struct Case
    {
        float sx, sy;
        bool inside;
    } sizes[] = {{0, 0, false}, {0.0005f, 0.0005f, false}, {0.002f, 0, true}, {0, -5, true}};
    for (const auto& s : sizes)
    {
        b.Size = cVec<float, 2>(s.sx, s.sy);
        EXPECT_EQ(b.ContainsPoint(in), s.inside) << s.sx << "," << s.sy;
    }
    EXPECT_TRUE(b.ContainsPoint(edge)); // closed box
    EXPECT_FALSE(b.ContainsPoint(out));
    Bounds<int, 3> bi;
    bi.Min = cVec<int, 3>(0, 0, 0);
    bi.Max = cVec<int, 3>(4, 4, 4);
    bi.Size = cVec<int, 3>(0, 0, 0);
    EXPECT_FALSE(bi.ContainsPoint(cVec<int, 3>(1, 1, 1)));
    bi.Size = cVec<int, 3>(0, 0, 1);
    EXPECT_TRUE(bi.ContainsPoint(cVec<int, 3>(4, 0, 1)));
    EXPECT_FALSE(bi.ContainsPoint(cVec<int, 3>(5, 0, 1)));
}

TEST(BoundsTemplate, ContainsLine2D)
{
    Bounds<float, 2> b;
    b.Min = cVec<float, 2>(0.0f, 0.0f);
    b.Max = cVec<float, 2>(2.0f, 2.0f);
    using V = cVec<float, 2>;
    struct Case
    {
        V a, b;
        bool crosses;
    } cases[] = {
        {V(1.0f, -1.0f), V(1.0f, 3.0f), true},   // vertical through the middle
        {V(-1.0f, 1.0f), V(3.0f, 1.0f), true},   // horizontal
        {V(-1.0f, -0.5f), V(3.0f, 3.5f), true},  // diagonal
        {V(-1.0f, -1.0f), V(3.0f, 3.0f), false}, // exactly through two corners: strict tests
        {V(1.0f, 1.0f), V(1.0f, 1.0f), false},   // a = b: NaN slope
        {V(-2.0f, 1.0f), V(-1.0f, 1.0f), false}, // both at or left of Min.x
        {V(-1.0f, 1.0f), V(1.0f, 5.0f), false},  // not rejected, but the line misses
        {V(3.0f, 0.0f), V(4.0f, 5.0f), false},   // both right
        {V(0.0f, 3.0f), V(2.0f, 4.0f), false},   // both above
    };
    for (const auto& c : cases)
        EXPECT_EQ(b.ContainsLine(c.a, c.b), c.crosses)
            << c.a[0] << "," << c.a[1] << " " << c.b[0] << "," << c.b[1];
    Bounds<int, 2> bi;
    bi.Min = cVec<int, 2>(0, 0);
    bi.Max = cVec<int, 2>(2, 2);
    EXPECT_TRUE(bi.ContainsLine(cVec<int, 2>(1, -1), cVec<int, 2>(1, 3)));
    EXPECT_FALSE(bi.ContainsLine(cVec<int, 2>(3, -1), cVec<int, 2>(3, 3)));
}

TEST(BoundsTemplate, ContainsLine3D)
{
    Bounds<float, 3> b;
    b.Min = cVec<float, 3>(0.0f, 0.0f, 0.0f);
    b.Max = cVec<float, 3>(2.0f, 2.0f, 2.0f);
    using V = cVec<float, 3>;
    struct Case
    {
        V a, b;
        bool touches;
    } cases[] = {
        {V(0.5f, 0.5f, 0.5f), V(1.5f, 1.5f, 1.5f), true},   // fully inside
        {V(2.0f, 1.0f, 1.0f), V(3.0f, 1.0f, 1.0f), true},   // touches a face
        {V(-1.0f, 1.0f, 1.0f), V(3.0f, 1.0f, 1.0f), true},  // through
        {V(2.5f, 1.0f, 1.0f), V(3.0f, 1.0f, 1.0f), false},  // beyond a face
        {V(-1.0f, 3.0f, 1.0f), V(3.0f, 3.0f, 1.0f), false}, // parallel above
        {V(3.0f, 1.5f, 1.0f), V(1.5f, 3.0f, 1.0f), false},  // passes the slabs, misses the corner
        {V(2.5f, -0.5f, 1.0f), V(-0.5f, 2.5f, 1.0f), true}, // diagonal through
    };
    for (const auto& c : cases)
        EXPECT_EQ(b.ContainsLine(c.a, c.b), c.touches) << c.a[0] << " -> " << c.b[0];
    Bounds<int, 3> bi;
    bi.Min = cVec<int, 3>(0, 0, 0);
    bi.Max = cVec<int, 3>(2, 2, 2);
    EXPECT_TRUE(bi.ContainsLine(cVec<int, 3>(-1, 1, 1), cVec<int, 3>(3, 1, 1)));
    EXPECT_FALSE(bi.ContainsLine(cVec<int, 3>(3, 3, 3), cVec<int, 3>(4, 4, 4)));
    EXPECT_TRUE(bi.ContainsLine(V(0.5f, 0.5f, 0.5f), V(1.0f, 1.0f, 1.0f))); // float end points
    // Extreme int corners (the unset marker) do not overflow the corner sums.
    Bounds<int, 3> huge;
    huge.Min = cVec<int, 3>(-2147483647 - 1, -2147483647 - 1, -2147483647 - 1);
    huge.Max = cVec<int, 3>();
    EXPECT_TRUE(huge.ContainsLine(cVec<int, 3>(0, 0, 0), cVec<int, 3>(1, 1, 1)));
}

} // namespace
