// The hot widget's cursor reaching a real GDK window (under the test
// command's Xvfb): the shape it writes, and the arrow whenever no widget is
// hot or the hot one writes none. Skipped without a display.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "platform/cInput.h"
#include "platform/cLinuxMainLocal.h"
#include "render/cWidget.h"
#include "tests/support/cGtkDisplay.h"

using namespace quorl;

namespace
{

class HotWidget : public cWidget
{
  public:
    bool Hot = false;
    int Shape = -1; // -1: OnSetCursor answers false

    bool IsHot(bool) override { return Hot; }
    bool OnSetCursor(cInput::Cursor::Enum* shape) override
    {
        if (Shape < 0) return false;
        *shape = static_cast<cInput::Cursor::Enum>(Shape);
        return true;
    }
};

} // namespace

TEST(cWidgetsCursor, HotWidgetSetsTheWindowCursor)
{
    QUORL_NEED_GTK(testkit::InitGtk());
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(window);
    cLinuxMain_Window = window;
    cLinuxMain_LoadCursors();
    GdkWindow* gdk = gtk_widget_get_window(window);
    for (int i = 1; i < cLinuxMain_CursorCount; i++)
        ASSERT_NE(cLinuxMain_Cursors[i], cLinuxMain_Cursors[0]) << "shapes must be told apart";

    HotWidget w;
    ASSERT_GE(cWidgets::AddWidget(&w, 3), 0);
    struct Case
    {
        bool hot;
        int shape;
        int want;
    } cases[] = {
        {true, cInput::Cursor::SizeAll, cInput::Cursor::SizeAll},
        {false, cInput::Cursor::SizeAll, cInput::Cursor::Arrow}, // no hot widget
        {true, cInput::Cursor::IBeam, cInput::Cursor::IBeam},
        {true, -1, cInput::Cursor::Arrow}, // hot, but wants no shape
        {true, cInput::Cursor::Hidden, cInput::Cursor::Hidden},
    };
    for (const Case& c : cases)
    {
        w.Hot = c.hot;
        w.Shape = c.shape;
        cWidgets::HandleInputEvents();
        EXPECT_EQ(gdk_window_get_cursor(gdk), cLinuxMain_Cursors[c.want]) << c.want;
    }
    cWidgets::FreeWidget(&w, false);
    cLinuxMain_Window = nullptr;
    gtk_widget_destroy(window);
}
