// The stroke test's state machine as a table of event scripts: each step
// calls one slot of the widget (the pointer set through the input queue, Alt
// held through the key query) and states what the slot answers and the stroke
// afterwards. Headless: without the window the dialog keys open nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/Main.h"
#include "app/Tests.h"
#include "platform/cInput.h"
#include "platform/cInputEvent.h"
#include "platform/cSettings.h"

using namespace quorl;

namespace
{
bool s_Alt = false;
// Stands in for the widget's key query once SetUp installs it: it answers true only for code 49,
// and only while s_Alt is set, so every other key reads as up and Alt steps change nothing else.
bool FakeKeyDown(int code)
{
    return code == 49 && s_Alt;
}

// Moves the pointer the way the widget sees it, through the input queue; the event is taken back
// out with GetEvent and deleted at once, so no event stays queued for later steps.
void PointerAt(float x, float y)
{
    auto* move = new cKeyMouseEvent(cKeyMouseEvent::Move, -1, false);
    move->MousePos = cVec2(x, y);
    cInput::AddEvent(move);
    delete cInput::GetEvent();
}

// What one step does; the fields a, x, y and p are read as each member's comment says, and the
// rest are ignored.
enum Op
{
    Down,      // button or key down: a = code
    Up,        // release: a = code
    Move,      // pointer to (x, y), then OnMouseMove
    PenDown,   // a = 1 for the eraser end, pressure p
    PenMove,   // to (x, y) with pressure p
    PenUp,     //
    TouchDown, // id a at (x, y)
    TouchMove, // id a to (x, y)
    TouchUp,   // id a
    Alt        // a = 1 holds Alt, 0 releases it
};

// Any stays in the check for pen, touch and Alt steps, whose slots return nothing, and also marks
// a step whose answer the script does not check.
enum Handled
{
    No = 0,
    Yes = 1,
    Any = 2 // the slot answers nothing
};

// One row of a script: the call, then the state the widget must be in after it.
struct Step
{
    Op op;
    int a;
    float x, y, p;
    Handled handled;
    // The stroke after the step.
    int points;
    // Checked only when the stroke has at least one point.
    float lastWidth; // -1: not checked
    // -1 when no mouse button holds a stroke, as on a fresh widget.
    int mouseButton;
    bool pen, eraser;
    int touches;
};

struct Script
{
    const char* name;
    std::vector<Step> steps;
};

// Widths as stored, already times g_Scale; the setup test pins MouseWidth * g_Scale to 4.5 and
// TouchWidth * g_Scale to 6.0.
const float Mouse = 4.5f, Touch = 6.0f;
// The expected pen width for pressure p: linear from 0.1 at p = 0 to 22 at p = 1, times 1.5. For
// example, p = 0.5 gives (10.95 + 0.1) * 1.5 = 16.575.
float Pen(float p)
{
    return (p * (22.0f - 0.1f) + 0.1f) * 1.5f;
}

std::vector<Script> Scripts()
{
    const float full = Pen(1), half = Pen(0.5f), none = Pen(0);
    // Each row reads {op, a, x, y, p, handled, points, lastWidth, mouseButton, pen, eraser,
    // touches}; a script starts from a cleared widget with Alt released and the pointer at the
    // origin.
    return {
        {"mouse stroke, then finished",
         {{Move, 0, 10, 20, 0, No, 0, -1, -1, false, false, 0},
          {Down, 93, 0, 0, 0, Yes, 1, Mouse, 93, false, false, 0},
          {Move, 0, 11, 21, 0, Yes, 2, Mouse, 93, false, false, 0},
          {Move, 0, 12, 22, 0, Yes, 3, Mouse, 93, false, false, 0},
          {Up, 93, 0, 0, 0, Yes, 3, Mouse, -1, false, false, 0},
          {Move, 0, 13, 23, 0, No, 3, Mouse, -1, false, false, 0},
          {Up, 93, 0, 0, 0, No, 3, -1, -1, false, false, 0}}},
        {"during a mouse stroke other buttons and keys are handled and ignored",
         {{Down, 95, 0, 0, 0, Yes, 1, Mouse, 95, false, false, 0},
          {Down, 93, 0, 0, 0, Yes, 1, Mouse, 95, false, false, 0},
          {Down, 0, 0, 0, 0, Yes, 1, Mouse, 95, false, false, 0},
          {Up, 93, 0, 0, 0, Yes, 1, Mouse, 95, false, false, 0},
          {Move, 0, 5, 5, 0, Yes, 2, Mouse, 95, false, false, 0},
          {Up, 95, 0, 0, 0, Yes, 2, Mouse, -1, false, false, 0}}},
        {"the wheel and unlisted keys start nothing",
         {{Down, 98, 0, 0, 0, No, 0, -1, -1, false, false, 0},
          {Down, 99, 0, 0, 0, No, 0, -1, -1, false, false, 0},
          {Down, 0, 0, 0, 0, No, 0, -1, -1, false, false, 0},
          {Up, 93, 0, 0, 0, No, 0, -1, -1, false, false, 0}}},
        {"pen stroke with pressure, then finished",
         {{PenDown, 0, 1, 2, 0.5f, Any, 1, half, -1, true, false, 0},
          {PenMove, 0, 2, 3, 1.0f, Any, 2, full, -1, true, false, 0},
          {PenMove, 0, 3, 4, 0.0f, Any, 3, none, -1, true, false, 0},
          {PenUp, 0, 0, 0, 0, Any, 3, none, -1, false, false, 0},
          {PenMove, 0, 4, 5, 1.0f, Any, 3, none, -1, false, false, 0}}},
        {"eraser stroke",
         {{PenDown, 1, 1, 2, 1.0f, Any, 1, full, -1, false, true, 0},
          {PenMove, 0, 2, 3, 0.5f, Any, 2, half, -1, false, true, 0},
          {PenUp, 0, 0, 0, 0, Any, 2, half, -1, false, false, 0}}},
        {"pen down with Alt held records nothing, its moves neither",
         {{Down, 93, 0, 0, 0, Yes, 1, Mouse, 93, false, false, 0},
          {Up, 93, 0, 0, 0, Yes, 1, Mouse, -1, false, false, 0},
          {Alt, 1, 0, 0, 0, Any, 1, Mouse, -1, false, false, 0},
          {PenDown, 0, 1, 2, 1.0f, Any, 1, Mouse, -1, false, false, 0},
          {PenMove, 0, 2, 3, 1.0f, Any, 1, Mouse, -1, false, false, 0},
          {Alt, 0, 0, 0, 0, Any, 1, Mouse, -1, false, false, 0}}},
        {"pen down during a mouse stroke drops it; the later release is not handled",
         {{Down, 93, 0, 0, 0, Yes, 1, Mouse, 93, false, false, 0},
          {Move, 0, 1, 1, 0, Yes, 2, Mouse, 93, false, false, 0},
          {PenDown, 0, 7, 8, 0.0f, Any, 1, none, -1, true, false, 0},
          {Up, 93, 0, 0, 0, No, 1, none, -1, true, false, 0},
          {Move, 0, 2, 2, 0, No, 1, none, -1, true, false, 0}}},
        {"a mouse press during a pen stroke is not handled and starts nothing",
         {{PenDown, 0, 1, 1, 1.0f, Any, 1, full, -1, true, false, 0},
          {Down, 93, 0, 0, 0, No, 1, full, -1, true, false, 0},
          {Down, 0, 0, 0, 0, No, 1, full, -1, true, false, 0},
          {Up, 93, 0, 0, 0, No, 1, full, -1, true, false, 0}}},
        {"command keys act during every kind of stroke without ending it",
         {{Down, 93, 0, 0, 0, Yes, 1, Mouse, 93, false, false, 0},
          {Down, 14, 0, 0, 0, Yes, 1, Mouse, 93, false, false, 0},
          {Down, 57, 0, 0, 0, Yes, 1, Mouse, 93, false, false, 0},
          {Down, 60, 0, 0, 0, Yes, 1, Mouse, 93, false, false, 0},
          {Down, 66, 0, 0, 0, Yes, 1, Mouse, 93, false, false, 0},
          {Down, 67, 0, 0, 0, Yes, 1, Mouse, 93, false, false, 0},
          {Down, 70, 0, 0, 0, Yes, 1, Mouse, 93, false, false, 0},
          {Up, 93, 0, 0, 0, Yes, 1, Mouse, -1, false, false, 0},
          {PenDown, 1, 1, 1, 0.0f, Any, 1, none, -1, false, true, 0},
          {Down, 14, 0, 0, 0, Yes, 1, none, -1, false, true, 0},
          {Down, 67, 0, 0, 0, Yes, 1, none, -1, false, true, 0},
          {PenMove, 0, 2, 2, 0.0f, Any, 2, none, -1, false, true, 0}}},
        {"touch: the first contact clears, a second appends, ups keep the points",
         {{Down, 93, 0, 0, 0, Yes, 1, Mouse, 93, false, false, 0},
          {Up, 93, 0, 0, 0, Yes, 1, Mouse, -1, false, false, 0},
          {TouchDown, 5, 10, 10, 0, Any, 1, Touch, -1, false, false, 1},
          {TouchDown, 6, 20, 20, 0, Any, 2, Touch, -1, false, false, 2},
          {TouchMove, 6, 21, 21, 0, Any, 3, Touch, -1, false, false, 2},
          {TouchMove, 9, 30, 30, 0, Any, 3, Touch, -1, false, false, 2},
          {Down, 93, 0, 0, 0, No, 3, Touch, -1, false, false, 2},
          {TouchUp, 5, 0, 0, 0, Any, 3, Touch, -1, false, false, 1},
          {TouchUp, 9, 0, 0, 0, Any, 3, Touch, -1, false, false, 1},
          {TouchUp, 6, 0, 0, 0, Any, 3, Touch, -1, false, false, 0},
          {TouchDown, 7, 1, 1, 0, Any, 1, Touch, -1, false, false, 1}}},
        {"touch is ignored during pen, eraser and mouse strokes",
         {{PenDown, 0, 1, 1, 0.0f, Any, 1, none, -1, true, false, 0},
          {TouchDown, 5, 10, 10, 0, Any, 1, none, -1, true, false, 0},
          {PenUp, 0, 0, 0, 0, Any, 1, none, -1, false, false, 0},
          {Down, 94, 0, 0, 0, Yes, 1, Mouse, 94, false, false, 0},
          {TouchDown, 5, 10, 10, 0, Any, 1, Mouse, 94, false, false, 0}}},
    };
}

// The widget is one shared instance, so each script and each test starts by clearing it and by
// swapping its key query for FakeKeyDown.
class StrokeScripts : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        StrokeTest::IsKeyDown = FakeKeyDown;
        s_Alt = false;
        StrokeTest::GetInstance()->Clear();
        // So no pointer position left by an earlier test or script lands in the first recorded
        // point.
        PointerAt(0, 0);
    }
    // Puts the real key query back, so later tests see real input.
    void TearDown() override { StrokeTest::IsKeyDown = cInput::IsDown; }
};
} // namespace

