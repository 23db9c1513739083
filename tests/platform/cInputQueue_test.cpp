// The record queue and the query state that taking a record updates: order,
// refusals, press times, the double-click lifetime, discarding, synthetic
// button releases, and draining a long queue. Each case runs in a fresh
// process, so the module state starts at load values.
#include <gtest/gtest.h>

#include <vector>

#include "core/cTimer.h"
#include "platform/cInput.h"
#include "tests/platform/cInputTestKit.h"

using namespace quorl;
using namespace inputtest;

namespace
{
double g_Now = 500.0;
double FakeClock()
{
    return g_Now;
}

// The application clock at a fixed time: two frames 2.5 s apart.
void StartClock()
{
    cTimer::SetClockSource(FakeClock);
    cTimer::Reset();
    cTimer::Acquire();
    g_Now += 2.5;
    cTimer::Acquire();
}
} // namespace

TEST(cInputQueue, TakingAppliesPositionDeltaAndWheel)
{
    cInput::AddEvent(NewMove(10, 20, 1, -2));
    cInput::AddEvent(NewWheel(99, 50, 60));
    cInput::AddEvent(new cKeyMouseEvent(cKeyMouseEvent::Button, 52, true)); // a key: no effect

    cInputEvent* e = cInput::GetEvent();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(cInput::GetMousePosition(), cVec2(10, 20));
    EXPECT_EQ(cInput::GetMouseDelta(), cVec2(1, -2));
    EXPECT_EQ(cInput::GetWheelDelta(), 0.0f);
    delete e;

    e = cInput::GetEvent();
    EXPECT_EQ(cInput::GetWheelDelta(), -1.0f);
    EXPECT_EQ(cInput::GetMousePosition(), cVec2(10, 20)); // a wheel step does not move the pointer
    EXPECT_EQ(cInput::GetMouseDelta(), cVec2(0, 0));
    delete e;

    e = cInput::GetEvent();
    EXPECT_EQ(ToRec(e), Button(52, true));
    EXPECT_EQ(cInput::GetWheelDelta(), 0.0f);
    EXPECT_FALSE(cInput::IsDown(52)); // keys answer from the keyboard snapshot
    delete e;

    // An empty queue still resets the per-record values.
    cInput::AddEvent(NewWheel(98, 0, 0));
    delete cInput::GetEvent();
    EXPECT_EQ(cInput::GetWheelDelta(), 1.0f);
    EXPECT_EQ(cInput::GetEvent(), nullptr);
    EXPECT_EQ(cInput::GetWheelDelta(), 0.0f);
}

TEST(cInputQueue, DoubleClickLastsOneRecordButtonStaysDown)
{
    cKeyMouseEvent* press = NewButton(93, true, 5, 5);
    press->IsDoubleClick = true;
    cInput::AddEvent(press);
    cInput::AddEvent(NewMove(6, 5, 1, 0));
    cInput::AddEvent(NewButton(93, false, 7, 8));

    delete cInput::GetEvent();
    EXPECT_TRUE(cInput::IsDoubleClick());
    EXPECT_TRUE(cInput::IsDown(93));
    EXPECT_EQ(cInput::GetMousePosition(), cVec2(5, 5));
    delete cInput::GetEvent();
    EXPECT_FALSE(cInput::IsDoubleClick());
    EXPECT_TRUE(cInput::IsDown(93));
    delete cInput::GetEvent();
    EXPECT_FALSE(cInput::IsDown(93));
    EXPECT_EQ(cInput::GetMousePosition(), cVec2(7, 8)); // a release sets the position too
}

TEST(cInputQueue, IsDownRangeAndButtons)
{
    for (int code : {94, 95, 96, 97})
        cInput::AddEvent(NewButton(code, true));
    Drain();
    for (int code : {94, 95, 96, 97})
        EXPECT_TRUE(cInput::IsDown(code)) << code;
    EXPECT_FALSE(cInput::IsDown(93));
    for (int code : {-1, 98, 99, 100, 1000})
        EXPECT_FALSE(cInput::IsDown(code)) << code;
    for (int code = 0; code < 93; code++)
        EXPECT_FALSE(cInput::IsDown(code)) << code;
}

TEST(cInputQueue, PressTimesInApplicationTime)
{
    StartClock();
    const float now = cTimer::GetTimeSec();
    ASSERT_GT(now, 0.0f);
    EXPECT_EQ(cInput::GetDownTimeSec(47), 0.0f);
    cInput::AddEvent(NewButton(47, true));
    EXPECT_EQ(cInput::GetDownTimeSec(47), now);
    g_Now += 1;
    cTimer::Acquire();
    cInput::AddEvent(NewButton(47, false)); // a release keeps the time
    EXPECT_EQ(cInput::GetDownTimeSec(47), now);
    cInput::AddEvent(NewWheel(99, 0, 0)); // a wheel step counts as a press
    cInput::AddEvent(NewButton(95, true));
    EXPECT_EQ(cInput::GetDownTimeSec(99), cTimer::GetTimeSec());
    EXPECT_EQ(cInput::GetDownTimeSec(95), cTimer::GetTimeSec());
    cInput::AddEvent(NewMove(1, 1, 0, 0));
    EXPECT_EQ(cInput::GetDownTimeSec(-1), 0.0f);
    EXPECT_EQ(cInput::GetDownTimeSec(100), 0.0f);
    cTimer::SetClockSource(nullptr);
}

