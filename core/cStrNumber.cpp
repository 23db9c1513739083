// Number texts of cStr: decimal parsers for single values and token lists,
// fixed-point printing with a point as decimal mark, and byte counts with a
// unit. Parsers skip only blanks and tabs, wrap integers silently (in
// unsigned arithmetic), refuse infinite or NaN floats and never log.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "core/cStr.h"
#include "core/cStrFixed.h"

namespace quorl
{
namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

// Decimals up to this go through std::to_chars; its longest text (a sign,
// 309 integer digits of a double, the point and the decimals) fits Fixed.
const int FastDecimals = 100;

// "%.Nf" with a point as decimal mark whatever the locale. std::to_chars
// rounds the exact binary value half to even, as glibc's printf does in the
// default rounding mode, and spells nan, -nan, inf and -inf the same: the
// texts are those of the formatting route, without its buffer and copy.
// More decimals keep that route and its 9998-character cut.
cStr FixedPoint(double value, int decimals)
{
    if (decimals < 0) decimals = 0;
    if (decimals <= FastDecimals)
    {
        char fixed[512];
        std::to_chars_result r =
            std::to_chars(fixed, fixed + sizeof(fixed), value, std::chars_format::fixed, decimals);
        if (r.ec == std::errc())
        {
            cStr s;
            s.Copy(fixed, 0, static_cast<int>(r.ptr - fixed));
            return s;
        }
    }
    cStr s = cStr::Format("%.*f", decimals, value);
    s.Replace(',', '.');
    return s;
}

} // namespace

// Fixed-point text of a float with up to 9 decimals by exact integer
// rounding: the float is m * 2^e, so value * 10^d = m * 10^d * 2^e, rounded
// half to even in 64-bit integers, which is the exact binary value rounded as
// printf rounds it. Answers the length written to out, or -1 for what the
// general route takes (NaN, infinities, values of 2^34 and more).
int detail::SmallFixed(float value, int decimals, char* out)
{
    static const uint64_t Pow10[10] = {1,      10,      100,      1000,      10000,
                                       100000, 1000000, 10000000, 100000000, 1000000000};
    if (decimals < 0 || decimals > 9 || !std::isfinite(value)) return -1;
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    int biased = static_cast<int>((bits >> 23) & 0xFF);
    uint64_t m = bits & 0x7FFFFF;
    if (biased == 0)
        biased = 1; // denormal: no hidden bit
    else
        m |= 0x800000;
    int e = biased - 150;
    uint64_t n = m * Pow10[decimals]; // below 2^54
    uint64_t q = 0;
    if (e >= 0)
    {
        if (e > 9) return -1;
        q = n << e; // below 2^63
    }
    else if (-e < 56)
    {
        int shift = -e;
        q = n >> shift;
        uint64_t rest = n & ((uint64_t(1) << shift) - 1);
        uint64_t half = uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) q++;
    }
    // else n < 2^54 <= half of 2^shift: rounds to 0

    // Two digits at a time, from the last one backwards.
    static const char Pairs[] = "0001020304050607080910111213141516171819202122232425262728293031323334353637"
                                "3839404142434445464748495051525354555657585960616263646566676869707172737475"
                                "767778798081828384858687888990919293949596979899";
    char digits[24];
    char* d = digits + sizeof digits;
    while (q >= 100)
    {
        d -= 2;
        memcpy(d, Pairs + 2 * (q % 100), 2);
        q /= 100;
    }
    if (q >= 10)
    {
        d -= 2;
        memcpy(d, Pairs + 2 * q, 2);
    }
    else
        *--d = static_cast<char>('0' + q);
    int count = static_cast<int>(digits + sizeof digits - d);
    while (count <= decimals)
    {
        *--d = '0'; // one integer digit at least
        count++;
    }
    char* p = out;
    if (bits >> 31) *p++ = '-'; // printf keeps the sign of -0 and of values that round to 0
    int whole = count - decimals;
    memcpy(p, d, static_cast<size_t>(whole));
    p += whole;
    if (decimals > 0)
    {
        *p++ = '.';
        memcpy(p, d + whole, static_cast<size_t>(decimals));
        p += decimals;
    }
    return static_cast<int>(p - out);
}

namespace
{
// Exponent digits stop counting here: far beyond any window, and beyond the
// fraction digits of any text, so the sum with them stays exact.
const long long ExponentCap = 1000000000000000LL;

// Parses every token of text between runs of seps into out; the first bad
// token ends the work with false, keeping the values before it.
template <class T>
bool ParseTokens(const char* text, const char* seps, bool (*parse)(const char*, T*), cList<T>* out)
{
    out->Clear();
    cList<cStr> tokens;
    cStr::Split(text, &tokens, seps);
    for (int i = 0; i < tokens.Count(); i++)
    {
        T v;
        if (!parse(tokens[i].c_str(), &v)) return false;
        out->Add(v);
    }
    return true;
}

// Each value as fixed-point text with a point, sep between them.
template <class T> cStr JoinFixed(const T* values, int count, int decimals, const char* sep)
{
    cStr result;
    for (int i = 0; i < count; i++)
    {
        result.Append(FixedPoint(static_cast<double>(values[i]), decimals));
        if (sep && i + 1 < count) result.Append(sep);
    }
    return result;
}
} // namespace

