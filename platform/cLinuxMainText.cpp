// Text rendered by Pango through GTK into an image, and the one current font
// ("Sans 72" at first) that the user may pick in GTK's font dialog. The text
// is drawn white on black into an X pixmap of the top-level window and read
// back, so it needs the window: without it DrawText answers false. The image
// is at most 16384 x 4096; a larger text is cut at the right and bottom.
#include <gtk/gtk.h>

#include <cstring>

#include "io/cImage.h"
#include "platform/cIODialogs.h"
#include "platform/cMain.h"
#include "platform/cLinuxMainLocal.h"

namespace quorl
{
namespace
{
cStr cLinuxMain_FontName; // Pango description text of the current font
PangoFontDescription* cLinuxMain_FontDesc = nullptr;
bool cLinuxMain_FontChanged = false; // since the last cMain_GetFontChanged

// The default font on first use; a new font counts as a change.
void MakeFont()
{
    if (cLinuxMain_FontDesc) return;
    cLinuxMain_FontName = "Sans 72";
    cLinuxMain_FontDesc = pango_font_description_from_string(cLinuxMain_FontName.c_str());
    cLinuxMain_FontChanged = true;
}

// Makes the font and marks it changed: what every operation but the change query does.
void UseFont()
{
    MakeFont();
    cLinuxMain_FontChanged = true;
}

// The smallest power of two of at least n (1 for n <= 1), clamped.
int PowerOfTwoSide(int n, int least, int most)
{
    int side = 1;
    while (side < n && side < most)
        side *= 2;
    return side < least ? least : side > most ? most : side;
}

// A graphics context for the pixmap with the values of a style context.
GdkGC* CopyOfGC(GdkPixmap* pixmap, GdkGC* style)
{
    GdkGC* gc = gdk_gc_new(pixmap);
    gdk_gc_copy(gc, style);
    return gc;
}

// Pixbuf rows top first into image rows bottom first, bytes per pixel x W each.
void CopyRowsReversed(const GdkPixbuf* pixbuf, cImage* image, int bytesPerPixel)
{
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int rowBytes = bytesPerPixel * image->Width;
    for (int i = 0; i < image->Height; i++)
        memcpy(image->Pixels + static_cast<size_t>(image->Height - 1 - i) * rowBytes,
               pixels + static_cast<size_t>(i) * stride, rowBytes);
}
} // namespace

bool cMain_GetFontChanged()
{
    MakeFont();
    bool changed = cLinuxMain_FontChanged;
    cLinuxMain_FontChanged = false;
    return changed;
}

cStr cMain_GetFontName()
{
    UseFont();
    return cLinuxMain_FontName;
}

void cMain_SetTextSize(int pixels)
{
    UseFont();
    pango_font_description_set_absolute_size(cLinuxMain_FontDesc, static_cast<double>(pixels) * PANGO_SCALE);
}

int cMain_GetTextSize()
{
    UseFont();
    return pango_font_description_get_size(cLinuxMain_FontDesc) / PANGO_SCALE;
}

void cMain_ChooseFont()
{
    MakeFont();
    if (!gdk_display_get_default()) return; // no display: nothing to show a dialog on
    GtkWidget* dialog = gtk_font_selection_dialog_new("Select Font");
    if (cLinuxMain_Window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(cLinuxMain_Window));
    gtk_font_selection_dialog_set_font_name(GTK_FONT_SELECTION_DIALOG(dialog), cLinuxMain_FontName.c_str());
    gint response = cLinuxMain_RunDialog(dialog);
    if (response == GTK_RESPONSE_OK || response == GTK_RESPONSE_APPLY)
    {
        gchar* name = gtk_font_selection_dialog_get_font_name(GTK_FONT_SELECTION_DIALOG(dialog));
        if (name)
        {
            cLinuxMain_FontName = name;
            g_free(name);
            pango_font_description_free(cLinuxMain_FontDesc);
            cLinuxMain_FontDesc = pango_font_description_from_string(cLinuxMain_FontName.c_str());
            cLinuxMain_FontChanged = true;
        }
    }
    gtk_widget_destroy(dialog);
    cLinuxMain_ReleaseHeldKeys();
}

bool cMain_DrawText(const char* text, cImage* image, int* width, int* height)
{
    UseFont();
    if (!cLinuxMain_Window || !image) return false;
    GdkWindow* window = gtk_widget_get_window(cLinuxMain_Window);
    if (!window) return false; // not realised yet

    PangoLayout* layout = gtk_widget_create_pango_layout(cLinuxMain_Window, text ? text : "");
    pango_layout_set_font_description(layout, cLinuxMain_FontDesc);
    int textWidth = 0, textHeight = 0;
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    if (width) *width = textWidth;
    if (height) *height = textHeight;
    const int w = PowerOfTwoSide(textWidth, 32, 16384);
    const int h = PowerOfTwoSide(textHeight, 32, 4096);

    GtkStyle* style = gtk_widget_get_style(cLinuxMain_Window);
    GdkPixmap* pixmap = gdk_pixmap_new(window, w, h, -1);
    GdkGC* black = CopyOfGC(pixmap, style->black_gc);
    GdkGC* white = CopyOfGC(pixmap, style->white_gc);
    gdk_draw_rectangle(pixmap, black, TRUE, 0, 0, w, h);
    gdk_draw_layout(pixmap, white, 0, 0, layout);
    g_object_unref(black);
    g_object_unref(white);
    g_object_unref(layout);

    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_drawable(
        nullptr, pixmap, gtk_widget_get_colormap(cLinuxMain_Window), 0, 0, 0, 0, w, h);
    g_object_unref(pixmap);
    if (!pixbuf) return false;
    bool made = gdk_pixbuf_get_n_channels(pixbuf) == 3 && image->Create(cFormat::Rgb8, w, h, 1, 1);
    if (made) CopyRowsReversed(pixbuf, image, 3);
    g_object_unref(pixbuf);
    return made && image->ToFormat(cFormat::Rgba8);
}
} // namespace quorl
