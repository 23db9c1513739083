// Font files and the font table: the .cFont reader against byte fixtures cut
// at every field, the writer's round trip, the committed "Calibri B24" pair
// read back (order, count, fallback glyph, rectangles inside the atlas), and
// GetFontID against the capturing back end on a fresh folder below TMPDIR
// (or /tmp).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cDrawRecorder.h"
#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cCodecPng.h"
#include "io/cIO.h"
#include "io/cImage.h"
#include "render/cFont.h"
#include "tests/support/cTestKit.h"

namespace quorl
{
namespace
{
// Allocated once and never destroyed, so it stays usable during static destruction.
// cMain_OnInitPath fills it with the per-process fixture folder.
std::string& Root()
{
    static std::string* root = new std::string;
    return *root;
}

// Writes the file's first GetSize bytes to a path relative to Root.
void WriteBytes(const std::string& relative, const cFile& file)
{
    testkit::WriteFile(Root() + "/" + relative,
                       std::string(reinterpret_cast<const char*>(file.Data.Data()), file.GetSize()));
}

// Takes the repository root as the grandparent of QUORL_TEST_DATA. Returns false when no bytes
// came back.
bool ReadRepoFile(const std::string& relative, cFile* file)
{
    const std::filesystem::path repo = std::filesystem::path(QUORL_TEST_DATA).parent_path().parent_path();
    const std::string bytes = testkit::ReadFile((repo / relative).string());
    file->Copy(bytes.data(), static_cast<int>(bytes.size()), relative.c_str());
    return !bytes.empty();
}

using testkit::LogSince;

// Codes rise from 32, so the list is sorted. UV, Offset and Width vary with i, so a round trip
// that mixes up glyphs shows.
cFont SampleFont(int glyphs)
{
    cFont f;
    f.Ascent = 18;
    f.Reserved = -77;
    f.LineHeight = 29;
    f.Padding = 1;
    for (int i = 0; i < glyphs; i++)
    {
        cFont::Glyph g;
        g.Char = static_cast<unsigned short>(32 + i);
        g.UV[0] = i * 0.01f;
        g.UV[1] = 0.25f;
        g.UV[2] = i * 0.01f + 0.005f;
        g.UV[3] = 0.75f;
        g.Offset = cVec<int, 2>(-1, 3 + i);
        g.Width = 8 + i;
        g.Height = 12;
        g.Advance = cVec<int, 2>(10, 0);
        f.Glyphs.Add(g);
    }
    return f;
}

// Rewinds Pos to 0 after writing, so a following Read starts at the header.
cFile Written(const cFont& f)
{
    cFile file;
    f.Write(&file);
    file.Pos = 0;
    return file;
}

TEST(cFont, FileSizeAndRoundTripAtAPosition)
{
    const cFont f = SampleFont(3);
    cFile file;
    // The writer inserts at Pos rather than overwriting: the size grows to 8 plus the font, and
    // "tail" ends up last.
    file.WriteString("head");
    file.WriteString("tail");
    file.Pos = 4;
    f.Write(&file);
    // The font is 23 bytes plus 42 per glyph, so 3 glyphs make 149 bytes and the file 157.
    ASSERT_EQ(file.GetSize(), 8 + 23 + 42 * 3);
    EXPECT_EQ(memcmp(file.Data.Data() + file.GetSize() - 4, "tail", 4), 0);
    file.Pos = 4;
    cFont back;
    ASSERT_TRUE(back.Read(file));
    // Read stops exactly past the font, leaving the trailing "tail" unread.
    EXPECT_EQ(file.Pos, 4 + 23 + 42 * 3);
    EXPECT_EQ(back.Ascent, 18);
    EXPECT_EQ(back.Reserved, -77);
    EXPECT_EQ(back.LineHeight, 29);
    EXPECT_EQ(back.Padding, 1);
    ASSERT_EQ(back.Glyphs.Count(), 3);
    for (int i = 0; i < 3; i++)
    {
        const cFont::Glyph &a = f.Glyphs[i], &b = back.Glyphs[i];
        EXPECT_EQ(a.Char, b.Char);
        EXPECT_EQ(memcmp(a.UV, b.UV, sizeof a.UV), 0);
        EXPECT_EQ(a.Offset, b.Offset);
        EXPECT_EQ(a.Width, b.Width);
        EXPECT_EQ(a.Height, b.Height);
        EXPECT_EQ(a.Advance, b.Advance);
    }
    // Field layout: magic, version, then little-endian ints from offset 3.
    const unsigned char* p = file.Data.Data() + 4;
    EXPECT_EQ(p[0], 'c');
    EXPECT_EQ(p[1], 'f');
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 18);
    // Offset 15 holds the glyph count, and glyph records follow from offset 19, 42 bytes each.
    // Within a record, 2 bytes of code and 16 of UV put Offset x at 18 and Offset y at 22, where
    // the second glyph holds 3+1.
    EXPECT_EQ(p[15], 3);
    EXPECT_EQ(p[19], 32);          // first glyph's code
    EXPECT_EQ(p[19 + 42 + 22], 4); // second glyph's Offset y
}

TEST(cFont, ReaderRefusesEveryCutAndBadHeader)
{
    const cFile good = Written(SampleFont(2));
    const int size = good.GetSize();
    // Every proper prefix must fail, from the empty file up to one byte short.
    for (int cut = 0; cut < size; cut++)
    {
        cFile file;
        file.Copy(good.Data.Data(), cut, "cut");
        cFont f;
        EXPECT_FALSE(f.Read(file)) << "cut at " << cut;
    }
    struct Case
    {
        int offset;
        unsigned char value;
    } bad[] = {{0, 'C'}, {1, 'F'}, {2, 1}, {18, 0x80} /* negative count */};
    for (const Case& c : bad)
    {
        cFile file = good;
        file.Data[c.offset] = c.value;
        cFont f;
        EXPECT_FALSE(f.Read(file)) << "byte " << c.offset;
    }
    // A font with no glyphs is the bare 23 bytes and reads back successfully.
    cFont empty;
    const cFile none = Written(cFont());
    ASSERT_EQ(none.GetSize(), 23);
    EXPECT_TRUE(empty.Read(none));
    EXPECT_EQ(empty.Glyphs.Count(), 0);
}

TEST(cFont, CountLimitIs65536)
{
    cFile file = Written(cFont());
    // Little-endian bytes 0x01, 0x00, 0x01 give 1 + 65536 = 65537.
    file.Data[15] = 0x01;
    file.Data[16] = 0x00;
    file.Data[17] = 0x01; // 65537
    cFont f;
    EXPECT_FALSE(f.Read(file));
    EXPECT_EQ(f.Glyphs.Count(), 0); // refused before sizing the list
    // Clearing the low byte leaves 0x010000 = 65536. The list is sized before the glyph data runs
    // out, so the failed read still leaves 65536 entries.
    file.Data[15] = 0x00;           // 65536 passes the count test, then the data ends
    file.Pos = 0;
    EXPECT_FALSE(f.Read(file));
    EXPECT_EQ(f.Glyphs.Count(), 65536);
}

TEST(cFont, LookupByBisection)
{
    const cFont f = SampleFont(10); // codes 32..41
    EXPECT_EQ(f.Find(32), 0);
    EXPECT_EQ(f.Find(41), 9);
    EXPECT_EQ(f.Find(31), -1);
    EXPECT_EQ(f.Find(42), -1);
    // LowerBound gives the first index whose code is not below the argument, or Count when every
    // code is below it.
    EXPECT_EQ(f.LowerBound(0), 0);
    EXPECT_EQ(f.LowerBound(1000), 10);
    EXPECT_EQ(cFont().Find(32), -1);
}

// Read fonts answer from their code table: the same index as the bisection
// for every code, present or not, above the highest code too, whatever the
// order of the list; sorted lists also match a plain scan.
TEST(cFont, CodeTableAnswersAsTheBisectionForEveryCode)
{
    cFile metrics;
    ASSERT_TRUE(ReadRepoFile("data/Fonts/Calibri B24.cFont", &metrics));
    cFont committed;
    ASSERT_TRUE(committed.Read(metrics));
    auto withCodes = [](std::initializer_list<int> codes)
    {
        cFont f;
        for (int code : codes)
        {
            cFont::Glyph g;
            g.Char = static_cast<unsigned short>(code);
            f.Glyphs.Add(g);
        }
        return f;
    };
    struct Case
    {
        const char* name;
        cFont font;
        bool sorted;
    } cases[] = {
        {"Calibri B24", committed, true},
        {"codes 32..71", SampleFont(40), true},
        {"both ends", withCodes({0, 1, 0x7F, 0xFF80, 0xFFFE, 0xFFFF}), true},
        {"unsorted with repeats", withCodes({50, 10, 300, 40, 40, 7, 0xFFFF, 0}), false},
        {"one glyph", withCodes({65}), true},
        {"empty", cFont(), true},
    };
    for (Case& c : cases)
    {
        cFont read;
        ASSERT_TRUE(read.Read(Written(c.font))) << c.name;
        cFont built = c.font; // by hand, then indexed
        built.BuildCodeTable();
        // Filled from the back, so for repeated codes the lowest index wins.
        std::vector<int> scan(0x10000, -1); // first glyph of each code
        for (int i = c.font.Glyphs.Count() - 1; i >= 0; i--)
            scan[c.font.Glyphs[i].Char] = i;
        int wrong = 0, scanWrong = 0;
        for (int code = 0; code <= 0xFFFF; code++)
        {
            const unsigned short u = static_cast<unsigned short>(code);
            // read has the table that Read builds, built has the one BuildCodeTable builds, and
            // c.font has none; all three must agree with Search. The plain scan is compared only
            // for sorted lists, where the first match is well defined.
            const int expected = c.font.Search(u); // no table: the bisection itself
            wrong += read.Find(u) != expected || built.Find(u) != expected || c.font.Find(u) != expected;
            scanWrong += c.sorted && expected != scan[code];
        }
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_EQ(scanWrong, 0) << c.name;
    }
}

// The committed pair as the program loads it.
TEST(cFontData, CalibriB24IsOrderedAndInsideItsAtlas)
{
    cFile metrics, picture;
    ASSERT_TRUE(ReadRepoFile("data/Fonts/Calibri B24.cFont", &metrics));
    ASSERT_TRUE(ReadRepoFile("data/Fonts/Calibri B24.png", &picture));
    cFont f;
    ASSERT_TRUE(f.Read(metrics));
    // The reader must consume the whole file, leaving no trailing bytes.
    EXPECT_EQ(metrics.Pos, metrics.GetSize());
    cImage atlas;
    cCodecPng png;
    ASSERT_TRUE(png.Decode(picture, &atlas));
    ASSERT_EQ(atlas.Format, cFormat::Rgba8);
    // A value ANDed with itself minus one is zero only for a power of two or zero.
    EXPECT_EQ(atlas.Width & (atlas.Width - 1), 0);
    EXPECT_EQ(atlas.Height & (atlas.Height - 1), 0);

    // At least the 95 printable ASCII codes plus 200 more.
    ASSERT_GE(f.Glyphs.Count(), 95 + 200);
    EXPECT_GT(f.Ascent, 0);
    EXPECT_GT(f.LineHeight, f.Ascent);
    EXPECT_EQ(f.Glyphs[0].Char, 32);
    EXPECT_EQ(f.Glyphs[31].Char, '?'); // the fallback glyph
    for (int code = 32; code <= 126; code++)
        EXPECT_GE(f.Find(static_cast<unsigned short>(code)), 0) << code;
    EXPECT_GE(f.Find(0xE9), 0); // é
    std::vector<bool> covered(static_cast<size_t>(atlas.Width) * atlas.Height, false);
    for (int i = 0; i < f.Glyphs.Count(); i++)
    {
        const cFont::Glyph& g = f.Glyphs[i];
        if (i > 0)
        {
            EXPECT_LT(f.Glyphs[i - 1].Char, g.Char) << i;
        }
        EXPECT_EQ(g.Advance[1], 0);
        // UV maps to pixels by scaling and rounding, with v flipped so rows count from the top. In
        // a 256-high atlas, UV[3] = 0.75 gives top row 64.
        const int x0 = static_cast<int>(g.UV[0] * atlas.Width + 0.5f);
        const int x1 = static_cast<int>(g.UV[2] * atlas.Width + 0.5f);
        const int top = static_cast<int>((1.0f - g.UV[3]) * atlas.Height + 0.5f);
        const int bottom = static_cast<int>((1.0f - g.UV[1]) * atlas.Height + 0.5f);
        ASSERT_TRUE(0 <= x0 && x0 <= x1 && x1 <= atlas.Width) << g.Char;
        ASSERT_TRUE(0 <= top && top <= bottom && bottom <= atlas.Height) << g.Char;
        EXPECT_EQ(x1 - x0, g.Width) << g.Char;
        EXPECT_EQ(bottom - top, g.Height) << g.Char;
        for (int y = top; y < bottom; y++)
            for (int x = x0; x < x1; x++)
            {
                covered[static_cast<size_t>(y) * atlas.Width + x] = true;
                // The padding ring is clear, so filtering never reaches a neighbour.
                if (y == top || y == bottom - 1 || x == x0 || x == x1 - 1)
                {
                    // Pixels stores rows bottom-up, so row y from the top is Height-1-y. Byte 3 of
                    // each pixel is alpha.
                    EXPECT_EQ(atlas.Pixels[4 * ((atlas.Height - 1 - y) * atlas.Width + x) + 3], 0) << g.Char;
                }
            }
    }
    int stray = 0;
    for (int y = 0; y < atlas.Height; y++)
        for (int x = 0; x < atlas.Width; x++)
        {
            const unsigned char* p = atlas.Pixels + 4 * ((atlas.Height - 1 - y) * atlas.Width + x);
            // Every atlas pixel is white in RGB, so only alpha carries ink.
            EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255);
            // Any pixel with alpha outside every glyph rectangle counts as stray.
            if (!covered[static_cast<size_t>(y) * atlas.Width + x] && p[3] != 0) stray++;
        }
    EXPECT_EQ(stray, 0);
    // 'W' has ink.
    const cFont::Glyph& w = f.Glyphs[f.Find('W')];
    EXPECT_GT(w.Width, 10);
    EXPECT_GT(w.Advance[0], 10);
}

