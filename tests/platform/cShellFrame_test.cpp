// The frame loop of the real shell on Xvfb: focus and the system pause (with
// the release of held keys, buttons and the pen, and the releases a closing
// message box queued), nested frames, the pointer nudge and full
// screen under a window manager (openbox, on an Xvfb of the test's own).
// Frame timing is checked only where the pause is the behaviour.
#include <chrono>

#include "core/cPause.h"
#include "platform/cInput.h"
#include "platform/cMessageBox.h"
#include "platform/cSettings.h"
#include "tests/platform/cShellRunKit.h"
#include "tests/support/cOwnOpenbox.h"

// After the framework headers: Xlib's macros clash with their names.
#include <gdk/gdkx.h>

using namespace quorl;
using shelltest::Current;

namespace
{
double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void FocusX(GdkWindow* window)
{
    XSetInputFocus(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
    XFlush(GDK_WINDOW_XDISPLAY(window));
}

// Takes every queued record; the keyboard records as (code, pressed) pairs.
std::vector<std::pair<int, bool>> TakeRecords(int* others)
{
    std::vector<std::pair<int, bool>> keys;
    *others = 0;
    while (cInputEvent* e = cInput::GetEvent())
    {
        cKeyMouseEvent* k = e->Device == cInputEvent::KeyMouse ? static_cast<cKeyMouseEvent*>(e) : nullptr;
        if (k && k->Type == cKeyMouseEvent::Button && k->Char == -1 && k->MouseDelta.x == 0 &&
            k->WheelDelta == 0)
            keys.push_back({k->Code, k->IsPressed});
        else
            (*others)++;
        delete e;
    }
    return keys;
}

// Every queued record, in order, as short words: "52 up", "93 down", "pen up"...
std::vector<std::string> TakeAll()
{
    std::vector<std::string> out;
    while (cInputEvent* e = cInput::GetEvent())
    {
        if (const cKeyMouseEvent* k = cInputEvent_As<cKeyMouseEvent>(e))
            out.push_back(std::to_string(k->Code) + (k->IsPressed ? " down" : " up"));
        else if (const cPenEvent* p = cInputEvent_As<cPenEvent>(e))
            out.push_back(std::string(p->IsEraser ? "eraser " : "pen ") +
                          (p->Phase == cPenEvent::Up ? "up" : "other"));
        else
            out.push_back("other");
        delete e;
    }
    return out;
}

// Shows a message box from inside a frame, as the stroke test's dialog keys
// do, and answers it with OK once it is up.
void ShowAnsweredBox()
{
    g_timeout_add(
        20,
        [](gpointer) -> gboolean
        {
            GList* all = gtk_window_list_toplevels();
            GtkWidget* box = nullptr;
            for (GList* l = all; l; l = l->next)
                if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                    box = GTK_WIDGET(l->data);
            g_list_free(all);
            if (!box) return TRUE;
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
            return FALSE;
        },
        nullptr);
    cMessageBox::Ok("Result", "%s", "done");
}

// Runs the shell until the first frame after a message box that act() opened
// has lifted the pause again; answers every record queued for that frame.
std::vector<std::string> RecordsAfterABox(const std::function<void()>& act)
{
    shelltest::ProgramFolder folder;
    shelltest::Run& run = Current();
    int step = 0, focusedAt = 0;
    std::vector<std::string> records;
    run.OnFrame = [&](int frame, const cRect&)
    {
        EXPECT_LT(frame, 400) << "stuck at step " << step;
        if (frame >= 400) cMain_Quit();
        const bool active = gtk_window_is_active(GTK_WINDOW(cLinuxMain_Window));
        if (step == 0) // an active, running window first
        {
            if (frame - focusedAt >= 20 || frame == 1)
            {
                FocusX(cLinuxMain_Window->window);
                focusedAt = frame;
            }
            if (!active || cPause::GetSystemPause()) return;
            TakeAll();
            act();
            ShowAnsweredBox();
            EXPECT_TRUE(cPause::GetSystemPause()) << "the box sets the pause";
            step = 1;
            focusedAt = frame;
        }
        else if (step == 1) // the reactivation has run by this frame's dispatch
        {
            if (cPause::GetSystemPause())
            {
                if ((frame - focusedAt) % 20 == 0) FocusX(cLinuxMain_Window->window);
                return;
            }
            records = TakeAll();
            step = 2;
            cMain_Quit();
        }
    };
    EXPECT_EQ(shelltest::RunShell(), 0);
    EXPECT_EQ(step, 2);
    return records;
}

double g_Now = 1000;
double FakeClock()
{
    return g_Now;
}
} // namespace

TEST(cShellFrame, InactiveWindowPausesAndReactivationReleasesHeldKeys)
{
    SHELL_NEEDS_DISPLAY();
    shelltest::ProgramFolder folder;
    shelltest::Run& run = Current();
    GtkWidget* other = nullptr;
    run.OnInit = [&]
    {
        other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_widget_set_size_request(other, 50, 50);
        gtk_window_move(GTK_WINDOW(other), 900, 700);
        gtk_widget_show(other);
    };
    enum
    {
        Deactivate,
        Paused,
        Active
    } phase = Deactivate;
    std::vector<double> pausedTimes, activeTimes;
    std::vector<std::pair<int, bool>> released;
    int others = -1;
    bool flagsCleared = false;
    int focusedAt = 0;
    run.OnFrame = [&](int frame, const cRect&)
    {
        bool paused = cPause::GetSystemPause();
        if (phase == Deactivate)
        {
            if (frame == 1) FocusX(other->window);
            if (paused) phase = Paused;
            ASSERT_LT(frame, 200) << "the pause never came";
        }
        if (phase == Paused)
        {
            if (!paused)
            {
                // The first active frame: the queue was emptied and one
                // release per held key queued, in code order.
                released = TakeRecords(&others);
                flagsCleared = !cLinuxMain_Repeated[5] && !cLinuxMain_Repeated[52];
                phase = Active;
            }
            else if (pausedTimes.size() < 4)
            {
                pausedTimes.push_back(Seconds());
                if (pausedTimes.size() == 4)
                {
                    cLinuxMain_Repeated[52] = true;
                    cLinuxMain_Repeated[5] = true;
                    cInput::AddEvent(new cKeyMouseEvent(cKeyMouseEvent::Button, 7, true)); // to be dropped
                    FocusX(cLinuxMain_Window->window);
                    focusedAt = frame;
                }
            }
            else if ((frame - focusedAt) % 20 == 0)
            {
                FocusX(cLinuxMain_Window->window); // a busy server can drop the first request
            }
            ASSERT_LT(frame, 200) << "the window never came back";
        }
        if (phase == Active)
        {
            activeTimes.push_back(Seconds());
            if (activeTimes.size() == 6) cMain_Quit();
        }
    };
    EXPECT_EQ(shelltest::RunShell(), 0);
    ASSERT_EQ(pausedTimes.size(), 4u);
    ASSERT_EQ(activeTimes.size(), 6u);
    // Paused frames sleep 100 ms each and are still drawn.
    double pausedGap = (pausedTimes[3] - pausedTimes[0]) / 3;
    EXPECT_GE(pausedGap, 0.095);
    EXPECT_LT(pausedGap, 0.5);
    double activeGap = (activeTimes[5] - activeTimes[1]) / 4;
    EXPECT_LT(activeGap, 0.09) << "active frames do not sleep";
    EXPECT_EQ(released, (std::vector<std::pair<int, bool>>{{5, false}, {52, false}}));
    EXPECT_EQ(others, 0);
    EXPECT_TRUE(flagsCleared);
}

TEST(cShellFrame, KeyReleasesThatAClosingBoxQueuedSurviveTheReactivation)
{
    SHELL_NEEDS_DISPLAY();
    // Shift and A held while the box is open: their releases go to the box,
    // so the box queues them as it closes, and the next active frame keeps
    // them while it drops the press queued before it.
    const std::vector<std::string> records = RecordsAfterABox(
        []
        {
            cLinuxMain_Repeated[52] = true;
            cLinuxMain_Repeated[47] = true;
            cInput::AddEvent(new cKeyMouseEvent(cKeyMouseEvent::Button, 7, true));
        });
    EXPECT_EQ(records, (std::vector<std::string>{"47 up", "52 up"}));
    EXPECT_FALSE(cLinuxMain_Repeated[47] || cLinuxMain_Repeated[52]);
}

TEST(cShellFrame, ReactivationLetsGoOfTheButtonsAndThePenThatABoxSwallowed)
{
    SHELL_NEEDS_DISPLAY();
    // The left button's press was dispatched and the eraser is down; their
    // releases went to the box. The right button's release reached the
    // window before the frame and is kept, with no second one made for it.
    const std::vector<std::string> records = RecordsAfterABox(
        []
        {
            cInput::AddEvent(new cKeyMouseEvent(cKeyMouseEvent::Button, cInput::LeftButton, true));
            cInput::AddEvent(new cKeyMouseEvent(cKeyMouseEvent::Button, cInput::RightButton, true));
            TakeAll();
            ASSERT_TRUE(cInput::IsDown(cInput::LeftButton) && cInput::IsDown(cInput::RightButton));
            cLinuxMain_Tablet::PenPressed = true;
            cLinuxMain_Tablet::EraserUsed = true;
            cInput::AddEvent(new cKeyMouseEvent(cKeyMouseEvent::Button, cInput::RightButton, false));
            cInput::AddEvent(new cKeyMouseEvent(cKeyMouseEvent::Button, cInput::MiddleButton, true));
        });
    EXPECT_EQ(records, (std::vector<std::string>{"94 up", "pen up", "93 up"}));
    EXPECT_FALSE(cLinuxMain_Tablet::PenPressed);
    EXPECT_FALSE(cLinuxMain_Tablet::EraserUsed);
    EXPECT_FALSE(cInput::IsDown(cInput::LeftButton));
}

TEST(cShellFrame, NestedFramesRunUntilThePredicateHolds)
{
    SHELL_NEEDS_DISPLAY();
    shelltest::ProgramFolder folder;
    shelltest::Run& run = Current();
    static int asked = 0;
    int framesBefore = -1, framesAfterTrue = -1, framesAfterNested = -1, maxDepth = 0;
    bool ourEventFirst = false;
    run.OnFrame = [&](int frame, const cRect&)
    {
        maxDepth = std::max(maxDepth, run.Depth);
        if (frame != 2) return;
        ProcessRenderCycle(nullptr, nullptr); // returns at once
        framesBefore = run.Frames;
        while (gtk_events_pending())
            gtk_main_iteration();
        GdkEvent* e = gdk_event_new(GDK_DELETE);
        e->any.window = static_cast<GdkWindow*>(g_object_ref(cLinuxMain_Window->window));
        gdk_event_put(e);
        gdk_event_free(e);
        ProcessRenderCycle([](BaseWidget*) { return true; }, nullptr);
        framesAfterTrue = run.Frames;
        GdkEvent* first = gdk_event_peek();
        ourEventFirst = first && first->type == GDK_DELETE; // no event was handled
        if (first) gdk_event_free(first);
        asked = 0;
        ProcessRenderCycle([](BaseWidget*) { return ++asked > 3; }, nullptr);
        framesAfterNested = run.Frames;
    };
    int closes = 0;
    run.OnClose = [&]
    {
        closes++;
        return true;
    };
    EXPECT_EQ(shelltest::RunShell(), 0);
    EXPECT_EQ(framesBefore, 2);
    EXPECT_EQ(framesAfterTrue, 2);
    EXPECT_TRUE(ourEventFirst);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(framesAfterNested, 5) << "three nested frames";
    EXPECT_EQ(maxDepth, 2);
    // The delete event was handled inside the nested frames: they are whole
    // frames, so the close request was honoured there.
    EXPECT_EQ(closes, 1);
}

TEST(cShellFrame, PointerNudgeEveryFifthOfASecondAfterPenUse)
{
    // A server of its own: on a shared one another program's window over
    // this one takes the warp's motion.
    testkit::OwnXvfb x;
    if (x.Display.empty()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", x.Display.c_str(), 1);
    ASSERT_TRUE(shelltest::InitGtk()) << "cannot open the private display";
    shelltest::ProgramFolder folder;
    shelltest::Run& run = Current();
    GdkDisplay* display = nullptr;
    run.OnInit = [&]
    {
        display = gdk_display_get_default();
        gtk_window_move(GTK_WINDOW(cLinuxMain_Window), 300, 300);
        cTimer::SetClockSource(FakeClock);
    };
    // Phase 1 waits for an active window; then the stamp is set with the
    // pointer outside the window (nothing clears it), then inside.
    int phase = 0, stampFrame = 0;
    std::vector<float> stamps; // the stamp seen by each frame after it was set
    float t0 = 0;
    int px = -1, py = -1, motions = 0;
    std::vector<float> insideStamps;
    run.OnFrame = [&](int frame, const cRect&)
    {
        g_Now += 0.0625; // the next frame's clock step, exact in binary
        ASSERT_LT(frame, 400);
        if (phase == 0)
        {
            FocusX(cLinuxMain_Window->window);
            if (!cPause::GetSystemPause() && gtk_window_is_active(GTK_WINDOW(cLinuxMain_Window)))
            {
                gdk_display_warp_pointer(display, gdk_screen_get_default(), 1200, 1000);
                phase = 1;
            }
            return;
        }
        if (phase == 1)
        {
            // Wait for the warp's events, then stamp.
            if (frame < stampFrame + 3 || stampFrame == 0)
            {
                if (stampFrame == 0) stampFrame = frame;
                return;
            }
            t0 = cTimer::GetTimeSec();
            cLinuxMain_EndTabletTimeSec = t0;
            stampFrame = frame;
            phase = 2;
            return;
        }
        if (phase == 2)
        {
            stamps.push_back(cLinuxMain_EndTabletTimeSec);
            if (stamps.size() == 9)
            {
                gdk_display_get_pointer(display, nullptr, &px, &py, nullptr);
                gdk_display_warp_pointer(display, gdk_screen_get_default(), 700, 600); // inside the window
                phase = 3;
                stampFrame = frame;
            }
            return;
        }
        if (phase == 3)
        {
            if (frame < stampFrame + 3) return;
            TakeRecords(&motions); // drop the warp's own motion
            cLinuxMain_EndTabletTimeSec = cTimer::GetTimeSec();
            phase = 4;
            return;
        }
        if (phase == 4)
        {
            insideStamps.push_back(cLinuxMain_EndTabletTimeSec);
            if (insideStamps.size() == 6)
            {
                TakeRecords(&motions);
                cMain_Quit();
            }
        }
    };
    EXPECT_EQ(shelltest::RunShell(), 0);
    cTimer::SetClockSource(nullptr);
    ASSERT_EQ(stamps.size(), 9u);
    // Frames 1-4 after the stamp see it unchanged (the nudge fires after the
    // frame where 0.25 s >= 0.2 s had passed); then it is renewed every 4
    // frames (0.25 s) while nothing clears it.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(stamps[i], t0) << i;
    for (int i = 4; i < 8; i++)
        EXPECT_EQ(stamps[i], t0 + 0.25f) << i;
    EXPECT_EQ(stamps[8], t0 + 0.5f);
    EXPECT_EQ(px, 1200) << "the pointer went back";
    EXPECT_EQ(py, 1000);
    // Inside the window the nudge's own motion clears the stamp.
    ASSERT_EQ(insideStamps.size(), 6u);
    EXPECT_NE(insideStamps[3], -1);
    EXPECT_EQ(insideStamps[5], -1);
    EXPECT_GE(motions, 1) << "the warp made a motion record";
}

TEST(cShellFrame, FullScreenFollowsTheSettingUnderAWindowManager)
{
    testkit::OwnXvfb x;
    if (x.Display.empty()) GTEST_SKIP() << "no Xvfb";
    testkit::OwnOpenbox wm;
    const testkit::OwnOpenbox::Result started = wm.Start(x.Display);
    if (started == testkit::OwnOpenbox::NotInstalled) GTEST_SKIP() << "openbox is not installed";
    ASSERT_EQ(started, testkit::OwnOpenbox::Managing) << "openbox did not take the screen";
    setenv("DISPLAY", x.Display.c_str(), 1);
    ASSERT_TRUE(shelltest::InitGtk()) << "cannot open the private display";

    shelltest::ProgramFolder folder;
    shelltest::Run& run = Current();
    auto isFull = []
    { return (gdk_window_get_state(cLinuxMain_Window->window) & GDK_WINDOW_STATE_FULLSCREEN) != 0; };
    int step = 0, since = 0;
    std::vector<std::string> seen;
    run.OnFrame = [&](int frame, const cRect&)
    {
        ASSERT_LT(frame, 600) << "stuck at step " << step;
        cSettings* s = cSettings::GetInstance();
        since++;
        switch (step)
        {
        case 0:
            s->FullScreen = true;
            step = 1;
            since = 0;
            break;
        case 1: // the shell asked once; the window manager obeyed
            if (!isFull()) break;
            seen.push_back("full");
            gtk_window_unfullscreen(GTK_WINDOW(cLinuxMain_Window)); // behind the shell's back
            step = 2;
            since = 0;
            break;
        case 2: // the setting still agrees with the shell's flag: no second request
            if (isFull() || since < 15) break;
            seen.push_back("left alone");
            s->FullScreen = true; // setting it again changes nothing
            step = 3;
            since = 0;
            break;
        case 3:
            if (since < 10) break;
            seen.push_back(isFull() ? "full again" : "still windowed");
            cLinuxMain_FullScreen = false; // let the next frame ask again
            step = 4;
            break;
        case 4:
            if (!isFull()) break;
            seen.push_back("full");
            cLinuxMain_UnfullScreen();
            seen.push_back(s->FullScreen ? "setting kept" : "setting cleared");
            step = 5;
            break;
        case 5:
            if (isFull()) break;
            seen.push_back("windowed");
            cMain_Quit();
            step = 6;
            break;
        }
    };
    EXPECT_EQ(shelltest::RunShell(), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"full", "left alone", "still windowed", "full",
                                              "setting cleared", "windowed"}));
}
