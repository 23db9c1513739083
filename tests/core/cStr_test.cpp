// cStr: the storage rule (capacity and which pool), copy and append rules,
// strings fed from their own buffer, comparison, replacement, split and join,
// trimming, searching, formatting limits, the statics and std::string interop.
// cPool_Debug::UsedCount tells a 32-byte pool block from a slot; under the
// sanitizer build every buffer is its own heap block, so aliasing faults show.
#include "core/cStr.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/cMath.h"
#include "core/cPool.h"

using namespace quorl;

namespace
{
std::string Text(const cStr& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.Length));
}

std::vector<std::string> Items(const cList<cStr>& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); i++)
        out.push_back(Text(list[i]));
    return out;
}

cStr Formatv_(const char* format, ...) __attribute__((format(printf, 1, 2)));
cStr Formatv_(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    cStr r = cStr::Formatv(format, args);
    va_end(args);
    return r;
}
} // namespace

TEST(cStr, StorageRuleTable)
{
    struct Case
    {
        int request, capacity, blocks; // blocks: store blocks taken from cPool
    };
    const Case cases[] = {{1, 32, 0},      {31, 32, 0},     {32, 32, 1},      {33, 64, 1},
                          {65, 96, 1},     {100, 128, 1},   {129, 160, 0},    {2048, 2048, 0},
                          {2049, 2304, 0}, {5000, 5120, 0}, {10000, 10240, 0}};
    for (const Case& c : cases)
    {
        int used = cPool_Debug::UsedCount;
        {
            cStr s;
            s.Resize(c.request, true);
            EXPECT_EQ(s.Capacity, c.capacity) << c.request;
            EXPECT_EQ(s.Length, 0);
            EXPECT_STREQ(s.c_str(), "");
            EXPECT_EQ(cPool_Debug::UsedCount - used, c.blocks) << c.request;
        }
        // Given back by capacity: a 32-byte block goes to the slot pool and
        // stays counted as in use.
        EXPECT_EQ(cPool_Debug::UsedCount - used, c.capacity == 32 ? c.blocks : 0) << c.request;
    }
}

TEST(cStr, SlotOrBlockOnFirstText)
{
    cStr none;
    cStr fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(none.Buffer, nullptr);
    EXPECT_EQ(fromNull.Buffer, nullptr);
    EXPECT_EQ(fromNull.Capacity, 0);
    EXPECT_STREQ(none.c_str(), "");

    int used = cPool_Debug::UsedCount;
    cStr empty("");
    EXPECT_NE(empty.Buffer, nullptr);
    EXPECT_EQ(empty.Capacity, 32);
    EXPECT_EQ(empty.Length, 0);
    cStr thirty(std::string(30, 'x').c_str());
    EXPECT_EQ(thirty.Capacity, 32);
    EXPECT_EQ(cPool_Debug::UsedCount, used); // both slots

    cStr thirtyOne(std::string(31, 'x').c_str());
    EXPECT_EQ(thirtyOne.Capacity, 32);
    EXPECT_EQ(cPool_Debug::UsedCount, used + 1); // request 32: a pool block

    // A slot string asking for 20 bytes gets a 32-byte pool block.
    cStr slot("ab");
    slot.Resize(20, true);
    EXPECT_EQ(slot.Capacity, 32);
    EXPECT_EQ(Text(slot), "ab");
    EXPECT_EQ(cPool_Debug::UsedCount, used + 2);
}

TEST(cStr, AppendGrowthAndBufferReuse)
{
    cStr s(std::string(30, 'a').c_str());
    char* slot = s.Buffer;
    s.Append('b');
    EXPECT_EQ(s.Buffer, slot); // 31 characters still fit the slot
    int used = cPool_Debug::UsedCount;
    s.Append('c');
#if !QUORL_POOL_BYPASS
    char* again = cStr::getstr(); // the slot went back: it is the next one taken
    EXPECT_EQ(again, slot);
    cStr::freestr(again);
#endif
    EXPECT_EQ(s.Capacity, 64); // request 33
    EXPECT_EQ(cPool_Debug::UsedCount, used + 1);
    EXPECT_EQ(Text(s), std::string(30, 'a') + "bc");

    // Copy grows only when n >= Capacity.
    char* block = s.Buffer;
    s = std::string(63, 'z').c_str();
    EXPECT_EQ(s.Buffer, block);
    s = std::string(64, 'z').c_str();
    EXPECT_EQ(s.Capacity, 96);

    // Growth within one store: the new block is taken before the old one goes
    // back, so the two differ and the text survives.
    cStr n96(std::string(70, 'n').c_str());
    ASSERT_EQ(n96.Capacity, 96); // a block of the 128-byte store
    char* old96 = n96.Buffer;
    n96.Append(std::string(40, 'o').c_str()); // request 111: capacity 128, same store
    EXPECT_EQ(n96.Capacity, 128);
    EXPECT_NE(n96.Buffer, old96);
    EXPECT_EQ(Text(n96), std::string(70, 'n') + std::string(40, 'o'));

    // Appending nothing to a string without a buffer still gives it one.
    cStr bare;
    bare.Append("", 0, 0);
    EXPECT_EQ(bare.Capacity, 32);
    cStr bare2;
    bare2.Append('x', 0);
    EXPECT_EQ(bare2.Capacity, 32);
}

