// The stroke test's key I as a user meets it, on a private Xvfb with openbox
// and with no window manager: the key opens the real text popup, the text is
// typed through XTEST to whatever window has the focus and confirmed with
// Return, and the result box shows it. The typed letters are shortcuts of the
// stroke test (s, o, f, Return); none of them may open a dialog or switch
// full screen, then or after the box. Each case needs a display of its own.
#include <gtest/gtest.h>

#include <string>

#include "app/Tests.h"
#include "platform/cSettings.h"
#include "render/cWidget.h"
#include "tests/platform/cInputWindowKit.h"
#include "tests/support/cOwnOpenbox.h"

using namespace quorl;
using namespace inputtest;

namespace
{
const char* const Typed = "so far";

// What the timeout saw of the boxes while the modal calls ran.
struct Watch
{
    bool TypedIn = false;
    int Ticks = 0;
    std::string Title, Message;
    int Choosers = 0; // file dialogs that a shortcut opened
};

// Types once the popup is on screen, as a user would, then answers the
// result box and cancels any file dialog. After 20 s a popup still open is
// closed, so a broken case fails instead of hanging.
gboolean Act(gpointer data)
{
    Watch& w = *static_cast<Watch*>(data);
    w.Ticks++;
    if (InputString_Wnd && !w.TypedIn && gtk_widget_get_mapped(InputString_Wnd))
    {
        w.TypedIn = true;
        XDo(std::string("type --delay 40 '") + Typed + "'");
        XDo("key Return");
    }
    if (InputString_Wnd && w.Ticks > 400) InputString_Close = true;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
    {
        GtkWidget* box = GTK_WIDGET(l->data);
        if (!gtk_widget_get_visible(box)) continue;
        if (GTK_IS_MESSAGE_DIALOG(box))
        {
            w.Title = testkit::StringProperty(box, "text");
            w.Message = testkit::StringProperty(box, "secondary-text");
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        }
        else if (GTK_IS_FILE_CHOOSER_DIALOG(box))
        {
            w.Choosers++;
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
        }
    }
    g_list_free(all);
    return TRUE;
}

void TypeIntoThePopup(bool underOpenbox)
{
    ShellWindow w;
    QUORL_NEED_GTK(w.Open(false));
    testkit::OwnOpenbox wm;
    if (underOpenbox)
    {
        const testkit::OwnOpenbox::Result started = wm.Start(getenv("DISPLAY"));
        if (started == testkit::OwnOpenbox::NotInstalled) GTEST_SKIP() << "openbox is not installed";
        ASSERT_EQ(started, testkit::OwnOpenbox::Managing) << "openbox did not take the screen";
    }
    gtk_widget_show_all(w.Window);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(w.Area) && w.Height() > 0; }, 4000));
    // A window manager may still be placing the window: ask until it is active.
    bool active = false;
    for (int i = 0; i < 10 && !active; i++)
    {
        XDo((underOpenbox ? "windowactivate --sync " : "windowfocus --sync ") +
            std::to_string(XidOf(w.Window)));
        active = PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(w.Window)); }, 200);
    }
    ASSERT_TRUE(active);
    ShellWindow::Reset();
    cWidgets::AddWidget(StrokeTest::GetInstance(), 0);

    Watch watch;
    const guint actor = g_timeout_add(50, Act, &watch);
    ASSERT_TRUE(XDo("key i")); // to the focused main window
    ASSERT_TRUE(PumpUntil([] { return cLinuxMain_GetEvents()->Count() > 0; }, 2000));
    cWidgets::HandleInputEvents(); // key I: the popup, then the result box
    // Whatever reached the main window meanwhile is dispatched now.
    PumpUntil([] { return false; }, 100);
    cWidgets::HandleInputEvents();
    PumpUntil([] { return false; }, 20);
    g_source_remove(actor);

    EXPECT_TRUE(watch.TypedIn) << "the popup came up";
    EXPECT_EQ(watch.Title, Typed);
    EXPECT_EQ(watch.Message, Typed);
    EXPECT_EQ(watch.Choosers, 0) << "a typed letter ran as a shortcut";
    EXPECT_FALSE(cSettings::GetInstance()->FullScreen) << "Return ran as a shortcut";
    EXPECT_FALSE(InputString_Wnd);
    EXPECT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(w.Window)); }, 1000))
        << "the main window has the keyboard back";
}
} // namespace

TEST(StrokeTestPopup, TypedTextReachesThePopupWithoutAWindowManager)
{
    TypeIntoThePopup(false);
}

TEST(StrokeTestPopup, TypedTextReachesThePopupUnderOpenbox)
{
    TypeIntoThePopup(true);
}
