// The window-system handlers, fed fabricated GDK events on a real drawing
// area (directly and through gtk_main_do_event), then drained as records:
// buttons, double clicks, pen records, motion, wheel, folded keys, the nudge
// stamp and the text popup. Each case runs in a fresh process (the motion
// handler's previous position starts unset).
#include <gtest/gtest.h>

#include <vector>

#include "core/cTimer.h"
#include "platform/cInput.h"
#include "platform/cLinuxMainLocal.h"
#include "platform/cMain.h"
#include "tests/platform/cInputTestKit.h"
#include "tests/platform/cInputWindowKit.h"

using namespace quorl;
using namespace inputtest;

namespace
{
// Fixture that opens the shell window for each case and calls the handlers directly with events
// built on its drawing area. The helpers expect every handler to return true, and they use the
// core pointer when no device is given.
class cLinuxMainEvents : public ::testing::Test
{
  protected:
    ShellWindow W;
    // The core pointer, used for every event that names no device.
    GdkDevice* Mouse = nullptr;
    // Plain fabricated devices, installed in SetUp as the shell's stylus and eraser, so events
    // carrying them are the ones expected to give pen records.
    GdkDevice* Stylus = nullptr;
    GdkDevice* Eraser = nullptr;

    void SetUp() override
    {
        if (!W.Open()) GTEST_SKIP() << "no X display";
        Mouse = gdk_device_get_core_pointer();
        Stylus = GDK_DEVICE(g_object_new(GDK_TYPE_DEVICE, nullptr));
        Eraser = GDK_DEVICE(g_object_new(GDK_TYPE_DEVICE, nullptr));
        cLinuxMain_Stylus = Stylus;
        cLinuxMain_Eraser = Eraser;
        // The pen state starts up with pressure 0.25, which is why pen records below carry 0.25
        // although the events have no pressure axis.
        cLinuxMain_Tablet::PenPressed = false;
        cLinuxMain_Tablet::EraserUsed = false;
        cLinuxMain_Tablet::CurPressure = 0.25f;
        // Clears queued records so each case drains only what its own events made.
        ShellWindow::Reset();
    }

    void Button(GdkEventType type, int button, double x, double y, GdkDevice* device = nullptr)
    {
        GdkEventButton e = MakeButton(W.Area, type, button, x, y, device ? device : Mouse);
        // Also checks that the handler reports the event as handled.
        EXPECT_TRUE(cLinuxMain_MouseButtonHandler(W.Area, &e, nullptr));
    }
    void Click(int button, double x, double y, GdkDevice* device = nullptr)
    {
        Button(GDK_BUTTON_PRESS, button, x, y, device);
        Button(GDK_BUTTON_RELEASE, button, x, y, device);
    }
    void Motion(double x, double y, GdkDevice* device = nullptr)
    {
        GdkEventMotion e = MakeMotion(W.Area, x, y, device ? device : Mouse);
        EXPECT_TRUE(cLinuxMain_MouseMotionHandler(W.Area, &e, nullptr));
    }
    void Key(GdkEventType type, int hardware)
    {
        GdkEventKey e = MakeKey(W.Window, type, hardware);
        // Key events are built on the toplevel window, not on the drawing area.
        EXPECT_TRUE(cLinuxMain_KeyboardHandler(W.Window, &e, nullptr));
    }
};
} // namespace

TEST_F(cLinuxMainEvents, ClicksGiveOnePressAndOneReleaseInThePixelFrame)
{
    // The expectations take the area as 300 pixels high. x 10.7 truncates to 10, and y 20.9
    // truncates to 20 and flips to 300 - 20 = 280; y 299 becomes 1 and y 0 becomes 300.
    Click(1, 10.7, 20.9);
    Click(3, 0, 0);
    Click(2, 399, 299);
    // Mouse buttons 8 and 9 queue nothing, so the drain holds only the three clicks: left, right
    // and middle as 93, 94 and 95.
    Click(8, 5, 5);
    Click(9, 5, 5);
    EXPECT_EQ(Drain(),
              (std::vector<Rec>{inputtest::Button(93, true, 10, 280), inputtest::Button(93, false, 10, 280),
                                inputtest::Button(94, true, 0, 300), inputtest::Button(94, false, 0, 300),
                                inputtest::Button(95, true, 399, 1), inputtest::Button(95, false, 399, 1)}));
    cVec2 p;
    // The same flip on its own: (3, 4) becomes (3, 300 - 4 = 296).
    cLinuxMain_LocalToLocal(3, 4, &p);
    EXPECT_EQ(p, cVec2(3, 296));
}