TEST(cStr, AppendAndInsertForms)
{
    cStr s("abc");
    s.Append("defgh", 1, 2);
    EXPECT_EQ(Text(s), "abcef");
    s.Append("xyz"); // -1: to the end
    EXPECT_EQ(Text(s), "abcefxyz");
    s.Append(cStr("0123"), 2);
    EXPECT_EQ(Text(s), "abcefxyz23");
    s.Append(static_cast<const char*>(nullptr));
    s.Append('-', 3);
    EXPECT_EQ(Text(s), "abcefxyz23---");

    cStr t("ad");
    t.Insert(1, "bc");
    EXPECT_EQ(Text(t), "abcd");
    t.Insert(0, '>', 2);
    t.Insert(t.Length, cStr("xyz"), 1, 1);
    EXPECT_EQ(Text(t), ">>abcdy");
    cStr u("ad");
    u.Insert(1, cStr("xbc"), 1); // -1: to the end of the source
    EXPECT_EQ(Text(u), "abcd");
    t.Insert(2, static_cast<const char*>(nullptr));
    EXPECT_EQ(Text(t), ">>abcdy");
    t.Insert(3, std::string(40, 'q').c_str());
    EXPECT_EQ(Text(t), ">>a" + std::string(40, 'q') + "bcdy");
}

// Sources inside the string's own buffer give what a separate copy would.
TEST(cStr, OwnBufferAsSource)
{
    cStr a(std::string(30, 'k').c_str()); // slot, full after one more byte
    a.Append(a.Buffer, 0, 30);            // grows: the slot goes back first
    EXPECT_EQ(Text(a), std::string(60, 'k'));

    cStr b("0123456789");
    b.Append(b.Buffer + 7); // -1 through a pointer into itself
    EXPECT_EQ(Text(b), "0123456789789");

    cStr c(std::string(200, 'm').c_str());
    c.Append(c.Buffer, 0, c.Length); // heap block over 128 bytes
    EXPECT_EQ(Text(c), std::string(400, 'm'));

    cStr d("abc");
    d.Append(d, 0, d.Length);
    EXPECT_EQ(Text(d), "abcabc");

    cStr e("abc");
    e.Insert(1, e, 0, 3); // naive move-up then copy gives "aaaabc"
    EXPECT_EQ(Text(e), "aabcbc");

    cStr f("0123456789012345678901234");
    f.Insert(0, f.Buffer + 10, 0, 10); // forces growth out of the slot
    EXPECT_EQ(Text(f), "01234567890123456789012345678901234");
    cStr g("xyz0123");
    g.Insert(1, g.Buffer + 2, 0, 3); // no growth: the move-up overwrites the source
    EXPECT_EQ(Text(g), "xz01yz0123");

    cStr h("abcdef");
    char* before = h.Buffer;
    h.Copy(h.Buffer, 3, 3); // its own tail
    EXPECT_EQ(Text(h), "def");
    EXPECT_EQ(h.Buffer, before);
    cStr& same = h;
    h = same; // self-assignment
    EXPECT_EQ(Text(h), "def");

    cStr r("a-b-c");
    r.Replace(r.Buffer + 1, "+", 0, r.Length); // find inside itself: "-b-c"
    EXPECT_EQ(Text(r), "a+");
}

TEST(cStr, AssignmentKeepsOwnBuffers)
{
    cStr a("hello");
    cStr b(a);
    EXPECT_NE(a.Buffer, b.Buffer);
    b.Buffer[0] = 'j';
    EXPECT_EQ(Text(a), "hello");

    // A source without a buffer empties the destination and keeps its buffer.
    cStr bare;
    char* kept = a.Buffer;
    a = bare;
    EXPECT_EQ(a.Buffer, kept);
    EXPECT_EQ(a.Length, 0);
    EXPECT_EQ(a.Capacity, 32);
    cStr copyOfBare(bare);
    EXPECT_EQ(copyOfBare.Buffer, nullptr);

    a.Clear();
    EXPECT_EQ(a.Buffer, kept);
    EXPECT_STREQ(a.c_str(), "");
}

