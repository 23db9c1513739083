// The window-side services of the input front end on the test command's X
// display: the cursor shape with its de-duplication, the pointer warp, the
// keyboard snapshot from the X server (held keys, Shift, Control, an inactive
// window) and key repeat driven by a replaced clock through Acquire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cTimer.h"
#include "platform/cInput.h"
#include "platform/cLinuxMainLocal.h"
#include "tests/platform/cInputTestKit.h"
#include "tests/platform/cInputWindowKit.h"

using namespace quorl;
using namespace inputtest;

namespace
{
double g_Now = 1000.0;
double FakeClock()
{
    return g_Now;
}

// Key repeat runs on system time: frames advance it by dt.
void Frame(double dt)
{
    g_Now += dt;
    cTimer::Acquire();
}

class cInputWindow : public ::testing::Test
{
  protected:
    ShellWindow W;
    std::vector<std::string> Held; // keys to release at the end

    void SetUp() override
    {
        if (!W.Open()) GTEST_SKIP() << "no X display";
        cLinuxMain_LoadCursors();
        cTimer::SetClockSource(FakeClock);
        cTimer::Acquire();
    }
    void TearDown() override
    {
        for (const std::string& k : Held)
            XDo("keyup " + k);
        cTimer::SetClockSource(nullptr);
    }
    bool KeyDown(const std::string& k)
    {
        Held.push_back(k);
        return XDo("keydown " + k);
    }
    // Waits until the server reports the key code down.
    static bool ServerSees(int code)
    {
        return PumpUntil([&] { return cInput::IsDownAcquire(code); });
    }
    static std::vector<Rec> Characters()
    {
        std::vector<Rec> out;
        for (const Rec& r : Drain())
            if (r.Type == 3) out.push_back(r);
        return out;
    }
};
} // namespace

TEST_F(cInputWindow, CursorIsSetOncePerChange)
{
    GdkWindow* top = gtk_widget_get_window(W.Window);
    cInput::SetCursor(static_cast<cInput::Cursor::Enum>(-1)); // the first call sets the arrow
    EXPECT_EQ(gdk_window_get_cursor(top), cLinuxMain_Cursors[0]);
    EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(W.Area)), nullptr); // not on the drawing area

    // A cursor set behind its back stays: an unchanged shape asks GDK nothing.
    gdk_window_set_cursor(top, cLinuxMain_Cursors[8]);
    cInput::SetCursor(cInput::Cursor::Arrow);
    cInput::SetCursor(static_cast<cInput::Cursor::Enum>(-1));
    EXPECT_EQ(gdk_window_get_cursor(top), cLinuxMain_Cursors[8]);
    cInput::SetCursor(cInput::Cursor::SizeAll);
    EXPECT_EQ(gdk_window_get_cursor(top), cLinuxMain_Cursors[6]);
    gdk_window_set_cursor(top, cLinuxMain_Cursors[8]);
    cInput::SetCursor(cInput::Cursor::SizeAll);
    EXPECT_EQ(gdk_window_get_cursor(top), cLinuxMain_Cursors[8]);

    // Values past the table are ignored.
    cInput::SetCursor(static_cast<cInput::Cursor::Enum>(12));
    cInput::SetCursor(static_cast<cInput::Cursor::Enum>(-2));
    EXPECT_EQ(gdk_window_get_cursor(top), cLinuxMain_Cursors[8]);
    cInput::SetCursor(cInput::Cursor::Hidden);
    EXPECT_EQ(gdk_window_get_cursor(top), cLinuxMain_Cursors[11]);
}

TEST_F(cInputWindow, NothingBeforeTheWindowIsRealised)
{
    ShellWindow hidden;
    ASSERT_TRUE(hidden.Open(false)); // the globals now name an unrealised window
    cInput::SetCursor(cInput::Cursor::Cross);
    GdkDisplay* display = gdk_display_get_default();
    gint x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    gdk_display_get_pointer(display, nullptr, &x0, &y0, nullptr);
    cInput::WarpCursor(1, 1, false);
    gdk_display_sync(display);
    gdk_display_get_pointer(display, nullptr, &x1, &y1, nullptr);
    EXPECT_EQ(x1, x0) << "no warp without a window on screen";
    EXPECT_EQ(y1, y0);
    gtk_widget_show_all(hidden.Window);
    Pump();
    cInput::SetCursor(cInput::Cursor::Cross); // not remembered before: set now
    EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(hidden.Window)), cLinuxMain_Cursors[8]);
    gtk_widget_destroy(hidden.Window);
}

