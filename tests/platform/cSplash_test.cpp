// The splash without a window: the role files of "data/Splash" found by base
// name, the background picked by the wall clock, the version's glyphs laid
// on as white masks left- or right-aligned, and what a missing role does.
// The program folder is a temporary one; the composed picture is read
// through the splash's test seam before it is released.
#include "core/cFile.h"
#include "core/cTimer.h"
#include "io/cCodecBmp.h"
#include "io/cIO.h"
#include "io/cImage.h"
#include "platform/cMain.h"
#include "platform/cSplash.h"
#include "tests/platform/cShellTestKit.h"

using namespace quorl;

namespace
{
std::string& Folder()
{
    static std::string f;
    return f;
}

cImage g_Composed;
void KeepComposed(const cImage& image)
{
    g_Composed.Copy(image);
}

void WriteBmp(const std::string& name, int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    cImage image;
    image.Create(cFormat::Rgb8, w, h, 1, 1);
    for (int i = 0; i < w * h; i++)
    {
        image.Pixels[i * 3] = r;
        image.Pixels[i * 3 + 1] = g;
        image.Pixels[i * 3 + 2] = b;
    }
    cCodecBmp bmp;
    cFile file;
    ASSERT_TRUE(bmp.Encode(image, &file));
    ASSERT_TRUE(cIO::SaveFile((Folder() + "/data/Splash/" + name).c_str(), file, false, true));
}

int DigitWidth(int d)
{
    return 2 + d % 3;
}

// Digits 0-9 of widths 2-4, a 1-wide dot, a 5-wide label; all 3 rows high.
void WriteGlyphs(bool label = true)
{
    for (int d = 0; d < 10; d++)
        WriteBmp(std::to_string(d) + ".bmp", DigitWidth(d), 3, 0, 255, 0);
    WriteBmp("dot.bmp", 1, 3, 0, 128, 0);
    if (label) WriteBmp("VERSION.bmp", 5, 3, 10, 20, 30);
}

// Pixel (x, y) of the composed picture, rows from the bottom.
std::vector<int> At(int x, int y)
{
    const unsigned char* p = g_Composed.Pixels + (y * g_Composed.Width + x) * 3;
    return {p[0], p[1], p[2]};
}

struct SplashFixture : testing::Test
{
    shelltest::TempFolder Tmp{"splash"};
    SplashFixture()
    {
        Folder() = Tmp.Path;
        std::filesystem::create_directories(Tmp.File("data/Splash"));
        cSplash::OnComposed = KeepComposed;
        g_Composed.Free();
    }
    ~SplashFixture() override { cSplash::OnComposed = nullptr; }
    void Show(const char* version, int x, int y)
    {
        cSplash::ShowArgs args;
        args.Version = version;
        args.X = x;
        args.Y = y;
        cSplash::Show(args);
    }
};
} // namespace

namespace quorl
{
void cMain_OnInitPath(cStr* folder)
{
    *folder = Folder().c_str();
}
} // namespace quorl