// Swapping copies through a temporary: each string keeps its own buffer.
TEST(cStr, SwapExchangesTextsNotBuffers)
{
    cStr a("short");
    cStr b("a text long enough to need a pool block of its own");
    char* bufA = a.Buffer;
    char* bufB = b.Buffer;
    cMath::Swap(a, b);
    EXPECT_EQ(Text(a), "a text long enough to need a pool block of its own");
    EXPECT_EQ(Text(b), "short");
    EXPECT_NE(a.Buffer, bufB);
    EXPECT_EQ(b.Buffer, bufB);
    EXPECT_NE(a.Buffer, bufA); // the short slot could not hold the long text
}

TEST(cStr, CompareTable)
{
    struct Case
    {
        const char *a, *b;
        int n, same, noCase;
    };
    const Case cases[] = {
        {nullptr, "", -1, 0, 0},    {"", nullptr, -1, 0, 0},    {nullptr, "a", -1, -1, -1},
        {"abc", "abd", 2, 0, 0},    {"abc", "abd", -1, -1, -1}, {"abd", "abc", -1, 1, 1},
        {"a", "\xC3", -1, 1, 1},    {"abc", "ab", -1, 1, 1},    {"ab", "abc", -1, -1, -1},
        {"ABC", "abd", -1, -1, -1}, {"[", "a", -1, -1, -1},     {"HeLLo", "hello", -1, -1, 0},
        {"abc", "ABX", 2, 1, 0},    {"x", "y", 0, 0, 0},        {"\xC9", "\xE9", -1, -1, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(cStr::Compare(c.a, c.b, c.n), c.same)
            << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
        if (c.a && c.b)
        {
            EXPECT_EQ(cStr::CompareNoCase(c.a, c.b, c.n), c.noCase) << c.a << " / " << c.b;
        }
    }
    EXPECT_EQ(cStr::Compare(cStr().c_str(), "", -1), 0);
}

TEST(cStr, ReplaceTable)
{
    struct Case
    {
        const char *text, *find, *with;
        int start, n;
        bool noCase;
        const char* result;
        int count;
    };
    const Case cases[] = {
        {"abab", "ab", "x", 0, INT_MAX, false, "xx", 2},
        {"aaa", "aa", "b", 0, INT_MAX, false, "ba", 1},
        {"aa", "a", "aa", 0, INT_MAX, false, "aaaa", 2}, // never searched again
        {"abcabc", "abc", "X", 1, 3, false, "abcX", 1},  // begins inside the range
        {"xxab", "ab", "Y", 0, 3, false, "xxY", 1},      // ends past the range
        {"abab", "ab", "x", 0, 2, false, "xab", 1},
        {"Radeon", "DEON", "x", 0, INT_MAX, true, "Rax", 1},
        {"Radeon", "DEON", "x", 0, INT_MAX, false, "Radeon", 0},
        {"abc", "", "x", 0, INT_MAX, false, "abc", 0},
        {"abc", nullptr, "x", 0, INT_MAX, false, "abc", 0},
        {"abc", "b", "x", 0, 0, false, "abc", 0},
        {"abc", "b", nullptr, 0, INT_MAX, false, "ac", 1},
        {"a.b.c", ".", "----------------------------------------", 0, INT_MAX, false,
         "a----------------------------------------b----------------------------------------c", 2},
    };
    for (const Case& c : cases)
    {
        cStr s(c.text);
        EXPECT_EQ(s.Replace(c.find, c.with, c.start, c.n, c.noCase), c.count) << c.text;
        EXPECT_EQ(Text(s), c.result) << c.text;
        EXPECT_EQ(s.Length, static_cast<int>(strlen(c.result)));
    }

    cStr first("aXa");
    EXPECT_TRUE(first.ReplaceFirst("a", "bb", 0, first.Length));
    EXPECT_EQ(Text(first), "bbXa");
    cStr none("abc");
    EXPECT_FALSE(none.ReplaceFirst("z", "y"));
    EXPECT_EQ(Text(none), "abc");
    cStr insert("abc");
    EXPECT_TRUE(insert.ReplaceFirst("", "Z", 1, 2));
    EXPECT_EQ(Text(insert), "aZbc");
    cStr emptyRange("abc");
    EXPECT_FALSE(emptyRange.ReplaceFirst("", "Z", 1, 0)); // nothing to search
    EXPECT_FALSE(emptyRange.ReplaceFirst("b", "Z", 1, -1));
    EXPECT_EQ(Text(emptyRange), "abc");
    cStr bare;
    EXPECT_EQ(bare.Replace("a", "b"), 0);
    EXPECT_EQ(bare.Capacity, 32); // like every edit, it leaves a buffer behind
    EXPECT_STREQ(bare.c_str(), "");
    cStr folded("xAbab");
    EXPECT_TRUE(folded.ReplaceFirst("ab", "-", 0, INT_MAX, true));
    EXPECT_EQ(Text(folded), "x-ab");

    cStr chars("a/b\\c/d");
    chars.Replace('/', '|', 0, 4);
    EXPECT_EQ(Text(chars), "a|b\\c/d");
    chars.ReplaceAny("/\\|", '.');
    EXPECT_EQ(Text(chars), "a.b.c.d");
}

TEST(cStr, SplitTable)
{
    struct Case
    {
        const char *text, *seps;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {",,a,,b,", ",", {"a", "b"}},
        {"a;b c", "; ", {"a", "b", "c"}},
        {"abc", nullptr, {"abc"}},
        {"abc", "", {"abc"}},
        {"", ",", {}},
        {nullptr, ",", {}},
        {",,,", ",", {}},
        {"one", ",", {"one"}},
    };
    for (const Case& c : cases)
    {
        cList<cStr> out;
        cStr::Split(c.text, &out, c.seps);
        EXPECT_EQ(Items(out), c.items) << (c.text ? c.text : "null");
    }

    // Old slots are reused: the count drops, the block and buffers stay.
    cList<cStr> reused;
    cStr::Split("first second third", &reused, " ");
    cStr::Split(reused[1].c_str(), &reused, "c"); // text from the list itself
    EXPECT_EQ(Items(reused), (std::vector<std::string>{"se", "ond"}));
    EXPECT_EQ(Text(reused[2]), "third");
}

TEST(cStr, JoinTable)
{
    cList<cStr> list;
    for (const char* t : {"a", "b", "c"})
        list.Add(cStr(t));
    EXPECT_EQ(Text(cStr::Join(", ", list, 0, 3)), "a, b, c");
    EXPECT_EQ(Text(cStr::Join(", ", list, 1, 2)), "b, c");
    EXPECT_EQ(Text(cStr::Join(nullptr, list, 0, 3)), "abc");
    EXPECT_EQ(cStr::Join(", ", list, 0, 0).Buffer, nullptr);
    EXPECT_EQ(cStr::Join(", ", list, 0, -2).Buffer, nullptr);
}

TEST(cStr, TrimAndContains)
{
    struct Trim
    {
        const char *text, *set;
        bool start;
        const char* result;
    };
    const Trim trims[] = {
        {"a//", "/", false, "a"},       {"//x", "/\\", true, "x"},
        {"\\/x/", "/\\", true, "x/"},   {"////", "/", true, ""},
        {"////", "/", false, ""},       {"abc", "", true, "abc"},
        {"abc", nullptr, false, "abc"}, {"\r\nline\r\n", "\r\n", false, "\r\nline"},
    };
    for (const Trim& t : trims)
    {
        cStr s(t.text);
        if (t.start)
            s.TrimStart(t.set);
        else
            s.TrimEnd(t.set);
        EXPECT_EQ(Text(s), t.result) << t.text;
    }
    cStr bare;
    bare.TrimStart("a");
    bare.TrimEnd("a");
    EXPECT_EQ(bare.Buffer, nullptr);

    struct Find
    {
        const char *text, *find;
        bool noCase, found;
    };
    const Find finds[] = {
        {"a", "", false, true},          {"", "", false, false},
        {"Radeon", "ADEON", true, true}, {"Radeon", "ADEON", false, false},
        {"abc", "bc", false, true},      {"abc", "abcd", false, false},
        {"abcab", "cab", false, true},   {"[x", "{", true, false},
    };
    for (const Find& f : finds)
        EXPECT_EQ(cStr(f.text).Contains(f.find, f.noCase), f.found) << f.text << " / " << f.find;
    EXPECT_FALSE(cStr().Contains(""));
}

TEST(cStr, AppendWithEndLn)
{
    cStr s;
    s.AppendWithEndLn(cStr("b"));
    EXPECT_EQ(Text(s), "b");
    cStr t("a");
    t.AppendWithEndLn(cStr("b"));
    t.AppendWithEndLn(cStr("c"));
    EXPECT_EQ(Text(t), "a\r\nb\r\nc");
}

TEST(cStr, FormatLimits)
{
    std::string big(12000, 'w');
    cStr cut = cStr::Format("%s", big.c_str());
    EXPECT_EQ(cut.Length, 9998);
    EXPECT_EQ(Text(cut), big.substr(0, 9998));
    cStr whole = Formatv_("%s", big.c_str());
    EXPECT_EQ(whole.Length, 12000);

    std::string huge(30000, 'h');
    cStr longest = Formatv_("%s", huge.c_str());
    EXPECT_EQ(longest.Length, 19998);
    cStr app("x");
    app.AppendFormat("%s", huge.c_str());
    EXPECT_EQ(app.Length, 1 + 19998);

    cStr empty = cStr::Format("%s", "");
    EXPECT_EQ(empty.Capacity, 32); // a slot even for empty output
    EXPECT_EQ(empty.Length, 0);

    cStr numbers("n=");
    numbers.AppendFormat("%d/%.2f/%s", 42, 1.5, "z");
    EXPECT_EQ(Text(numbers), "n=42/1.50/z");

    // An encoding error (a non-ASCII wide character in the C locale) formats as "".
    cStr bad = cStr::Format("ab%lsc", L"\u00e9");
    EXPECT_EQ(bad.Length, 0);
    EXPECT_STREQ(bad.c_str(), "");
}

TEST(cStr, Statics)
{
    EXPECT_EQ(cStr::Empty.Length, 0);
    EXPECT_EQ(cStr::Empty.Capacity, 32);
    EXPECT_STREQ(cStr::Empty.c_str(), "");
    EXPECT_EQ(Text(cStr::EndLn), "\r\n");
    EXPECT_EQ(VelmLastException.Capacity, 32);
    EXPECT_EQ(VelmLastException.Length, 0);
    EXPECT_TRUE(VelmAssertDebugInsteadOfException);
    EXPECT_EQ(cStr::def_str[0], 0);
    cStr copy(cStr::Empty);
    EXPECT_NE(copy.Buffer, cStr::Empty.Buffer);
}

TEST(cStr, StdStringInterop)
{
    std::string withNul("ab\0cd", 5);
    cStr s(withNul);
    EXPECT_EQ(Text(s), "ab"); // up to the first zero byte
    s = std::string("xyz");
    EXPECT_EQ(Text(s), "xyz");
    s.Copy(std::string("q"));
    s.Append(std::string("rs"));
    s += std::string("t");
    s << std::string("u") << std::string("v");
    EXPECT_EQ(Text(s), "qrstuv");
    EXPECT_EQ(Text(s + std::string("!")), "qrstuv!");
    EXPECT_EQ(Text(std::string("<") + s), "<qrstuv");
    EXPECT_EQ(Text(s), "qrstuv");
}

#if !defined(NDEBUG)
// A range that leaves the text it names is a caller fault: debug builds stop
// instead of reading past the text (or past the buffer).
TEST(cStrDeathTest, RangesOutsideTheTextAreCaught)
{
    cStr s("abcdef");
    cStr other("xyz");
    EXPECT_DEATH(s.Append(other, 2, 5), "");
    EXPECT_DEATH(s.Insert(0, other, 4, 0), "");
    EXPECT_DEATH(s.Append(s.Buffer + 4, 0, 10), "");
    EXPECT_DEATH(s.Insert(1, s.Buffer + 2, 0, 8), "");
    EXPECT_DEATH(s.Copy(s.Buffer, 3, 20), "");
    EXPECT_DEATH(s.Replace("a", "b", 7), "");
    EXPECT_EQ(Text(s), "abcdef"); // the parent process is untouched
}
#endif

TEST(cStr, HugeSizesAreRefused)
{
    cStr s("abc");
    s.Append('x', INT_MAX - 2); // the text would not fit an int
    EXPECT_EQ(Text(s), "abc");
    s.Insert(1, 'y', INT_MAX);
    EXPECT_EQ(Text(s), "abc");
}

// Every string of a list is released with the block, also those past a
// count lowered to 0 (the leak checker of the sanitizer build sees the rest).
TEST(cStr, ListOfStringsReleasesAll)
{
    int used = cPool_Debug::UsedCount;
    {
        cList<cStr> list;
        for (int i = 0; i < 20; i++)
            list.Add(cStr(std::string(40 + i, 'e').c_str()));
        EXPECT_EQ(cPool_Debug::UsedCount, used + 20);
        list.SetCount(0);
        cList<cStr> copy(list);
        copy.Copy(list);
        EXPECT_EQ(copy.Count(), 0);
        cList<cStr> deep;
        list.SetCount(20);
        deep = list;
        EXPECT_EQ(Text(deep[19]), std::string(59, 'e'));
        EXPECT_NE(deep[19].Buffer, list[19].Buffer);
    }
    EXPECT_EQ(cPool_Debug::UsedCount, used);
}
