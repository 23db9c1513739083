// Polylines over int and float points: distances, lengths, the point at a
// fraction, the nearest projection, subdivision and the clockwise order.
#include "core/cLine.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

using namespace quorl;

namespace
{

typedef cVec<float, 3> F3;
typedef cVec<int, 3> I3;

template <typename T, int N> cLine<T, N> Make(std::initializer_list<cVec<T, N>> pts)
{
    cLine<T, N> l;
    for (const auto& p : pts)
        l.Points.Add(p);
    return l;
}

typedef cLine<float, 3> LF3;
typedef cLine<int, 3> LI3;
LF3 MF3(std::initializer_list<F3> p)
{
    return Make<float, 3>(p);
}
LI3 MI3(std::initializer_list<I3> p)
{
    return Make<int, 3>(p);
}

void ExpectNear(const F3& a, const F3& b)
{
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(a.v[i], b.v[i], 1e-5) << i;
}

} // namespace

TEST(cLine, DistancesAndLengths)
{
    const auto l = MF3({F3(0, 0, 0), F3(2, 0, 0), F3(2, 2, 0)});
    cList<float> d = l.Distances(F3(0, 1, 0));
    ASSERT_EQ(d.Count(), 2);
    EXPECT_FLOAT_EQ(d[0], 1);
    EXPECT_FLOAT_EQ(d[1], 2);
    // A zero-length segment measures to its own point.
    const auto z = MF3({F3(1, 1, 1), F3(1, 1, 1)});
    d = z.Distances(F3(1, 1, 4));
    EXPECT_FLOAT_EQ(d[0], 3);
    EXPECT_EQ(MF3({F3(1, 1, 1)}).Distances(F3(0, 0, 0)).Count(), 0);

    EXPECT_FLOAT_EQ(MF3({F3(0, 0, 0), F3(3, 4, 0), F3(3, 4, 12)}).Length(), 17);
    EXPECT_EQ(MF3({F3(0, 0, 0)}).Length(), 0);
    EXPECT_EQ(LF3().Length(), 0);
    EXPECT_FLOAT_EQ((MI3({I3(0, 0, 0), I3(3, 4, 0), I3(3, 4, 12)}).Length()), 17);
    EXPECT_FLOAT_EQ((Make<int, 1>({cVec<int, 1>(-2), cVec<int, 1>(5), cVec<int, 1>(1)}).Length()), 11);
    EXPECT_FLOAT_EQ((Make<float, 2>({cVec<float, 2>(0, 0), cVec<float, 2>(3, 4)}).Length(0)), 5);
    // Int differences do not overflow.
    EXPECT_FLOAT_EQ((Make<int, 1>({cVec<int, 1>(INT_MIN), cVec<int, 1>(INT_MAX)}).Length()), 4294967295.0f);
}

TEST(cLine, PointAtFraction)
{
    const auto two = MF3({F3(0, 0, 0), F3(2, 0, 0)});
    ExpectNear(two.Point(0.5f), F3(1, 0, 0));
    ExpectNear(two.Point(2), F3(4, 0, 0)); // two points extrapolate
    const auto l = MF3({F3(0, 0, 0), F3(1, 0, 0), F3(1, 1, 0)});
    ExpectNear(l.Point(0.75f), F3(1, 0.5f, 0));
    ExpectNear(l.Point(0.5f), F3(1, 0, 0)); // the end of the first segment
    ExpectNear(l.Point(-0.5f), F3(-1, 0, 0));
    EXPECT_EQ(l.Point(1.5f), F3::UNDEFINED());
    EXPECT_EQ(MF3({F3(1, 1, 1)}).Point(0.5f), F3::UNDEFINED());

    const auto i2 = MI3({I3(0, 0, 0), I3(3, 0, 0)});
    EXPECT_EQ(i2.Point(0.5f), I3(1, 0, 0));   // 1.5 truncated
    EXPECT_EQ(i2.Point(-0.5f), I3(-1, 0, 0)); // toward zero
    const auto i3 = MI3({I3(0, 0, 0), I3(3, 0, 0), I3(3, 3, 0)});
    EXPECT_EQ(i3.Point(2), I3(INT_MAX, INT_MAX, INT_MAX));
    // All segments of zero length: no total length; NaN saturates instead of overflowing.
    const auto flat = MI3({I3(1, 1, 1), I3(1, 1, 1), I3(1, 1, 1)});
    EXPECT_EQ(flat.Point(0.0f), I3(INT_MAX, INT_MAX, INT_MAX));
    EXPECT_TRUE(std::isnan(MF3({F3(1, 1, 1), F3(1, 1, 1), F3(1, 1, 1)}).Point(0.0f).v[0]));
    // Huge extrapolations saturate too.
    EXPECT_EQ(i2.Point(1e20f), I3(INT_MAX, 0, 0));
}

