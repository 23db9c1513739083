// Helpers the maths tests share: float bit patterns, element-wise closeness
// of vectors, quaternions and matrices (with a tag naming the check), and
// random angles and unit quaternions drawn from the framework's own
// generator, so a fixed seed gives a fixed case list. Test programs only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cMath.h"
#include "core/cQuat.h"
#include "core/cVec2.h"
#include "core/cVec3.h"

namespace mathtest
{

inline uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

inline float FromBits(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

inline void ExpectNear(const quorl::cVec2& a, const quorl::cVec2& b, float tol, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
}

inline void ExpectNear(const quorl::cVec3& a, const quorl::cVec3& b, float tol, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

inline void ExpectNear(const quorl::cQuat& a, const quorl::cQuat& b, float tol, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
    EXPECT_NEAR(a.w, b.w, tol) << what;
}

inline void ExpectNear(const quorl::cMat3& a, const quorl::cMat3& b, float tol, const char* what = "")
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << what << " [" << i << "][" << j << "]";
}

inline void ExpectNear(const quorl::cMat4& a, const quorl::cMat4& b, float tol, const char* what = "")
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << what << " [" << i << "][" << j << "]";
}

// Degrees in [-180, 180).
inline float RandAngle()
{
    return quorl::cMath::RandRange1() * 180.0f;
}

// A unit quaternion from four draws in [-1, 1), x first.
inline quorl::cQuat RandomUnitQuat()
{
    const float x = quorl::cMath::RandRange1(), y = quorl::cMath::RandRange1();
    const float z = quorl::cMath::RandRange1(), w = quorl::cMath::RandRange1();
    quorl::cQuat q(x, y, z, w);
    return q.Normalize();
}

} // namespace mathtest
