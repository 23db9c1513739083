// cStr: storage rule, copying, appending, inserting, replacing, trimming,
// comparing, formatting, splitting and joining. Sources that point into the
// string's own buffer are read as if they were a separate copy. Formatted
// output is cut at the fixed buffer sizes; an encoding error formats as "".
// Path, wide-text and number members live in cStrPath.cpp, cStrEncoding.cpp
// and cStrNumber.cpp.
#include "core/cStr.h"

#include <cassert>
#include <cstdio>
#include <new>

#include "core/cPool.h"

namespace quorl
{

// Constants that outlive static destruction: constant-initialised storage
// whose destructor never runs, so the log's saving thread can still read them
// at exit, and other files' start-up code reads them as "" before they are set.
namespace
{
union cStr_Immortal
{
    cStr Str;
    constexpr cStr_Immortal() : Str() {}
    ~cStr_Immortal() {}
};

cStr_Immortal g_Empty;
cStr_Immortal g_EndLn;
cStr_Immortal g_LastException;

const bool g_StaticsSet = []
{
    g_Empty.Str.Copy("", 0, 0);
    g_EndLn.Str.Copy("\r\n", 0, 2);
    g_LastException.Str.Copy("", 0, 0);
    return true;
}();
} // namespace

const cStr& cStr::Empty = g_Empty.Str;
const cStr& cStr::EndLn = g_EndLn.Str;
cStr& VelmLastException = g_LastException.Str;
bool VelmAssertDebugInsteadOfException = true;

// ---- Storage

namespace
{
// Capacity for a pool request: 32-byte steps up to 2048, then steps of an
// eighth of the request rounded down to a multiple of 256.
long long cStr_CapacityFor(long long size)
{
    if (size < 1) size = 1;
    long long granule = 32;
    if (size > 2048) granule = (size / 8) / 256 * 256;
    long long cap = (size + granule - 1) / granule * granule;
    return cap > INT_MAX ? INT_MAX : cap;
}

bool cStr_InBuffer(const cStr& s, const char* p)
{
    return s.Buffer && p >= s.Buffer && p < s.Buffer + s.Capacity;
}
} // namespace

void cStr::Release(char* buffer, int capacity)
{
    if (!buffer) return;
    if (capacity > 32)
        cPool::Free(reinterpret_cast<unsigned char*>(buffer), capacity);
    else
        freestr(buffer);
}

void cStr::Resize(int size, bool keep)
{
    if (!Buffer && size <= 31)
    {
        Buffer = getstr();
        Capacity = 32;
        Buffer[0] = 0;
        return;
    }
    int cap = static_cast<int>(cStr_CapacityFor(size));
    char* fresh = reinterpret_cast<char*>(cPool::Alloc(cap));
    if (!fresh) return;
    if (keep)
    {
        if (Buffer)
        {
            assert(Length < cap);
            // A request below the text would overrun the new buffer: cut it.
            if (Length >= cap) Length = cap - 1;
            memcpy(fresh, Buffer, static_cast<size_t>(Length));
            fresh[Length] = 0;
        }
        else
            fresh[0] = 0;
    }
    Release(Buffer, Capacity);
    Buffer = fresh;
    Capacity = cap;
}

bool cStr::Reserve(long long length)
{
    if (length >= INT_MAX) return false;
    if (!Buffer || length >= Capacity) Resize(static_cast<int>(length + 1), true);
    return Buffer && length < Capacity;
}

// ---- Copying

void cStr::Copy(const char* text, int start, int n)
{
    if (!text)
    {
        if (Buffer) Buffer[0] = 0;
        Length = 0;
        return;
    }
    if (n < 0) n = 0;
    const char* src = text + start;
    if (cStr_InBuffer(*this, src))
    {
        // Part of its own text: move it down, no new buffer.
        assert(src + n <= Buffer + Length);
        memmove(Buffer, src, static_cast<size_t>(n));
        Buffer[n] = 0;
        Length = n;
        return;
    }
    if (n >= Capacity)
    {
        if (n >= INT_MAX) return;
        Resize(n + 1, false);
        if (!Buffer || n >= Capacity) return;
    }
    memcpy(Buffer, src, static_cast<size_t>(n));
    Buffer[n] = 0;
    Length = n;
}

void cStr::Copy(const std::string& text)
{
    const char* t = text.c_str();
    Copy(t, 0, static_cast<int>(strlen(t)));
}

// ---- Appending

void cStr::Append(const cStr& s, int start, int n)
{
    if (n < 0) n = s.Length - start;
    if (n < 0) n = 0;
    assert(start >= 0 && start <= s.Length && n <= s.Length - start);
    if (!Reserve(static_cast<long long>(Length) + n)) return;
    // Read through s after the growth: s may be this string.
    if (n > 0) memmove(Buffer + Length, s.c_str() + start, static_cast<size_t>(n));
    Length += n;
    Buffer[Length] = 0;
}

void cStr::Append(const char* text, int start, int n)
{
    if (!text) return;
    if (n < 0) n = static_cast<int>(strlen(text + start));
    // A source inside the buffer survives the growth as an offset.
    bool inside = cStr_InBuffer(*this, text + start);
    long long offset = inside ? (text + start) - Buffer : 0;
    assert(!inside || offset + n <= Length);
    if (!Reserve(static_cast<long long>(Length) + n)) return;
    const char* src = inside ? Buffer + offset : text + start;
    if (n > 0) memmove(Buffer + Length, src, static_cast<size_t>(n));
    Length += n;
    Buffer[Length] = 0;
}

void cStr::Append(char c, int n)
{
    if (n == 1 && Buffer && Length + 1 < Capacity)
    {
        Buffer[Length++] = c; // the common case: no growth
        Buffer[Length] = 0;
        return;
    }
    if (n < 0) n = 0;
    if (!Reserve(static_cast<long long>(Length) + n)) return;
    if (n > 0) memset(Buffer + Length, c, static_cast<size_t>(n));
    Length += n;
    Buffer[Length] = 0;
}

void cStr::Append(const std::string& text)
{
    Append(text.c_str(), 0, -1);
}

void cStr::AppendWithEndLn(const cStr& s)
{
    if (Length > 0) Append(EndLn, 0, EndLn.Length);
    Append(s, 0, s.Length);
}

// ---- Inserting

void cStr::InsertBytes(int pos, const char* src, int n)
{
    char* gap = OpenGap(pos, n);
    if (gap && n > 0) memcpy(gap, src, static_cast<size_t>(n));
}

char* cStr::OpenGap(int pos, int n)
{
    if (n < 0) n = 0;
    assert(pos >= 0 && pos <= Length);
    if (pos < 0) pos = 0;
    if (pos > Length) pos = Length;
    if (!Reserve(static_cast<long long>(Length) + n)) return nullptr;
    memmove(Buffer + pos + n, Buffer + pos, static_cast<size_t>(Length - pos + 1));
    Length += n;
    return Buffer + pos;
}

void cStr::Insert(int pos, const cStr& s, int start, int n)
{
    if (n < 0) n = s.Length - start;
    if (n < 0) n = 0;
    assert(start >= 0 && start <= s.Length && n <= s.Length - start);
    Insert(pos, s.c_str(), start, n);
}

void cStr::Insert(int pos, const char* text, int start, int n)
{
    if (!text) return;
    if (n < 0) n = static_cast<int>(strlen(text + start));
    if (cStr_InBuffer(*this, text + start))
    {
        // The move-up and the growth would both overwrite the source.
        assert(text + start + n <= Buffer + Length);
        cStr copy;
        copy.Copy(text, start, n);
        InsertBytes(pos, copy.c_str(), n);
        return;
    }
    InsertBytes(pos, text + start, n);
}

void cStr::Insert(int pos, char c, int n)
{
    if (n < 0) n = 0;
    char* gap = OpenGap(pos, n);
    if (gap && n > 0) memset(gap, c, static_cast<size_t>(n));
}

// ---- Replacing

namespace
{
// End of the range [start, start + n) cut at the text's end. start must lie
// in 0..length; outside it (a caller fault) the range is empty.
int cStr_RangeEnd(int length, int& start, int n)
{
    assert(start >= 0 && start <= length);
    if (start < 0 || start > length) start = length;
    long long end = static_cast<long long>(start) + n;
    return end > length ? length : static_cast<int>(end);
}
} // namespace

void cStr::Replace(char from, char to, int start, int n)
{
    if (!Buffer || n <= 0) return;
    int end = cStr_RangeEnd(Length, start, n);
    for (int i = start; i < end; i++)
        if (Buffer[i] == from) Buffer[i] = to;
}

void cStr::ReplaceAny(const char* set, char to, int start, int n)
{
    if (!Buffer || !set || n <= 0) return;
    int end = cStr_RangeEnd(Length, start, n);
    for (int i = start; i < end; i++)
        if (strchr(set, Buffer[i]) && Buffer[i] != 0) Buffer[i] = to;
}

namespace
{
// Shared by Replace and ReplaceFirst: at most `limit` occurrences.
int cStr_ReplaceRun(cStr& s, const char* find, const char* with, int start, int n, bool noCase, int limit)
{
    if (n <= 0 || !find || !find[0]) return 0;
    if (!with) with = "";
    // find or with inside the string would change under the building pass.
    cStr findCopy, withCopy;
    if (cStr_InBuffer(s, find))
    {
        findCopy = find;
        find = findCopy.c_str();
    }
    if (cStr_InBuffer(s, with))
    {
        withCopy = with;
        with = withCopy.c_str();
    }
    int flen = static_cast<int>(strlen(find));
    int wlen = static_cast<int>(strlen(with));
    cStr snapshot(s);
    const char* text = snapshot.c_str();
    int end = cStr_RangeEnd(snapshot.Length, start, n);
    auto matches = [&](int p) {
        return (noCase ? cStr::CompareNoCase(text + p, find, flen) : cStr::Compare(text + p, find, flen)) ==
               0;
    };

    int count = 0;
    for (int p = start; p < end && count < limit;)
    {
        if (matches(p))
        {
            count++;
            p += flen;
        }
        else
            p++;
    }
    long long newLength = static_cast<long long>(s.Length) + static_cast<long long>(count) * (wlen - flen);
    if (newLength >= INT_MAX) return 0;
    if (count == 0 && s.Buffer) return 0;
    if (newLength >= s.Capacity)
    {
        s.Resize(static_cast<int>(newLength + 1), true);
        if (!s.Buffer || newLength >= s.Capacity) return 0;
    }
    int p = start, w = start, done = 0;
    while (p < end && done < count)
    {
        if (matches(p))
        {
            memcpy(s.Buffer + w, with, static_cast<size_t>(wlen));
            w += wlen;
            p += flen;
            done++;
        }
        else
            s.Buffer[w++] = text[p++];
    }
    memcpy(s.Buffer + w, text + p, static_cast<size_t>(snapshot.Length - p + 1));
    s.Length = static_cast<int>(newLength);
    return count;
}
} // namespace

int cStr::Replace(const char* find, const char* with, int start, int n, bool noCase)
{
    return cStr_ReplaceRun(*this, find, with, start, n, noCase, INT_MAX);
}

bool cStr::ReplaceFirst(const char* find, const char* with, int start, int n, bool noCase)
{
    if (n <= 0) return false;
    if (!find || !find[0])
    {
        Insert(start, with ? with : "", 0, -1);
        return true;
    }
    return cStr_ReplaceRun(*this, find, with, start, n, noCase, 1) == 1;
}

// ---- Trimming and searching

void cStr::TrimStart(const char* set)
{
    if (!Buffer || !set || !set[0]) return;
    int k = 0;
    while (k < Length && strchr(set, Buffer[k]))
        k++;
    if (k == 0) return;
    // One move for the whole run (the byte-by-byte form is quadratic).
    memmove(Buffer, Buffer + k, static_cast<size_t>(Length - k + 1));
    Length -= k;
}

void cStr::TrimEnd(const char* set)
{
    if (!Buffer || !set || !set[0]) return;
    while (Length > 0 && strchr(set, Buffer[Length - 1]))
        Length--;
    Buffer[Length] = 0;
}

bool cStr::Contains(const char* text, bool noCase) const
{
    assert(text);
    if (!Buffer || Length == 0 || !text) return false;
    int tlen = static_cast<int>(strlen(text));
    for (int p = 0; p + tlen <= Length; p++)
    {
        int r = noCase ? CompareNoCase(Buffer + p, text, tlen) : Compare(Buffer + p, text, tlen);
        if (r == 0) return true;
    }
    return false;
}

// ---- Comparing

int cStr::Compare(const char* a, const char* b, int n)
{
    if (!a) a = def_str;
    if (!b) b = def_str;
    for (int i = 0; n < 0 || i < n; i++)
    {
        signed char x = static_cast<signed char>(a[i]);
        signed char y = static_cast<signed char>(b[i]);
        if (x != y) return x > y ? 1 : -1;
        if (x == 0) break;
    }
    return 0;
}

int cStr::CompareNoCase(const char* a, const char* b, int n)
{
    assert(a && b);
    if (!a) a = def_str;
    if (!b) b = def_str;
    for (int i = 0; n < 0 || i < n; i++)
    {
        signed char x = static_cast<signed char>(a[i]);
        signed char y = static_cast<signed char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<signed char>(x + ('a' - 'A'));
        if (y >= 'A' && y <= 'Z') y = static_cast<signed char>(y + ('a' - 'A'));
        if (x != y) return x > y ? 1 : -1;
        if (x == 0) break;
    }
    return 0;
}

// ---- Formatting

namespace
{
// Appends printf-style text formatted through a stack buffer of `size` bytes
// (at most 19999): longer output is cut, an encoding error appends nothing.
// The text is formatted before it is appended, so arguments may point into out.
void cStr_AppendPrinted(cStr& out, int size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
void cStr_AppendPrinted(cStr& out, int size, const char* format, va_list args)
{
    char buffer[19999];
    assert(size > 0 && size <= static_cast<int>(sizeof(buffer)));
    int n = vsnprintf(buffer, static_cast<size_t>(size), format, args);
    if (n < 0) n = 0;
    if (n >= size) n = size - 1;
    out.Append(buffer, 0, n);
}
} // namespace

cStr cStr::Format(const char* format, ...)
{
    cStr result;
    va_list args;
    va_start(args, format);
    cStr_AppendPrinted(result, 9999, format, args);
    va_end(args);
    return result;
}

cStr cStr::Formatv(const char* format, va_list args)
{
    cStr result;
    cStr_AppendPrinted(result, 19999, format, args);
    return result;
}

void cStr::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    cStr_AppendPrinted(*this, 19999, format, args);
    va_end(args);
}

// ---- Splitting and joining

void cStr::Split(const char* text, cList<cStr>* out, const char* seps)
{
    if (!out) return;
    // Work on a copy: text may be one of out's own strings.
    cStr copy(text);
    out->Clear();
    if (copy.Length == 0) return;
    auto add = [out](const char* p, int n)
    {
        int i = out->Count();
        out->SetCount(i + 1);
        if (out->Count() == i + 1) (*out)[i].Copy(p, 0, n);
    };
    if (!seps || !seps[0])
    {
        add(copy.Buffer, copy.Length);
        return;
    }
    char sep = seps[0];
    copy.ReplaceAny(seps, sep, 0, copy.Length);
    int i = 0;
    while (i < copy.Length)
    {
        while (i < copy.Length && copy.Buffer[i] == sep)
            i++;
        int begin = i;
        while (i < copy.Length && copy.Buffer[i] != sep)
            i++;
        if (i > begin) add(copy.Buffer + begin, i - begin);
    }
}

cStr cStr::Join(const char* sep, const cList<cStr>& list, int start, int n)
{
    cStr result;
    for (int i = 0; i < n; i++)
    {
        result.Append(list[start + i], 0, list[start + i].Length);
        if (sep && i + 1 < n) result.Append(sep, 0, -1);
    }
    return result;
}

// ---- Interop

cStr operator+(const cStr& a, const std::string& b)
{
    cStr result(a);
    result.Append(b);
    return result;
}

cStr operator+(const std::string& a, const cStr& b)
{
    cStr result(a);
    result.Append(b, 0, b.Length);
    return result;
}

} // namespace quorl
