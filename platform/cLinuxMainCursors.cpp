// The twelve mouse cursors, indexed by cInput::Cursor::Enum: eleven GDK
// cursor types and an invisible one. Cursor 0 becomes "Cursors/Arrow.bmp"
// when the display takes alpha colour cursors of 32 x 32 or more and the file
// is a 32-bit BMP (Rgba8); anything else keeps the left pointer, silently.
#include "core/cFile.h"
#include "io/cCodecBmp.h"
#include "io/cIO.h"
#include "io/cImage.h"
#include "platform/cLinuxMainLocal.h"

namespace quorl
{
GdkCursor* cLinuxMain_Cursors[cLinuxMain_CursorCount] = {};

namespace
{
const GdkCursorType CursorTypes[cLinuxMain_CursorCount - 1] = {GDK_LEFT_PTR,
                                                               GDK_SB_UP_ARROW,
                                                               GDK_SB_H_DOUBLE_ARROW,
                                                               GDK_SB_V_DOUBLE_ARROW,
                                                               GDK_BOTTOM_LEFT_CORNER,
                                                               GDK_BOTTOM_RIGHT_CORNER,
                                                               GDK_FLEUR,
                                                               GDK_XTERM,
                                                               GDK_TCROSS,
                                                               GDK_WATCH,
                                                               GDK_CIRCLE};

// A 1 x 1 bitmap of bit 0 as source and mask: nothing shows.
GdkCursor* HiddenCursor()
{
    static const gchar bits[1] = {0};
    GdkPixmap* bitmap = gdk_bitmap_create_from_data(nullptr, bits, 1, 1);
    GdkColor black = {0, 0, 0, 0};
    GdkCursor* cursor = gdk_cursor_new_from_pixmap(bitmap, bitmap, &black, &black, 0, 0);
    g_object_unref(bitmap);
    return cursor;
}

// The arrow image as a cursor, or null.
GdkCursor* ArrowCursor(GdkDisplay* display)
{
    guint w = 0, h = 0;
    gdk_display_get_maximal_cursor_size(display, &w, &h);
    if (!gdk_display_supports_cursor_alpha(display) || !gdk_display_supports_cursor_color(display) ||
        w < 32 || h < 32)
        return nullptr;
    cFile file;
    cImage image;
    cCodecBmp codec;
    if (!cIO::LoadFile("Cursors/Arrow.bmp", &file, false) || !codec.Decode(file, &image)) return nullptr;
    // Only a 32-bit BMP has the four bytes a pixel the pixbuf takes.
    if (image.Format != cFormat::Rgba8 || image.Width < 1 || image.Height < 1) return nullptr;
    image.Flip(); // GDK wants the top row first
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.Width, image.Height);
    if (!pixbuf) return nullptr;
    guchar* to = gdk_pixbuf_get_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < image.Height; y++)
        memcpy(to + static_cast<size_t>(y) * stride, image.Pixels + static_cast<size_t>(y) * image.Width * 4,
               static_cast<size_t>(image.Width) * 4);
    GdkCursor* cursor = gdk_cursor_new_from_pixbuf(display, pixbuf, 0, 0);
    g_object_unref(pixbuf);
    return cursor;
}
} // namespace

void cLinuxMain_LoadCursors()
{
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; i < cLinuxMain_CursorCount - 1; i++)
        cLinuxMain_Cursors[i] = gdk_cursor_new_for_display(display, CursorTypes[i]);
    cLinuxMain_Cursors[cLinuxMain_CursorCount - 1] = HiddenCursor();
    if (GdkCursor* arrow = ArrowCursor(display))
    {
        gdk_cursor_unref(cLinuxMain_Cursors[0]);
        cLinuxMain_Cursors[0] = arrow;
    }
}
} // namespace quorl
