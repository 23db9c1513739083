// The window icon: the built-in 64 x 64 table (cLinuxMainIconData.cpp) set
// on the top-level window as a pixbuf; nothing while no window exists.
#include "platform/cLinuxMainLocal.h"

namespace quorl
{
void cLinuxMain_SetIcon()
{
    if (!cLinuxMain_Window) return;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 64, 64);
    if (!pixbuf) return;
    guchar* to = gdk_pixbuf_get_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
        {
            unsigned word = cLinuxMain_Icon[y * 64 + x];
            guchar* p = to + y * stride + x * 4;
            p[0] = static_cast<guchar>(word);
            p[1] = static_cast<guchar>(word >> 8);
            p[2] = static_cast<guchar>(word >> 16);
            p[3] = static_cast<guchar>(word >> 24);
        }
    gtk_window_set_icon(GTK_WINDOW(cLinuxMain_Window), pixbuf);
    g_object_unref(pixbuf);
}
} // namespace quorl