TEST(cLine, NearestProjection)
{
    const auto l = MF3({F3(0, 0, 0), F3(1, 0, 0), F3(1, 1, 0)});
    float t = 0, segT = 0;
    int seg = -9;
    ExpectNear(l.NearestProjection(F3(0.5f, 1, 0), &t, &segT, &seg), F3(1, 1, 0));
    EXPECT_FLOAT_EQ(t, 1);
    EXPECT_FLOAT_EQ(segT, 1);
    EXPECT_EQ(seg, 1);
    // Equally near two segments: the earlier one wins.
    l.NearestProjection(F3(2, -1, 0), &t, &segT, &seg);
    EXPECT_EQ(seg, 0);
    ExpectNear(l.NearestProjection(F3(0.5f, -3, 0), &t, &segT, &seg), F3(0.5f, 0, 0));
    EXPECT_FLOAT_EQ(t, 0.25f);
    EXPECT_FLOAT_EQ(segT, 0.5f);

    // Just after the start the foot snaps to the start while segT keeps g.
    const auto two = MF3({F3(0, 0, 0), F3(10, 0, 0)});
    ExpectNear(two.NearestProjection(F3(0.005f, 1, 0), nullptr, &segT, nullptr), F3(0, 0, 0));
    EXPECT_FLOAT_EQ(segT, 0.0005f);

    // Int polylines answer float points.
    const auto il = Make<int, 2>({cVec<int, 2>(0, 0), cVec<int, 2>(3, 0)});
    const cVec<float, 2> f = il.NearestProjection(cVec<int, 2>(1, 5), nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(f.v[0], 1);
    EXPECT_FLOAT_EQ(f.v[1], 0);

    // Fewer than two points: UNDEFINED, seg -1, segT and t FLT_MAX, nothing read.
    const auto one = MF3({F3(1, 2, 3)});
    t = 0;
    EXPECT_EQ(one.NearestProjection(F3(0, 0, 0), &t, &segT, &seg), F3::UNDEFINED());
    EXPECT_EQ(seg, -1);
    EXPECT_EQ(segT, FLT_MAX);
    EXPECT_EQ(t, FLT_MAX);
    EXPECT_EQ(LI3().NearestProjection(I3(0, 0, 0), &t, &segT, &seg), F3::UNDEFINED());
}

TEST(cLine, Subdivide)
{
    auto l = MF3({F3(0, 0, 0), F3(2, 0, 0), F3(2, 2, 0)});
    l.Subdivide(2);
    const F3 expected[] = {F3(0, 0, 0), F3(1, 0, 0), F3(2, 0, 0), F3(2, 1, 0), F3(2, 2, 0)};
    ASSERT_EQ(l.Points.Count(), 5);
    for (int i = 0; i < 5; i++)
        ExpectNear(l.Points[i], expected[i]);

    for (int k : {1, 0, -3})
    {
        auto same = MF3({F3(0, 0, 0), F3(2, 0, 0)});
        same.Subdivide(k);
        EXPECT_EQ(same.Points.Count(), 2);
    }
    // Interior points per segment come from accumulating the step in float.
    struct Case
    {
        int k, interior;
    } cases[] = {{2, 1}, {3, 2}, {10, 9}, {12, 12}, {100, 100}};
    for (const Case& c : cases)
    {
        auto s = MF3({F3(0, 0, 0), F3(1, 0, 0)});
        s.Subdivide(c.k);
        EXPECT_EQ(s.Points.Count(), 2 + c.interior) << c.k;
    }
    // Int polylines truncate new points and copy the last point as it is.
    auto il = MI3({I3(0, 0, 0), I3(3, 0, 0), I3(3, 3, 5)});
    il.Subdivide(2);
    ASSERT_EQ(il.Points.Count(), 5);
    EXPECT_EQ(il.Points[1], I3(1, 0, 0));
    EXPECT_EQ(il.Points[3], I3(3, 1, 2));
    EXPECT_EQ(il.Points[4], I3(3, 3, 5));
}

TEST(cLine, CompareClockwiseAndSort)
{
    const cLine<float, 3>::CompareClockwise cmp(F3(0, 0, 0), F3(0, 0, 1));
    EXPECT_FALSE(cmp(F3(1, 0, 0), F3(0, 1, 0)));
    EXPECT_TRUE(cmp(F3(0, 1, 0), F3(1, 0, 0)));
    EXPECT_FALSE(cmp(F3(1, 0, 0), F3(2, 0, 0)));                                // same direction
    EXPECT_FALSE(cmp(F3(0, 0, 0), F3(1, 0, 0)));                                // at the centre
    const cLine<int, 3>::CompareClockwise icmp(F3(0.7f, 0.7f, 0), F3(0, 0, 1)); // centre truncated to 0
    EXPECT_TRUE(icmp(I3(0, 1, 0), I3(1, 0, 0)));

    // A triangle comes out counter-clockwise about its normal, whichever way it
    // was listed: every later point may stay after the one before it.
    for (const LF3& l :
         {MF3({F3(0, 0, 0), F3(1, 0, 0), F3(0, 1, 0)}), MF3({F3(0, 0, 0), F3(0, 1, 0), F3(1, 0, 0)}),
          MF3({F3(0, 1, 0), F3(0, 0, 0), F3(1, 0, 0)})})
    {
        const F3 n = l.Normal();
        const LF3 sorted = l.SortClockwise();
        ASSERT_EQ(sorted.Points.Count(), 3);
        const cLine<float, 3>::CompareClockwise order(F3(1.0f / 3, 1.0f / 3, 0), n);
        for (int i = 0; i < 3; i++)
            EXPECT_TRUE(order(sorted.Points[(i + 1) % 3], sorted.Points[i])) << i;
        float sum = 0;
        for (int i = 0; i < 3; i++)
            sum += sorted.Points[i].v[0] + 2 * sorted.Points[i].v[1];
        EXPECT_FLOAT_EQ(sum, 3); // the same three points
    }
    const LF3 l = MF3({F3(0, 1, 0), F3(0, 0, 0), F3(1, 0, 0)});
    const LF3 sorted = l.SortClockwise();
    EXPECT_EQ(l.Points[0], F3(0, 1, 0)); // the polyline itself is unchanged
}

TEST(cLine, CenterAndNormal)
{
    const auto il = MI3({I3(0, 0, 0), I3(4, 0, 0), I3(0, 4, 0), I3(1, 1, 0)});
    const F3 c = il.Center();
    ExpectNear(c, F3(1.25f, 1.25f, 0));
    ExpectNear(il.Normal(), F3(0, 0, 1)); // follows the winding of the first point
    EXPECT_EQ(LI3().Center(), F3(0, 0, 0));
    EXPECT_EQ(MF3({F3(0, 0, 0), F3(1, 0, 0)}).Normal(), F3(0, 0, 0));
    const auto cw = MF3({F3(0, 0, 0), F3(0, 4, 0), F3(4, 0, 0)});
    ExpectNear(cw.Normal(), F3(0, 0, -1));
}
