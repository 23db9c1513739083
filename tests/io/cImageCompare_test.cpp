// Image comparison, combination and the screenshot dialog step, over a
// temporary program folder with PNG and BMP files made here: the combined
// picture's rows, size and name refusals, tolerance cases with the listed
// points, Rgb8 against Rgba8, images that cannot become Rgba8, and ImageMagick's
// own count of differing pixels as an oracle. The save dialog is replaced at
// link time by this program's cIO_ScreenShotDialog.
#include <gtest/gtest.h>
#include <cstdlib>

#include <regex>
#include <string>

#include "core/cList.h"
#include "core/cLog.h"
#include "core/cStr.h"
#include "core/cTimer.h"
#include "core/cVec2.h"
#include "io/cIO.h"
#include "io/cIOImage.h"
#include "io/cImage.h"
#include "io/cImageCompare.h"
#include "platform/cMain.h"
#include "tests/support/cTestKit.h"

using namespace quorl;

namespace
{
std::string& Folder()
{
    static std::string* p = new std::string;
    return *p;
}

// The dialog seam: what the code proposed and what the "user" answers.
struct DialogSeam
{
    std::string InitialFile;
    std::string Answer; // empty: cancel
    int Shown = 0;
};
DialogSeam& Dialog()
{
    static DialogSeam* d = new DialogSeam;
    return *d;
}
} // namespace

namespace quorl
{
void cMain_OnInitPath(cStr* folder)
{
    Folder() = testkit::MakeProcessTempFolder("imagecompare");
    *folder = Folder().c_str();
}

bool cIO_ScreenShotDialog(const char* proposed, cStr* chosen)
{
    Dialog().InitialFile = proposed ? proposed : "";
    Dialog().Shown++;
    if (Dialog().Answer.empty()) return false;
    *chosen = Dialog().Answer.c_str();
    return true;
}
} // namespace quorl

namespace
{
std::string Path(const std::string& name)
{
    cIO::GetDefaultSourceFolder(); // runs the path hook
    return Folder() + "/" + name;
}

// A w x h image of format whose pixel (x, y from the bottom) is fill(x, y, c).
template <class F> cImage Make(cFormat::Enum format, int w, int h, F fill)
{
    cImage image;
    EXPECT_TRUE(image.Create(format, w, h, 1, 1));
    int bpp = cFormat::BytesPerPixel(format);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < bpp; c++)
                image.Pixels[(y * w + x) * bpp + c] = static_cast<unsigned char>(fill(x, y, c));
    return image;
}

std::string Save(const std::string& name, const cImage& image)
{
    std::string p = Path(name);
    EXPECT_TRUE(cIO::SaveImage(p.c_str(), image)) << p;
    return p;
}

unsigned char Grey(int x, int y, int c)
{
    return static_cast<unsigned char>((x * 7 + y * 13 + c * 29) & 0xFF);
}

TEST(CombineImages, FirstAtTheBottomBandThenSecond)
{
    cImage a = Make(cFormat::Rgba8, 64, 32, [](int x, int y, int c) { return c == 0 ? 10 : x + y; });
    cImage b = Make(cFormat::Rgb8, 64, 32, [](int x, int y, int c) { return c == 2 ? 200 : x * 2 + y; });
    std::string pa = Save("a.png", a), pb = Save("b.bmp", b), out = Path("out.png");
    ASSERT_TRUE(cIO::CombineImages(pa.c_str(), pb.c_str(), out.c_str()));
    cImage r;
    ASSERT_TRUE(cIO::LoadImage(out.c_str(), &r));
    ASSERT_EQ(r.Width, 64);
    ASSERT_EQ(r.Height, 96);
    ASSERT_EQ(r.Format, cFormat::Rgba8);
    auto px = [&](int x, int y) { return r.Pixels + (y * 64 + x) * 4; };
    for (int y = 0; y < 96; y++)
        for (int x = 0; x < 64; x += 9)
        {
            const unsigned char* p = px(x, y);
            if (y < 32)
                ASSERT_TRUE(p[0] == 10 && p[1] == x + y && p[3] == x + y) << x << "," << y;
            else if (y < 64)
                ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 0) << x << "," << y;
            else
                ASSERT_TRUE(p[0] == x * 2 + y - 64 && p[2] == 200 && p[3] == 255) << x << "," << y;
        }
}