TEST_F(cLinuxMainEvents, DoubleClickMarksTheSecondPress)
{
    Button(GDK_BUTTON_PRESS, 1, 5, 5);
    Button(GDK_BUTTON_RELEASE, 1, 5, 5);
    Button(GDK_BUTTON_PRESS, 1, 5, 5);
    // GDK's double press adds no record of its own; it marks the press queued just before it, the
    // third record below.
    Button(GDK_2BUTTON_PRESS, 1, 5, 5);
    Button(GDK_BUTTON_RELEASE, 1, 5, 5);
    Button(GDK_BUTTON_PRESS, 1, 5, 5);
    // A triple press neither adds nor marks anything, so the last press stays unmarked.
    Button(GDK_3BUTTON_PRESS, 1, 5, 5); // nothing more
    EXPECT_EQ(Drain(),
              (std::vector<Rec>{inputtest::Button(93, true, 5, 295), inputtest::Button(93, false, 5, 295),
                                inputtest::Button(93, true, 5, 295, true),
                                inputtest::Button(93, false, 5, 295), inputtest::Button(93, true, 5, 295)}));
}

TEST_F(cLinuxMainEvents, DoublePressMarksOnlyTheSameButtonsPress)
{
    // The newest record of another kind (a smaller type), a move, another
    // button or an empty queue: nothing is marked.
    cInput::AddEvent(new cPenEvent);
    // With a pen record newest, the double press finds no press to mark.
    Button(GDK_2BUTTON_PRESS, 1, 5, 5);
    Motion(1, 1);
    Button(GDK_2BUTTON_PRESS, 1, 5, 5);
    // A right press is newest, so the left double press marks nothing. Three records remain: the
    // pen record, the move and this press.
    Button(GDK_BUTTON_PRESS, 3, 5, 5);
    Button(GDK_2BUTTON_PRESS, 1, 5, 5);
    std::vector<Rec> got = Drain();
    ASSERT_EQ(got.size(), 3u);
    for (const Rec& r : got)
        EXPECT_FALSE(r.Double) << r;
    // On an empty queue the double press neither marks nor queues anything.
    Button(GDK_2BUTTON_PRESS, 1, 5, 5);
    EXPECT_EQ(cInput::GetEvent(), nullptr);
}

TEST_F(cLinuxMainEvents, StylusTapsAndTheEraser)
{
    // Each stylus button event queues a pen record just before its button record: phase 1 down
    // with the press and phase 2 up with the release, in the same flipped frame.
    Click(1, 10, 10, Stylus);
    EXPECT_EQ(Drain(), (std::vector<Rec>{
                           PenRec(1, false, 10, 290, 0, 0, 0.25f), inputtest::Button(93, true, 10, 290),
                           PenRec(2, false, 10, 290, 0, 0, 0.25f), inputtest::Button(93, false, 10, 290)}));
    // Double tap: two pairs, and the pen stays down through the double press.
    Button(GDK_BUTTON_PRESS, 1, 1, 1, Stylus);
    Button(GDK_BUTTON_RELEASE, 1, 1, 1, Stylus);
    Button(GDK_BUTTON_PRESS, 1, 1, 1, Stylus);
    // The double press marks the second press (record 5) and does not lift the pen, so the pen
    // stays pressed until the release.
    Button(GDK_2BUTTON_PRESS, 1, 1, 1, Stylus);
    EXPECT_TRUE(cLinuxMain_Tablet::PenPressed);
    Button(GDK_BUTTON_RELEASE, 1, 1, 1, Stylus);
    EXPECT_FALSE(cLinuxMain_Tablet::PenPressed);
    std::vector<Rec> got = Drain();
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[4], PenRec(1, false, 1, 299, 0, 0, 0.25f));
    EXPECT_EQ(got[5], inputtest::Button(93, true, 1, 299, true));
    EXPECT_EQ(got[6], PenRec(2, false, 1, 299, 0, 0, 0.25f));

    // The eraser's press sets the eraser flag on the down record only.
    Click(1, 2, 2, Eraser);
    got = Drain();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], PenRec(1, true, 2, 298, 0, 0, 0.25f));
    EXPECT_EQ(got[2], PenRec(2, false, 2, 298, 0, 0, 0.25f)); // an up is never the eraser's
}

