// Text encodings of cStr: UTF-8 decoding checked exhaustively against GLib's
// converter, code page 1251, character lengths, and the wide-text forms,
// including invalid and unrepresentable input (which must never throw).
#include <glib.h>
#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "core/cStr.h"

using namespace quorl;

namespace
{
cStr Bytes(std::initializer_list<unsigned char> bytes)
{
    std::string s(bytes.begin(), bytes.end());
    cStr r;
    r.Copy(s.data(), 0, static_cast<int>(s.size()));
    return r;
}

std::vector<unsigned short> Units(const cList<unsigned short>& list)
{
    return std::vector<unsigned short>(list.Data(), list.Data() + list.Count());
}

// GLib's answer: the UTF-16 of the longest valid prefix, and whether the
// whole text was valid and complete.
bool Reference(const char* text, int n, std::vector<unsigned short>* out)
{
    out->clear();
    glong read = 0, written = 0;
    GError* error = nullptr;
    gunichar2* u = g_utf8_to_utf16(text, n, &read, &written, &error);
    if (error)
    {
        g_error_free(error);
        if (read > 0)
        {
            gunichar2* prefix = g_utf8_to_utf16(text, read, nullptr, &written, nullptr);
            if (prefix) out->assign(prefix, prefix + written);
            g_free(prefix);
        }
        return false;
    }
    // With items_read given, GLib stops without an error at an incomplete
    // sequence at the end: only a text read to its end is valid.
    out->assign(u, u + written);
    g_free(u);
    return read == n;
}

// Compares one byte sequence (no zero bytes) with the reference.
void Check(const unsigned char* b, int n, int* mismatches)
{
    cStr s;
    s.Copy(reinterpret_cast<const char*>(b), 0, n);
    cList<unsigned short> out;
    bool ok = s.DecodeUTF8(&out);
    std::vector<unsigned short> want;
    bool wantOk = Reference(s.c_str(), n, &want);
    if (ok != wantOk || Units(out) != want)
    {
        if (++*mismatches <= 5)
            ADD_FAILURE() << "bytes " << std::hex << int(b[0]) << " " << (n > 1 ? int(b[1]) : -1) << " "
                          << (n > 2 ? int(b[2]) : -1) << " " << (n > 3 ? int(b[3]) : -1);
    }
}
} // namespace

TEST(cStrEncoding, DecodeUTF8Examples)
{
    cList<unsigned short> out;
    EXPECT_TRUE(Bytes({0x41, 0xE2, 0x82, 0xAC}).DecodeUTF8(&out));
    EXPECT_EQ(Units(out), (std::vector<unsigned short>{0x0041, 0x20AC}));
    EXPECT_TRUE(Bytes({0xF0, 0x9F, 0x98, 0x80}).DecodeUTF8(&out));
    EXPECT_EQ(Units(out), (std::vector<unsigned short>{0xD83D, 0xDE00}));
    EXPECT_FALSE(Bytes({0x41, 0xC3}).DecodeUTF8(&out));
    EXPECT_EQ(Units(out), (std::vector<unsigned short>{0x0041}));
    EXPECT_FALSE(Bytes({0xC0, 0x80, 0x41}).DecodeUTF8(&out));
    EXPECT_TRUE(Units(out).empty());
    EXPECT_FALSE(Bytes({0x41, 0xED, 0xA0, 0x80, 0x42}).DecodeUTF8(&out)); // an encoded surrogate
    EXPECT_EQ(Units(out), (std::vector<unsigned short>{0x0041}));
    cStr empty;
    EXPECT_TRUE(empty.DecodeUTF8(&out));
    EXPECT_EQ(out.Count(), 0);
}

