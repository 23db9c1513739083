// Scalar helpers: the linear congruential generator, the CRC-32 checksum
// (slicing-by-16 over compile-time tables, so no first-use race, with
// carry-less-multiply folding where the processor has it), half-float
// conversion and byte-order reversal. Nothing here allocates or logs; a null
// format or a count of 0 or less makes the byte-order functions do nothing.
#include "core/cMath.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorl
{

unsigned cMath::s_RandSeed = 0;

// ---- random generator

// Advances the state and returns a float in [1, 2) built from its low 23 bits.
static inline float NextUnitPlusOne(unsigned& seed)
{
    seed = seed * 1664525u + 1013904223u;
    uint32_t bits = 0x3F800000u | (seed & 0x7FFFFFu);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void cMath::Randomize(unsigned seed)
{
    s_RandSeed = seed;
}

float cMath::Rand01()
{
    return NextUnitPlusOne(s_RandSeed) - 1.0f;
}

bool cMath::RandBool()
{
    return Rand01() > 0.5f;
}

float cMath::RandRange1()
{
    float f = NextUnitPlusOne(s_RandSeed);
    return (f + f) - 3.0f;
}

// ---- checksum

namespace
{

constexpr uint32_t kCrcPoly = 0xEDB88320u;

struct CrcTables
{
    uint32_t t[16][256];
    constexpr CrcTables() : t()
    {
        for (uint32_t i = 0; i < 256; i++)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? (c >> 1) ^ kCrcPoly : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; i++)
            for (int s = 1; s < 16; s++)
                t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};

constexpr CrcTables kCrc{};

inline uint32_t Load32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v; // little-endian host
}

// Table-driven update of the CRC register over n bytes.
static uint32_t CrcTable(uint32_t c, const unsigned char* p, unsigned long n)
{
    const auto& t = kCrc.t;
    while (n >= 16)
    {
        uint32_t a = Load32(p) ^ c, b = Load32(p + 4), d = Load32(p + 8), e = Load32(p + 12);
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
            t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
            t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^ t[3][e & 0xFF] ^
            t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^ t[0][e >> 24];
        p += 16;
        n -= 16;
    }
    while (n--)
        c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
    return c;
}

#if defined(__x86_64__)
// Folding by carry-less multiplication (the bit-reflected constants of the
// EDB88320 polynomial): four 128-bit lanes folded 64 bytes at a time, then
// reduced to one lane, to 64 bits and by Barrett reduction to 32. Takes and
// returns the CRC register; n is at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) static uint32_t CrcFold(uint32_t crc, const unsigned char* p,
                                                                 unsigned long n)
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596LL, 0x0154442bd4LL);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124LL);
    const __m128i poly = _mm_set_epi64x(0x01f7011641LL, 0x01db710641LL);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

    __m128i x1 = _mm_loadu_si128((const __m128i*)(p + 0x00));
    __m128i x2 = _mm_loadu_si128((const __m128i*)(p + 0x10));
    __m128i x3 = _mm_loadu_si128((const __m128i*)(p + 0x20));
    __m128i x4 = _mm_loadu_si128((const __m128i*)(p + 0x30));
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128((int)crc));
    p += 64;
    n -= 64;
    while (n >= 64)
    {
        __m128i x5 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
        __m128i x6 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
        __m128i x7 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
        __m128i x8 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k1k2, 0x11);
        x2 = _mm_clmulepi64_si128(x2, k1k2, 0x11);
        x3 = _mm_clmulepi64_si128(x3, k1k2, 0x11);
        x4 = _mm_clmulepi64_si128(x4, k1k2, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), _mm_loadu_si128((const __m128i*)(p + 0x00)));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), _mm_loadu_si128((const __m128i*)(p + 0x10)));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), _mm_loadu_si128((const __m128i*)(p + 0x20)));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), _mm_loadu_si128((const __m128i*)(p + 0x30)));
        p += 64;
        n -= 64;
    }
    // Four lanes into one.
    const __m128i lanes[3] = {x2, x3, x4};
    for (const __m128i& next : lanes)
    {
        __m128i x5 = _mm_clmulepi64_si128(x1, k3k4, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k3k4, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, next), x5);
    }
    while (n >= 16)
    {
        __m128i x5 = _mm_clmulepi64_si128(x1, k3k4, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k3k4, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, _mm_loadu_si128((const __m128i*)p)), x5);
        p += 16;
        n -= 16;
    }
    // 128 bits to 64.
    __m128i x5 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x5);
    x5 = _mm_srli_si128(x1, 4);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00);
    x1 = _mm_xor_si128(x1, x5);
    // Barrett reduction to 32 bits.
    x5 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    x5 = _mm_clmulepi64_si128(_mm_and_si128(x5, low32), poly, 0x00);
    x1 = _mm_xor_si128(x1, x5);
    return (uint32_t)_mm_extract_epi32(x1, 1);
}

static bool HasCrcFold()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

} // namespace

