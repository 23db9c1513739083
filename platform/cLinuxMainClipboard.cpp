// Text and images through the desktop's CLIPBOARD selection (not PRIMARY).
// Images go out as an 8-bit RGB(A) picture: block formats are uncompressed,
// other formats converted; depth, PVRTC, None and empty images put nothing
// there. Only the first face or slice of level 0 is copied, rows reversed
// (pictures are top row first). Taking waits in GTK's nested loop.
#include <gtk/gtk.h>

#include <cstring>

#include "io/cImage.h"
#include "platform/cIODialogs.h"

namespace quorl
{
namespace
{
GtkClipboard* Clipboard()
{
    if (!gdk_display_get_default()) return nullptr; // no display open
    return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

bool HasAlpha(cFormat::Enum format)
{
    return format == cFormat::Rgba8 || format == cFormat::Rgba16 || format == cFormat::Rgba16f ||
           format == cFormat::Rgba32f;
}

// A level-0 copy in Rgb8 or Rgba8, or false for what no picture can show.
bool ToPictureFormat(const cImage& source, cImage* copy)
{
    if (source.Width <= 0 || source.Height <= 0 || !source.Pixels) return false;
    copy->Copy(source);
    if (!copy->Pixels) return false;
    copy->Uncompress(); // Dxt1 gives Rgb8, Dxt3 and Dxt5 Rgba8
    copy->RemoveMipMaps();
    cFormat::Enum format = copy->Format;
    if (format <= cFormat::None || format > cFormat::Rgba32f) return false; // depth, PVRTC, None
    cFormat::Enum target = format == cFormat::R8 || HasAlpha(format) ? cFormat::Rgba8 : cFormat::Rgb8;
    return format == target || copy->ToFormat(target);
}
} // namespace

void cIO::CopyToClipboard(const char* text)
{
    GtkClipboard* clipboard = Clipboard();
    if (clipboard && text) gtk_clipboard_set_text(clipboard, text, -1);
}

bool cIO::CopyFromClipboard(cStr* text)
{
    if (!text) return false;
    text->Clear();
    GtkClipboard* clipboard = Clipboard();
    if (!clipboard) return false;
    gchar* taken = gtk_clipboard_wait_for_text(clipboard);
    if (!taken) return false;
    *text = taken;
    g_free(taken);
    return true;
}

void cIO::CopyToClipboard(const cImage& image)
{
    cImage copy;
    if (!ToPictureFormat(image, &copy)) return;
    const bool alpha = copy.Format == cFormat::Rgba8;
    const int bytesPerPixel = alpha ? 4 : 3;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, copy.Width, copy.Height);
    if (!pixbuf) return;
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int rowBytes = bytesPerPixel * copy.Width;
    const int copied = stride < rowBytes ? stride : rowBytes;
    for (int i = 0; i < copy.Height; i++)
        memcpy(pixels + static_cast<size_t>(i) * stride,
               copy.Pixels + static_cast<size_t>(copy.Height - 1 - i) * rowBytes, copied);
    GtkClipboard* clipboard = Clipboard();
    if (clipboard) gtk_clipboard_set_image(clipboard, pixbuf);
    g_object_unref(pixbuf);
}

bool cIO::CopyFromClipboard(cImage* image)
{
    if (!image) return false;
    image->Free();
    GtkClipboard* clipboard = Clipboard();
    if (!clipboard || !gtk_clipboard_wait_is_image_available(clipboard)) return false;
    GdkPixbuf* pixbuf = gtk_clipboard_wait_for_image(clipboard);
    if (!pixbuf) return false;
    bool taken = false;
    if (gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
        gdk_pixbuf_get_bits_per_sample(pixbuf) == 8)
    {
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        cFormat::Enum format = channels == 4 ? cFormat::Rgba8 : channels == 3 ? cFormat::Rgb8 : cFormat::R8;
        const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
        if (image->Create(format, w, h, 1, 1))
        {
            const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
            const int stride = gdk_pixbuf_get_rowstride(pixbuf);
            const int rowBytes = cFormat::BytesPerPixel(format) * w;
            for (int i = 0; i < h; i++)
                memcpy(image->Pixels + static_cast<size_t>(h - 1 - i) * rowBytes,
                       pixels + static_cast<size_t>(i) * stride, rowBytes);
            taken = true;
        }
    }
    g_object_unref(pixbuf);
    return taken;
}
} // namespace quorl