TEST_F(StrokeScripts, EveryScriptGivesTheExpectedStroke)
{
    for (const Script& script : Scripts())
    {
        // The fixture's own SetUp runs once per test; calling it again gives each script a fresh
        // widget. On the first script it simply runs twice.
        SetUp();
        StrokeTest& t = *StrokeTest::GetInstance();
        int index = 0;
        for (const Step& s : script.steps)
        {
            SCOPED_TRACE(std::string(script.name) + ", step " + std::to_string(index++));
            // Only the slots that return a value overwrite this, so the check below skips pen,
            // touch and Alt steps.
            int handled = Any;
            switch (s.op)
            {
            case Down:
                handled = t.OnButtonDown(s.a);
                break;
            case Up:
                handled = t.OnButtonUp(s.a);
                break;
            case Move:
                PointerAt(s.x, s.y);
                handled = t.OnMouseMove();
                break;
            case PenDown:
                t.OnPenDown(s.a == 1, cVec2(s.x, s.y), s.p);
                break;
            case PenMove:
                t.OnPenMove(cVec2(s.x, s.y), cVec2(0, 0), s.p);
                break;
            case PenUp:
                t.OnPenUp();
                break;
            case TouchDown:
                t.OnTouchDown(s.a, cVec2(s.x, s.y));
                break;
            case TouchMove:
                t.OnTouchMove(s.a, cVec2(s.x, s.y), cVec2(0, 0));
                break;
            case TouchUp:
                t.OnTouchUp(s.a);
                break;
            case Alt:
                s_Alt = s.a == 1;
                break;
            }
            if (s.handled != Any)
            {
                EXPECT_EQ(handled, s.handled);
            }
            // Points and Widths grow together. ASSERT stops the script on a count mismatch, before
            // the width check reads index points - 1.
            ASSERT_EQ(t.Points.Count(), s.points);
            ASSERT_EQ(t.Widths.Count(), s.points);
            if (s.points > 0 && s.lastWidth >= 0)
            {
                EXPECT_FLOAT_EQ(t.Widths[s.points - 1], s.lastWidth);
            }
            EXPECT_EQ(t.MouseButton, s.mouseButton);
            EXPECT_EQ(t.PenDown, s.pen);
            EXPECT_EQ(t.EraserDown, s.eraser);
            // The ids and the positions are parallel lists, one entry per contact that is down.
            EXPECT_EQ(t.TouchIds.Count(), s.touches);
            EXPECT_EQ(t.TouchPositions.Count(), s.touches);
        }
    }
}

