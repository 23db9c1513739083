// Number texts of cStr: the parsers' accept/reject tables (blanks, signs,
// decimal marks, exponents and their overflow), the token-list forms, fixed
// point printing with a point, and byte counts with units.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "core/cStr.h"
#include "tests/core/cCoreTestKit.h"

using namespace quorl;

namespace
{
struct IntCase
{
    const char* Text;
    bool Ok;
    int Value;
};

struct FloatCase
{
    const char* Text;
    bool Ok;
    float Value;
};
} // namespace

TEST(cStrNumber, ToIntTable)
{
    const IntCase cases[] = {
        {"  -42x", true, -42},
        {"x1", false, 0},
        {" +7", true, 7},
        {"\n5", false, 0}, // only blanks and tabs are skipped
        {"\t\t12", true, 12},
        {"-", false, 0},
        {"+-3", false, 0},
        {"", false, 0},
        {"007", true, 7},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", true, INT_MIN},              // wraps in 32 bits
        {"4294967297", true, 1},                    // wraps modulo 2^32
        {"99999999999999999999", true, 1661992959}, // 10^20 - 1 modulo 2^32
        {"12 34", true, 12},
    };
    for (const IntCase& c : cases)
    {
        int v = 12345;
        EXPECT_EQ(cStr::ToInt(c.Text, &v), c.Ok) << c.Text;
        EXPECT_EQ(v, c.Value) << c.Text;
    }
}

TEST(cStrNumber, ToFloatTable)
{
    const FloatCase cases[] = {
        {"3,25", true, 3.25f},
        {"-1.5e2", true, -150.0f},
        {".5", true, 0.5f},
        {"5.", true, 5.0f},
        {"5.e3", true, 5.0f}, // a mark without a digit ends the digits; no exponent follows
        {"1e39", false, 0.0f},
        {"e5", false, 0.0f},
        {"", false, 0.0f},
        {"-", false, 0.0f},
        {".", false, 0.0f},
        {"\n1", false, 0.0f},
        {" \t+2.5", true, 2.5f},
        {"2.5D1", true, 25.0f},
        {"4E-1", true, 0.4f},
        {"7e", true, 7.0f}, // no exponent digits means 0
        {"7e+", true, 7.0f},
        {"1e-64", true, 0.0f}, // divided by 10^64, which is infinite in float
        {"1e128", false, 0.0f},
        {"1e129", false, 0.0f}, // outside the exponent window
        {"1e-126", false, 0.0f},
        {"0e64", true, 0.0f}, // zero stays zero, never NaN
        {"0.0e100", true, 0.0f},
        {"-0e128", true, 0.0f},
        {"1e4294967297", false, 0.0f}, // exponent digits saturate, no wrap to 1
        {"1e-4294967297", false, 0.0f},
        {"12abc", true, 12.0f},
    };
    for (const FloatCase& c : cases)
    {
        float v = 123.0f;
        EXPECT_EQ(cStr::ToFloat(c.Text, &v), c.Ok) << c.Text;
        EXPECT_FALSE(std::isnan(v)) << c.Text;
        EXPECT_FLOAT_EQ(v, c.Value) << c.Text;
    }
}

TEST(cStrNumber, ToFloatRefusesInfiniteAndNaNMantissas)
{
    // 45 digits overflow the float mantissa: times or divided by an infinite
    // power it is infinite or NaN, and both are refused.
    const char* huge = "123456789012345678901234567890123456789012345";
    cStr text(huge);
    float v = 1;
    EXPECT_FALSE(cStr::ToFloat(text.c_str(), &v));
    EXPECT_EQ(v, 0.0f);
    text.Append("e-64");
    EXPECT_FALSE(cStr::ToFloat(text.c_str(), &v));
    EXPECT_EQ(v, 0.0f);
}

