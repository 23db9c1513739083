// Segments in float and double: set-up, projection, point distance and the
// closest points of two segments or lines under every clamp combination,
// checked against a reference minimum on random pairs in both precisions.
#include "core/cSeg.h"
#include "core/dSeg.h"
#include "core/cMath.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstddef>
#include <cmath>

using namespace quorl;

// Twelve floats in field order; the double twin mirrors it.
static_assert(sizeof(cSeg) == 12 * sizeof(float), "cSeg layout");
static_assert(offsetof(cSeg, Tolerance) == 6 * sizeof(float) &&
                  offsetof(cSeg, InvLength) == 11 * sizeof(float),
              "cSeg field order");
static_assert(sizeof(dSeg) == 12 * sizeof(double), "dSeg layout");

namespace
{

const cSeg::ConsiderAs kLine = (cSeg::ConsiderAs)0;
const cSeg::ConsiderAs kSegment = cSeg::ClampStart | cSeg::ClampEnd;
const cSeg::ConsiderAs kBoth = (cSeg::ConsiderAs)0xF0;

cSeg Seg(const cVec3& a, const cVec3& b)
{
    cSeg s;
    s.SetFromEnds(a, b, 0.5f);
    return s;
}

cVec3 RandPoint(float scale)
{
    cVec3 p;
    p.RandRange1();
    return p * scale;
}

// The parameter t kept on the clamped ends of a segment, ray or line.
double ClampParam(double t, bool clampStart, bool clampEnd)
{
    if (clampStart && t < 0) t = 0;
    if (clampEnd && t > 1) t = 1;
    return t;
}

} // namespace

TEST(cSeg, SetFromEndsAndRay)
{
    cSeg s = Seg(cVec3(1, 2, 3), cVec3(1, 2, 7));
    EXPECT_EQ(s.Tolerance, 0.5f);
    EXPECT_FLOAT_EQ(s.Length, 4);
    EXPECT_FLOAT_EQ(s.InvLength, 0.25f);
    EXPECT_EQ(s.Dir, cVec3(0, 0, 1));
    EXPECT_FALSE(s.IsZero());

    s.SetFromRay(cVec3(1, 1, 1), cVec3(0, 3, 0), 0.1f);
    EXPECT_EQ(s.End, cVec3(1, 4, 1));
    EXPECT_FLOAT_EQ(s.Length, 3);
    EXPECT_EQ(s.Dir, cVec3(0, 1, 0));

    // A zero segment keeps the raw difference and InvLength 1.
    s = Seg(cVec3(5, 5, 5), cVec3(5, 5, 5));
    EXPECT_TRUE(s.IsZero());
    EXPECT_EQ(s.InvLength, 1.0f);
    EXPECT_EQ(s.Dir, cVec3::Zero);
}

TEST(cSeg, ProjectPointAndDistance)
{
    const cSeg s = Seg(cVec3(0, 0, 0), cVec3(10, 0, 0));
    cSeg::Projection p = s.ProjectPoint(kSegment, cVec3(-5, 3, 0));
    EXPECT_FLOAT_EQ(p.T, -0.5f); // T is never clamped
    EXPECT_EQ(p.Point, s.Start);
    p = s.ProjectPoint(kLine, cVec3(-5, 3, 0));
    EXPECT_EQ(p.Point, cVec3(-5, 0, 0));
    p = s.ProjectPoint(kSegment, cVec3(15, 3, 0));
    EXPECT_FLOAT_EQ(p.T, 1.5f);
    EXPECT_EQ(p.Point, s.End);
    p = s.ProjectPoint(cSeg::ClampStart, cVec3(15, 3, 0)); // a ray from Start
    EXPECT_EQ(p.Point, cVec3(15, 0, 0));

    EXPECT_FLOAT_EQ(cSeg::Distance(kSegment, s, cVec3(13, 4, 0)), 5);
    EXPECT_FLOAT_EQ(cSeg::Distance(kLine, s, cVec3(13, 4, 0)), 4);
    const cSeg zero = Seg(cVec3(1, 1, 1), cVec3(1, 1, 1));
    EXPECT_FLOAT_EQ(cSeg::Distance(kSegment, zero, cVec3(1, 1, 4)), 3);
    p = zero.ProjectPoint(kLine, cVec3(7, 7, 7));
    EXPECT_EQ(p.T, 0.0f);
    EXPECT_EQ(p.Point, zero.Start);
}