// The first touch after a mouse stroke clears it: the two mouse points give way to (1, 2), then
// (5, 6) is appended, and the move of id 4 appends (7, 8) as point 2.
TEST_F(StrokeScripts, PointsAreThePointerAndTheContactPositions)
{
    StrokeTest& t = *StrokeTest::GetInstance();
    PointerAt(10, 20);
    t.OnButtonDown(93);
    PointerAt(11.5f, 22);
    t.OnMouseMove();
    ASSERT_EQ(t.Points.Count(), 2);
    EXPECT_EQ(t.Points[0].x, 10);
    EXPECT_EQ(t.Points[0].y, 20);
    EXPECT_EQ(t.Points[1].x, 11.5f);
    t.OnButtonUp(93);

    t.OnTouchDown(3, cVec2(1, 2));
    t.OnTouchDown(4, cVec2(5, 6));
    t.OnTouchMove(4, cVec2(7, 8), cVec2(2, 2));
    EXPECT_EQ(t.TouchPositions[1].x, 7);
    EXPECT_EQ(t.Points[2].y, 8);
    // Lifting id 3 removes its id and its position together, so id 4 moves to index 0 and keeps
    // the moved position (7, 8). The stroke's points stay.
    t.OnTouchUp(3);
    ASSERT_EQ(t.TouchIds.Count(), 1);
    EXPECT_EQ(t.TouchIds[0], 4);
    EXPECT_EQ(t.TouchPositions[0].x, 7);
}