// Parsing.
bool cStr::ToInt(const char* text, int* out)
{
    *out = 0;
    const char* p = SkipBlanks(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!IsDigit(*p)) return false;
    uint32_t v = 0;
    while (IsDigit(*p))
        v = v * 10u + static_cast<uint32_t>(*p++ - '0');
    if (negative) v = 0u - v;
    *out = static_cast<int>(v);
    return true;
}

bool cStr::ToFloat(const char* text, float* out)
{
    *out = 0;
    const char* p = SkipBlanks(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';

    float v = 0;
    bool anyDigit = false;
    long long exponent = 0; // fraction digits lower it, one each
    while (IsDigit(*p))
    {
        v = v * 10 + static_cast<float>(*p++ - '0');
        anyDigit = true;
    }
    if ((*p == '.' || *p == ',') && IsDigit(p[1]))
    {
        p++;
        while (IsDigit(*p))
        {
            v = v * 10 + static_cast<float>(*p++ - '0');
            exponent--;
            anyDigit = true;
        }
    }
    if (!anyDigit) return false;
    if (negative) v = -v;

    if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')
    {
        p++;
        bool negativeExp = false;
        if (*p == '+' || *p == '-') negativeExp = *p++ == '-';
        long long e = 0;
        while (IsDigit(*p))
        {
            if (e < ExponentCap) e = e * 10 + (*p - '0');
            p++;
        }
        exponent += negativeExp ? -e : e;
    }
    if (exponent < -125 || exponent > 128) return false;

    // Zero stays zero: 0 times an infinite power would be NaN.
    if (v != 0)
    {
        unsigned bits = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
        float power = 10;
        for (; bits; bits >>= 1)
        {
            if (bits & 1) v = exponent > 0 ? v * power : v / power;
            power *= power;
        }
    }
    // An infinite mantissa divided by an infinite power is NaN: refused too.
    if (!std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool cStr::ToIntArray(const char* text, cList<int>* out)
{
    return ParseTokens(text, " ,;\t", ToInt, out);
}

bool cStr::ToFloatArray(const char* text, cList<float>* out)
{
    return ParseTokens(text, " ", ToFloat, out);
}

// Printing. The decimal mark is made a point per value, before any joining,
// so a ", " separator is never touched.
cStr cStr::ToString(float value, int decimals)
{
    char text[48];
    int n = detail::SmallFixed(value, decimals < 0 ? 0 : decimals, text);
    if (n < 0) return FixedPoint(static_cast<double>(value), decimals);
    cStr s;
    s.Copy(text, 0, n);
    return s;
}

cStr cStr::ToString(const int* values, int count, const char* sep)
{
    cStr result;
    for (int i = 0; i < count; i++)
    {
        result.AppendFormat("%d", values[i]);
        if (sep && i + 1 < count) result.Append(sep);
    }
    return result;
}

cStr cStr::ToString(const float* values, int count, int decimals, const char* sep)
{
    return JoinFixed(values, count, decimals, sep);
}

cStr cStr::ToString(const double* values, int count, int decimals, const char* sep)
{
    return JoinFixed(values, count, decimals, sep);
}

cStr cStr::ToSize(unsigned long bytes, bool binary)
{
    const unsigned long long base = binary ? 1024 : 1000;
    if (bytes < base) return Format("%lu", bytes);
    static const char* const decimalUnits[6] = {"K", "M", "G", "T", "P", "E"};
    static const char* const binaryUnits[6] = {"Ki", "Mi", "Gi", "Ti", "Pi", "Ei"};
    // base^0 .. base^6 all fit in 64 bits; base^7 would not and is never formed.
    unsigned long long power[7];
    power[0] = 1;
    for (int i = 1; i < 7; i++)
        power[i] = power[i - 1] * base;
    int e = 0;
    while (e < 5 && bytes >= power[e + 2])
        e++;
    unsigned long long q = bytes / power[e];
    float x = std::floor(static_cast<float>(q) / static_cast<float>(base) * 10.0f + 0.5f) / 10.0f;
    return Format("%.1f %s", static_cast<double>(x), binary ? binaryUnits[e] : decimalUnits[e]);
}

cStr& cStr::operator<<(int value)
{
    AppendFormat("%d", value);
    return *this;
}
} // namespace quorl
