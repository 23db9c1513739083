// Spheres: plane distance, single and many-sphere ray tests (including records
// at an odd stride), segment tests and the constructions from points.
#include "core/cSphere.h"
#include "core/cPlane.h"
#include "core/cSeg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace quorl;

static_assert(sizeof(cSphere) == 16, "packed spheres are 16 bytes apart");

TEST(cSphere, SignedDistanceToPlane)
{
    const cPlane p(cVec3(0, 0, 1), -2); // z = 2
    struct Case
    {
        float z, r, d;
    } cases[] = {{10, 1, 7}, {-10, 1, -11}, {2.5f, 1, 0}, {3, 1, 0}, {1, 1, 0}, {0.5f, 1, -0.5f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(cSphere(cVec3(0, 0, c.z), c.r).SignedDistanceToPlane(p), c.d);
}

TEST(cSphere, SingleRayIntersection)
{
    const cSphere s(cVec3(0, 0, 0), 2);
    float tFar = 99, tNear = 99;
    ASSERT_TRUE(s.RayIntersection(cVec3(-5, 0, 0), cVec3(1, 0, 0), tFar, tNear));
    EXPECT_FLOAT_EQ(tNear, 3);
    EXPECT_FLOAT_EQ(tFar, 7);
    ASSERT_TRUE(s.RayIntersection(cVec3(0, 0, 0), cVec3(0, 2, 0), tFar, tNear)); // from inside
    EXPECT_GT(tFar, 0);
    EXPECT_LT(tNear, 0);
    EXPECT_FLOAT_EQ(tFar, 1);
    tFar = tNear = 99;
    EXPECT_FALSE(s.RayIntersection(cVec3(-5, 3, 0), cVec3(1, 0, 0), tFar, tNear));
    EXPECT_EQ(tFar, 99);
    // A ray without direction misses instead of answering NaN roots.
    EXPECT_FALSE(s.RayIntersection(cVec3(0, 0, 0), cVec3(0, 0, 0), tFar, tNear));
    EXPECT_EQ(tFar, 99);
    EXPECT_EQ(tNear, 99);
}

TEST(cSphere, ManySpheresFirstHit)
{
    const cSphere spheres[] = {cSphere(cVec3(10, 0, 0), 1), cSphere(cVec3(5, 0, 0), 1),
                               cSphere(cVec3(-5, 0, 0), 10), cSphere(cVec3(20, 5, 0), 1)};
    int index = -1;
    cVec3 hit, normal;
    ASSERT_TRUE(cSphere::RayIntersection(spheres, 4, 0, cVec3(0, 0, 0), cVec3(1, 0, 0), index, hit, normal));
    // The sphere behind the origin is skipped even though the origin is inside it.
    EXPECT_EQ(index, 1);
    EXPECT_FLOAT_EQ(hit.x, 4);
    EXPECT_EQ(normal, cVec3(-1, 0, 0));

    // A later sphere competes by its centre's projection against the best hit
    // distance: the big sphere centred at 12 is skipped (12 > 9) although its
    // surface at 7 is nearer than the first hit at 9.
    const cSphere pair[] = {cSphere(cVec3(10, 0, 0), 1), cSphere(cVec3(12, 0, 0), 5)};
    ASSERT_TRUE(cSphere::RayIntersection(pair, 2, 16, cVec3(0, 0, 0), cVec3(1, 0, 0), index, hit, normal));
    EXPECT_EQ(index, 0);
    EXPECT_FLOAT_EQ(hit.x, 9);
    // In the other order the big sphere is hit first and keeps the hit.
    const cSphere swapped[] = {pair[1], pair[0]};
    ASSERT_TRUE(cSphere::RayIntersection(swapped, 2, 16, cVec3(0, 0, 0), cVec3(1, 0, 0), index, hit, normal));
    EXPECT_EQ(index, 0);
    EXPECT_FLOAT_EQ(hit.x, 7);

    index = 7;
    EXPECT_FALSE(
        cSphere::RayIntersection(spheres, 4, 16, cVec3(0, 0, 0), cVec3(0, 1, 0), index, hit, normal));
    EXPECT_EQ(index, 7);
    EXPECT_FALSE(
        cSphere::RayIntersection(spheres, 0, 16, cVec3(0, 0, 0), cVec3(1, 0, 0), index, hit, normal));
}

TEST(cSphere, ManySpheresAtAnOddStride)
{
    // Records 21 bytes apart inside a larger block: most are misaligned for floats.
    const int stride = 21;
    std::vector<unsigned char> block(1 + 3 * stride);
    const cSphere s[3] = {cSphere(cVec3(0, 10, 0), 1), cSphere(cVec3(8, 0, 0), 2),
                          cSphere(cVec3(4, 0, 0), 1)};
    for (int i = 0; i < 3; i++)
        memcpy(block.data() + 1 + i * stride, &s[i], sizeof(cSphere));
    int index = -1;
    cVec3 hit, normal;
    ASSERT_TRUE(cSphere::RayIntersection(reinterpret_cast<const cSphere*>(block.data() + 1), 3, stride,
                                         cVec3(0, 0, 0), cVec3(1, 0, 0), index, hit, normal));
    EXPECT_EQ(index, 2);
    EXPECT_FLOAT_EQ(hit.x, 3);
}

TEST(cSphere, LineIntersectionAndDistanceToSeg)
{
    const cSphere s(cVec3(0, 0, 0), 1);
    EXPECT_TRUE(s.LineIntersection(cVec3(-5, 0.5f, 0), cVec3(5, 0.5f, 0)));
    EXPECT_FALSE(s.LineIntersection(cVec3(-5, 1.5f, 0), cVec3(5, 1.5f, 0)));
    EXPECT_FALSE(s.LineIntersection(cVec3(-5, 1, 0), cVec3(5, 1, 0))); // touching is not closer
    // A short segment stopping before the sphere misses though its line hits the centre.
    EXPECT_FALSE(s.LineIntersection(cVec3(-5, 0, 0), cVec3(-3, 0, 0)));
    cSeg seg;
    seg.SetFromEnds(cVec3(-5, 0, 0), cVec3(-3, 0, 0), 0.001f);
    EXPECT_EQ(s.DistanceToSeg(seg), 0.0f);
    seg.SetFromEnds(cVec3(-5, 4, 0), cVec3(-3, 4, 0), 0.001f);
    EXPECT_FLOAT_EQ(s.DistanceToSeg(seg), 3);
    // A zero segment never intersects.
    EXPECT_FALSE(s.LineIntersection(cVec3(0, 0, 0), cVec3(0, 0, 0)));
}

TEST(cSphere, FromPoints)
{
    cSphere s = cSphere::FromPoints(cVec3(1, 0, 0), cVec3(-1, 0, 0), cVec3(0, 1, 0), cVec3(0, -1, 0));
    EXPECT_EQ(s.Center, cVec3(0, 0, 0));
    EXPECT_FLOAT_EQ(s.Radius, 1);
    s = cSphere::FromPoints(cVec3(0, 0, 0), cVec3(0, 0, 0), cVec3(0, 0, 0), cVec3(4, 0, 0));
    EXPECT_EQ(s.Center, cVec3(1, 0, 0));
    EXPECT_FLOAT_EQ(s.Radius, 3);

    const cVec2 p2[] = {cVec2(0, 0), cVec2(4, 0), cVec2(4, 2), cVec2(1, 1)};
    s = cSphere::FromPoints(p2, 4);
    EXPECT_EQ(s.Center, cVec3(2, 1, 0));
    EXPECT_FLOAT_EQ(s.Radius, std::sqrt(5.0f));

    const cVec3 p3[] = {cVec3(0, 0, 0), cVec3(2, 2, 2), cVec3(2, 0, 0)};
    s = cSphere::FromPoints(p3, 3);
    EXPECT_EQ(s.Center, cVec3(1, 1, 1));
    EXPECT_FLOAT_EQ(s.Radius, std::sqrt(3.0f));
    s = cSphere::FromPoints(p3, 1);
    EXPECT_EQ(s.Center, cVec3(0, 0, 0));
    EXPECT_EQ(s.Radius, 0.0f);

    // No points: an empty sphere at the origin, nothing read.
    s = cSphere::FromPoints(static_cast<const cVec3*>(nullptr), 0);
    EXPECT_EQ(s.Center, cVec3::Zero);
    EXPECT_EQ(s.Radius, 0.0f);
    s = cSphere::FromPoints(static_cast<const cVec2*>(nullptr), 0);
    EXPECT_EQ(s.Radius, 0.0f);
}
