// Pango text rendered into images over a real window: the font-changed
// sequence, the absolute size, power-of-two image sides taken from Pango's
// own measure, white ink on black standing upright, and the font dialog.
// The sequence case needs a fresh process (the font is made on first use);
// the test command runs every case in its own.
#include "tests/platform/cDialogTestKit.h"

#include <string>

#include "io/cImage.h"
#include "platform/cMain.h"

using namespace quorl;
using namespace dialogtest;

namespace
{
// Pango's pixel size of a text in the current font at an absolute size.
void Measure(const char* text, int absolute, int* w, int* h)
{
    // A positive size replaces the font name's own size with an absolute pixel size, scaled by
    // PANGO_SCALE; a size of 0 keeps the name's size.
    PangoFontDescription* desc = pango_font_description_from_string(cMain_GetFontName().c_str());
    if (absolute > 0) pango_font_description_set_absolute_size(desc, absolute * PANGO_SCALE);
    // The layout comes from the main window, so measuring needs that window to exist.
    PangoLayout* layout = gtk_widget_create_pango_layout(cLinuxMain_Window, text);
    pango_layout_set_font_description(layout, desc);
    pango_layout_get_pixel_size(layout, w, h);
    g_object_unref(layout);
    pango_font_description_free(desc);
}

// The result is the smallest power of two at or above n, clamped to the range least to most. With
// n=10, least 32: p reaches 16, and max raises it to 32. With n=70: p reaches 128. With n=0: p
// stays 1, so the result is least.
int PowerOfTwo(int n, int least, int most)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return std::min(std::max(p, least), most);
}

const unsigned char* Pixel(const cImage& image, int x, int y)
{
    // Each pixel is four bytes and each row Width pixels with no padding. size_t keeps y*Width
    // from overflowing int.
    return image.Pixels + (static_cast<size_t>(y) * image.Width + x) * 4;
}

bool RowHasInk(const cImage& image, int y, int* first = nullptr, int* last = nullptr)
{
    // A pixel counts as ink when its red channel is above 128. first takes the leftmost ink x,
    // last the rightmost.
    bool any = false;
    for (int x = 0; x < image.Width; x++)
        if (Pixel(image, x, y)[0] > 128)
        {
            if (!any && first) *first = x;
            if (last) *last = x;
            any = true;
        }
    return any;
}
} // namespace

TEST(cLinuxMainText, FontChangedSequenceAndAbsoluteSize)
{
    // The first call makes the default font and reports a change. The second call reports none, so
    // reading the flag clears it.
    EXPECT_TRUE(cMain_GetFontChanged()); // makes the default font
    EXPECT_FALSE(cMain_GetFontChanged());
    EXPECT_STREQ(cMain_GetFontName().c_str(), "Sans 72");
    EXPECT_TRUE(cMain_GetFontChanged()); // even the getters count as a change
    EXPECT_FALSE(cMain_GetFontChanged());
    cMain_SetTextSize(20);
    EXPECT_EQ(cMain_GetTextSize(), 20);
    // A size of 0 is stored as given, and setting any size raises the change flag again.
    cMain_SetTextSize(0);
    EXPECT_EQ(cMain_GetTextSize(), 0);
    EXPECT_TRUE(cMain_GetFontChanged());
}

TEST(cLinuxMainText, ImageSidesArePowersOfTwoOfPangosMeasure)
{
    DIALOGS_NEED_DISPLAY();
    const struct
    {
        const char* Text;
        int Size;
    } cases[] = {{"Hi", 10}, {"A wider line of text", 20}, {"g", 72}, {"Tall\nthree\nlines", 30}};
    for (const auto& c : cases)
    {
        cMain_SetTextSize(c.Size);
        // Starting w and h at -1 proves that DrawText writes them.
        int w = -1, h = -1, ew = 0, eh = 0;
        cImage image;
        // w and h are Pango's own pixel size of the text. The image sides are those values rounded
        // up to powers of two, at least 32, with widths capped at 16384 and heights at 4096.
        ASSERT_TRUE(cMain_DrawText(c.Text, &image, &w, &h)) << c.Text;
        Measure(c.Text, c.Size, &ew, &eh);
        EXPECT_EQ(w, ew) << c.Text;
        EXPECT_EQ(h, eh) << c.Text;
        EXPECT_EQ(image.Width, PowerOfTwo(ew, 32, 16384)) << c.Text;
        EXPECT_EQ(image.Height, PowerOfTwo(eh, 32, 4096)) << c.Text;
        EXPECT_EQ(image.Format, cFormat::Rgba8);
        EXPECT_EQ(image.Depth, 1);
        EXPECT_EQ(image.MipMapCount, 1);
    }
}

TEST(cLinuxMainText, EmptyTextIsBlackAndThirtyTwoWide)
{
    DIALOGS_NEED_DISPLAY();
    int w = -1, h = -1, ew = 0, eh = 0;
    cImage image;
    ASSERT_TRUE(cMain_DrawText("", &image, &w, &h));
    Measure("", 0, &ew, &eh);
    // Empty text measures zero wide but one line tall, so the image is the least width of 32 and a
    // rounded-up line height.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, eh);
    EXPECT_EQ(image.Width, 32);
    EXPECT_EQ(image.Height, PowerOfTwo(eh, 32, 4096));
    for (int y = 0; y < image.Height; y++)
        EXPECT_FALSE(RowHasInk(image, y)) << y;
}