TEST(cSeg, ClosestPointsOfParallelAndDisjointSegments)
{
    const cSeg a = Seg(cVec3(0, 0, 0), cVec3(10, 0, 0));
    const cSeg b = Seg(cVec3(3, 2, 0), cVec3(13, 2, 0));
    cVec3 onA, onB;
    cSeg::ClosestPoints(kLine, a, b, onA, onB);
    EXPECT_EQ(onA, a.Start);
    EXPECT_EQ(onB, cVec3(0, 2, 0)); // foot of A.Start on B's line

    const cSeg c = Seg(cVec3(0, 5, 0), cVec3(0, 5, 10));
    const cSeg d = Seg(cVec3(4, 0, 0), cVec3(8, 0, 0));
    cSeg::ClosestPoints(kBoth, c, d, onA, onB);
    EXPECT_EQ(onA, c.Start);
    EXPECT_EQ(onB, d.Start);
    EXPECT_FLOAT_EQ(cSeg::Distance(kBoth, c, d), std::sqrt(41.0f));

    // Crossing segments meet.
    const cSeg e = Seg(cVec3(-1, 0, 0), cVec3(1, 0, 0));
    const cSeg f = Seg(cVec3(0, -1, 0), cVec3(0, 1, 0));
    cSeg::ClosestPoints(kBoth, e, f, onA, onB);
    EXPECT_NEAR((onA - cVec3::Zero).Length(), 0, 1e-6);
    EXPECT_NEAR((onB - cVec3::Zero).Length(), 0, 1e-6);
}

// Closest points of random pairs under every clamp combination, for either
// precision: the answers lie on the clamped parts and their distance matches
// a reference minimum. For a fixed s the nearest point of the clamped b is a
// clamped projection, and that distance is convex in s, so a ternary search
// over the clamped range of s finds the minimum.
template <class S, class V> void CheckClosestPointsAgainstReference(unsigned seed)
{
    cMath::Randomize(seed);
    const int flagSets[] = {0x00, 0x30, 0xC0, 0xF0, 0x10, 0x20, 0x40,
                            0x80, 0x50, 0xA0, 0x90, 0x60, 0x70, 0xB0};
    for (int flags : flagSets)
    {
        SCOPED_TRACE(flags);
        const bool cs = flags & 0x10, ce = flags & 0x20, cs2 = flags & 0x40, ce2 = flags & 0x80;
        for (int n = 0; n < 60; n++)
        {
            S a, b;
            a.SetFromEnds(V(RandPoint(5)), V(RandPoint(5)), 0.5f);
            b.SetFromEnds(V(RandPoint(5)), V(RandPoint(5)), 0.5f);
            const V u = a.End - a.Start, v = b.End - b.Start;
            V onA, onB;
            S::ClosestPoints((cSeg::ConsiderAs)flags, a, b, onA, onB);
            const double got = (onA - onB).Length();
            const double s = (onA - a.Start).Dot(u) / u.LengthSq();
            const double t = (onB - b.Start).Dot(v) / v.LengthSq();
            EXPECT_TRUE(!cs || s >= -1e-4) << "pair " << n << " s " << s;
            EXPECT_TRUE(!ce || s <= 1 + 1e-4) << "pair " << n << " s " << s;
            EXPECT_TRUE(!cs2 || t >= -1e-4) << "pair " << n << " t " << t;
            EXPECT_TRUE(!ce2 || t <= 1 + 1e-4) << "pair " << n << " t " << t;
            auto dist = [&](double ps)
            {
                const V pa = a.Start + u * ps;
                const double pt = ClampParam((pa - b.Start).Dot(v) / v.LengthSq(), cs2, ce2);
                return (double)(pa - (b.Start + v * pt)).Length();
            };
            double lo = cs ? 0.0 : -1000.0, hi = ce ? 1.0 : 1000.0;
            for (int k = 0; k < 200; k++)
            {
                const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
                if (dist(m1) < dist(m2))
                    hi = m2;
                else
                    lo = m1;
            }
            const double best = dist((lo + hi) * 0.5);
            EXPECT_NEAR(got, best, 1e-3) << "pair " << n;
        }
    }
}