TEST_F(cLinuxMainEvents, MouseClickWhilePenDownLiftsThePenAndStamps)
{
    cTimer::Acquire();
    Button(GDK_BUTTON_PRESS, 1, 3, 3, Stylus);
    // -1 means no stamp is set; a stylus press does not stamp.
    EXPECT_EQ(cLinuxMain_EndTabletTimeSec, -1.0f);
    Drain();
    // A core-pointer press while the pen is down first queues a pen up record, then the right
    // press, and stamps the current time.
    Button(GDK_BUTTON_PRESS, 3, 4, 4); // the core pointer
    EXPECT_EQ(Drain(),
              (std::vector<Rec>{PenRec(2, false, 4, 296, 0, 0, 0.25f), inputtest::Button(94, true, 4, 296)}));
    EXPECT_EQ(cLinuxMain_EndTabletTimeSec, cTimer::GetTimeSec());
    // The mouse release clears the stamp back to -1.
    Button(GDK_BUTTON_RELEASE, 3, 4, 4);
    EXPECT_EQ(cLinuxMain_EndTabletTimeSec, -1.0f);
}

TEST_F(cLinuxMainEvents, ButtonsAboveThreeChangeThePenButQueueNothing)
{
    // Button 8 from the stylus still sets and clears the pen state, but unlike buttons 1 to 3 it
    // leaves the queue empty.
    Button(GDK_BUTTON_PRESS, 8, 3, 3, Stylus);
    EXPECT_TRUE(cLinuxMain_Tablet::PenPressed);
    EXPECT_EQ(cInput::GetEvent(), nullptr);
    Button(GDK_BUTTON_RELEASE, 8, 3, 3, Stylus);
    EXPECT_FALSE(cLinuxMain_Tablet::PenPressed);
    EXPECT_EQ(cInput::GetEvent(), nullptr);
}

TEST_F(cLinuxMainEvents, MotionDeltasTopRowAndPenMoves)
{
    // The first motion has no previous position, so its deltas are 0. Then (103, 52) gives (103,
    // 248) with deltas (3, -2) in the flipped frame, and y 0 gives 300, a delta of 52.
    Motion(100.9, 50.2);
    Motion(103, 52);
    Motion(103, 0);
    EXPECT_EQ(Drain(), (std::vector<Rec>{MoveRec(100, 250, 0, 0), MoveRec(103, 248, 3, -2),
                                         MoveRec(103, 300, 0, 52)}));
    // While the pen is down every motion, whichever device, gets a pen move first.
    Button(GDK_BUTTON_PRESS, 1, 103, 0, Stylus);
    Drain();
    // The pen is down from the stylus press, so this mouse motion queues a pen move (phase 3)
    // before the plain move. Both carry deltas (7, -10) from (103, 300).
    Motion(110, 10);
    EXPECT_EQ(Drain(),
              (std::vector<Rec>{PenRec(3, false, 110, 290, 7, -10, 0.25f), MoveRec(110, 290, 7, -10)}));
}

TEST_F(cLinuxMainEvents, NudgeStampRules)
{
    cTimer::Acquire();
    // Stylus motion with the pen up counts as hovering and stamps the current time. Mouse motion
    // and scrolling clear the stamp, eraser hover sets it again, and motion with the pen pressed
    // leaves it unset.
    Motion(1, 1, Stylus); // hovering
    EXPECT_EQ(cLinuxMain_EndTabletTimeSec, cTimer::GetTimeSec());
    Motion(2, 2); // the mouse clears it
    EXPECT_EQ(cLinuxMain_EndTabletTimeSec, -1.0f);
    Motion(3, 3, Eraser);
    EXPECT_EQ(cLinuxMain_EndTabletTimeSec, cTimer::GetTimeSec());
    GdkEventScroll s = MakeScroll(W.Area, GDK_SCROLL_LEFT, 1, 1);
    cLinuxMain_MouseScrollHandler(W.Area, &s, nullptr);
    EXPECT_EQ(cLinuxMain_EndTabletTimeSec, -1.0f);
    Button(GDK_BUTTON_PRESS, 1, 3, 3, Stylus);
    Motion(4, 4, Stylus); // pressed, not hovering
    EXPECT_EQ(cLinuxMain_EndTabletTimeSec, -1.0f);
    Button(GDK_BUTTON_RELEASE, 1, 3, 3, Stylus); // the lift stamps
    EXPECT_EQ(cLinuxMain_EndTabletTimeSec, cTimer::GetTimeSec());
}