TEST(cInputQueue, RefusedCodesAreNotQueued)
{
    cInput::AddEvent(nullptr);
    cInput::AddEvent(NewButton(100, true));
    cInput::AddEvent(NewButton(-5, true));
    cInput::AddEvent(NewButton(99, false));                                        // in range: kept
    cKeyMouseEvent* ch = new cKeyMouseEvent(cKeyMouseEvent::Character, -1, false); // not a button change
    ch->Char = 97;
    cInput::AddEvent(ch);
    EXPECT_EQ(Drain(), (std::vector<Rec>{Button(99, false), CharRec(-1, 97)}));
    EXPECT_EQ(cInput::GetDownTimeSec(99), 0.0f);
}

TEST(cInputQueue, FreeEventsEmptiesAndReleasesButtonsKeepsPosition)
{
    cInput::AddEvent(NewButton(93, true, 3, 4));
    cInput::AddEvent(NewButton(95, true, 3, 4));
    Drain();
    ASSERT_TRUE(cInput::IsDown(93));
    cInput::AddEvent(NewMove(9, 9, 1, 1));
    cInput::AddEvent(new cPenEvent);
    cInput::FreeEvents();
    EXPECT_EQ(cInput::GetEvent(), nullptr);
    EXPECT_FALSE(cInput::IsDown(93));
    EXPECT_FALSE(cInput::IsDown(95));
    EXPECT_EQ(cInput::GetMousePosition(), cVec2(3, 4));
    EXPECT_TRUE(cLinuxMain_GetEvents()->Count() == 0);
    cInput::FreeEvents(); // on an empty queue too
    cInput::AddEvent(NewMove(1, 2, 0, 0));
    EXPECT_EQ(Drain(), (std::vector<Rec>{MoveRec(1, 2, 0, 0)}));
}

TEST(cInputQueue, SendMouseUpEventsInCodeOrderAtThePointer)
{
    cInput::AddEvent(NewButton(95, true, 1, 1));
    cInput::AddEvent(NewButton(93, true, 1, 1));
    cInput::AddEvent(NewMove(20, 30, 0, 0));
    Drain();
    cInput::SendMouseUpEvents();
    EXPECT_FALSE(cInput::IsDown(93)); // cleared at once, before the release is taken
    EXPECT_EQ(Drain(), (std::vector<Rec>{Button(93, false, 20, 30), Button(95, false, 20, 30)}));
    cInput::SendMouseUpEvents();
    EXPECT_EQ(cInput::GetEvent(), nullptr);
}

TEST(cInputQueue, PositionAcquireIsASnapshot)
{
    cInput::AddEvent(NewMove(4, 5, 0, 0));
    Drain();
    const cVec2& copy = cInput::GetMousePositionAcquire();
    EXPECT_EQ(copy, cVec2(4, 5));
    cInput::AddEvent(NewMove(6, 7, 0, 0));
    Drain();
    EXPECT_EQ(copy, cVec2(4, 5));
    EXPECT_EQ(cInput::GetMousePositionAcquire(), cVec2(6, 7));
}

TEST(cInputQueue, LongQueueKeepsArrivalOrderAndNewestIsLast)
{
    // Interleaved adds and takes across the compaction point: order holds and
    // the shared list always ends with the newest record.
    int next = 0, expected = 0;
    for (int round = 0; round < 40; round++)
    {
        for (int i = 0; i < 300; i++)
        {
            cInput::AddEvent(NewMove(static_cast<float>(next++), 0, 0, 0));
            cList<cInputEvent*>* list = cLinuxMain_GetEvents();
            ASSERT_GT(list->Count(), 0);
            const cKeyMouseEvent* last = cInputEvent_As<cKeyMouseEvent>((*list)[list->Count() - 1]);
            ASSERT_NE(last, nullptr);
            ASSERT_EQ(last->MousePos.x, static_cast<float>(next - 1));
        }
        for (int i = 0; i < 200; i++)
        {
            cInputEvent* e = cInput::GetEvent();
            ASSERT_NE(e, nullptr);
            ASSERT_EQ(cInputEvent_As<cKeyMouseEvent>(e)->MousePos.x, static_cast<float>(expected++));
            delete e;
        }
    }
    while (cInputEvent* e = cInput::GetEvent())
    {
        ASSERT_EQ(cInputEvent_As<cKeyMouseEvent>(e)->MousePos.x, static_cast<float>(expected++));
        delete e;
    }
    EXPECT_EQ(expected, next);
    EXPECT_EQ(cLinuxMain_GetEvents()->Count(), 0);
}

TEST(cInputQueue, OtherKindsChangeNoQueryState)
{
    cInput::AddEvent(NewMove(1, 2, 3, 4));
    Drain();
    cPenEvent* pen = new cPenEvent;
    pen->Pos = cVec2(50, 50);
    cInput::AddEvent(pen);
    cInput::AddEvent(new cTouchEvent(7, 0, cVec2(9, 9))); // phase 0: no gesture either
    std::vector<Rec> got = Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Device, 2);
    EXPECT_EQ(got[1], TouchRec(7, 0, 9, 9));
    EXPECT_EQ(cInput::GetMousePosition(), cVec2(1, 2));
    EXPECT_EQ(cInput::GetMouseDelta(), cVec2(0, 0));
}
