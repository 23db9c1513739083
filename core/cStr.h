// cStr: the 8-bit string of the framework (bytes; UTF-8 where it meets wide
// text). A null Buffer is the empty text; reads then go to cStr::def_str.
// Buffers come from the pools: a first request of up to 31 bytes takes a
// 32-byte slot, any other a cPool block in 32-byte steps to 2048 and steps of
// about an eighth above. Positions and counts out of range: debug builds
// assert, release builds clamp; sizes past INT_MAX are refused and leave the
// string unchanged.
#pragma once

#include <climits>
#include <cstdarg>
#include <cstring>
#include <string>

#include "core/cList.h"

namespace quorl
{

class cStr
{
  public:
    char* Buffer;
    int Length;
    int Capacity;

    // The text every null buffer reads as; nothing writes it.
    static constexpr char def_str[1] = {0};

    // Process-wide constants, never destroyed; each holds its own slot.
    static const cStr& Empty; // ""
    static const cStr& EndLn; // "\r\n", the end of every log line

    // Construction and release.
    constexpr cStr() : Buffer(nullptr), Length(0), Capacity(0) {}
    cStr(const char* text) : Buffer(nullptr), Length(0), Capacity(0)
    {
        if (text) Copy(text, 0, static_cast<int>(strlen(text)));
    }
    cStr(const cStr& other) : Buffer(nullptr), Length(0), Capacity(0) { Copy(other.Buffer, 0, other.Length); }
    cStr(const std::string& text) : Buffer(nullptr), Length(0), Capacity(0) { Copy(text); }
    ~cStr()
    {
        Release(Buffer, Capacity);
        Buffer = nullptr;
        Length = 0;
        Capacity = 0;
    }
    cStr& operator=(const cStr& other)
    {
        Copy(other.Buffer, 0, other.Length);
        return *this;
    }
    cStr& operator=(const char* text)
    {
        Copy(text, 0, text ? static_cast<int>(strlen(text)) : 0);
        return *this;
    }
    cStr& operator=(const std::string& text)
    {
        Copy(text);
        return *this;
    }

    // Keeps the buffer, empties the text.
    void Clear()
    {
        if (Buffer) Buffer[0] = 0;
        Length = 0;
    }
    const char* c_str() const { return Buffer ? Buffer : def_str; }

    // Slot pool take and give-back (the slot's contents are undefined).
    static char* getstr();
    static void freestr(char* slot);

    // Replaces the buffer by one for a request of size bytes (terminator
    // included); keep copies the text over. Length is unchanged.
    void Resize(int size, bool keep);

    // The string becomes the n bytes at text + start; null text empties it.
    void Copy(const char* text, int start, int n);
    void Copy(const std::string& text);

    // Appending; a count of -1 runs to the end of the source text. A source
    // inside this string's own buffer is safe.
    void Append(const cStr& s, int start = 0, int n = -1);
    void Append(const char* text, int start = 0, int n = -1);
    void Append(char c, int n = 1);
    void Append(const std::string& text);
    cStr& operator+=(const std::string& text)
    {
        Append(text);
        return *this;
    }
    cStr& operator<<(const std::string& text)
    {
        Append(text);
        return *this;
    }

    // Inserting before pos (0..Length); a count of -1 runs to the end of the source.
    void Insert(int pos, const cStr& s, int start = 0, int n = -1);
    void Insert(int pos, const char* text, int start = 0, int n = -1);
    void Insert(int pos, char c, int n = 1);

    // Byte replacement over n bytes from start (the range ends at the text's end).
    void Replace(char from, char to, int start = 0, int n = INT_MAX);
    void ReplaceAny(const char* set, char to, int start = 0, int n = INT_MAX);
    // Replaces every occurrence of find that begins inside the range; answers
    // the count. An empty or null find changes nothing.
    int Replace(const char* find, const char* with, int start = 0, int n = INT_MAX, bool noCase = false);
    // Replaces the first occurrence that begins inside the range; an empty
    // find inserts with at start. An empty range (n <= 0) changes nothing.
    bool ReplaceFirst(const char* find, const char* with, int start = 0, int n = INT_MAX,
                      bool noCase = false);

    // Removes leading (trailing) bytes that occur in set.
    void TrimStart(const char* set);
    void TrimEnd(const char* set);

    // Whether text (non-null) occurs in the string; "" is in every non-empty string.
    bool Contains(const char* text, bool noCase = false) const;

    // Appends printf-style text (19999-byte buffer, longer output is cut).
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Appends EndLn when not empty, then s.
    void AppendWithEndLn(const cStr& s);

    // Byte order of two texts over at most n bytes (-1: no limit), bytes as
    // signed values; null reads as "". Answers -1, 0 or 1.
    static int Compare(const char* a, const char* b, int n = -1);
    // The same with only 'A'..'Z' folded; both texts must be non-null.
    static int CompareNoCase(const char* a, const char* b, int n = -1);

