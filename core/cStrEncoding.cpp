// Text encodings of cStr: code page 1251 through one cached iconv converter,
// UTF-8 to UTF-16 with a table-driven automaton that stops at the first
// invalid byte, and wide text through the locale. Nothing here throws or ends
// the process on bad input: invalid UTF-8 keeps the units before the error and
// an unconvertible wide character becomes '?'. Astral characters come out of
// toWstring as surrogate pairs, which the locale cannot convert back.
#include <iconv.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/cStr.h"

namespace quorl
{
namespace
{
// The byte classes, then the transitions of the published UTF-8 decoding
// automaton (states 0, 12, ..., 96; 0 accepts, 12 rejects for good).
struct Utf8Table
{
    unsigned char Bytes[256 + 108];

    constexpr Utf8Table() : Bytes()
    {
        for (int b = 0; b < 256; b++)
        {
            unsigned char c = 8;
            if (b <= 0x7F)
                c = 0;
            else if (b <= 0x8F)
                c = 1;
            else if (b <= 0x9F)
                c = 9;
            else if (b <= 0xBF)
                c = 7;
            else if (b <= 0xC1)
                c = 8;
            else if (b <= 0xDF)
                c = 2;
            else if (b == 0xE0)
                c = 10;
            else if (b <= 0xEC)
                c = 3;
            else if (b == 0xED)
                c = 4;
            else if (b <= 0xEF)
                c = 3;
            else if (b == 0xF0)
                c = 11;
            else if (b <= 0xF3)
                c = 6;
            else if (b == 0xF4)
                c = 5;
            Bytes[b] = c;
        }
        const unsigned char transitions[108] = {
            0,  12, 24, 36, 60, 96, 84, 12, 12, 12, 48, 72, // 0
            12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, // 12
            12, 0,  12, 12, 12, 12, 12, 0,  12, 0,  12, 12, // 24
            12, 24, 12, 12, 12, 12, 12, 24, 12, 24, 12, 12, // 36
            12, 12, 12, 12, 12, 12, 12, 24, 12, 12, 12, 12, // 48
            12, 24, 12, 12, 12, 12, 12, 12, 12, 24, 12, 12, // 60
            12, 12, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12, // 72
            12, 36, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12, // 84
            12, 36, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, // 96
        };
        for (int i = 0; i < 108; i++)
            Bytes[256 + i] = transitions[i];
    }
};

constexpr Utf8Table UTF8_Table;
const unsigned Utf8Accept = 0;
const unsigned Utf8Reject = 12;

inline unsigned Utf8Step(unsigned state, unsigned* codePoint, unsigned char byte)
{
    unsigned type = UTF8_Table.Bytes[byte];
    *codePoint = state != Utf8Accept ? (*codePoint << 6) | (byte & 0x3Fu) : (0xFFu >> type) & byte;
    return UTF8_Table.Bytes[256 + state + type];
}

// Decodes n bytes into UTF-16 units at dst (room for n units is enough: no
// sequence yields more units than bytes). Answers the final state and the
// number of units written.
unsigned DecodeUtf8Units(const unsigned char* src, int n, unsigned short* dst, int* written)
{
    unsigned state = Utf8Accept, cp = 0;
    int w = 0;
    for (int i = 0; i < n; i++)
    {
        state = Utf8Step(state, &cp, src[i]);
        if (state == Utf8Accept)
        {
            if (cp <= 0xFFFF)
                dst[w++] = static_cast<unsigned short>(cp);
            else
            {
                dst[w++] = static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10));
                dst[w++] = static_cast<unsigned short>(0xDC00 + (cp & 0x3FF));
            }
        }
        else if (state == Utf8Reject)
            break; // the rest is consumed without output
    }
    *written = w;
    return state;
}

// Grows a list of units to hold at least n (count unchanged: the caller fills).
bool ReserveUnits(cList<unsigned short>* out, long long n)
{
    if (n > INT_MAX) return false;
    if (out->Capacity() >= n) return true;
    long long want = n + out->Capacity() / 2;
    if (want < 8) want = 8;
    if (want > INT_MAX) want = INT_MAX;
    out->Resize(static_cast<int>(want), false);
    return out->Capacity() >= n;
}

// The code-page converters, opened once; a failed open is kept, never retried.
iconv_t Converter(cStr::CodePage::Enum page)
{
    static iconv_t cp1251 = iconv_open("UTF-16LE", "CP1251");
    return page == cStr::CodePage::Windows1251 ? cp1251 : reinterpret_cast<iconv_t>(-1);
}

// The process-wide scratch for wide-to-multibyte text; grows, never shrinks.
struct Scratch
{
    char* Bytes = nullptr;
    size_t Size = 0;