TEST(cStrNumber, ToFloatCountsEveryFractionDigit)
{
    // 100,010 zeros after the mark, then "1e100005": 1e-100011 times
    // 10^100005 is 1e-6. Neither count may be cut short on the way.
    std::string text = "0." + std::string(100010, '0') + "1e100005";
    float v = 0;
    ASSERT_TRUE(cStr::ToFloat(text.c_str(), &v));
    EXPECT_FLOAT_EQ(v, 1e-6f);

    // A long exponent is out of range however many of its digits there are.
    std::string huge = "1e" + std::string(40, '9');
    EXPECT_FALSE(cStr::ToFloat(huge.c_str(), &v));
    EXPECT_EQ(v, 0.0f);
    std::string tiny = "1e-" + std::string(40, '9');
    EXPECT_FALSE(cStr::ToFloat(tiny.c_str(), &v));
    std::string padded = "2.5e" + std::string(30, '0') + "1";
    ASSERT_TRUE(cStr::ToFloat(padded.c_str(), &v));
    EXPECT_FLOAT_EQ(v, 25.0f);
}

TEST(cStrNumber, ToFloatStaysCloseToStrtof)
{
    // The algorithm rounds several times, so it may differ from strtof by a
    // few ulps; it never differs by much for ordinary texts.
    const char* texts[] = {"0.1", "3.14159", "123456.789", "1e-10", "6.02e23", "9.999e37", "0.000123"};
    for (const char* t : texts)
    {
        float v;
        ASSERT_TRUE(cStr::ToFloat(t, &v)) << t;
        float ref = strtof(t, nullptr);
        EXPECT_NEAR(v, ref, std::fabs(ref) * 1e-5f) << t;
    }
}

