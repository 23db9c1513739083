// Hash index: the unallocated state reads -1 through the shared sentinel,
// allocation, growth keeping links, the spread measure and the keys.
#include "core/cHash.h"
#include "core/cVec3.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using namespace quorl;

TEST(cHash, UnallocatedIndexReadsMinusOneAndRefusesWrites)
{
    cHash h(16, 64);
    EXPECT_EQ(h.ActiveMask, 0);
    EXPECT_EQ(h.BucketMask, 15);
    EXPECT_EQ(h.GrowthStep, 1024);
    EXPECT_EQ(h.Heads, &cHash::INVALID_INDEX);
    EXPECT_EQ(h.Links, &cHash::INVALID_INDEX);
    EXPECT_EQ(h.Heads[0], -1);
    // Checked access never reads past the one-element sentinel.
    EXPECT_EQ(h.First(13), -1);
    EXPECT_EQ(h.Next(40), -1);
    EXPECT_FALSE(h.SetFirst(13, 2));
    EXPECT_FALSE(h.SetNext(2, 5));
    EXPECT_EQ(cHash::INVALID_INDEX, -1);
    h.Free(); // freeing an unallocated index must not free the sentinel
    EXPECT_EQ(h.Heads, &cHash::INVALID_INDEX);
}

TEST(cHash, AllocateFillsWithMinusOneAndFreeReturnsToSentinel)
{
    cHash h(4, 4);
    h.Allocate(8, 32);
    EXPECT_EQ(h.ActiveMask, -1);
    EXPECT_EQ(h.BucketCount, 8);
    EXPECT_EQ(h.LinkCapacity, 32);
    EXPECT_EQ(h.BucketMask, 7);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(h.Heads[i], -1);
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(h.Links[i], -1);
    EXPECT_TRUE(h.SetFirst(3 + 8, 5)); // keys are masked
    EXPECT_EQ(h.Heads[3], 5);
    EXPECT_TRUE(h.SetNext(5, 9));
    EXPECT_EQ(h.Next(5), 9);
    EXPECT_EQ(h.Next(32), -1);
    EXPECT_FALSE(h.SetNext(32, 1));
    h.Allocate(2, 2); // reallocating frees the old arrays first (ASan checks the leak)
    EXPECT_EQ(h.Heads[0], -1);
    h.Free();
    EXPECT_EQ(h.ActiveMask, 0);
    EXPECT_EQ(h.BucketCount, 2); // counts and masks stay
    EXPECT_EQ(h.Heads, &cHash::INVALID_INDEX);
}

TEST(cHash, ResizeIndexGrowsInStepsAndKeepsLinks)
{
    cHash h;
    h.Allocate(16, 1024);
    for (int i = 0; i < 1024; i++)
        h.Links[i] = i * 2;
    h.ResizeIndex(1000);
    EXPECT_EQ(h.LinkCapacity, 1024);
    h.ResizeIndex(1500);
    EXPECT_EQ(h.LinkCapacity, 2048);
    for (int i = 0; i < 1024; i++)
        ASSERT_EQ(h.Links[i], i * 2);
    for (int i = 1024; i < 2048; i++)
        ASSERT_EQ(h.Links[i], -1);

    cHash idle(16, 10);
    idle.ResizeIndex(3000); // unallocated: only the number changes
    EXPECT_EQ(idle.LinkCapacity, 3072);
    EXPECT_EQ(idle.Links, &cHash::INVALID_INDEX);
}