// ---- the font table

class FontTableTest : public DrawTest
{
  protected:
    // GetDefaultSourceFolder runs cMain_OnInitPath, which fills Root. Only after that can the
    // fixtures be written: Test.cFont with 40 glyphs, and Bad.cFont with its first magic byte
    // broken. LogMark comes last, so each test reads only its own log lines.
    void SetUp() override
    {
        DrawTest::SetUp();
        cIO::GetDefaultSourceFolder(); // runs the path hook: the fresh folder
        ASSERT_FALSE(Root().empty());
        WriteBytes("data/Fonts/Test.cFont", Written(SampleFont(40)));
        cFile bad = Written(SampleFont(2));
        bad.Data[0] = 'x';
        WriteBytes("data/Fonts/Bad.cFont", bad);
        LogStart = testkit::LogMark();
    }
    size_t LogStart = 0;
};

TEST_F(FontTableTest, LoadsOnceAndReusesWithoutCase)
{
    // The single recorded GetTextureID shows that later lookups reuse the entry whatever the case
    // of the name. The atlas path is the font name with .png under data/Fonts.
    const int id = cRender::GetFontID("Test");
    ASSERT_EQ(id, 0);
    EXPECT_EQ(cRender::GetFontID("TEST"), 0);
    EXPECT_EQ(cRender::GetFontID("test"), 0);
    EXPECT_EQ(cDrawRecorder::Only("GetTextureID"),
              (std::vector<std::string>{"GetTextureID data/Fonts/Test.png"}));
    // Sampler state -1: the texture keeps its own.
    EXPECT_EQ(cDrawRecorder::Only("SetSamplerState"), (std::vector<std::string>{"SetSamplerState 0 -1"}));
    const std::string log = LogSince(LogStart);
    EXPECT_EQ(testkit::CountOccurrences(log, " - Loading font \"Test\"..."), 1);
    EXPECT_EQ(testkit::CountOccurrences(log, "Loaded font format file \"data/Fonts/Test.cFont\""), 1);
    cList<cRender_FONT>* table = cRender::GetRenderFonts();
    ASSERT_EQ(table->Count(), 1);
    EXPECT_STREQ((*table)[0].Name.c_str(), "Test");
    EXPECT_EQ(cRender::GetFont(0), &(*table)[0].Font);
    EXPECT_EQ(cRender::GetFont(0)->Glyphs.Count(), 40);
    EXPECT_EQ(cRender::GetFontTextureID(0), (*table)[0].TextureID);
    // Ids outside the table give null and -1.
    EXPECT_EQ(cRender::GetFont(-1), nullptr);
    EXPECT_EQ(cRender::GetFont(1), nullptr);
    EXPECT_EQ(cRender::GetFontTextureID(-1), -1);
    EXPECT_EQ(cRender::GetFontTextureID(1), -1);
}