TEST(cStrEncoding, DecodeUTF8MatchesGLibExhaustively)
{
    int mismatches = 0;
    unsigned char b[4];
    for (int x = 1; x < 256; x++)
    {
        b[0] = static_cast<unsigned char>(x);
        Check(b, 1, &mismatches);
        for (int y = 1; y < 256; y++)
        {
            b[1] = static_cast<unsigned char>(y);
            Check(b, 2, &mismatches);
        }
    }
    // Every three-byte sequence with a lead byte of a multi-byte form.
    for (int x = 0xC0; x < 256; x++)
        for (int y = 1; y < 256; y++)
            for (int z = 1; z < 256; z++)
            {
                b[0] = static_cast<unsigned char>(x);
                b[1] = static_cast<unsigned char>(y);
                b[2] = static_cast<unsigned char>(z);
                Check(b, 3, &mismatches);
            }
    // Four-byte sequences: random, biased to lead bytes F0..F4 and continuations.
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; i++)
    {
        b[0] = static_cast<unsigned char>(0xEE + rng() % 18);
        for (int k = 1; k < 4; k++)
            b[k] = static_cast<unsigned char>(rng() % 4 ? 0x80 + rng() % 64 : 1 + rng() % 255);
        Check(b, 4, &mismatches);
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(cStrEncoding, CalcUTF8Length)
{
    cStr euro = Bytes({0x41, 0xE2, 0x82, 0xAC, 0xC3});
    EXPECT_EQ(euro.CalcUTF8Length(0), 1);
    EXPECT_EQ(euro.CalcUTF8Length(1), 3);
    EXPECT_EQ(euro.CalcUTF8Length(4), 1); // a lone lead byte at the end: the rest
    EXPECT_EQ(euro.CalcUTF8Length(5), 0);
    EXPECT_EQ(euro.CalcUTF8Length(9), 0);
    cStr cut = Bytes({0xF0, 0x9F, 0x98});
    EXPECT_EQ(cut.CalcUTF8Length(0), 3);
    cStr four = Bytes({0xF0, 0x9F, 0x98, 0x80, 0x41});
    EXPECT_EQ(four.CalcUTF8Length(0), 4);
    cStr invalid = Bytes({0x41, 0xC0, 0x80, 0x41});
    EXPECT_EQ(invalid.CalcUTF8Length(1), 3); // an invalid sequence: the rest of the text
    EXPECT_EQ(invalid.CalcUTF8Length(2), 2); // a lone continuation byte too
}

TEST(cStrEncoding, DecodeWindows1251)
{
    cList<unsigned short> out;
    Bytes({0xC0, 0xC1}).Decode(cStr::CodePage::Windows1251, &out);
    EXPECT_EQ(Units(out), (std::vector<unsigned short>{0x0410, 0x0411}));
    Bytes({0x41, 0xFF, 0xB8}).Decode(cStr::CodePage::Windows1251, &out);
    EXPECT_EQ(Units(out), (std::vector<unsigned short>{0x0041, 0x044F, 0x0451}));
    EXPECT_EQ(out.Capacity(), 40); // ten units per byte plus half the old capacity (20)

    // 0x98 is undefined in this code page: the whole result is empty, also
    // for a list that held units before.
    Bytes({0x41, 0x98}).Decode(cStr::CodePage::Windows1251, &out);
    EXPECT_EQ(out.Count(), 0);
    // The converter recovers after a failure.
    Bytes({0xC0}).Decode(cStr::CodePage::Windows1251, &out);
    EXPECT_EQ(Units(out), (std::vector<unsigned short>{0x0410}));

    cList<unsigned short> fresh;
    cStr().Decode(cStr::CodePage::Windows1251, &fresh);
    EXPECT_EQ(fresh.Container, nullptr);
}

TEST(cStrEncoding, ToWstringKeepsUnitsBeforeAnError)
{
    std::wstring w;
    cStr("abc").toWstring(w);
    EXPECT_EQ(w, L"abc");
    Bytes({0xEF, 0xBB, 0xBF, 0x41}).toWstring(w); // the byte-order mark is a character
    EXPECT_EQ(w, (std::wstring{wchar_t(0xFEFF), L'A'}));
    Bytes({0xF0, 0x9F, 0x98, 0x80}).toWstring(w); // astral: a surrogate pair, one unit per wchar_t
    EXPECT_EQ(w, (std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}));
    Bytes({0x41, 0x42, 0xC3}).toWstring(w); // truncated
    EXPECT_EQ(w, L"AB");
    Bytes({0x41, 0xFF, 0x42}).toWstring(w); // invalid byte
    EXPECT_EQ(w, L"A");
    EXPECT_EQ(Bytes({0xC3, 0xA9}).toWstring(), (std::wstring{wchar_t(0xE9)}));
    EXPECT_TRUE(cStr().toWstring().empty());
}

TEST(cStrEncoding, WideCopyThroughTheLocale)
{
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    cStr s;
    s.Copy(L"h\u00E9llo \u20AC");
    EXPECT_STREQ(s.c_str(), "h\xC3\xA9llo \xE2\x82\xAC");
    s.Append(L"!");
    EXPECT_STREQ(s.c_str(), "h\xC3\xA9llo \xE2\x82\xAC!");

    // An empty result gives the buffer back.
    s.Copy(L"");
    EXPECT_EQ(s.Buffer, nullptr);
    EXPECT_EQ(s.Capacity, 0);

    // Surrogate units (what toWstring makes of astral characters) cannot be
    // converted: they become '?', never a failed length.
    std::wstring pair = Bytes({0x41, 0xF0, 0x9F, 0x98, 0x80}).toWstring();
    s.Copy(pair.c_str());
    EXPECT_STREQ(s.c_str(), "A??");

    // A long text grows the scratch and the string.
    std::wstring longText(5000, L'\u00E9');
    s.Copy(longText.c_str());
    EXPECT_EQ(s.Length, 10000);

    // Interop with std::wstring.
    cStr a(std::wstring(L"x\u00E9"));
    EXPECT_STREQ(a.c_str(), "x\xC3\xA9");
    a += std::wstring(L"y");
    a << std::wstring(L"z");
    EXPECT_STREQ(a.c_str(), "x\xC3\xA9yz");
    a = std::wstring(L"q");
    EXPECT_STREQ(a.c_str(), "q");
    EXPECT_STREQ((cStr("a") + std::wstring(L"b")).c_str(), "ab");
    EXPECT_STREQ((std::wstring(L"b") + cStr("a")).c_str(), "ba");
    setlocale(LC_ALL, "C");
}

TEST(cStrEncoding, WideCopyInTheCLocaleMarksWhatItCannotConvert)
{
    ASSERT_NE(setlocale(LC_ALL, "C"), nullptr);
    cStr s("old text");
    s.Copy(L"a\u00E9b\u4E2Dc");
    EXPECT_EQ(s.Length, 5);
    EXPECT_EQ(s.c_str()[0], 'a');
    EXPECT_EQ(s.c_str()[2], 'b');
    EXPECT_EQ(s.c_str()[4], 'c');
}
