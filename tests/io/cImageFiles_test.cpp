// The image codec registry and image files, over a temporary program folder:
// the magic-number correction table, routing through a recording codec (the
// "temp" rule, warnings, the current-image name, nested loads), relative names
// only on a component boundary, saving, and PNG files through the registry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cFile.h"
#include "core/cLog.h"
#include "core/cStr.h"
#include "io/cIO.h"
#include "io/cIOImage.h"
#include "io/cImage.h"
#include "platform/cMain.h"
#include "tests/support/cTestKit.h"

using namespace quorl;

namespace
{
// The program folder of this test process: a fresh temporary folder.
std::string& Folder()
{
    static std::string* p = new std::string;
    return *p;
}
} // namespace

namespace quorl
{
void cMain_OnInitPath(cStr* folder)
{
    Folder() = testkit::MakeProcessTempFolder("imagefiles");
    *folder = Folder().c_str();
}
} // namespace quorl

namespace
{
// Answers from the built-in codecs' magic tables, for names not yet registered.
class MagicStub : public cIO::ImageCodec
{
  public:
    explicit MagicStub(int kind) : Kind(kind) {}
    bool Decode(const cFile&, cImage*) override { return false; }
    bool Encode(const cImage&, cFile*) override { return false; }
    int CheckMagic(unsigned m, const char*) override
    {
        switch (Kind)
        {
        case 0:
            return (m & 0xFFFFFF) == 0x534444 ? 1 : 0;
        case 1:
            return (m & 0xFFFF) == 0x4D42 ? 1 : 0;
        case 2:
            return m == 0xE0FFD8FF ? 1 : 0;
        case 3:
            return m == 0x00020000 ? 1 : -1;
        case 4:
            return (m & ~0xFFu) == 0x474E5000 ? 1 : 0;
        case 5:
            return (m & 0xFFFF) == 0x4949 ? 1 : 0;
        default:
            return -1;
        }
    }
    int Kind;
};

void RegisterStubs()
{
    const char* names[9] = {"Dds", "Bmp", "Jpg", "Jpeg", "Tga", "Png", "Tif", "Tiff", "Bin"};
    const int kinds[9] = {0, 1, 2, 2, 3, 4, 5, 5, 6};
    for (int i = 0; i < 9; i++)
        if (!cIO::FindImageCodec(names[i])) cIO::AddCodec(names[i], new MagicStub(kinds[i]));
}

// Records what it was given; may load another image from inside Decode.
class Recorder : public cIO::ImageCodec
{
  public:
    bool Decode(const cFile& file, cImage* image) override
    {
        Calls++;
        SeenName = cIO::LastOpenedResource().c_str();
        SeenSize = file.GetSize();
        SeenPos = file.Pos;
        if (!Nested.empty())
        {
            std::string inner = Nested;
            Nested.clear();
            cImage other;
            cIO::LoadImage(inner.c_str(), &other);
            AfterNested = cIO::LastOpenedResource().c_str();
        }
        image->Create(cFormat::R8, 1, 1, 1, 1);
        return Succeed;
    }
    bool Encode(const cImage& image, cFile* file) override
    {
        EncodedFormat = image.Format;
        EncodedLevels = image.MipMapCount;
        if (WriteBytes) file->WriteString("TSTDATA");
        return EncodeOk;
    }
    int CheckMagic(unsigned, const char*) override { return -1; }

    int Calls = 0;
    std::string SeenName, Nested, AfterNested;
    int SeenSize = -1, SeenPos = -1;
    bool Succeed = true, EncodeOk = true, WriteBytes = true;
    cFormat::Enum EncodedFormat = cFormat::None;
    int EncodedLevels = 0;
};

Recorder& Tst()
{
    static Recorder* r = new Recorder;
    static bool added = cIO::AddCodec("Tst", r);
    (void)added;
    return *r;
}

void WriteFile(const std::string& path, const void* data, size_t n)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(data, 1, n, f);
    fclose(f);
}

std::string In(const char* name)
{
    return Folder() + "/" + name;
}

const unsigned char PngStart[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
} // namespace

