// The cursors, the window icon and the icon tool: cursor 0 from a 32-bit
// "Cursors/Arrow.bmp" only, the eleven GDK shapes and the hidden one; the
// tool's exact text for a generated 64 x 64 image and its refusals; the
// committed arrow and icon table read back.
#include "core/cFile.h"
#include "io/cCodecBmp.h"
#include "io/cIO.h"
#include "io/cImage.h"
#include "platform/cLinuxMainLocal.h"
#include "platform/cMain.h"
#include "tests/platform/cShellTestKit.h"

using namespace quorl;

namespace
{
// The program folder the code under test is given through cMain_OnInitPath below. Each test points
// it at its own temporary folder before loading anything.
std::string& Folder()
{
    static std::string f;
    return f;
}

// A picture whose every pixel differs: (x, y) counted from the top.
cImage Pattern(cFormat::Enum format, int w, int h)
{
    cImage image;
    image.Create(format, w, h, 1, 1);
    // Bytes per pixel: 4 for Rgba8, 3 for Rgb8.
    int bytes = format == cFormat::Rgba8 ? 4 : 3;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            // Rows are stored bottom-up, so row y counted from the top is stored at h − 1 − y; in
            // a 64-high image, y = 0 is stored row 63.
            unsigned char* p = image.Pixels + ((h - 1 - y) * w + x) * bytes;
            // For a 64 × 64 image x * 4 tops out at 252, so no channel wraps. At (63, 63) the
            // pixel is 252, 252, 0 with alpha 255 − 126 = 129.
            p[0] = static_cast<unsigned char>(x * 4);
            p[1] = static_cast<unsigned char>(y * 4);
            p[2] = static_cast<unsigned char>(x ^ y);
            if (bytes == 4) p[3] = static_cast<unsigned char>(255 - x - y);
        }
    return image;
}

// ASSERT here only leaves this helper. The calling test goes on unless it checks for a fatal
// failure.
void SaveBmp(const cImage& image, const std::string& path)
{
    cCodecBmp bmp;
    cFile file;
    ASSERT_TRUE(bmp.Encode(image, &file));
    ASSERT_TRUE(cIO::SaveFile(path.c_str(), file, false, true));
}
} // namespace

namespace quorl
{
// The code under test gets its folder here, which is what lets the tests point it at temporary
// folders.
void cMain_OnInitPath(cStr* folder)
{
    *folder = Folder().c_str();
}
} // namespace quorl

TEST(cShellCursors, ArrowImageOnlyFromA32BitBmp)
{
    SHELL_NEEDS_DISPLAY();
    shelltest::TempFolder tmp("cursors");
    Folder() = tmp.Path;
    // Index i of cLinuxMain_Cursors must have shape types[i]. The last one is built from a pixmap
    // rather than a named shape.
    const GdkCursorType types[] = {GDK_LEFT_PTR,
                                   GDK_SB_UP_ARROW,
                                   GDK_SB_H_DOUBLE_ARROW,
                                   GDK_SB_V_DOUBLE_ARROW,
                                   GDK_BOTTOM_LEFT_CORNER,
                                   GDK_BOTTOM_RIGHT_CORNER,
                                   GDK_FLEUR,
                                   GDK_XTERM,
                                   GDK_TCROSS,
                                   GDK_WATCH,
                                   GDK_CIRCLE,
                                   GDK_CURSOR_IS_PIXMAP};
    // The temporary folder has no Cursors folder yet, so cursor 0 is the plain left pointer.
    cLinuxMain_LoadCursors(); // no file
    for (int i = 0; i < cLinuxMain_CursorCount; i++)
    {
        ASSERT_NE(cLinuxMain_Cursors[i], nullptr) << i;
        EXPECT_EQ(gdk_cursor_get_cursor_type(cLinuxMain_Cursors[i]), types[i]) << i;
    }

    std::filesystem::create_directory(tmp.File("Cursors"));
    SaveBmp(Pattern(cFormat::Rgb8, 32, 32), tmp.File("Cursors/Arrow.bmp")); // 24-bit: kept out
    cLinuxMain_LoadCursors();
    EXPECT_EQ(gdk_cursor_get_cursor_type(cLinuxMain_Cursors[0]), GDK_LEFT_PTR);

    GdkDisplay* display = gdk_display_get_default();
    // Cursor 0 only becomes a pixmap when the display supports both alpha and colour cursors, so
    // the rest is skipped without them.
    if (!gdk_display_supports_cursor_alpha(display) || !gdk_display_supports_cursor_color(display))
        GTEST_SKIP() << "the display has no alpha colour cursors";
    // The 24-bit test file is replaced with the committed 32-bit arrow.
    std::filesystem::copy_file(shelltest::Repository() + "/Cursors/Arrow.bmp", tmp.File("Cursors/Arrow.bmp"),
                               std::filesystem::copy_options::overwrite_existing);
    cLinuxMain_LoadCursors();
    EXPECT_EQ(gdk_cursor_get_cursor_type(cLinuxMain_Cursors[0]), GDK_CURSOR_IS_PIXMAP);
    // Loading the arrow changes only cursor 0; the others keep their shapes.
    EXPECT_EQ(gdk_cursor_get_cursor_type(cLinuxMain_Cursors[1]), GDK_SB_UP_ARROW);

    // Starts like a BMP but cannot be decoded. Each load rebuilds cursor 0, so it falls back to
    // the left pointer.
    shelltest::WriteFile(tmp.File("Cursors/Arrow.bmp"), "BM not a bitmap");
    cLinuxMain_LoadCursors();
    EXPECT_EQ(gdk_cursor_get_cursor_type(cLinuxMain_Cursors[0]), GDK_LEFT_PTR);
}