TEST_F(cLinuxMainEvents, WheelStepsHaveNoRelease)
{
    const GdkScrollDirection dirs[] = {GDK_SCROLL_UP, GDK_SCROLL_DOWN, GDK_SCROLL_LEFT, GDK_SCROLL_RIGHT};
    for (GdkScrollDirection d : dirs)
    {
        // Up queues 98 and down queues 99, each as one record with no release; left and right
        // queue nothing. The position (7.5, 8.5) becomes (7, 292).
        GdkEventScroll s = MakeScroll(W.Area, d, 7.5, 8.5);
        EXPECT_TRUE(cLinuxMain_MouseScrollHandler(W.Area, &s, nullptr));
    }
    EXPECT_EQ(Drain(), (std::vector<Rec>{Wheel(98, 7, 292), Wheel(99, 7, 292)}));
}

TEST_F(cLinuxMainEvents, KeysFoldAndDropAutoRepeat)
{
    // The hardware code of 'a' on the current keymap, 0 if the keymap lacks it.
    const int a = HardwareOf(GDK_KEY_a);
    ASSERT_NE(a, 0);
    Key(GDK_KEY_PRESS, a);
    // Presses after the first, with no release between them, are dropped as auto-repeat.
    Key(GDK_KEY_PRESS, a); // the window system's auto-repeat
    Key(GDK_KEY_PRESS, a);
    Key(GDK_KEY_RELEASE, a);
    // Releases are queued as they come, so two releases give two records.
    Key(GDK_KEY_RELEASE, a); // a release is queued even without a press
    EXPECT_EQ(Drain(), (std::vector<Rec>{inputtest::Button(52, true), inputtest::Button(52, false),
                                         inputtest::Button(52, false)}));

    // Left and right variants, and keypad and main keys, fold to one code each: both shifts to 47,
    // right Alt and left Super to 49, and both Enters to 39.
    const struct
    {
        guint Keyval;
        int Code;
    } folds[] = {{GDK_KEY_Shift_R, 47}, {GDK_KEY_Shift_L, 47}, {GDK_KEY_Control_R, 48},
                 {GDK_KEY_Alt_R, 49},   {GDK_KEY_Super_L, 49}, {GDK_KEY_KP_Enter, 39},
                 {GDK_KEY_Return, 39},  {GDK_KEY_Escape, 0},   {GDK_KEY_KP_Decimal, 92}};
    for (const auto& f : folds)
    {
        const int hw = HardwareOf(f.Keyval);
        // Keys with no hardware code on this keymap are skipped rather than failed.
        if (hw == 0) continue; // not on this keymap
        Key(GDK_KEY_PRESS, hw);
        Key(GDK_KEY_RELEASE, hw);
        EXPECT_EQ(Drain(),
                  (std::vector<Rec>{inputtest::Button(f.Code, true), inputtest::Button(f.Code, false)}))
            << f.Keyval;
    }
    // Keys the table does not know, and code 0, are ignored.
    Key(GDK_KEY_PRESS, HardwareOf(GDK_KEY_Pause));
    // Hardware code 0 queues nothing, like the unknown Pause key before it.
    Key(GDK_KEY_PRESS, 0);
    EXPECT_EQ(cInput::GetEvent(), nullptr);
}