    // printf-style text through a 9999-byte buffer (Format) or 19999 (Formatv).
    static cStr Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static cStr Formatv(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

    // Tokens of text between runs of any byte of seps, into out (its old
    // slots are reused); empty tokens are dropped.
    static void Split(const char* text, cList<cStr>* out, const char* seps);
    // n elements of list from start, sep between them.
    static cStr Join(const char* sep, const cList<cStr>& list, int start, int n);

    // Paths (cStrPath.cpp), text encodings (cStrEncoding.cpp), number texts (cStrNumber.cpp).
    // Paths: '/' and '\\' are both separators, '/' is written; text only.
    // Case-folded comparison with '/' == '\\'; with n >= 0 a prefix test:
    // ComparePath(path, folder, len(folder)) is 0 when path is or lies in folder.
    static int ComparePath(const char* a, const char* b, int n = -1);
    // Appends a component with '/', resolving "../" as text (no containment check).
    void AppendPath(const char* name);
    cStr GetFileExtension() const;
    cStr GetFileName() const;
    cStr GetFileBase() const;
    cStr GetFilePath() const;
    void RemoveFileExtension();
    void RemoveFileName();
    void RemoveFilePath();
    // Makes the path relative to base, cutting only on a component boundary.
    void RemoveFileAbsPath(const char* base);
    // Applies leading ".." parts of rel; the result has no leading separator.
    void AppendFileRelPath(const char* rel);
    void SetFileExtension(const char* ext);
    void SetFileDefaultExtension(const char* ext);
    void SetFilePath(const char* folder);
    void SetFileDefaultPath(const char* folder);
    void EnsureTrailingSlash();
    void EnsureTrailingBackslash();
    void SlashesToBackSlashes();
    void BackSlashesToSlashes();

    // Text encodings. Decode and the wide-text forms share process-wide state
    // (one converter, one scratch buffer): main thread only.
    struct CodePage
    {
        enum Enum : int
        {
            Windows1251 = 0
        };
    };
    // The bytes in code page `page` as UTF-16 units; empty on any failure.
    void Decode(CodePage::Enum page, cList<unsigned short>* out) const;
    // UTF-8 to UTF-16 units; stops at the first invalid byte. True when the
    // text ended on a complete character.
    bool DecodeUTF8(cList<unsigned short>* out) const;
    // Bytes of the UTF-8 character at pos; the rest when it is incomplete.
    int CalcUTF8Length(int pos) const;
    // Wide text in the locale's multibyte encoding; an unconvertible
    // character becomes '?'. An empty result releases the buffer.
    void Copy(const wchar_t* text);
    void Append(const wchar_t* text);
    // UTF-8 as UTF-16 units, one per wchar_t; invalid input keeps the units
    // before the error. Never throws.
    void toWstring(std::wstring& out) const;
    std::wstring toWstring() const;
    cStr(const std::wstring& text) : Buffer(nullptr), Length(0), Capacity(0) { Copy(text); }
    void Copy(const std::wstring& text);
    cStr& operator=(const std::wstring& text)
    {
        Copy(text);
        return *this;
    }
    void Append(const std::wstring& text);
    cStr& operator+=(const std::wstring& text)
    {
        Append(text);
        return *this;
    }
    cStr& operator<<(const std::wstring& text)
    {
        Append(text);
        return *this;
    }
    friend cStr operator+(const cStr& a, const std::wstring& b);
    friend cStr operator+(const std::wstring& a, const cStr& b);

    // Number texts. Parsers skip blanks and tabs only, take '.' or ',' as the
    // decimal mark, answer false (and 0) on a bad text and never log.
    static bool ToInt(const char* text, int* out);
    static bool ToFloat(const char* text, float* out);
    // Tokens split at blank, comma, semicolon and tab; the first bad one stops.
    static bool ToIntArray(const char* text, cList<int>* out);
    // Tokens split at the blank only (a comma is a decimal mark there).
    static bool ToFloatArray(const char* text, cList<float>* out);
    // Fixed-point text, always with a point as decimal mark.
    static cStr ToString(float value, int decimals);
    static cStr ToString(const int* values, int count, const char* sep);
    static cStr ToString(const float* values, int count, int decimals, const char* sep);
    static cStr ToString(const double* values, int count, int decimals, const char* sep);
    // A byte count with a unit: "999", "1.5 K", "1.0 Mi".
    static cStr ToSize(unsigned long bytes, bool binary);
    cStr& operator<<(int value);

  private:
    // Gives a buffer back by its capacity: 32 or less to the slot pool.
    static void Release(char* buffer, int capacity);
    // Room for a text of `length` bytes, keeping the text; false when refused.
    bool Reserve(long long length);
    // Opens a gap of n bytes before pos (terminator kept); null when refused.
    char* OpenGap(int pos, int n);
    // Inserts n bytes from src (outside this buffer) before pos.
    void InsertBytes(int pos, const char* src, int n);
};

// Set at start-up to the empty text; nothing reads or writes it afterwards.
extern cStr& VelmLastException;
extern bool VelmAssertDebugInsteadOfException;

cStr operator+(const cStr& a, const std::string& b);
cStr operator+(const std::string& a, const cStr& b);

} // namespace quorl