TEST_F(FontTableTest, FailuresAreRetriedAndLoggedEveryTime)
{
    // Null and empty names return -1 before anything is logged.
    EXPECT_EQ(cRender::GetFontID(nullptr), -1);
    EXPECT_EQ(cRender::GetFontID(""), -1);
    EXPECT_EQ(LogSince(LogStart), "");
    // Failures are not cached: Missing is tried, and logged, on each call.
    EXPECT_EQ(cRender::GetFontID("Missing"), -1);
    EXPECT_EQ(cRender::GetFontID("Missing"), -1);
    EXPECT_EQ(cRender::GetFontID("Bad"), -1);
    // Makes the recorder fail the atlas load. Later, after the list is cleared, Test loads, and
    // both attempts show as GetTextureID calls.
    cDrawRecorder::MissingTextures.insert("data/Fonts/Test.png");
    EXPECT_EQ(cRender::GetFontID("Test"), -1);
    EXPECT_EQ(cRender::GetRenderFonts()->Count(), 0);
    const std::string log = LogSince(LogStart);
    EXPECT_EQ(testkit::CountOccurrences(log, " - Loading font \"Missing\"..."), 2);
    EXPECT_EQ(testkit::CountOccurrences(log, "data/Fonts/Missing.cFont"), 2);
    EXPECT_EQ(testkit::CountOccurrences(log, "Font format file \"data/Fonts/Bad.cFont\" has wrong size."), 1);
    cDrawRecorder::MissingTextures.clear();
    EXPECT_EQ(cRender::GetFontID("Test"), 0);
    EXPECT_EQ(cDrawRecorder::Only("GetTextureID").size(), 2u);
}

