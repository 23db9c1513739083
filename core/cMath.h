// Scalar helpers of the framework: named constants, the process-wide random
// generator, half-float conversion, the CRC-32 checksum and in-place byte-order
// reversal. Constants are compile-time values, usable from any static
// initialiser. The generator is unlocked: draw from one thread at a time.
#pragma once

#include <cmath>
#include <cstddef>

namespace quorl
{

class cMath
{
  public:
    // Named constants (exact single-precision bit patterns noted where it matters).
    static constexpr float Pi = 3.14159265358979323846f;         // 40490FDB
    static constexpr float TwoPi = 6.28318530717958647692f;      // 40C90FDB
    static constexpr float HalfPi = 1.57079632679489661923f;     // 3FC90FDB
    static constexpr float QuarterPi = 0.78539816339744830962f;  // 3F490FDB
    static constexpr float RadsPerDeg = 0.01745329251994329577f; // 3C8EFA35
    static constexpr float DegsPerRad = 180.0f / Pi;             // 42652EE0 (float division)
    static constexpr float SecsPerMs = 0.001f;
    static constexpr float MsPerSec = 1000.0f;
    static constexpr float Epsilon = 0.001f;
    static constexpr float EpsilonSq = Epsilon * Epsilon; // 358637BE, one ulp above 1e-6f
    static constexpr float SpaceEpsilon = 0.1f;
    static constexpr float MatrixEpsilon = 1e-6f;
    static constexpr float MatrixInvertEpsilon = 1e-14f;
    static constexpr double dMatrixInvertEpsilon = (double)1e-24f; // the float widened, not 1e-24
    static constexpr double dEpsilon = 1e-6;
    static constexpr float Sqrt1Over2 = 0.70710678118654752440f;      // 3F3504F3
    static constexpr float Sqrt1Over3 = 0.57735026918962576451f;      // 3F13CD3A
    static constexpr double DoubleMinValue = 2.2250738585072014e-308; // smallest positive normal
    static constexpr double DoubleMaxValue = 1.7976931348623157e+308;
    static constexpr float FloatMaxValue = 3.40282346638528859812e+38f; // 7F7FFFFF
    static constexpr float FloatMinValue = 1.17549435082228750797e-38f; // 00800000, smallest positive normal
    static constexpr int IntMinValue = -2147483647 - 1;
    static constexpr int IntMaxValue = 2147483647;

    // Random generator: a 32-bit linear congruential generator, process-wide.
    static void Randomize(unsigned seed);
    static float Rand01();     // [0, 1)
    static bool RandBool();    // true when this draw's Rand01 value is above 0.5
    static float RandRange1(); // [-1, 1)

    // Reflected CRC-32 (polynomial EDB88320) of the bytes; 0 for size 0.
    static unsigned Checksum(const void* data, unsigned long size);

    // IEEE binary16 conversion; Float2Half rounds halves away from zero.
    static unsigned short Float2Half(float x);
    static float Half2Float(unsigned short h);

    // Exchanges two values by copying through a temporary: strings keep their
    // own buffers and only the texts change places.
    template <typename T> static void Swap(T& a, T& b)
    {
        T t = a;
        a = b;
        b = t;
    }

    // 1, 2, 4, 8, ...: false for 0 and negative values.
    static constexpr bool IsPowerOfTwo(int n) { return n >= 1 && (n & (n - 1)) == 0; }

    // In-place byte reversal of count values; each returns the address just past them.
    static void* EndianSwap2(void* data, int count);
    static void* EndianSwap4(void* data, int count);
    static void* EndianSwap8(void* data, int count);
    // Records laid out by a format of letters b (skip 1), w (2), d (4), q (8),
    // each optionally preceded by a decimal repeat count.
    static void* EndianSwap(void* data, const char* format, int count);

  private:
    static unsigned s_RandSeed;
};

} // namespace quorl