TEST(CombineImages, RefusesMismatchedSizesAndNamesWithoutCodec)
{
    cImage a = Make(cFormat::Rgba8, 64, 32, Grey);
    cImage b = Make(cFormat::Rgba8, 32, 64, Grey);
    std::string pa = Save("m1.png", a), pb = Save("m2.png", b), out = Path("mismatch.png");
    EXPECT_FALSE(cIO::CombineImages(pa.c_str(), pb.c_str(), out.c_str()));
    EXPECT_FALSE(testkit::Exists(out));
    testkit::WriteFile(Path("notes.txt"), "not an image");
    EXPECT_FALSE(cIO::CombineImages(Path("notes.txt").c_str(), pa.c_str(), out.c_str()));
    EXPECT_FALSE(cIO::CompareImages(pa.c_str(), Path("notes.txt").c_str(), 0, nullptr));
    EXPECT_FALSE(cIO::CompareImages(pa.c_str(), Path("missing.png").c_str(), 0, nullptr));
}

TEST(CompareImages, ToleranceListAndEarlyStop)
{
    cImage a = Make(cFormat::Rgba8, 4, 4, Grey);
    cImage b = a;
    b.Pixels[2] = static_cast<unsigned char>(b.Pixels[2] + 3); // blue of the bottom-left pixel
    std::string pa = Save("t1.png", a), pb = Save("t2.png", b);

    cList<cVec2> list;
    EXPECT_TRUE(cIO::CompareImages(pa.c_str(), pa.c_str(), 0, &list));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(cIO::CompareImages(pa.c_str(), pb.c_str(), 3, &list));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(cIO::CompareImages(pa.c_str(), pb.c_str(), 2, &list));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].x, 0.0f);
    EXPECT_EQ(list[0].y, 3.0f); // top-origin row
    EXPECT_FALSE(cIO::CompareImages(pa.c_str(), pb.c_str(), 2, &list));
    EXPECT_EQ(list.Count(), 2); // appended, never cleared

    cList<cVec2> all;
    EXPECT_FALSE(cIO::CompareImages(pa.c_str(), pa.c_str(), -1, &all));
    ASSERT_EQ(all.Count(), 16);
    EXPECT_EQ(all[0].y, 3.0f);  // bottom row first
    EXPECT_EQ(all[15].x, 3.0f); // then up to the top-right pixel
    EXPECT_EQ(all[15].y, 0.0f);
    EXPECT_FALSE(cIO::CompareImages(pa.c_str(), pa.c_str(), -1, nullptr));
}

TEST(CompareImages, Rgb8AgainstRgba8CountsMissingAlphaAs255)
{
    cImage rgb = Make(cFormat::Rgb8, 8, 8, Grey);
    cImage opaque =
        Make(cFormat::Rgba8, 8, 8, [](int x, int y, int c) { return c == 3 ? 255 : Grey(x, y, c); });
    cImage seeThrough = opaque;
    seeThrough.Pixels[3] = 254;
    std::string p1 = Save("rgb.bmp", rgb), p2 = Save("rgba.png", opaque), p3 = Save("rgba2.png", seeThrough);
    EXPECT_TRUE(cIO::CompareImages(p1.c_str(), p2.c_str(), 0, nullptr));
    cList<cVec2> list;
    EXPECT_FALSE(cIO::CompareImages(p1.c_str(), p3.c_str(), 0, &list));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(cIO::CompareImages(p1.c_str(), p3.c_str(), 1, nullptr));
}

// A test codec that hands out a depth-format image, which ToFormat refuses:
// the walk must not read 4 bytes a pixel from it.
class DepthCodec : public cIO::ImageCodec
{
  public:
    bool Decode(const cFile&, cImage* image) override
    {
        image->Free();
        image->Width = 64;
        image->Height = 64;
        image->Depth = 1;
        image->MipMapCount = 1;
        image->Format = cFormat::Depth16;
        image->Pixels = cImage::AllocBlock(16);
        return true;
    }
    bool Encode(const cImage&, cFile*) override { return false; }
    int CheckMagic(unsigned, const char*) override { return -1; }
};

