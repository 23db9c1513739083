// The clipboard over the test display: text and pictures round-tripped inside
// the process (GTK answers its own selection in the nested wait), formats
// converted before copying, formats no picture can show refused, and xclip as
// a second client for text and the image/png target. The display has one
// clipboard: cases of parallel test processes take turns through a file lock.
#include "tests/platform/cDialogTestKit.h"

#include <glib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "io/cIOImage.h"
#include "io/cImage.h"
#include "platform/cIODialogs.h"

// Last: Xlib's macros (None, Bool, Status) clash with names above.
#include <gdk/gdkx.h>
#undef None
#undef Bool
#undef Status

using namespace quorl;
using namespace dialogtest;

namespace
{
// A picture whose every pixel differs, so swapped rows or channels show.
cImage Pattern(cFormat::Enum format, int w, int h)
{
    cImage image;
    image.Create(format, w, h, 1, 1);
    const int bpp = cFormat::BytesPerPixel(format);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < bpp; c++)
            {
                unsigned char v = static_cast<unsigned char>(x * 37 + y * 11 + c * 67);
                if (format == cFormat::Rgba8 && c == 3)
                    v = static_cast<unsigned char>(1 + (x * 5 + y * 3) % 255);
                image.Pixels[(static_cast<size_t>(y) * w + x) * bpp + c] = v;
            }
    return image;
}

bool SamePixels(const cImage& a, const cImage& b)
{
    if (a.Format != b.Format || a.Width != b.Width || a.Height != b.Height || !a.Pixels || !b.Pixels)
        return false;
    size_t n = static_cast<size_t>(a.Width) * a.Height * cFormat::BytesPerPixel(a.Format);
    return memcmp(a.Pixels, b.Pixels, n) == 0;
}

// Runs a shell command while this process keeps serving its selection.
bool RunPumping(const std::string& command)
{
    const gchar* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    GPid pid;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                       nullptr, &pid, nullptr))
        return false;
    int status = -1;
    bool done = false;
    struct Watch
    {
        int* Status;
        bool* Done;
    } watch{&status, &done};
    g_child_watch_add(
        pid,
        [](GPid child, gint st, gpointer data)
        {
            Watch* w = static_cast<Watch*>(data);
            *w->Status = st;
            *w->Done = true;
            g_spawn_close_pid(child);
        },
        &watch);
    for (int i = 0; i < 1000 && !done; i++)
    {
        Pump();
        g_usleep(10000);
    }
    return done && status == 0;
}

// The clipboard's owner now (0 when nobody owns it).
Window ClipboardOwner()
{
    Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    return XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
}

// Whether a client other than the owner given takes the clipboard within the
// seconds, while this process keeps serving its selection.
bool TakenFromWithin(Window was, int seconds)
{
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds) * G_USEC_PER_SEC;
    for (;;)
    {
        Pump();
        const Window now = ClipboardOwner();
        if (now != 0 && now != was) return true;
        if (g_get_monotonic_time() >= end) return false;
        g_usleep(10000);
    }
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class cLinuxMainClipboard : public ::testing::Test
{
  protected:
    testkit::DisplayTurn Turn{"clipboard"};
};

bool HaveXclip()
{
    gchar* path = g_find_program_in_path("xclip");
    g_free(path);
    return path != nullptr;
}
} // namespace

TEST_F(cLinuxMainClipboard, TextRoundTrip)
{
    DIALOGS_NEED_DISPLAY();
    for (const char* text : {"plain", "100% \"quoted\"\nsecond line", "\xC3\xA9t\xC3\xA9"})
    {
        cIO::CopyToClipboard(text);
        cStr back("stale");
        EXPECT_TRUE(cIO::CopyFromClipboard(&back)) << text;
        EXPECT_STREQ(back.c_str(), text);
    }
    cIO::CopyToClipboard(static_cast<const char*>(nullptr)); // nothing changes
    cStr back;
    EXPECT_TRUE(cIO::CopyFromClipboard(&back));
    EXPECT_STREQ(back.c_str(), "\xC3\xA9t\xC3\xA9");
}

TEST_F(cLinuxMainClipboard, Rgba8RoundTripIsExactRowOrderIncluded)
{
    DIALOGS_NEED_DISPLAY();
    const cImage source = Pattern(cFormat::Rgba8, 13, 7);
    cIO::CopyToClipboard(source);
    cImage back = Pattern(cFormat::Rgb8, 2, 2); // replaced
    ASSERT_TRUE(cIO::CopyFromClipboard(&back));
    EXPECT_TRUE(SamePixels(back, source));
    EXPECT_EQ(back.Depth, 1);
    EXPECT_EQ(back.MipMapCount, 1);

    // Only an image there: no text.
    cStr text("stale");
    EXPECT_FALSE(cIO::CopyFromClipboard(&text));
    EXPECT_STREQ(text.c_str(), "");
}

