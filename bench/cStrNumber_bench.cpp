// Number texts of cStr against the C and C++ libraries: parsing ints and
// floats (strtol, strtof, std::from_chars) and fixed-point printing
// (snprintf, std::to_chars, which write into a stack buffer: ToString returns
// a pooled string, so its digits into a buffer are a row of their own). Also
// reports ToFloat's largest ulp distance from strtof over a sample of texts.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/cStr.h"
#include "core/cStrFixed.h"

using namespace quorl;

namespace
{
// Fixed seed, so every run parses the same 1024 texts; casting the unsigned 32-bit draw to int
// gives negative texts as well.
const std::vector<std::string>& IntTexts()
{
    static std::vector<std::string> texts = []
    {
        std::vector<std::string> t;
        std::mt19937 rng(1);
        // 1024 is a power of two, so the benchmarks' i++ & 1023 cycles through indices 0 to 1023
        // without a division.
        for (int i = 0; i < 1024; i++)
            t.push_back(std::to_string(static_cast<int>(rng())));
        return t;
    }();
    return texts;
}

const std::vector<std::string>& FloatTexts()
{
    static std::vector<std::string> texts = []
    {
        std::vector<std::string> t;
        std::mt19937 rng(2);
        std::uniform_real_distribution<float> mantissa(-1000.0f, 1000.0f);
        char buf[64];
        for (int i = 0; i < 1024; i++)
        {
            // form cycles 0, 1, 2: four decimals within ±1000, exponent form scaled by 1e-20, and
            // two decimals scaled by 1e6.
            int form = i % 3;
            if (form == 0)
                snprintf(buf, sizeof buf, "%.4f", static_cast<double>(mantissa(rng)));
            else if (form == 1)
                snprintf(buf, sizeof buf, "%.6e", static_cast<double>(mantissa(rng)) * 1e-20);
            else
                snprintf(buf, sizeof buf, "%.2f", static_cast<double>(mantissa(rng)) * 1e6);
            t.push_back(buf);
        }
        return t;
    }();
    return texts;
}

void BM_ToInt(benchmark::State& state)
{
    const auto& t = IntTexts();
    size_t i = 0;
    for (auto _ : state)
    {
        int v = 0;
        // The return value is ignored; only the speed is measured.
        cStr::ToInt(t[i++ & 1023].c_str(), &v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ToInt);

void BM_strtol(benchmark::State& state)
{
    const auto& t = IntTexts();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(strtol(t[i++ & 1023].c_str(), nullptr, 10));
}
BENCHMARK(BM_strtol);

void BM_from_chars_int(benchmark::State& state)
{
    const auto& t = IntTexts();
    size_t i = 0;
    for (auto _ : state)
    {
        const std::string& s = t[i++ & 1023];
        int v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_from_chars_int);

void BM_ToFloat(benchmark::State& state)
{
    const auto& t = FloatTexts();
    size_t i = 0;
    for (auto _ : state)
    {
        float v = 0;
        cStr::ToFloat(t[i++ & 1023].c_str(), &v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ToFloat);

void BM_strtof(benchmark::State& state)
{
    const auto& t = FloatTexts();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(strtof(t[i++ & 1023].c_str(), nullptr));
}
BENCHMARK(BM_strtof);

void BM_from_chars_float(benchmark::State& state)
{
    const auto& t = FloatTexts();
    size_t i = 0;
    for (auto _ : state)
    {
        const std::string& s = t[i++ & 1023];
        float v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_from_chars_float);

void BM_ToString(benchmark::State& state)
{
    float v = 1234.5678f;
    for (auto _ : state)
    {
        // Adding 0.25 each iteration changes the input, so the same value is not formatted again
        // on every pass.
        cStr s = cStr::ToString(v, 2);
        benchmark::DoNotOptimize(s.Buffer);
        v += 0.25f;
    }
}
BENCHMARK(BM_ToString);

// The same digits into a stack buffer, as the peers write: the formatting
// alone, without the pooled string that the API row returns.
void BM_ToStringIntoBuffer(benchmark::State& state)
{
    float v = 1234.5678f;
    char buf[48];
    for (auto _ : state)
    {
        // Both the returned value and the buffer are kept alive, so the writes into buf cannot be
        // dropped.
        benchmark::DoNotOptimize(detail::SmallFixed(v, 2, buf));
        benchmark::DoNotOptimize(buf);
        v += 0.25f;
    }
}
BENCHMARK(BM_ToStringIntoBuffer);

void BM_snprintf(benchmark::State& state)
{
    float v = 1234.5678f;
    char buf[64];
    for (auto _ : state)
    {
        // A float passed through varargs is promoted to double anyway, and the cast makes that
        // explicit.
        benchmark::DoNotOptimize(snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v)));
        v += 0.25f;
    }
}
BENCHMARK(BM_snprintf);

void BM_to_chars(benchmark::State& state)
{
    float v = 1234.5678f;
    char buf[64];
    for (auto _ : state)
    {
        // Fixed notation with 2 digits after the point, the same as "%.2f"; r.ptr marks the end of
        // the written text.
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
        benchmark::DoNotOptimize(r.ptr);
        v += 0.25f;
    }
}
BENCHMARK(BM_to_chars);

// ToFloat's distance from the correctly rounded strtof, in ulps.
void BM_ToFloatMaxUlpError(benchmark::State& state)
{
    // Mantissas in [1, 10) with exponents from -30 to 30 give texts such as "3.1415927e-5", all
    // inside float's normal range.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> exp10(-30, 30);
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    long long worst = 0;
    for (auto _ : state)
    {
        // Reset on every iteration, so the counter reports the worst value of the last pass.
        worst = 0;
        char buf[64];
        for (int i = 0; i < 100000; i++)
        {
            snprintf(buf, sizeof buf, "%.7fe%d", mant(rng), exp10(rng));
            float a;
            // Texts that ToFloat rejects are skipped and not counted as errors.
            if (!cStr::ToFloat(buf, &a)) continue;
            float b = strtof(buf, nullptr);
            // Zero, subnormal and infinite results are left out of the comparison.
            if (!std::isnormal(b)) continue;
            int32_t ia, ib;
            memcpy(&ia, &a, 4);
            memcpy(&ib, &b, 4);
            // Both values are positive, so the gap between their bit patterns is the gap in ulps:
            // 1.0f is 0x3F800000, and the next float up is one more.
            long long d = std::llabs(static_cast<long long>(ia) - ib);
            if (d > worst) worst = d;
        }
    }
    state.counters["max_ulp"] = static_cast<double>(worst);
}
// A single iteration of 100000 samples is enough for the counter.
BENCHMARK(BM_ToFloatMaxUlpError)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