TEST(CompareImages, ImagesThatCannotBecomeRgba8AnswerFalse)
{
    static DepthCodec codec;
    ASSERT_TRUE(cIO::AddCodec("Dpt", &codec));
    testkit::WriteFile(Path("z1.dpt"), "zzzz");
    testkit::WriteFile(Path("z2.dpt"), "zzzz");
    cList<cVec2> list;
    EXPECT_FALSE(cIO::CompareImages(Path("z1.dpt").c_str(), Path("z2.dpt").c_str(), 0, &list));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(cIO::CombineImages(Path("z1.dpt").c_str(), Path("z2.dpt").c_str(), Path("z.png").c_str()));
}

// ImageMagick's own count of differing pixels agrees with the listed ones.
TEST(CompareImages, AgreesWithImageMagickAbsoluteErrorCount)
{
    if (system("command -v compare > /dev/null 2>&1 && compare -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's compare is not installed";
    cImage a = Make(cFormat::Rgba8, 40, 30, [](int x, int y, int c) { return c == 3 ? 255 : Grey(x, y, c); });
    cImage b = a;
    int changed[][3] = {{0, 0, 4}, {5, 5, 40}, {39, 29, 2}, {12, 20, 9}, {30, 3, 1}};
    for (auto& ch : changed)
        b.Pixels[(ch[1] * 40 + ch[0]) * 4 + 1] =
            static_cast<unsigned char>(b.Pixels[(ch[1] * 40 + ch[0]) * 4 + 1] + ch[2]);
    std::string pa = Save("im1.png", a), pb = Save("im2.png", b);
    for (int tolerance : {0, 3, 8})
    {
        cList<cVec2> list;
        cIO::CompareImages(pa.c_str(), pb.c_str(), tolerance, &list);
        // -fuzz in percent of 255 matches "difference above tolerance" with a
        // half-step margin.
        double fuzz = (tolerance + 0.5) * 100.0 / 255.0;
        std::string out = Path("ae.txt");
        std::string cmd = "compare -metric AE -fuzz " + std::to_string(fuzz) + "% " + testkit::Quoted(pa) +
                          " " + testkit::Quoted(pb) + " null: 2> " + testkit::Quoted(out);
        (void)system(cmd.c_str());
        int count = atoi(testkit::ReadFile(out).c_str());
        EXPECT_EQ(list.Count(), count) << "tolerance " << tolerance;
    }
}

TEST(SaveScreenShot, ProposesDateTimeNameAndRemembersTheFolder)
{
    cTimer::Acquire();
    cImage shot = Make(cFormat::Rgb8, 16, 8, Grey);
    Dialog() = DialogSeam();
    cIO::SaveScreenShot(shot, "_a");
    EXPECT_EQ(Dialog().Shown, 1);
    std::string first = Dialog().InitialFile;
    std::string time = cTimer::GetLocalTime().c_str();
    ASSERT_FALSE(time.empty());
    EXPECT_TRUE(std::regex_search(first, std::regex(" \\d\\d-\\d\\d-\\d\\d_a\\.jpg$"))) << first;
    std::string user = cIO::GetUserFolder().c_str();
    EXPECT_EQ(first.compare(0, user.size(), user), 0) << first;
    std::string date = cTimer::GetLocalDate().c_str();
    EXPECT_NE(first.find(date + " "), std::string::npos) << first;

    // Confirmed: saved there, and the next proposal starts in that folder.
    testkit::MakeFolder(Path("shots"));
    Dialog().Answer = Path("shots/mine.png");
    cIO::SaveScreenShot(shot, nullptr);
    EXPECT_TRUE(testkit::Exists(Path("shots/mine.png")));
    EXPECT_TRUE(std::regex_search(Dialog().InitialFile, std::regex(" \\d\\d-\\d\\d-\\d\\d\\.jpg$")));
    Dialog().Answer.clear();
    cIO::SaveScreenShot(shot, nullptr);
    EXPECT_EQ(Dialog().InitialFile.rfind(Path("shots/"), 0), 0u) << Dialog().InitialFile;

    // A chosen name without a codec: the save fails with a warning.
    Dialog().Answer = Path("shots/mine.xyz");
    int before = cLog::GetText().Length;
    cIO::SaveScreenShot(shot, nullptr);
    std::string since = cLog::GetText().c_str() + before;
    EXPECT_NE(since.find("mine.xyz"), std::string::npos) << since;
}
} // namespace