TEST(cImageFiles, MagicCorrectsTheExtensionTable)
{
    cIO::GetImageCodecs(); // set-up
    RegisterStubs();
    const struct
    {
        unsigned magic;
        const char* ext;
        bool stands;
        const char* after;
    } cases[] = {
        {0x474E5089, "jpg", false, "Png"}, // PNG bytes named x.jpg
        {0x474E5089, "png", true, "png"},
        {0x000A0000, "tga", true, "tga"}, // run-length TGA: nobody is sure
        {0x00020000, "bmp", false, "Tga"},
        {0xE1FFD8FF, "jpg", true, "jpg"}, // Exif JPEG: only E0 is recognised
        {0xE1FFD8FF, "bmp", true, "bmp"},
        {0xE0FFD8FF, "png", false, "Jpg"},
        {0x20534444, "temp", false, "Dds"},
        {0x00004D42, "", false, "Bmp"},
        {0x002A4949, "tiff", true, "tiff"},
        {0, "png", true, "png"}, // shorter than four bytes
    };
    for (const auto& c : cases)
    {
        cStr ext(c.ext);
        EXPECT_EQ(cIO::GetActualFileExtensionByMagic(c.magic, ext), c.stands)
            << std::hex << c.magic << " " << c.ext;
        EXPECT_STREQ(ext.c_str(), c.after) << std::hex << c.magic << " " << c.ext;
    }
}

TEST(cImageFiles, RegistryNamesAreUniqueWithoutCase)
{
    cIO::GetImageCodecs();
    RegisterStubs();
    cStr before = cLog::GetText();
    MagicStub spare(4); // refused: the codec stays the caller's
    EXPECT_FALSE(cIO::AddCodec("PNG", &spare));
    EXPECT_EQ(cLog::GetText().Length, before.Length); // nothing logged
    EXPECT_NE(cIO::FindImageCodec("png"), nullptr);
    EXPECT_NE(cIO::FindImageCodec("tiff"), cIO::FindImageCodec("tif"));
    EXPECT_EQ(cIO::FindImageCodec("xyz"), nullptr);
    Tst();
    EXPECT_TRUE(cLog::GetText().Contains("Added \"Tst\" image codec."));
    const cList<cIO::ImageCodecInfo>& list = cIO::GetImageCodecs();
    EXPECT_STREQ(list[list.Count() - 1].Name.c_str(), "Tst");
}

TEST(cImageFiles, LoadRoutesThroughTheCodecAndRestoresTheName)
{
    Recorder& r = Tst();
    WriteFile(In("a.tst"), "abcdef", 6);
    WriteFile(In("b.tst.TEMP"), "xy", 2);
    WriteFile(In("c.tst"), "zz", 2);

    cIO::LastOpenedResource() = "outer";
    cImage im;
    ASSERT_TRUE(cIO::LoadImage("a.tst", &im));
    EXPECT_EQ(r.SeenName, "a.tst");
    EXPECT_EQ(r.SeenSize, 6);
    EXPECT_EQ(r.SeenPos, 0);
    EXPECT_STREQ(cIO::LastOpenedResource().c_str(), "outer");

    ASSERT_TRUE(cIO::LoadImage("b.tst.TEMP", &im)); // the "temp" rule strips the last extension
    EXPECT_EQ(r.SeenSize, 2);

    r.Nested = "c.tst";
    ASSERT_TRUE(cIO::LoadImage("a.tst", &im));
    EXPECT_EQ(r.AfterNested, "a.tst"); // the nested load put back the outer name
    EXPECT_STREQ(cIO::LastOpenedResource().c_str(), "outer");

    // A file that cannot be read: false and no warning.
    int calls = r.Calls;
    cStr before = cLog::GetText();
    EXPECT_FALSE(cIO::LoadImage("missing.tst", &im));
    EXPECT_EQ(r.Calls, calls);
    EXPECT_FALSE(cLog::GetText().Contains("missing.tst"));
    EXPECT_EQ(cLog::GetText().Length, before.Length);
}

TEST(cImageFiles, FailedDecodeWarnsAndEmptiesTheImage)
{
    Recorder& r = Tst();
    WriteFile(In("bad.tst"), "x", 1);
    WriteFile(In("plain.temp"), "qqqqqq", 6);
    r.Succeed = false;
    cImage im(cFormat::Rgba8, 4, 4, 1, 1);
    EXPECT_FALSE(cIO::LoadImage("bad.tst", &im));
    EXPECT_EQ(im.Pixels, nullptr);
    EXPECT_TRUE(cLog::GetText().Contains("Can't decode image file \"bad.tst\""));

    // An absolute name inside the program folder is warned about by its relative name.
    EXPECT_FALSE(cIO::LoadImage(In("bad.tst").c_str(), &im));
    EXPECT_FALSE(cLog::GetText().Contains(In("bad.tst").c_str()));

    // No codec for the extension: the same warning.
    EXPECT_FALSE(cIO::LoadImage("plain.temp", &im));
    EXPECT_TRUE(cLog::GetText().Contains("Can't decode image file \"plain.temp\""));
}