TEST_F(cLinuxMainEvents, APressAcceptsTheOpenPopupAndQueuesNothing)
{
    GtkWidget* popup = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), "typed text");
    gtk_container_add(GTK_CONTAINER(popup), entry);
    // Setting these globals marks the text popup as open.
    InputString_Wnd = popup;
    InputString_Edit = entry;
    InputString_Close = InputString_Enter = false;
    // With the popup open, a press copies the entry's text into the result and sets both close and
    // enter, instead of handling the pen.
    Button(GDK_BUTTON_PRESS, 1, 5, 5, Stylus);
    EXPECT_TRUE(InputString_Close);
    EXPECT_TRUE(InputString_Enter);
    EXPECT_STREQ(InputString_Result.c_str(), "typed text");
    EXPECT_FALSE(cLinuxMain_Tablet::PenPressed); // the pen state is untouched
    EXPECT_EQ(cInput::GetEvent(), nullptr);
    // The globals are reset before the popup is destroyed, so later cases see no open popup.
    InputString_Wnd = InputString_Edit = nullptr;
    InputString_Close = InputString_Enter = false;
    gtk_widget_destroy(popup);
}

TEST_F(cLinuxMainEvents, ThroughGtkMainDoEvent)
{
    // GTK finds the widget from the event's window and emits the signals
    // that main connects.
    GdkEventMotion m = MakeMotion(W.Area, 20, 30, Mouse);
    // Dispatched through GTK's signal path, the records match what the direct handler calls give:
    // the move, press and release at (20, 270) and the down wheel step.
    gtk_main_do_event(reinterpret_cast<GdkEvent*>(&m));
    GdkEventButton b = MakeButton(W.Area, GDK_BUTTON_PRESS, 1, 20, 30, Mouse);
    gtk_main_do_event(reinterpret_cast<GdkEvent*>(&b));
    b.type = GDK_BUTTON_RELEASE;
    gtk_main_do_event(reinterpret_cast<GdkEvent*>(&b));
    GdkEventScroll s = MakeScroll(W.Area, GDK_SCROLL_DOWN, 20, 30);
    gtk_main_do_event(reinterpret_cast<GdkEvent*>(&s));
    // The toplevel is focused and pending events are pumped before the key events are dispatched.
    ASSERT_TRUE(W.Focus());
    Pump();
    GdkEventKey k = MakeKey(W.Window, GDK_KEY_PRESS, HardwareOf(GDK_KEY_Tab));
    // The keyval is filled in alongside the hardware code; Tab folds to 26.
    k.keyval = GDK_KEY_Tab;
    gtk_main_do_event(reinterpret_cast<GdkEvent*>(&k));
    k.type = GDK_KEY_RELEASE;
    gtk_main_do_event(reinterpret_cast<GdkEvent*>(&k));
    EXPECT_EQ(Drain(), (std::vector<Rec>{MoveRec(20, 270, 0, 0), inputtest::Button(93, true, 20, 270),
                                         inputtest::Button(93, false, 20, 270), Wheel(99, 20, 270),
                                         inputtest::Button(26, true), inputtest::Button(26, false)}));
}

namespace
{
// Holds only the three pen record fields this test compares. Float equality is exact, which the
// expected values allow since each is 0, 1 or a quarter step.
struct PenSeen
{
    int Phase;
    bool Eraser;
    float Pressure;
    bool operator==(const PenSeen& o) const
    {
        return Phase == o.Phase && Eraser == o.Eraser && Pressure == o.Pressure;
    }
};
// Prints a PenSeen in failed expectations.
std::ostream& operator<<(std::ostream& os, const PenSeen& p)
{
    return os << "{phase " << p.Phase << (p.Eraser ? " eraser" : "") << " pressure " << p.Pressure << "}";
}
} // namespace