TEST_F(SplashFixture, LeftAlignedCopiesTheLabelAndMasksTheGlyphs)
{
    WriteGlyphs();
    WriteBmp("Background.bmp", 100, 50, 0, 0, 100);
    Show("v1.2-beta", 10, 20); // keeps "1.2"
    ASSERT_TRUE(cSplash::IsShown());
    ASSERT_EQ(g_Composed.Width, 100);
    EXPECT_EQ(At(10, 20), (std::vector<int>{10, 20, 30})) << "the label copied as it is";
    EXPECT_EQ(At(14, 22), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(At(9, 20), (std::vector<int>{0, 0, 100}));
    EXPECT_EQ(At(14, 23), (std::vector<int>{0, 0, 100}));
    int column = 15;
    EXPECT_EQ(At(column, 20), (std::vector<int>{255, 255, 255})) << "'1' fully covered";
    column += DigitWidth(1);
    // The dot's coverage is 128: 100 * (1 - 128/255) + 255 * 128/255, truncated.
    EXPECT_EQ(At(column, 21), (std::vector<int>{128, 128, 177}));
    column += 1;
    EXPECT_EQ(At(column, 22), (std::vector<int>{255, 255, 255})) << "'2'";
    column += DigitWidth(2);
    EXPECT_EQ(At(column, 20), (std::vector<int>{0, 0, 100})) << "nothing after the last glyph";
    cSplash::DestroyNow();
    EXPECT_FALSE(cSplash::IsShown());
}

TEST_F(SplashFixture, RightAlignedEndsAtTheEdgeAndMasksTheLabel)
{
    WriteGlyphs();
    WriteBmp("Background.bmp", 100, 50, 0, 0, 0);
    Show("0.0", -10, -5); // from the right edge and the top
    ASSERT_TRUE(cSplash::IsShown());
    int row = 50 - 5;
    int end = 100 - 10;
    EXPECT_EQ(At(end - 1, row), (std::vector<int>{255, 255, 255})) << "the last glyph ends at W - 10";
    EXPECT_EQ(At(end, row), (std::vector<int>{0, 0, 0}));
    int labelEnd = end - 2 * DigitWidth(0) - 1;
    EXPECT_EQ(At(labelEnd - 1, row), (std::vector<int>{20, 20, 20})) << "the label as a mask of its green";
    EXPECT_EQ(At(labelEnd - 5, row), (std::vector<int>{20, 20, 20}));
    EXPECT_EQ(At(labelEnd - 6, row), (std::vector<int>{0, 0, 0}));
}

TEST_F(SplashFixture, MissingRoleShowsNothingAndEveryCallSearchesAgain)
{
    WriteGlyphs(false);
    WriteBmp("Background.bmp", 20, 10, 0, 0, 0);
    WriteBmp("Backgroun.bmp", 20, 10, 0, 0, 0);
    Show("1", 0, 0);
    EXPECT_FALSE(cSplash::IsShown());
    EXPECT_EQ(g_Composed.Width, 0);
    WriteBmp("Version.bmp", 5, 3, 1, 2, 3);
    Show("1", 0, 0);
    EXPECT_TRUE(cSplash::IsShown()) << "the second call found the new label";
    cSplash::DestroyNow();
    std::filesystem::remove(Tmp.File("data/Splash/Background.bmp"));
    Show("1", 0, 0);
    EXPECT_FALSE(cSplash::IsShown()) << "\"Backgroun\" is no candidate";
}

TEST_F(SplashFixture, WallClockPicksTheBackground)
{
    WriteGlyphs();
    WriteBmp("Background1.bmp", 30, 10, 1, 0, 0);
    WriteBmp("background2.bmp", 30, 10, 2, 0, 0);
    WriteBmp("BackgroundBlue.png.bmp", 30, 10, 3, 0, 0);
    cList<cStr> listed;
    cIO::SearchFiles("data/Splash", &listed, true);
    std::vector<int> order; // the candidates' red value in listing order
    for (int i = 0; i < listed.Count(); i++)
    {
        std::string name = listed[i].c_str();
        if (name.find("ackground") == std::string::npos) continue;
        order.push_back(name.find("Blue") != std::string::npos ? 3
                        : name.find('1') != std::string::npos  ? 1
                                                               : 2);
    }
    ASSERT_EQ(order.size(), 3u);
    for (int attempt = 0; attempt < 3; attempt++)
    {
        int64_t before = static_cast<int64_t>(cTimer::AcquireClockSeconds());
        Show("", 0, 0);
        int64_t after = static_cast<int64_t>(cTimer::AcquireClockSeconds());
        if (before != after) continue; // crossed a second boundary: ask again
        ASSERT_EQ(g_Composed.Width, 30);
        EXPECT_EQ(At(29, 9)[0], order[before % 3]);
        return;
    }
    FAIL() << "the clock kept crossing seconds";
}

TEST(cSplashData, CommittedSetComposes)
{
    Folder() = shelltest::Repository();
    cSplash::OnComposed = KeepComposed;
    cSplash::ShowArgs args;
    args.Version = "0.0.0";
    cSplash::Show(args);
    cSplash::OnComposed = nullptr;
    EXPECT_TRUE(cSplash::IsShown());
    ASSERT_EQ(g_Composed.Format, cFormat::Rgb8);
    EXPECT_EQ(g_Composed.Width, 480);
    EXPECT_EQ(g_Composed.Height, 240);
    // The label's "v" stroke passes (8, 21 from the top) of its 24 rows.
    EXPECT_GT(At(8, 2)[1], 200);
}
