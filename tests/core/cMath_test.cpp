// Scalar maths: constant bit patterns, the generator's sequence, the checksum
// against zlib's crc32 (an independent oracle), half-float conversion
// (including an exhaustive round trip) and the byte-order functions.
#include "core/cMath.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/mman.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/core/cMathTestKit.h"

using namespace quorl;
using namespace mathtest;

namespace
{

// ---- constants

TEST(cMathConstants, BitPatternsAreExact)
{
    struct Case
    {
        const char* name;
        float value;
        uint32_t bits;
    } cases[] = {
        {"Pi", cMath::Pi, 0x40490FDB},
        {"TwoPi", cMath::TwoPi, 0x40C90FDB},
        {"HalfPi", cMath::HalfPi, 0x3FC90FDB},
        {"QuarterPi", cMath::QuarterPi, 0x3F490FDB},
        {"RadsPerDeg", cMath::RadsPerDeg, 0x3C8EFA35},
        {"DegsPerRad", cMath::DegsPerRad, 0x42652EE0},
        {"SecsPerMs", cMath::SecsPerMs, 0x3A83126F},
        {"Epsilon", cMath::Epsilon, 0x3A83126F},
        {"EpsilonSq", cMath::EpsilonSq, 0x358637BE},
        {"SpaceEpsilon", cMath::SpaceEpsilon, 0x3DCCCCCD},
        {"MatrixEpsilon", cMath::MatrixEpsilon, 0x358637BD},
        {"MatrixInvertEpsilon", cMath::MatrixInvertEpsilon, 0x283424DC},
        {"Sqrt1Over2", cMath::Sqrt1Over2, 0x3F3504F3},
        {"Sqrt1Over3", cMath::Sqrt1Over3, 0x3F13CD3A},
        {"FloatMaxValue", cMath::FloatMaxValue, 0x7F7FFFFF},
        {"FloatMinValue", cMath::FloatMinValue, 0x00800000},
        {"MsPerSec", cMath::MsPerSec, 0x447A0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bits(c.value), c.bits) << c.name;
    EXPECT_EQ(cMath::dMatrixInvertEpsilon, 1.0000000195414814e-24);
    EXPECT_EQ(cMath::dEpsilon, 1e-6);
    EXPECT_EQ(cMath::DoubleMinValue, 2.2250738585072014e-308);
    EXPECT_EQ(cMath::DoubleMaxValue, 1.7976931348623157e+308);
    EXPECT_EQ(cMath::IntMinValue, INT32_MIN);
    EXPECT_EQ(cMath::IntMaxValue, INT32_MAX);
    // Degree conversions of the clamps land exactly on 90 and 180.
    EXPECT_EQ(cMath::HalfPi * cMath::DegsPerRad, 90.0f);
}

// Usable in constant expressions, so other files' static initialisers may copy them.
static_assert(cMath::FloatMaxValue > 3.4e38f, "compile-time constant");
static_assert(cMath::EpsilonSq > 1e-6f, "EpsilonSq is one ulp above 1e-6f");

// ---- random generator

// Reference model of the generator, written from its definition.
struct Lcg
{
    uint32_t s;
    float Unit()
    {
        s = s * 1664525u + 1013904223u;
        return FromBits(0x3F800000u | (s & 0x7FFFFFu));
    }
};

TEST(cMathRandom, FirstDrawAfterRandomizeZero)
{
    cMath::Randomize(0);
    float r = cMath::Rand01();
    EXPECT_EQ(r, (float)0x6EF35F / 8388608.0f); // state 3C6EF35F
    EXPECT_NEAR(r, 0.86680210, 1e-7);
    cMath::Randomize(0);
    EXPECT_EQ(cMath::Rand01(), r);
}

TEST(cMathRandom, SequenceMatchesTheModelForEveryKindOfDraw)
{
    Lcg model{12345u};
    cMath::Randomize(12345u);
    for (int i = 0; i < 3000; i++)
    {
        float f = model.Unit();
        switch (i % 3)
        {
        case 0:
            EXPECT_EQ(cMath::Rand01(), f - 1.0f);
            break;
        case 1:
            EXPECT_EQ(cMath::RandBool(), (f - 1.0f) > 0.5f);
            break;
        default:
            EXPECT_EQ(cMath::RandRange1(), (f + f) - 3.0f);
            break;
        }
    }
}

TEST(cMathRandom, RangeEnds)
{
    // Seed whose next state has low 23 bits 0: RandRange1 gives exactly -1.
    const uint32_t a = 1664525u;
    uint32_t inv = a;
    for (int i = 0; i < 5; i++)
        inv *= 2u - a * inv; // inverse modulo 2^32
    ASSERT_EQ(a * inv, 1u);
    uint32_t seed = (0x80000000u - 1013904223u) * inv;
    cMath::Randomize(seed);
    EXPECT_EQ(cMath::RandRange1(), -1.0f);
    cMath::Randomize(seed);
    EXPECT_EQ(cMath::Rand01(), 0.0f);
    // Low bits all ones: the largest values, still below the upper ends.
    seed = (0x007FFFFFu - 1013904223u) * inv;
    cMath::Randomize(seed);
    float r = cMath::Rand01();
    EXPECT_LT(r, 1.0f);
    EXPECT_GT(r, 0.9999998f);
    cMath::Randomize(seed);
    EXPECT_LT(cMath::RandRange1(), 1.0f);
    // A draw of exactly 0.5 is not "above 0.5".
    seed = (0x00400000u - 1013904223u) * inv;
    cMath::Randomize(seed);
    EXPECT_FALSE(cMath::RandBool());
}

// ---- checksum

TEST(cMathChecksum, MatchesZlibOnRandomBuffersOfManySizesAndAlignments)
{
    std::vector<unsigned char> buf(70000 + 16);
    uint32_t s = 99;
    for (auto& b : buf)
        b = (unsigned char)((s = s * 1664525u + 1013904223u) >> 24);
    const size_t sizes[] = {1,  2,  3,  7,   15,  16,   17,   31,    32,   33,
                            63, 64, 65, 100, 255, 1000, 4096, 65536, 70000};
    for (size_t n : sizes)
        for (size_t off = 0; off < 8; off++)
        {
            uint32_t want = (uint32_t)crc32(0L, buf.data() + off, (uInt)n);
            EXPECT_EQ(cMath::Checksum(buf.data() + off, n), want) << "size " << n << " offset " << off;
        }
}

TEST(cMathChecksum, KnownValueAndEmpty)
{
    EXPECT_EQ(cMath::Checksum("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(cMath::Checksum("", 0), 0u);
    EXPECT_EQ(cMath::Checksum(nullptr, 0), 0u);
}

// A block of 2 GiB or more is checksummed whole, not cut to a 32-bit count.
// The block is untouched anonymous memory (all zero pages), so it costs no RAM.
TEST(cMathChecksum, BlockAbove2GiBIsNotTruncated)
{
    const size_t n = (size_t(1) << 31) + 5;
    void* p = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) GTEST_SKIP() << "no address space for 2 GiB";
    uint32_t want = (uint32_t)crc32_z(0L, static_cast<const Bytef*>(p), n);
    uint32_t got = cMath::Checksum(p, n);
    munmap(p, n);
    EXPECT_EQ(got, want);
    EXPECT_NE(got, 0u);
}

// ---- half floats

TEST(cMathHalf, Float2HalfTable)
{
    struct Case
    {
        float in;
        uint16_t out;
    } cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {(2.0f - std::ldexp(1.0f, -10)) * 32768.0f, 0x7BFF},
        {(2.0f - std::ldexp(1.0f, -11)) * 32768.0f, 0x7C00}, // rounds up past the largest half
        {70000.0f, 0x7C00},
        {-70000.0f, 0xFC00},
        {1.0f + std::ldexp(1.0f, -11), 0x3C01}, // tie, away from zero
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0001}, // tie, rounded up
        {std::ldexp(1.0f, -26), 0x0000},
        {-std::ldexp(1.0f, -26), 0x8000},
        {std::ldexp(1.0f, -14), 0x0400},
        {std::ldexp(1.0f, -14) - std::ldexp(1.0f, -25), 0x0400}, // largest subnormal rounds up to 0400
        {1e-40f, 0x0000},                                        // float subnormal
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {INFINITY, 0x7C00},
        {-INFINITY, 0xFC00},
        {FromBits(0x7F800001), 0x7C01}, // NaN with only low bits stays NaN
        {FromBits(0x7FC00000), 0x7E00},
        {65504.0f, 0x7BFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cMath::Float2Half(c.in), c.out) << "input bits " << std::hex << Bits(c.in);
}

TEST(cMathHalf, Half2FloatTable)
{
    EXPECT_EQ(cMath::Half2Float(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(cMath::Half2Float(0x0400), std::ldexp(1.0f, -14));
    EXPECT_EQ(cMath::Half2Float(0x03FF), std::ldexp(1023.0f, -24));
    EXPECT_EQ(cMath::Half2Float(0x7BFF), 65504.0f);
    EXPECT_EQ(cMath::Half2Float(0x3C00), 1.0f);
    EXPECT_EQ(cMath::Half2Float(0xC000), -2.0f);
    EXPECT_EQ(cMath::Half2Float(0xFC00), -INFINITY);
    EXPECT_EQ(Bits(cMath::Half2Float(0x8000)), 0x80000000u);
    EXPECT_TRUE(std::isnan(cMath::Half2Float(0x7C01)));
}

TEST(cMathHalf, RoundTripOfEveryHalf)
{
    for (uint32_t h = 0; h < 65536; h++)
    {
        float f = cMath::Half2Float((uint16_t)h);
        ASSERT_EQ(cMath::Float2Half(f), h) << std::hex << h;
        // Exactness: the value lies on the half grid (checked against ldexp for finite values).
        uint32_t e = (h >> 10) & 0x1F, m = h & 0x3FF;
        if (e == 31) continue;
        float want = e == 0 ? std::ldexp((float)m, -24) : std::ldexp((float)(m | 0x400), (int)e - 25);
        if (h & 0x8000) want = -want;
        ASSERT_EQ(Bits(f), Bits(want)) << std::hex << h;
    }
}

// ---- byte order

TEST(cMath, IsPowerOfTwo)
{
    struct Case
    {
        int n;
        bool power;
    } cases[] = {{0, false},       {1, true},       {2, true},       {3, false},
                 {4, true},        {6, false},      {1024, true},    {1023, false},
                 {-1, false},      {-2, false},     {1 << 30, true}, {(1 << 30) + 1, false},
                 {INT_MIN, false}, {INT_MAX, false}};
    for (const Case& c : cases)
        EXPECT_EQ(cMath::IsPowerOfTwo(c.n), c.power) << c.n;
}

TEST(cMathEndian, FixedWidthSwaps)
{
    unsigned char b[16];
    for (int i = 0; i < 16; i++)
        b[i] = (unsigned char)i;
    EXPECT_EQ(cMath::EndianSwap2(b, 2), b + 4);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[3], 2);
    EXPECT_EQ(cMath::EndianSwap4(b + 4, 1), b + 8);
    EXPECT_EQ(b[4], 7);
    EXPECT_EQ(b[7], 4);
    EXPECT_EQ(cMath::EndianSwap8(b + 8, 1), b + 16);
    EXPECT_EQ(b[8], 15);
    EXPECT_EQ(b[15], 8);
    EXPECT_EQ(cMath::EndianSwap4(b, 0), b);
    EXPECT_EQ(cMath::EndianSwap8(b, -3), b);
    EXPECT_EQ(b[0], 1);
}

TEST(cMathEndian, FormatDrivenRecords)
{
    struct Case
    {
        const char* format;
        int count;
        int advance;             // bytes past data of the result
        std::vector<int> layout; // expected leading bytes, as indices of the original
    } cases[] = {
        {"b2w", 2, 10, {0, 2, 1, 4, 3, 5, 7, 6, 9, 8, 10}},
        {"d", 1, 4, {3, 2, 1, 0, 4, 5}},
        {"q", 1, 8, {7, 6, 5, 4, 3, 2, 1, 0, 8}},
        {"wd", 2, 12, {1, 0, 5, 4, 3, 2, 7, 6, 11, 10, 9, 8, 12}},
        {"0db", 2, 2, {0, 1, 2, 3}},                        // a count of 0 drops its letter
        {"w3", 1, 2, {1, 0, 2, 3}},                         // trailing digits ignored
        {"w?x-w", 1, 4, {1, 0, 3, 2, 4}},                   // other characters neither swap nor advance
        {"10b", 1, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, // multi-digit counts
        {"2b12w", 1, 26, {0, 1, 3, 2, 5, 4, 7, 6}},
        {"d", 0, 0, {0, 1, 2, 3}},
        {"d", -1, 0, {0, 1, 2, 3}},
        {"", 5, 0, {0, 1}},
    };
    for (const Case& c : cases)
    {
        unsigned char b[32];
        for (int i = 0; i < 32; i++)
            b[i] = (unsigned char)i;
        void* end = cMath::EndianSwap(b, c.format, c.count);
        EXPECT_EQ(static_cast<unsigned char*>(end) - b, c.advance) << c.format;
        for (size_t i = 0; i < c.layout.size(); i++)
            EXPECT_EQ(b[i], c.layout[i]) << c.format << " byte " << i;
    }
    unsigned char b[4] = {1, 2, 3, 4};
    EXPECT_EQ(cMath::EndianSwap(b, nullptr, 3), b);
    EXPECT_EQ(b[0], 1);
}

TEST(cMathEndian, HugeRepeatCountIsNotMaterialised)
{
    // The count only moves the address; nothing is expanded into memory. The
    // span is reserved (never touched) so the resulting address stays valid.
    const size_t n = size_t(0x80000000);
    void* p = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) GTEST_SKIP() << "no address space for 2 GiB";
    unsigned char* b = static_cast<unsigned char*>(p);
    EXPECT_EQ(static_cast<unsigned char*>(cMath::EndianSwap(b, "1000000000b", 2)) - b, 2000000000);
    EXPECT_EQ(static_cast<unsigned char*>(cMath::EndianSwap(b, "99999999999999999999b", 1)) - b, 0x7FFFFFFF);
    munmap(p, n);
}

} // namespace
