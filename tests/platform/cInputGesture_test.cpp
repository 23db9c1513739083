// The touch gesture recogniser: gesture records stand in the queue ahead of
// the touch record that caused them; two contacts give scale and angle.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cInput.h"
#include "tests/platform/cInputTestKit.h"

using namespace quorl;
using namespace inputtest;

namespace
{
void Touch(int id, int phase, float x, float y)
{
    cInput::AddEvent(new cTouchEvent(id, phase, cVec2(x, y)));
}
const int One = cGestureType::OneFinger, Two = cGestureType::TwoFingers;
const int GDown = 1, GMove = 2, GUp = 3; // gesture phases
const int TDown = 1, TUp = 2, TMove = 3; // touch phases
} // namespace

TEST(cInputGesture, OneContactLifeCycle)
{
    Touch(1, TDown, 100, 100);
    Touch(1, TMove, 110, 105);
    Touch(1, TUp, 110, 105);
    EXPECT_EQ(Drain(),
              (std::vector<Rec>{GestureRec(One, GDown, 100, 100), TouchRec(1, TDown, 100, 100),
                                GestureRec(One, GMove, 110, 105, 10, 5), TouchRec(1, TMove, 110, 105),
                                GestureRec(One, GUp), TouchRec(1, TUp, 110, 105)}));
    // The state was reset: a new contact starts a new one-finger drag.
    Touch(9, TDown, 1, 2);
    EXPECT_EQ(Drain(), (std::vector<Rec>{GestureRec(One, GDown, 1, 2), TouchRec(9, TDown, 1, 2)}));
}

TEST(cInputGesture, TwoFingersScaleAndAngle)
{
    Touch(1, TDown, 0, 0);
    Drain();
    Touch(2, TDown, 10, 0);
    EXPECT_EQ(Drain(), (std::vector<Rec>{GestureRec(One, GUp), GestureRec(Two, GDown, 5, 0),
                                         TouchRec(2, TDown, 10, 0)}));
    Touch(2, TMove, 0, 10);
    EXPECT_EQ(Drain(),
              (std::vector<Rec>{GestureRec(Two, GMove, 0, 5, -5, 5, 1, 90), TouchRec(2, TMove, 0, 10)}));
    // Doubling the distance gives 4: squared lengths are compared.
    Touch(2, TMove, 0, 20);
    EXPECT_EQ(Drain(),
              (std::vector<Rec>{GestureRec(Two, GMove, 0, 10, 0, 5, 4, 0), TouchRec(2, TMove, 0, 20)}));
    // Moving the first contact stores it as the first position.
    Touch(1, TMove, 0, 10);
    EXPECT_EQ(Drain(),
              (std::vector<Rec>{GestureRec(Two, GMove, 0, 15, 0, 5, 0.25f, 0), TouchRec(1, TMove, 0, 10)}));
}

TEST(cInputGesture, CloseContactsGiveNoScaleOrAngle)
{
    Touch(1, TDown, 0, 0);
    Touch(2, TDown, 0.5f, 0);
    Drain();
    Touch(2, TMove, 0, 30);
    std::vector<Rec> got = Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], GestureRec(Two, GMove, 0, 15, -0.25f, 15, 1, 0));
}

TEST(cInputGesture, FirstLiftingHandsOverToTheSecond)
{
    Touch(1, TDown, 0, 0);
    Touch(2, TDown, 10, 0);
    Touch(2, TMove, 20, 0);
    Drain();
    Touch(1, TUp, 0, 0);
    EXPECT_EQ(Drain(), (std::vector<Rec>{GestureRec(Two, GUp), GestureRec(One, GDown, 20, 0),
                                         TouchRec(1, TUp, 0, 0)}));
    Touch(2, TMove, 25, 3); // now a one-finger drag measured from B
    EXPECT_EQ(Drain(), (std::vector<Rec>{GestureRec(One, GMove, 25, 3, 5, 3), TouchRec(2, TMove, 25, 3)}));
    Touch(2, TUp, 25, 3);
    EXPECT_EQ(Drain(), (std::vector<Rec>{GestureRec(One, GUp), TouchRec(2, TUp, 25, 3)}));
}

TEST(cInputGesture, SecondLiftingKeepsTheFirst)
{
    Touch(1, TDown, 4, 4);
    Touch(2, TDown, 10, 0);
    Drain();
    Touch(2, TUp, 10, 0);
    EXPECT_EQ(Drain(), (std::vector<Rec>{GestureRec(Two, GUp), GestureRec(One, GDown, 4, 4),
                                         TouchRec(2, TUp, 10, 0)}));
    // The centre was cleared; a fresh second contact starts from the new pair.
    Touch(3, TDown, 8, 4);
    EXPECT_EQ(Drain(), (std::vector<Rec>{GestureRec(One, GUp), GestureRec(Two, GDown, 6, 4),
                                         TouchRec(3, TDown, 8, 4)}));
}

TEST(cInputGesture, IgnoredContactsAndPhases)
{
    Touch(1, TDown, 0, 0);
    Touch(2, TDown, 10, 0);
    Drain();
    // A third contact, unknown ids and phases 0 and 4 make no gesture records;
    // their touch records are still queued.
    Touch(3, TDown, 50, 50);
    Touch(3, TMove, 60, 60);
    Touch(3, TUp, 60, 60);
    Touch(7, TUp, 0, 0);
    Touch(1, 0, 1, 1);
    Touch(1, 4, 1, 1);
    std::vector<Rec> got = Drain();
    ASSERT_EQ(got.size(), 6u);
    for (const Rec& r : got)
        EXPECT_EQ(r.Device, 1) << r;

    // Before any contact: moves and ups of unknown ids are ignored.
    Touch(1, TUp, 0, 0);
    Touch(2, TUp, 0, 0);
    Drain();
    Touch(5, TMove, 3, 3);
    Touch(5, TUp, 3, 3);
    EXPECT_EQ(Drain(), (std::vector<Rec>{TouchRec(5, TMove, 3, 3), TouchRec(5, TUp, 3, 3)}));
}

TEST(cInputGesture, OtherKindsPassUntouched)
{
    cInput::AddEvent(NewMove(1, 1, 0, 0));
    cInput::AddEvent(new cPenEvent);
    EXPECT_EQ(Drain().size(), 2u);
}