TEST(cHash, CalcSpread)
{
    cHash h(4, 16);
    EXPECT_EQ(h.CalcSpread(), 100); // no arrays
    h.Allocate(4, 16);
    EXPECT_EQ(h.CalcSpread(), 100); // empty
    h.Heads[1] = 0;
    EXPECT_EQ(h.CalcSpread(), 100); // one item

    // Chains 4, 0, 0, 0: average 1, error 2, 100 - 200 / 4 = 50.
    h.Heads[1] = -1;
    h.Heads[0] = 0;
    h.Links[0] = 1;
    h.Links[1] = 2;
    h.Links[2] = 3;
    EXPECT_EQ(h.CalcSpread(), 50);

    // Chains 1, 1, 1, 1: even.
    h.Links[0] = h.Links[1] = h.Links[2] = -1;
    h.Heads[1] = 1;
    h.Heads[2] = 2;
    h.Heads[3] = 3;
    EXPECT_EQ(h.CalcSpread(), 100);

    // Eight items in one of four buckets: average 2, error 5 + 1 + 1 + 1 = 8, 100 - 800 / 8 = 0.
    for (int i = 0; i < 4; i++)
        h.Heads[i] = -1;
    h.Heads[2] = 0;
    for (int i = 0; i < 7; i++)
        h.Links[i] = i + 1;
    h.Links[7] = -1;
    EXPECT_EQ(h.CalcSpread(), 0);

    // A cycle in the user's links ends the count instead of hanging, and
    // reads as a badly uneven index.
    h.Links[7] = 0;
    EXPECT_LT(h.CalcSpread(), 0);
}

TEST(cHash, TextKeys)
{
    cHash h(1024, 0);
    EXPECT_EQ(h.GenerateKey("A", false), (65 * 119) & 1023);
    EXPECT_EQ(h.GenerateKey("A", true), (97 * 119) & 1023);
    EXPECT_EQ(h.GenerateKey("ab", false), (97 * 119 + 98 * 120) & 1023);
    EXPECT_EQ(h.GenerateKey("", false), 0);
    EXPECT_EQ(h.GenerateKey(nullptr, true), 0);
    // Bytes from 0x80 count negative.
    EXPECT_EQ(h.GenerateKey("\xff", false), (-1 * 119) & 1023);
    // Folding touches A-Z only.
    EXPECT_EQ(h.GenerateKey("[", true), h.GenerateKey("[", false));
    // Long texts wrap in 32 bits; with every bit of the mask set the whole
    // wrapped sum shows.
    std::string longText(100000, 'z');
    uint32_t sum = 0;
    for (uint32_t i = 1; i <= 100000; i++)
        sum += 122u * (118u + i);
    cHash all(1024, 0);
    all.BucketMask = -1;
    EXPECT_EQ(all.GenerateKey(longText.c_str(), false), (int)sum);
    EXPECT_EQ(h.GenerateKey(longText.c_str(), false), (int)(sum & 1023));
    EXPECT_EQ(all.GenerateKey("\x80\x80", false), -128 * 119 - 128 * 120);
}

TEST(cHash, PointKeysTruncateAndSaturate)
{
    cHash h(1024, 0);
    EXPECT_EQ(h.GenerateKey(cVec3(1.9f, -1.9f, 3.5f)), 3);
    EXPECT_EQ(h.GenerateKey(cVec3(-5.0f, 0.0f, 0.0f)), -5 & 1023);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Out-of-range and NaN components saturate (NaN counts 0) instead of overflowing.
    EXPECT_EQ(h.GenerateKey(cVec3(nan, 2.0f, 0.0f)), 2);
    // INT_MAX + INT_MAX + INT_MIN wraps to INT_MAX - 1.
    EXPECT_EQ(h.GenerateKey(cVec3(inf, 1e30f, -inf)), (INT_MAX - 1) & 1023);
    cHash all(1024, 0);
    all.BucketMask = -1;
    EXPECT_EQ(all.GenerateKey(cVec3(inf, 1e30f, -inf)), INT_MAX - 1);
    EXPECT_EQ(all.GenerateKey(cVec3(-3e9f, nan, 0.9f)), INT_MIN);
}

// Runs in a forked child: a raw write through an unallocated index must fault
// loudly (the sentinel is read-only) rather than corrupt every other index.
TEST(cHashDeathTest, RawWriteIntoSentinelFaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cHash h(16, 16);
    EXPECT_DEATH({ h.Heads[0] = 7; }, "");
    EXPECT_EQ(cHash::INVALID_INDEX, -1);
}