TEST_F(cInputWindow, WarpCountsYFromTheBottom)
{
    gint ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(W.Area), &ox, &oy);
    GdkDisplay* display = gdk_display_get_default();
    gint x = 0, y = 0;
    cInput::WarpCursor(10, 0, false);
    gdk_display_get_pointer(display, nullptr, &x, &y, nullptr);
    EXPECT_EQ(x, ox + 10);
    EXPECT_EQ(y, oy + W.Height());
    cInput::WarpCursor(10, 20, true);
    gdk_display_get_pointer(display, nullptr, &x, &y, nullptr);
    EXPECT_EQ(x, ox + 10);
    EXPECT_EQ(y, oy + 20);
}

TEST_F(cInputWindow, SnapshotOfHeldKeysAndTheirCharacters)
{
    ASSERT_TRUE(W.Focus());
    ASSERT_TRUE(KeyDown("a"));
    ASSERT_TRUE(ServerSees(52));
    cInput::KeyboardState k;
    ASSERT_TRUE(cInput::AcquireKeyboard(&k));
    EXPECT_TRUE(k.Down[52]);
    EXPECT_EQ(k.Char[52], 'a');
    EXPECT_EQ(k.Char[53], 'b'); // characters come for keys that are up too
    EXPECT_FALSE(k.Down[47]);

    ASSERT_TRUE(KeyDown("Shift_R")); // folds into Shift
    ASSERT_TRUE(ServerSees(47));
    ASSERT_TRUE(cInput::AcquireKeyboard(&k));
    EXPECT_TRUE(k.Down[47]);
    EXPECT_EQ(k.Char[52], 'A');
    EXPECT_EQ(k.Char[13], ')');  // shifted 0 on a US map
    EXPECT_EQ(k.Char[39], '\r'); // Enter types a byte, though it makes no records
}

TEST_F(cInputWindow, AcquireQueuesCharactersAndRepeats)
{
    ASSERT_TRUE(W.Focus());
    cInput::Acquire();
    Drain();
    ASSERT_TRUE(KeyDown("a"));
    ASSERT_TRUE(ServerSees(52));
    Frame(0.01);
    cInput::Acquire();
    EXPECT_TRUE(cInput::IsDown(52));
    EXPECT_EQ(Characters(), (std::vector<Rec>{CharRec(-1, 'a')}));
    Frame(0.2);
    cInput::Acquire();
    EXPECT_TRUE(Characters().empty());
    Frame(0.21); // 0.41 s after the press
    cInput::Acquire();
    EXPECT_EQ(Characters(), (std::vector<Rec>{CharRec(-1, 'a')}));
    Frame(0.12); // three steps of the 0.04 s grid
    cInput::Acquire();
    EXPECT_EQ(Characters().size(), 3u);

    // With Control the records carry the key code, and its release ends the repeat.
    ASSERT_TRUE(KeyDown("Control_L"));
    ASSERT_TRUE(ServerSees(48));
    ASSERT_TRUE(XDo("keyup a"));
    PumpUntil([] { return !cInput::IsDownAcquire(52); });
    Frame(0.01);
    cInput::Acquire();
    ASSERT_TRUE(XDo("keydown a"));
    ASSERT_TRUE(ServerSees(52));
    Frame(0.01);
    cInput::Acquire();
    EXPECT_EQ(Characters(), (std::vector<Rec>{CharRec(52, -1)}));
    ASSERT_TRUE(XDo("keyup Control_L"));
    PumpUntil([] { return !cInput::IsDownAcquire(48); });
    Frame(0.01);
    cInput::Acquire();
    Frame(1.0);
    cInput::Acquire();
    EXPECT_TRUE(Characters().empty());
}

TEST_F(cInputWindow, AnInactiveWindowReadsEveryKeyUp)
{
    ASSERT_TRUE(W.Focus());
    ASSERT_TRUE(KeyDown("Shift_L"));
    ASSERT_TRUE(ServerSees(47));
    cInput::Acquire();
    EXPECT_TRUE(cInput::IsDown(47));

    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show_all(other);
    Pump();
    XDo("windowfocus --sync " + std::to_string(XidOf(other)));
    ASSERT_TRUE(PumpUntil([&] { return !gtk_window_is_active(GTK_WINDOW(W.Window)); }));
    cInput::Acquire();
    EXPECT_FALSE(cInput::IsDown(47));
    EXPECT_TRUE(cInput::IsDownAcquire(47)); // the server itself still has it down
    gtk_widget_destroy(other);
}