TEST_F(cLinuxMainClipboard, FormatsAreConvertedBeforeCopying)
{
    DIALOGS_NEED_DISPLAY();
    // Expected: the picture formats' own conversion of the same source.
    const struct
    {
        cFormat::Enum Format;
        cFormat::Enum Taken;
    } cases[] = {
        {cFormat::Rgb8, cFormat::Rgb8},     {cFormat::R8, cFormat::Rgba8},     {cFormat::Rg8, cFormat::Rgb8},
        {cFormat::Rgb16, cFormat::Rgb8},    {cFormat::Rgba16, cFormat::Rgba8}, {cFormat::R32f, cFormat::Rgb8},
        {cFormat::Rgba32f, cFormat::Rgba8}, {cFormat::Rgb16f, cFormat::Rgb8},
    };
    for (const auto& c : cases)
    {
        cImage source = Pattern(cFormat::Rgba8, 9, 5);
        ASSERT_TRUE(source.ToFormat(c.Format)) << c.Format;
        cImage expected(source);
        ASSERT_TRUE(expected.ToFormat(c.Taken));
        cIO::CopyToClipboard(source);
        cImage back;
        ASSERT_TRUE(cIO::CopyFromClipboard(&back)) << c.Format;
        EXPECT_TRUE(SamePixels(back, expected)) << c.Format;
    }
    // R8 becomes opaque grey.
    cImage grey = Pattern(cFormat::R8, 4, 3);
    cIO::CopyToClipboard(grey);
    cImage back;
    ASSERT_TRUE(cIO::CopyFromClipboard(&back));
    ASSERT_EQ(back.Format, cFormat::Rgba8);
    for (int i = 0; i < 12; i++)
    {
        const unsigned char* p = back.Pixels + i * 4;
        EXPECT_EQ(p[0], grey.Pixels[i]);
        EXPECT_EQ(p[1], grey.Pixels[i]);
        EXPECT_EQ(p[2], grey.Pixels[i]);
        EXPECT_EQ(p[3], 255);
    }
}

TEST_F(cLinuxMainClipboard, BlockFormatsUncompressedMipsDropped)
{
    DIALOGS_NEED_DISPLAY();
    const struct
    {
        cFormat::Enum Source;
        cFormat::Enum Taken;
    } cases[] = {{cFormat::Rgb8, cFormat::Rgb8}, {cFormat::Rgba8, cFormat::Rgba8}};
    for (const auto& c : cases)
    {
        cImage image = Pattern(c.Source, 16, 8);
        ASSERT_TRUE(image.CreateMipMaps(3));
        ASSERT_EQ(image.MipMapCount, 3);
        image.Compress(); // Rgb8 gives Dxt1, Rgba8 Dxt5
        ASSERT_EQ(image.Format, c.Source == cFormat::Rgb8 ? cFormat::Dxt1 : cFormat::Dxt5);
        cImage expected(image);
        expected.Uncompress();
        expected.RemoveMipMaps();
        cIO::CopyToClipboard(image);
        cImage back;
        ASSERT_TRUE(cIO::CopyFromClipboard(&back));
        EXPECT_EQ(back.Format, c.Taken); // Dxt1 without alpha, Dxt5 with it
        EXPECT_TRUE(SamePixels(back, expected));
        EXPECT_EQ(image.Format,
                  c.Source == cFormat::Rgb8 ? cFormat::Dxt1 : cFormat::Dxt5); // the caller's is untouched
    }
}

TEST_F(cLinuxMainClipboard, ImagesNoPictureCanShowPutNothingThere)
{
    DIALOGS_NEED_DISPLAY();
    cImage depth(cFormat::Depth24, 8, 8, 1, 1);
    cImage pvrtc(cFormat::Pvrtc4Rgba, 8, 8, 1, 1);
    cImage none;
    cImage zero;
    zero.Set(nullptr, cFormat::Rgba8, 0, 4, 1, 1);
    for (const cImage* image : {&depth, &pvrtc, &none, &zero})
    {
        cIO::CopyToClipboard("still here");
        cIO::CopyToClipboard(*image);
        cStr text;
        EXPECT_TRUE(cIO::CopyFromClipboard(&text));
        EXPECT_STREQ(text.c_str(), "still here");
        cImage back = Pattern(cFormat::Rgb8, 2, 2);
        EXPECT_FALSE(cIO::CopyFromClipboard(&back)); // no picture: freed
        EXPECT_EQ(back.Pixels, nullptr);
        EXPECT_EQ(back.Width, 0);
    }
}

TEST_F(cLinuxMainClipboard, XclipSeesOurTextAndPictureAndGivesUsItsText)
{
    DIALOGS_NEED_DISPLAY();
    if (!HaveXclip()) GTEST_SKIP() << "no xclip";
    TempFolder tmp;
    cIO::CopyToClipboard("from quorl 100%");
    ASSERT_TRUE(RunPumping("xclip -selection clipboard -o > " + testkit::Quoted(tmp.File("text.txt"))));
    EXPECT_EQ(ReadWhole(tmp.File("text.txt")), "from quorl 100%");

    const cImage source = Pattern(cFormat::Rgba8, 6, 4);
    cIO::CopyToClipboard(source);
    ASSERT_TRUE(
        RunPumping("xclip -selection clipboard -t image/png -o > " + testkit::Quoted(tmp.File("shot.png"))));
    cImage decoded;
    ASSERT_TRUE(cIO::LoadImage(tmp.File("shot.png").c_str(), &decoded));
    EXPECT_TRUE(SamePixels(decoded, source));

    // xclip serves in the background until someone else owns the clipboard.
    // Its background copy takes the clipboard after the command has ended.
    const Window ours = ClipboardOwner();
    ASSERT_TRUE(RunPumping("printf 'from xclip' | xclip -selection clipboard -i -l 4"));
    ASSERT_TRUE(TakenFromWithin(ours, 5)) << "xclip did not take the clipboard within 5 s";
    cStr text;
    EXPECT_TRUE(cIO::CopyFromClipboard(&text));
    EXPECT_STREQ(text.c_str(), "from xclip");
    cImage picture = Pattern(cFormat::Rgb8, 2, 2);
    EXPECT_FALSE(cIO::CopyFromClipboard(&picture));
    EXPECT_EQ(picture.Pixels, nullptr);
    cIO::CopyToClipboard("ours again"); // lets the background xclip end
}