TEST(cStrNumber, ArraysStopAtTheFirstBadToken)
{
    cList<int> ints;
    EXPECT_TRUE(cStr::ToIntArray("1, 2;3\t4", &ints));
    ASSERT_EQ(ints.Count(), 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(ints[i], i + 1);

    EXPECT_FALSE(cStr::ToIntArray("1 x 3", &ints));
    ASSERT_EQ(ints.Count(), 1);
    EXPECT_EQ(ints[0], 1);

    EXPECT_TRUE(cStr::ToIntArray("", &ints));
    EXPECT_EQ(ints.Count(), 0);

    cList<float> floats;
    EXPECT_TRUE(cStr::ToFloatArray("1,5 2", &floats));
    ASSERT_EQ(floats.Count(), 2);
    EXPECT_FLOAT_EQ(floats[0], 1.5f);
    EXPECT_FLOAT_EQ(floats[1], 2.0f);

    EXPECT_FALSE(cStr::ToFloatArray("1.5 x 3", &floats));
    ASSERT_EQ(floats.Count(), 1);
    EXPECT_TRUE(cStr::ToFloatArray("   ", &floats));
    EXPECT_EQ(floats.Count(), 0);
}

TEST(cStrNumber, ToStringFixedPoint)
{
    EXPECT_STREQ(cStr::ToString(1.25f, 1).c_str(), "1.2"); // "%.1f" of the double 1.25
    EXPECT_STREQ(cStr::ToString(2.0f, 0).c_str(), "2");
    EXPECT_STREQ(cStr::ToString(-0.5f, 3).c_str(), "-0.500");
    EXPECT_STREQ(cStr::ToString(59.6f, 0).c_str(), "60");
    EXPECT_STREQ(cStr::ToString(3.0f, -2).c_str(), "3"); // negative decimals are taken as 0

    const int ints[] = {1, 2, 3};
    EXPECT_STREQ(cStr::ToString(ints, 3, ", ").c_str(), "1, 2, 3");
    cStr none = cStr::ToString(ints, 0, ", ");
    EXPECT_EQ(none.Buffer, nullptr);
    EXPECT_EQ(cStr::ToString(ints, -1, ", ").Buffer, nullptr);

    const float floats[] = {1.5f, -2.25f};
    EXPECT_STREQ(cStr::ToString(floats, 2, 2, ", ").c_str(), "1.50, -2.25");
    EXPECT_STREQ(cStr::ToString(floats, 2, 1, nullptr).c_str(), "1.5-2.2");
    const double doubles[] = {0.125, 1e10};
    EXPECT_STREQ(cStr::ToString(doubles, 2, 3, " ").c_str(), "0.125 10000000000.000");
    EXPECT_EQ(cStr::ToString(doubles, 0, 3, " ").Buffer, nullptr);
}

namespace
{
// The text of the formatting route that ToString replaced: "%.*f" of the
// value as a double, every ',' made a '.'.
std::string OldFixedPoint(double value, int decimals)
{
    // Long enough for every value and decimal count the tests use.
    char text[1024];
    snprintf(text, sizeof text, "%.*f", decimals < 0 ? 0 : decimals, value);
    for (char* c = text; *c; c++)
        if (*c == ',') *c = '.';
    return text;
}

// Counts texts that differ from the old route, reporting the first few.
struct FixedPointDiffs
{
    int Count = 0;
    void Check(double value, int decimals, const cStr& got)
    {
        std::string want = OldFixedPoint(value, decimals);
        if (want == got.c_str()) return;
        if (Count++ < 5)
            ADD_FAILURE() << "%.*f of " << value << " (" << decimals << "): " << got.c_str()
                          << " != " << want;
    }
};

float FloatFromBits(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}
} // namespace

TEST(cStrNumber, ToStringMatchesTheFormattingRouteOnEdgeValues)
{
    const float floats[] = {0.0f,
                            -0.0f,
                            FLT_MIN,
                            -FLT_MIN,
                            FloatFromBits(1),
                            FloatFromBits(0x80000001u),
                            FloatFromBits(0x007FFFFFu),
                            FLT_MAX,
                            -FLT_MAX,
                            FLT_EPSILON,
                            NAN,
                            -NAN,
                            INFINITY,
                            -INFINITY,
                            0.125f,
                            0.375f,
                            2.5f,
                            3.5f,
                            -0.5f,
                            0.005f,
                            1.005f,
                            0.015f,
                            1e-3f,
                            9.995f,
                            99.995f,
                            16777216.0f,
                            16777217.0f,
                            1e10f,
                            123456789.0f,
                            0.1f,
                            1.0f / 3.0f};
    FixedPointDiffs diffs;
    for (int decimals = -1; decimals <= 12; decimals++)
        for (float f : floats)
            diffs.Check(f, decimals, cStr::ToString(f, decimals));
    // Every digit of the smallest denormal and of the largest float, and the
    // longest texts of the fast route and the first of the formatting one.
    for (int decimals : {45, 60, 99, 100, 101, 150})
        for (float f : {FloatFromBits(1), -FLT_MAX, 0.1f})
            diffs.Check(f, decimals, cStr::ToString(f, decimals));
    const double doubles[] = {DBL_MAX, -DBL_MAX, DBL_MIN, 5e-324, 0.125, -0.0, 1e300, 2.675};
    for (int decimals : {0, 2, 17, 100, 101})
        for (double d : doubles)
            diffs.Check(d, decimals, cStr::ToString(&d, 1, decimals, nullptr));
    EXPECT_EQ(diffs.Count, 0);
}

// Exact ties exist only where binary holds the half: k / 2^j has at most j
// decimals, so rounded to fewer it meets halves like 2.5, 0.125, 0.375 and
// 0.0625, which round to even.
TEST(cStrNumber, ToStringRoundsTiesLikeTheFormattingRoute)
{
    FixedPointDiffs diffs;
    for (float scale : {8.0f, 64.0f, 1024.0f})
        for (int k = -4000; k <= 4000; k++)
        {
            float tie = static_cast<float>(k) / scale;
            for (int decimals = 0; decimals <= 9; decimals++)
                diffs.Check(tie, decimals, cStr::ToString(tie, decimals));
        }
    EXPECT_EQ(diffs.Count, 0);
}

TEST(cStrNumber, ToStringMatchesTheFormattingRouteOnRandomFloats)
{
    std::mt19937 rng(2024);
    FixedPointDiffs diffs;
    // Two decimals, as vectors and the frame display print them: random bit
    // patterns (every exponent, denormals, NaNs) and values of everyday size.
    for (int i = 0; i < 1000000 && diffs.Count < 5; i++)
    {
        float f = FloatFromBits(static_cast<uint32_t>(rng()));
        diffs.Check(f, 2, cStr::ToString(f, 2));
    }
    std::uniform_real_distribution<float> everyday(-10000.0f, 10000.0f);
    for (int i = 0; i < 300000 && diffs.Count < 5; i++)
    {
        float f = everyday(rng);
        diffs.Check(f, 2, cStr::ToString(f, 2));
    }
    for (int i = 0; i < 100000 && diffs.Count < 5; i++)
    {
        float f = FloatFromBits(static_cast<uint32_t>(rng()));
        int decimals = static_cast<int>(rng() % 10);
        diffs.Check(f, decimals, cStr::ToString(f, decimals));
    }
    for (int i = 0; i < 100000 && diffs.Count < 5; i++)
    {
        uint64_t bits = (static_cast<uint64_t>(rng()) << 32) | rng();
        double d;
        memcpy(&d, &bits, sizeof d);
        int decimals = static_cast<int>(rng() % 8);
        diffs.Check(d, decimals, cStr::ToString(&d, 1, decimals, nullptr));
    }
    EXPECT_EQ(diffs.Count, 0);
}

TEST(cStrNumber, ToStringWritesAPointInACommaLocale)
{
    coretest::CommaLocaleScope locale;
    if (!locale.Active()) GTEST_SKIP() << "no German locale can be built here";
    char plain[32];
    snprintf(plain, sizeof plain, "%.2f", 1.5);
    EXPECT_STREQ(plain, "1,50"); // the C library writes a comma here

    EXPECT_STREQ(cStr::ToString(1.5f, 2).c_str(), "1.50");
    EXPECT_STREQ(cStr::ToString(-1234.25f, 1).c_str(), "-1234.2");
    const float floats[] = {1.5f, -2.25f};
    EXPECT_STREQ(cStr::ToString(floats, 2, 2, ", ").c_str(), "1.50, -2.25"); // the separator keeps its comma
    const double doubles[] = {0.5, 2};
    EXPECT_STREQ(cStr::ToString(doubles, 2, 1, ",").c_str(), "0.5,2.0");
    // Byte counts are formatted as they come, without the point fix.
    EXPECT_STREQ(cStr::ToSize(1536, true).c_str(), "1,5 Ki");
    // Parsing never reads the locale.
    float v = 0;
    ASSERT_TRUE(cStr::ToFloat("3.25", &v));
    EXPECT_EQ(v, 3.25f);
}

TEST(cStrNumber, ToSizeTable)
{
    struct Case
    {
        unsigned long Bytes;
        bool Binary;
        const char* Text;
    };
    const Case cases[] = {
        {0, false, "0"},
        {999, false, "999"},
        {1000, false, "1.0 K"},
        {1999, false, "2.0 K"},
        {1023, true, "1023"},
        {1536, true, "1.5 Ki"},
        {1048576, true, "1.0 Mi"},
        {999999, false, "1000.0 K"},
        {1000000, false, "1.0 M"},
        {1500000000UL, false, "1.5 G"},
        {1099511627776UL, true, "1.0 Ti"},
        {1000000000000000000UL, false, "1.0 E"},
        {ULONG_MAX, false, "18.4 E"}, // the unit index is capped at 5: no base^7
        {ULONG_MAX, true, "16.0 Ei"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(cStr::ToSize(c.Bytes, c.Binary).c_str(), c.Text) << c.Bytes;
}

TEST(cStrNumber, StreamAppendsDecimal)
{
    cStr s("n=");
    s << 42 << -7;
    EXPECT_STREQ(s.c_str(), "n=42-7");
    cStr t;
    t << INT_MIN;
    EXPECT_STREQ(t.c_str(), "-2147483648");
}