TEST(cLinuxMainText, WhiteOnBlackUpright)
{
    DIALOGS_NEED_DISPLAY();
    cMain_SetTextSize(40);
    int w = 0, h = 0;
    cImage image;
    ASSERT_TRUE(cMain_DrawText("T", &image, &w, &h));
    // Opaque grey levels: the colour channels carry the coverage.
    bool white = false;
    for (int y = 0; y < image.Height; y++)
        for (int x = 0; x < image.Width; x++)
        {
            const unsigned char* p = Pixel(image, x, y);
            // Every pixel is fully opaque and grey, with R, G and B equal, and at least one pixel
            // reaches full white.
            ASSERT_EQ(p[3], 255);
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
            white = white || p[0] == 255;
        }
    EXPECT_TRUE(white);
    // The text stands at the top: rows below its height (counted from the
    // image's last row, the picture's top) hold no ink.
    for (int y = 0; y < image.Height - h; y++)
        EXPECT_FALSE(RowHasInk(image, y)) << y;
    // Upright: the T's bar is its topmost ink row and wider than its stem.
    int top = -1, bottom = -1;
    // Row 0 is the picture's bottom, so the first inked row is the foot of the stem and the last
    // is the bar.
    for (int y = 0; y < image.Height; y++)
        if (RowHasInk(image, y))
        {
            if (bottom < 0) bottom = y;
            top = y;
        }
    // At least two inked rows are needed so that the bar and the stem are different rows.
    ASSERT_GT(top, bottom);
    int barFirst = 0, barLast = 0, stemFirst = 0, stemLast = 0;
    RowHasInk(image, top, &barFirst, &barLast);
    RowHasInk(image, bottom, &stemFirst, &stemLast);
    // The bar must span more than twice the stem's width.
    EXPECT_GT(barLast - barFirst, 2 * (stemLast - stemFirst));
}

TEST(cLinuxMainText, NeedsTheWindow)
{
    // The window is saved and put back so that later cases in the process still have it.
    GtkWidget* window = cLinuxMain_Window;
    cLinuxMain_Window = nullptr;
    cImage image;
    int w = -1, h = -1;
    EXPECT_FALSE(cMain_DrawText("x", &image, &w, &h));
    EXPECT_EQ(image.Pixels, nullptr);
    cLinuxMain_Window = window;
}

TEST(cLinuxMainText, FontDialogCancelKeepsOkTakes)
{
    DIALOGS_NEED_DISPLAY();
    inputtest::Drain();
    // Reading the flag once clears any pending change, so the later check sees only what the
    // dialog did.
    cMain_GetFontChanged();
    EXPECT_FALSE(cMain_GetFontChanged());
    cPause::SetSystemPause(false);
    HoldKeys({30});

    std::string title, preset;
    Script cancel;
    cancel.Then(GTK_TYPE_FONT_SELECTION_DIALOG,
                [&](GtkWidget* w)
                {
                    title = gtk_window_get_title(GTK_WINDOW(w));
                    gchar* name = gtk_font_selection_dialog_get_font_name(GTK_FONT_SELECTION_DIALOG(w));
                    // A null name becomes an empty string. The name GTK returns is freed with
                    // g_free.
                    preset = name ? name : "";
                    g_free(name);
                    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(w)), GTK_WINDOW(cLinuxMain_Window));
                    gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
                    return true;
                });
    cancel.Run(
        []
        {
            cMain_ChooseFont();
            return 0;
        });
    EXPECT_EQ(title, "Select Font");
    // The dialog opens on the current font.
    EXPECT_EQ(preset, "Sans 72");
    EXPECT_FALSE(cMain_GetFontChanged());
    EXPECT_FALSE(cPause::GetSystemPause()); // the font dialog sets no pause
    EXPECT_EQ(inputtest::Drain(), KeyUps({30}));

    // Both OK and APPLY must take the font chosen in the dialog.
    for (int response : {GTK_RESPONSE_OK, GTK_RESPONSE_APPLY})
    {
        const char* font = response == GTK_RESPONSE_OK ? "Sans Bold 12" : "Serif 30";
        Script ok;
        ok.Then(GTK_TYPE_FONT_SELECTION_DIALOG,
                [=](GtkWidget* w)
                {
                    gtk_font_selection_dialog_set_font_name(GTK_FONT_SELECTION_DIALOG(w), font);
                    gtk_dialog_response(GTK_DIALOG(w), response);
                    return true;
                });
        ok.Run(
            []
            {
                cMain_ChooseFont();
                return 0;
            });
        EXPECT_TRUE(cMain_GetFontChanged()) << font;
        cStr name = cMain_GetFontName();
        // The names are compared as parsed descriptions, on size and weight only.
        PangoFontDescription* chosen = pango_font_description_from_string(name.c_str());
        PangoFontDescription* wanted = pango_font_description_from_string(font);
        EXPECT_EQ(pango_font_description_get_size(chosen), pango_font_description_get_size(wanted))
            << name.c_str();
        EXPECT_EQ(pango_font_description_get_weight(chosen), pango_font_description_get_weight(wanted));
        pango_font_description_free(chosen);
        pango_font_description_free(wanted);
    }
}