// The whole size is processed: a block of 2 GiB or more is not cut to a
// 32-bit count.
unsigned cMath::Checksum(const void* data, unsigned long size)
{
    if (size == 0 || !data) return 0;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t c = 0xFFFFFFFFu;
#if defined(__x86_64__)
    if (size >= 64 && HasCrcFold())
    {
        unsigned long chunk = size & ~15ul;
        c = CrcFold(c, p, chunk);
        p += chunk;
        size -= chunk;
    }
#endif
    return ~CrcTable(c, p, size);
}

// ---- half floats

unsigned short cMath::Float2Half(float x)
{
    uint32_t f;
    std::memcpy(&f, &x, 4);
    uint32_t s = (f >> 16) & 0x8000u;
    int e = (int)((f >> 23) & 0xFF);
    uint32_t m = f & 0x7FFFFFu;
    if (e == 255)
    {
        uint32_t h = s | 0x7C00u | (m >> 13);
        if (m != 0 && (m >> 13) == 0) h |= 1; // keep a NaN a NaN
        return (unsigned short)h;
    }
    if (e <= 101) return (unsigned short)s;
    if (e <= 112) return (unsigned short)(s | ((((m | 0x800000u) >> (113 - e)) + 0x1000u) >> 13));
    uint32_t mr = m + 0x1000u;
    int he;
    uint32_t hm;
    if (mr >= 0x800000u)
    {
        he = e - 111;
        hm = 0;
    }
    else
    {
        he = e - 112;
        hm = mr >> 13;
    }
    if (he >= 31) return (unsigned short)(s | 0x7C00u);
    return (unsigned short)(s | ((uint32_t)he << 10) | hm);
}

float cMath::Half2Float(unsigned short h)
{
    uint32_t s = (uint32_t)(h & 0x8000u) << 16;
    uint32_t e = (h >> 10) & 0x1F;
    uint32_t m = h & 0x3FFu;
    uint32_t f;
    if (e == 31)
    {
        f = s | 0x7F800000u | (m << 13);
    }
    else if (e == 0 && m == 0)
    {
        f = s;
    }
    else if (e == 0)
    {
        int k = 0;
        while (!(m & 0x400u))
        {
            m <<= 1;
            k++;
        }
        m &= 0x3FFu;
        f = s | ((uint32_t)(113 - k) << 23) | (m << 13);
    }
    else
    {
        f = s | ((e + 112) << 23) | (m << 13);
    }
    float x;
    std::memcpy(&x, &f, 4);
    return x;
}

// ---- byte order

namespace
{

inline uint16_t ByteSwap(uint16_t v)
{
    return __builtin_bswap16(v);
}
inline uint32_t ByteSwap(uint32_t v)
{
    return __builtin_bswap32(v);
}
inline uint64_t ByteSwap(uint64_t v)
{
    return __builtin_bswap64(v);
}

// Reverses the bytes of count values of U's width in place (unaligned data is fine).
template <class U> void* SwapEach(void* data, int count)
{
    unsigned char* p = static_cast<unsigned char*>(data);
    for (int i = 0; i < count; i++, p += sizeof(U))
    {
        U v;
        std::memcpy(&v, p, sizeof(U));
        v = ByteSwap(v);
        std::memcpy(p, &v, sizeof(U));
    }
    return p;
}

} // namespace

void* cMath::EndianSwap2(void* data, int count)
{
    return SwapEach<uint16_t>(data, count);
}
void* cMath::EndianSwap4(void* data, int count)
{
    return SwapEach<uint32_t>(data, count);
}
void* cMath::EndianSwap8(void* data, int count)
{
    return SwapEach<uint64_t>(data, count);
}

// The format is walked per record instead of being expanded into a buffer, so
// a long format or a huge repeat count costs no memory; a repeat count
// saturates rather than overflowing.
void* cMath::EndianSwap(void* data, const char* format, int count)
{
    if (!format) return data;
    unsigned char* p = static_cast<unsigned char*>(data);
    for (int r = 0; r < count; r++)
    {
        const char* f = format;
        while (*f)
        {
            long repeat = 1;
            if (*f >= '0' && *f <= '9')
            {
                repeat = 0;
                while (*f >= '0' && *f <= '9')
                {
                    if (repeat < 0x7FFFFFFF) repeat = repeat * 10 + (*f - '0');
                    if (repeat > 0x7FFFFFFF) repeat = 0x7FFFFFFF;
                    f++;
                }
                if (!*f) break; // trailing digits are ignored
            }
            char letter = *f++;
            int n = letter == 'w' ? 2 : letter == 'd' ? 4 : letter == 'q' ? 8 : 0;
            if (letter == 'b')
                p += repeat;
            else if (n == 2)
                p = static_cast<unsigned char*>(EndianSwap2(p, (int)repeat));
            else if (n == 4)
                p = static_cast<unsigned char*>(EndianSwap4(p, (int)repeat));
            else if (n == 8)
                p = static_cast<unsigned char*>(EndianSwap8(p, (int)repeat));
        }
    }
    return p;
}

} // namespace quorl