TEST(cImageFiles, AbsoluteNamesBecomeRelativeOnlyInsideTheFolder)
{
    Recorder& r = Tst();
    cIO::GetImageCodecs();
    // A sibling folder whose name starts with the program folder's name.
    std::string sibling = Folder() + "ication";
    ASSERT_EQ(mkdir(sibling.c_str(), 0700), 0);
    WriteFile(sibling + "/x.tst", "sibling", 7);
    ASSERT_EQ(mkdir(In("ication").c_str(), 0700), 0);
    WriteFile(In("ication/x.tst"), "in", 2); // what a cut that ignores the boundary would load
    cImage im;
    r.Succeed = false;
    EXPECT_FALSE(cIO::LoadImage((sibling + "/x.tst").c_str(), &im));
    // The warning keeps the absolute name: it was not cut to "ication/x.tst".
    EXPECT_TRUE(cLog::GetText().Contains(("Can't decode image file \"" + sibling + "/x.tst\"").c_str()));
    EXPECT_EQ(r.SeenSize, 7);
    unlink((sibling + "/x.tst").c_str());
    rmdir(sibling.c_str());
}

TEST(cImageFiles, SavePicksTheCodecByThePathAsPassed)
{
    Recorder& r = Tst();
    cImage im(cFormat::Rgb8, 2, 2, 1, 1);
    memset(im.Pixels, 0, 12);
    cStr before = cLog::GetText();
    EXPECT_FALSE(cIO::SaveImage("out", im));
    EXPECT_FALSE(cIO::SaveImage("out.xyz", im));
    EXPECT_EQ(cLog::GetText().Length, before.Length);

    ASSERT_TRUE(cIO::SaveImage("out.TST", im));
    cFile f;
    ASSERT_TRUE(cIO::LoadFile("out.TST", &f, false));
    EXPECT_EQ(f.GetSize(), 7);

    r.WriteBytes = false;
    EXPECT_TRUE(cIO::SaveImage("empty.tst", im));
    EXPECT_FALSE(cIO::FileExists("empty.tst"));

    r.EncodeOk = false;
    EXPECT_FALSE(cIO::SaveImage("fail.tst", im));
    EXPECT_TRUE(cLog::GetText().Contains("Can't encode image \"fail.tst\""));
    EXPECT_FALSE(cIO::FileExists("fail.tst"));

    // The seven-level test image goes through the same road.
    r.EncodeOk = true;
    cImage seven;
    seven.CreateSevenLods("seven.tst");
    EXPECT_EQ(r.EncodedFormat, cFormat::Dxt1);
    EXPECT_EQ(r.EncodedLevels, 7);
}

TEST(cImageFiles, PngFilesThroughTheRegistry)
{
    cImage im(cFormat::Rgba8, 5, 3, 1, 1);
    for (int i = 0; i < 60; i++)
        im.Pixels[i] = (unsigned char)(i * 9);
    ASSERT_TRUE(cIO::SaveImage("pic.png", im));

    cImage back;
    ASSERT_TRUE(cIO::LoadImage("pic.png", &back));
    ASSERT_EQ(back.Format, cFormat::Rgba8);
    EXPECT_EQ(memcmp(back.Pixels, im.Pixels, 60), 0);

    // The same bytes named .jpg are recognised by their first bytes.
    cFile f;
    ASSERT_TRUE(cIO::LoadFile("pic.png", &f, false));
    ASSERT_EQ(memcmp(&f.Data[0], PngStart, 8), 0);
    WriteFile(In("pic.jpg"), &f.Data[0], (size_t)f.GetSize());
    cImage jpg;
    ASSERT_TRUE(cIO::LoadImage("pic.jpg", &jpg));
    EXPECT_EQ(memcmp(jpg.Pixels, im.Pixels, 60), 0);

    // The disk form reports the wrong extension once, case-sensitively about "temp".
    WriteFile(In("pic.TEMP"), &f.Data[0], (size_t)f.GetSize());
    WriteFile(In("pic.temp"), &f.Data[0], (size_t)f.GetSize());
    cIO::ImageCodecInfo::ErrorMessage() = "";
    cStr ext;
    EXPECT_FALSE(cIO::GetActualFileExtensionByMagic(In("pic.temp").c_str(), ext));
    EXPECT_STREQ(ext.c_str(), "Png");
    EXPECT_EQ(cIO::ImageCodecInfo::ErrorMessage().Length, 0);
    EXPECT_FALSE(cIO::GetActualFileExtensionByMagic(In("pic.TEMP").c_str(), ext));
    EXPECT_STREQ(cIO::ImageCodecInfo::ErrorMessage().c_str(),
                 "Incorrect extension of pic.TEMP.\n The file looks like Png.");
    EXPECT_TRUE(cIO::GetActualFileExtensionByMagic(In("pic.png").c_str(), ext));
    EXPECT_STREQ(ext.c_str(), "png");
    EXPECT_FALSE(cIO::GetActualFileExtensionByMagic(In("none.png").c_str(), ext));
    EXPECT_STREQ(ext.c_str(), "png");
}