TEST(cShellIcon, ToolWritesTheWordsTopRowFirst)
{
    shelltest::TempFolder tmp("icon");
    Folder() = tmp.Path;
    SaveBmp(Pattern(cFormat::Rgba8, 64, 64), tmp.File("icon.bmp"));
    cLinuxMain_CreateIcon(tmp.File("icon.bmp").c_str(), tmp.File("icon.txt").c_str());
    std::string expected;
    // Each word packs the bytes as R | G << 8 | B << 16 | A << 24, with i running through 64 × 64
    // = 4096 pixels, top row first.
    for (int i = 0; i < 4096; i++)
    {
        int x = i % 64, y = i / 64;
        unsigned word = (x * 4) | (y * 4) << 8 | (x ^ y) << 16 | static_cast<unsigned>(255 - x - y) << 24;
        char text[16];
        snprintf(text, sizeof text, "0x%08x", word);
        // Words are separated by ", ", except after every eighth word, where ",\r\n" is used
        // instead.
        if (i > 0) expected += i % 8 == 0 ? ",\r\n" : ", ";
        expected += text;
    }
    std::string got = shelltest::ReadFile(tmp.File("icon.txt"));
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_EQ(got, expected);
    // The top-left pixel first, eight words a line, nothing after the last.
    EXPECT_EQ(got.substr(0, 12), "0xff000000, ");
    // The first line break comes after eight 10-character words and seven ", " separators: 80 + 14
    // = 94.
    EXPECT_EQ(got.find(",\r\n"), 8u * 10 + 7 * 2);
    // R = G = 252 = 0xfc, B = 63 ^ 63 = 0, and alpha 129 = 0x81.
    EXPECT_EQ(got.substr(got.size() - 10), "0x8100fcfc"); // (63, 63)
}

TEST(cShellIcon, ToolRefusesOtherImages)
{
    shelltest::TempFolder tmp("icon");
    Folder() = tmp.Path;
    struct
    {
        cFormat::Enum format;
        int w, h;
    } cases[] = {{cFormat::Rgba8, 32, 32}, {cFormat::Rgba8, 64, 63}, {cFormat::Rgb8, 64, 64}};
    for (auto& c : cases)
    {
        SaveBmp(Pattern(c.format, c.w, c.h), tmp.File("icon.bmp"));
        cLinuxMain_CreateIcon(tmp.File("icon.bmp").c_str(), tmp.File("icon.txt").c_str());
        // A refused image must leave no output file. The earlier case wrote none, so a later case
        // cannot be fooled by a leftover.
        EXPECT_FALSE(std::filesystem::exists(tmp.File("icon.txt"))) << c.w << "x" << c.h;
    }
    // A missing input file also writes nothing.
    cLinuxMain_CreateIcon(tmp.File("missing.bmp").c_str(), tmp.File("icon.txt").c_str());
    EXPECT_FALSE(std::filesystem::exists(tmp.File("icon.txt")));
}

TEST(cShellArt, CommittedArrowAndIconAreUsable)
{
    shelltest::TempFolder tmp("art");
    Folder() = tmp.Path;
    cFile file;
    ASSERT_TRUE(cIO::LoadFile((shelltest::Repository() + "/Cursors/Arrow.bmp").c_str(), &file, true));
    cImage arrow;
    cCodecBmp bmp;
    ASSERT_TRUE(bmp.Decode(file, &arrow));
    EXPECT_EQ(arrow.Format, cFormat::Rgba8);
    EXPECT_EQ(arrow.Width, 32);
    EXPECT_EQ(arrow.Height, 32);
    // The decoded rows are bottom-up, so the row is flipped to count yTop from the top.
    auto alpha = [&](int x, int yTop) { return arrow.Pixels[((31 - yTop) * 32 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 255) << "the tip is the hot spot (0, 0)";
    EXPECT_EQ(alpha(31, 31), 0);
    EXPECT_EQ(alpha(31, 0), 0);
    // The icon: transparent corners, an opaque middle.
    auto iconAlpha = [](int x, int y) { return cLinuxMain_Icon[y * 64 + x] >> 24; };
    EXPECT_EQ(iconAlpha(0, 0), 0u);
    EXPECT_EQ(iconAlpha(63, 63), 0u);
    EXPECT_EQ(iconAlpha(32, 32), 255u);
}