// Button and motion events with axis values, put on GDK's queue and
// dispatched by GTK to the shell's handlers: the pressure that reaches the
// pen state and the pen records, for a unit range, a tablet's 0..1024 and
// the empty range Xvfb's devices report.
TEST_F(cLinuxMainEvents, PressureAxisReachesThePenStateThroughTheEventQueue)
{
    struct Case
    {
        const char* name;
        bool eraser;
        double minimum, maximum;
        double press, move1, move2, release;
        // Pressure expected after the press, the first move, the second move and the release.
        float expected[4];
    };
    // Values map as (raw - minimum) / (maximum - minimum), clamped to 0..1. So 512 of 0..1024
    // gives 0.5, 2048 gives 1 and -5 gives 0; in 100..300, 150 gives 50 / 200 = 0.25. With an
    // empty range the raw value itself is clamped, so 1.7 gives 1 and -1 gives 0.
    const Case cases[] = {
        {"unit range", false, 0, 1, 0.5, 0.75, 1.0, 0.25, {0.5f, 0.75f, 1.0f, 0.25f}},
        {"tablet range, beyond both ends", false, 0, 1024, 512, 256, 2048, -5, {0.5f, 0.25f, 1.0f, 0.0f}},
        {"offset range", false, 100, 300, 150, 300, 350, 100, {0.25f, 1.0f, 1.0f, 0.0f}},
        {"empty range: the raw value, clamped", false, 0, 0, 0.5, 1.7, -1, 0.25, {0.5f, 1.0f, 0.0f, 0.25f}},
        {"the eraser end", true, 0, 1, 0.75, 0.5, 0.25, 1.0, {0.75f, 0.5f, 0.25f, 1.0f}},
    };
    cLinuxMain_SetDeviceMode = NoModeChange; // a fabricated device crashes GDK's
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fresh tablet devices for each case with the case's axis range; classification must pick
        // them as the stylus and eraser.
        GdkDevice* stylus = MakeTabletDevice("Wacom Intuos Pen stylus", GDK_SOURCE_PEN, c.minimum, c.maximum);
        GdkDevice* eraser =
            MakeTabletDevice("Wacom Intuos Pen eraser", GDK_SOURCE_ERASER, c.minimum, c.maximum);
        // The classifier gets GDK's real devices plus the two made here. Only the copied list is
        // freed afterwards, not the devices in it.
        GList* devices = g_list_copy(gdk_devices_list());
        devices = g_list_append(devices, stylus);
        devices = g_list_append(devices, eraser);
        testkit::Logged([&] { cLinuxMain_ClassifyDevices(devices); });
        g_list_free(devices);
        ASSERT_EQ(cLinuxMain_Stylus, stylus);
        ASSERT_EQ(cLinuxMain_Eraser, eraser);
        GdkDevice* pen = c.eraser ? eraser : stylus;
        // Clears the queue before the pen events, so the drain below sees only them.
        ShellWindow::Reset();

        PutPenEvent(GDK_BUTTON_PRESS, W.Area, pen, 10, 20, c.press);
        // The events wait on GDK's queue until pumped, then GTK dispatches them to the shell's
        // handlers.
        Pump();
        EXPECT_TRUE(cLinuxMain_Tablet::PenPressed);
        EXPECT_EQ(cLinuxMain_Tablet::EraserUsed, c.eraser);
        EXPECT_EQ(cLinuxMain_Tablet::CurPressure, c.expected[0]);
        float shown = -1;
        cMain_GetTabletState(&shown, nullptr, nullptr, nullptr);
        // The shell reports pressure scaled by 650, so 0.5 shows as 325.
        EXPECT_EQ(shown, c.expected[0] * 650);

        const double moves[2] = {c.move1, c.move2};
        for (int i = 0; i < 2; i++)
            PutPenEvent(GDK_MOTION_NOTIFY, W.Area, pen, 20.0 + i, 30, moves[i]);
        PutPenEvent(GDK_BUTTON_RELEASE, W.Area, pen, 21, 30, c.release);
        Pump();
        EXPECT_FALSE(cLinuxMain_Tablet::PenPressed);
        // The release's own axis value sets the pressure, so the pen state ends with it rather
        // than with the last move's.
        EXPECT_EQ(cLinuxMain_Tablet::CurPressure, c.expected[3]);

        std::vector<PenSeen> seen;
        // Drains every record, keeps only pen records, and deletes each record as it is taken.
        while (cInputEvent* r = cInput::GetEvent())
        {
            // Only the down record carries the eraser flag; the moves come out with it false even
            // in the eraser case.
            if (auto* p = dynamic_cast<cPenEvent*>(r)) seen.push_back({p->Phase, p->IsEraser, p->Pressure});
            delete r;
        }
        // The up record is never the eraser's.
        EXPECT_EQ(seen, (std::vector<PenSeen>{{cPenEvent::Down, c.eraser, c.expected[0]},
                                              {cPenEvent::Move, false, c.expected[1]},
                                              {cPenEvent::Move, false, c.expected[2]},
                                              {cPenEvent::Up, false, c.expected[3]}}));
    }
}