TEST_F(FontTableTest, MissingAtlasImageIsLoggedOncePerLoad)
{
    // The line is counted after three calls, yet appears only once: the later call with a refused
    // file and the final successful load add no copy of it.
    const std::string line = "Can't load file \"data/Fonts/Test.png\"";
    cDrawRecorder::MissingTextures.insert("data/Fonts/Test.png");
    EXPECT_EQ(cRender::GetFontID("Test"), -1);
    EXPECT_EQ(testkit::CountOccurrences(LogSince(LogStart), line), 1);
    // An image that is there but refused is its loader's to report.
    testkit::WriteFile(Root() + "/data/Fonts/Test.png", "not a picture");
    EXPECT_EQ(cRender::GetFontID("Test"), -1);
    cDrawRecorder::MissingTextures.clear();
    EXPECT_EQ(cRender::GetFontID("Test"), 0);
    EXPECT_EQ(testkit::CountOccurrences(LogSince(LogStart), line), 1);
}

TEST_F(FontTableTest, EnsurePrintableKeepsBytesWithGlyphs)
{
    // The first entry has glyphs for 32, 'a', 'b' and 0xFFA9; the second entry has none.
    cRender_FONT entry;
    entry.Name = "Printable";
    for (int code : {32, int('a'), int('b'), 0xFFA9})
    {
        cFont::Glyph g;
        g.Char = static_cast<unsigned short>(code);
        entry.Font.Glyphs.Add(g);
    }
    cRender::GetRenderFonts()->Add(entry);
    cRender::GetRenderFonts()->Add(cRender_FONT());
    struct Case
    {
        int font;
        const char* in;
        const char* out;
    } cases[] = {
        {0, "a b!c", "a b"},     {0, "\xC3\xA9 ba", "\xA9 ba"}, // é: 0xFFC3 has no glyph, 0xFFA9 has
        {0, "\xC3\xA9", "\xA9"},                                // so the second byte stays
        {1, "abc", ""},                                         // no glyphs at all
        {5, "abc", "abc"},                                      // no such font: unchanged
        {-1, "abc", "abc"},
    };
    // Bytes without a glyph are removed, so '!' and 'c' drop out. A font with no glyphs empties
    // the text, and an id outside the table leaves it unchanged.
    for (const Case& c : cases)
    {
        cStr text(c.in);
        cRender::EnsurePrintable(c.font, &text);
        EXPECT_STREQ(text.c_str(), c.out) << c.font << " " << c.in;
    }
}

} // namespace

// Points the source folder at a fresh per-process temp folder and keeps it in Root. WriteBytes
// then puts fixtures where GetFontID looks for them.
void cMain_OnInitPath(cStr* folder)
{
    Root() = testkit::MakeProcessTempFolder("font");
    *folder = Root().c_str();
}

} // namespace quorl