// Toggling twice brings FullScreen back to its starting value, whatever that was.
TEST_F(StrokeScripts, KeyOneZeroesTheOptionAndEnterTogglesFullScreen)
{
    StrokeTest& t = *StrokeTest::GetInstance();
    cSettings* s = cSettings::GetInstance();
    s->Option = 7;
    const bool full = s->FullScreen;
    EXPECT_TRUE(t.OnButtonDown(14));
    EXPECT_EQ(s->Option, 0);
    EXPECT_TRUE(t.OnButtonDown(39));
    EXPECT_EQ(s->FullScreen, !full);
    EXPECT_TRUE(t.OnButtonDown(39));
    EXPECT_EQ(s->FullScreen, full);
}

// The widths are stored in scaled units, so each width is checked times g_Scale. Pen(0) and Pen(1)
// are pinned here so the helper stays in step with PenMinWidth and PenMaxWidth.
TEST(StrokeTestSetup, TuningValuesAndTheSingleton)
{
    StrokeTest* t = StrokeTest::GetInstance();
    EXPECT_EQ(t, StrokeTest::GetInstance());
    EXPECT_FLOAT_EQ(t->PenMinWidth, 0.1f);
    EXPECT_FLOAT_EQ(t->PenMaxWidth, 22.0f);
    EXPECT_FLOAT_EQ(t->MouseWidth * g_Scale, 4.5f);
    EXPECT_FLOAT_EQ(t->TouchWidth * g_Scale, 6.0f);
    EXPECT_FLOAT_EQ(t->TouchRadius * g_Scale, 30.0f);
    EXPECT_FLOAT_EQ(t->LineStep, 35.0f);
    EXPECT_FLOAT_EQ(t->Margin, 40.0f);
    EXPECT_EQ(t->MouseButton, -1);
    EXPECT_FLOAT_EQ(Pen(0), 0.15f);
    EXPECT_FLOAT_EQ(Pen(1), 33.0f);
}