    bool Reserve(size_t n)
    {
        if (n <= Size) return true;
        char* p = static_cast<char*>(realloc(Bytes, n));
        if (!p) return false;
        Bytes = p;
        Size = n;
        return true;
    }
};

Scratch& WideScratch()
{
    static Scratch* p = new Scratch;
    return *p;
}
} // namespace

// Code pages.
void cStr::Decode(CodePage::Enum page, cList<unsigned short>* out) const
{
    out->Clear();
    iconv_t cd = Converter(page);
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    if (Length <= 0 && !out->Container) return;
    if (!ReserveUnits(out, 10LL * Length)) return;
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // a failed call may leave a state behind
    char* in = const_cast<char*>(c_str());
    size_t inLeft = static_cast<size_t>(Length);
    char* outBytes = reinterpret_cast<char*>(out->Data());
    size_t outSize = static_cast<size_t>(out->Capacity()) * 2, outLeft = outSize;
    if (iconv(cd, &in, &inLeft, &outBytes, &outLeft) == static_cast<size_t>(-1)) return;
    out->Container->Count = static_cast<int>((outSize - outLeft) / 2);
}

// UTF-8.
bool cStr::DecodeUTF8(cList<unsigned short>* out) const
{
    out->Clear();
    if (Length <= 0) return true;
    if (!ReserveUnits(out, Length)) return false;
    int written = 0;
    unsigned state =
        DecodeUtf8Units(reinterpret_cast<const unsigned char*>(Buffer), Length, out->Data(), &written);
    out->Container->Count = written;
    return state == Utf8Accept;
}

int cStr::CalcUTF8Length(int pos) const
{
    if (pos >= Length || pos < 0) return 0;
    unsigned state = Utf8Accept, cp = 0;
    for (int i = pos; i < Length; i++)
    {
        state = Utf8Step(state, &cp, static_cast<unsigned char>(Buffer[i]));
        if (state == Utf8Accept) return i - pos + 1;
        if (state == Utf8Reject) break;
    }
    return Length - pos;
}

void cStr::toWstring(std::wstring& out) const
{
    out.clear();
    size_t n = strlen(c_str()); // up to the first zero byte
    if (n == 0) return;
    cList<unsigned short> units;
    if (!ReserveUnits(&units, static_cast<long long>(n))) return;
    int written = 0;
    DecodeUtf8Units(reinterpret_cast<const unsigned char*>(c_str()), static_cast<int>(n), units.Data(),
                    &written);
    out.resize(static_cast<size_t>(written));
    for (int i = 0; i < written; i++)
        out[static_cast<size_t>(i)] = static_cast<wchar_t>(units.Data()[i]);
}

std::wstring cStr::toWstring() const
{
    std::wstring out;
    toWstring(out);
    return out;
}

// Wide text through the locale.
void cStr::Copy(const wchar_t* text)
{
    size_t n = 0;
    if (text)
    {
        size_t count = wcslen(text);
        Scratch& s = WideScratch();
        if (count > (static_cast<size_t>(INT_MAX) - 2) / 4 || !s.Reserve(count * 4 + 2)) count = 0;
        mbstate_t state{};
        char one[MB_LEN_MAX];
        for (size_t i = 0; i < count; i++)
        {
            size_t k = wcrtomb(one, text[i], &state);
            if (k == static_cast<size_t>(-1))
            {
                // Not representable here: a marker, never a length.
                state = mbstate_t{};
                one[0] = '?';
                k = 1;
            }
            if (n + k + 1 > s.Size && !s.Reserve((n + k + 1) * 2)) break;
            memcpy(s.Bytes + n, one, k);
            n += k;
        }
        if (n > static_cast<size_t>(INT_MAX) - 1) n = 0;
    }
    if (n == 0)
    {
        // The one place a string gives its buffer back.
        Release(Buffer, Capacity);
        Buffer = nullptr;
        Length = 0;
        Capacity = 0;
        return;
    }
    Copy(WideScratch().Bytes, 0, static_cast<int>(n));
}

void cStr::Append(const wchar_t* text)
{
    cStr converted;
    converted.Copy(text);
    Append(converted);
}

void cStr::Copy(const std::wstring& text)
{
    Copy(text.c_str());
}

void cStr::Append(const std::wstring& text)
{
    Append(text.c_str());
}

cStr operator+(const cStr& a, const std::wstring& b)
{
    cStr r(a);
    r.Append(b);
    return r;
}

cStr operator+(const std::wstring& a, const cStr& b)
{
    cStr r(a);
    r.Append(b);
    return r;
}
} // namespace quorl