TEST(cSeg, ClosestPointsMatchTheReferenceForEveryClampCombination)
{
    CheckClosestPointsAgainstReference<cSeg, cVec3>(77);
}

TEST(dSeg, ClosestPointsMatchTheReferenceForEveryClampCombination)
{
    CheckClosestPointsAgainstReference<dSeg, dVec3>(78);
}

TEST(dSeg, SetFromEndsProjectAndDistance)
{
    dSeg s;
    s.SetFromEnds(dVec3(0, 0, 0), dVec3(0, 0, 4), 0.1);
    EXPECT_EQ(s.Length, 4.0);
    EXPECT_EQ(s.InvLength, 0.25);
    EXPECT_EQ(s.Dir, dVec3(0, 0, 1));
    dSeg::Projection p = s.ProjectPoint(dSeg::ClampEnd, dVec3(1, 0, 6));
    EXPECT_EQ(p.T, 1.5);
    EXPECT_EQ(p.Point, s.End);
    EXPECT_DOUBLE_EQ(dSeg::Distance((cSeg::ConsiderAs)0, s, dVec3(3, 0, 6)), 3.0);
    s.SetFromRay(dVec3(1, 1, 1), dVec3(0, 0, 0), 0.1);
    EXPECT_TRUE(s.IsZero());
    EXPECT_EQ(s.InvLength, 1.0);
}

TEST(dSeg, ClosestPointsSnapAtOneMillionthWhereFloatSnapsAtOneThousandth)
{
    // Two lines crossing at parameter 0.5 of segments 0.1 long: the numerators
    // are about 5e-5, kept in double and snapped to 0 in float.
    dSeg a, b;
    a.SetFromEnds(dVec3(-0.05, 0, 0), dVec3(0.05, 0, 0), 0);
    b.SetFromEnds(dVec3(0, -0.05, 1), dVec3(0, 0.05, 1), 0);
    dVec3 onA, onB;
    dSeg::ClosestPoints((cSeg::ConsiderAs)0, a, b, onA, onB);
    EXPECT_NEAR(onA.x, 0.0, 1e-12);
    EXPECT_NEAR(onB.y, 0.0, 1e-12);
    EXPECT_NEAR(dSeg::Distance((cSeg::ConsiderAs)0, a, b), 1.0, 1e-12);

    const cSeg fa = Seg(cVec3(-0.05f, 0, 0), cVec3(0.05f, 0, 0));
    const cSeg fb = Seg(cVec3(0, -0.05f, 1), cVec3(0, 0.05f, 1));
    cVec3 fA, fB;
    cSeg::ClosestPoints((cSeg::ConsiderAs)0, fa, fb, fA, fB);
    EXPECT_EQ(fA, fa.Start); // the absolute float threshold snaps both to their starts
    EXPECT_EQ(fB, fb.Start);

    // A numerator of magnitude 1e-5 survives in double (segments ~0.056 long).
    dSeg c, d;
    c.SetFromEnds(dVec3(0, 0, 0), dVec3(0.056, 0, 0), 0);
    d.SetFromEnds(dVec3(0.028, -0.028, 1), dVec3(0.028, 0.028, 1), 0);
    dSeg::ClosestPoints((cSeg::ConsiderAs)0xF0, c, d, onA, onB);
    EXPECT_NEAR(onA.x, 0.028, 1e-9);
}
