// The keyboard step as a function of two snapshots and the system time:
// character records of newly pressed keys, the repeat schedule, modifiers,
// and the per-frame step without a window (every key up).
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "core/cTimer.h"
#include "platform/cInput.h"
#include "tests/platform/cInputTestKit.h"

using namespace quorl;

namespace
{
using Recs = std::vector<std::pair<int, int>>; // (Code, Char)

const int A = 52, B = 53, S = 70, Ctrl = 48, Alt = 49, BackSpace = 25, Tab = 26, Left = 36;

// A snapshot with the given keys down; letters type their lower-case byte.
cInput::KeyboardState Keys(std::initializer_list<int> down)
{
    cInput::KeyboardState k;
    for (int code = A; code <= 77; code++)
        k.Char[code] = 'a' + (code - A);
    for (int code : down)
        k.Down[code] = true;
    return k;
}

// Runs steps over a sequence of snapshots, keeping the timers between them.
class Keyboard
{
  public:
    cList<float> Timers;
    cInput::KeyboardState Kept;

    Keyboard() { Timers.SetCount(cInput::CodeCount, 0.0f); }

    Recs Step(const cInput::KeyboardState& cur, float now)
    {
        cList<cInput::CharRecord> out;
        cInput::StepKeyboard(Kept, cur, now, &Timers, &out);
        Kept = cur;
        Recs r;
        for (int i = 0; i < out.Count(); i++)
            r.push_back({out[i].Code, out[i].Char});
        return r;
    }
};
} // namespace

TEST(cInputKeyboard, RepeatScheduleAfterAPress)
{
    Keyboard kb;
    EXPECT_EQ(kb.Step(Keys({A}), 10.0f), (Recs{{-1, 'a'}}));
    EXPECT_FLOAT_EQ(kb.Timers[A], 10.4f);
    EXPECT_EQ(kb.Step(Keys({A}), 10.2f), Recs{});
    EXPECT_EQ(kb.Step(Keys({A}), 10.41f), (Recs{{-1, 'a'}}));
    EXPECT_NEAR(kb.Timers[A], 10.44f, 1e-5f);
    EXPECT_EQ(kb.Step(Keys({A}), 10.53f), (Recs{{-1, 'a'}, {-1, 'a'}, {-1, 'a'}}));
    EXPECT_NEAR(kb.Timers[A], 10.56f, 1e-5f);
    // A frame whose time stands still (a system pause) makes nothing.
    EXPECT_EQ(kb.Step(Keys({A}), 10.53f), Recs{});
    // A step exactly at the due time fires.
    const float due = kb.Timers[A];
    EXPECT_EQ(kb.Step(Keys({A}), due), (Recs{{-1, 'a'}}));
    // The release stops it for good.
    EXPECT_EQ(kb.Step(Keys({}), 20.0f), Recs{});
    EXPECT_EQ(kb.Timers[A], 0.0f);
    EXPECT_EQ(kb.Step(Keys({}), 30.0f), Recs{});
}

TEST(cInputKeyboard, OnlyTheLowestNewKeyGetsARecord)
{
    Keyboard kb;
    EXPECT_EQ(kb.Step(Keys({B, A}), 1.0f), (Recs{{-1, 'a'}}));
    EXPECT_EQ(kb.Timers[B], 0.0f);
    EXPECT_EQ(kb.Step(Keys({B, A}), 1.41f), (Recs{{-1, 'a'}})); // B never repeats
}

TEST(cInputKeyboard, ASecondKeyStopsTheFirstForGood)
{
    Keyboard kb;
    kb.Step(Keys({A}), 1.0f);
    EXPECT_EQ(kb.Step(Keys({A}), 1.41f).size(), 1u);
    EXPECT_EQ(kb.Step(Keys({A, S}), 1.5f), (Recs{{-1, 's'}}));
    EXPECT_EQ(kb.Timers[A], 0.0f);
    EXPECT_EQ(kb.Step(Keys({A}), 2.5f), Recs{}); // S released: A does not resume
    EXPECT_EQ(kb.Step(Keys({A}), 5.0f), Recs{});
}

TEST(cInputKeyboard, ModifiersCarryTheKeyCode)
{
    Keyboard kb;
    kb.Step(Keys({Ctrl}), 1.0f);
    EXPECT_EQ(kb.Step(Keys({Ctrl, A}), 2.0f), (Recs{{A, -1}}));
    EXPECT_EQ(kb.Step(Keys({Ctrl, A}), 2.41f), (Recs{{A, -1}}));
    // Releasing Control ends the repeat although A stays down.
    EXPECT_EQ(kb.Step(Keys({A}), 2.45f), Recs{});
    EXPECT_EQ(kb.Step(Keys({A}), 4.0f), Recs{});

    Keyboard alt;
    EXPECT_EQ(alt.Step(Keys({Alt, 54}), 1.0f), (Recs{{54, -1}})); // Alt+C
    EXPECT_EQ(alt.Step(Keys({54}), 1.1f), Recs{});
    EXPECT_EQ(alt.Timers[54], 0.0f);
}

TEST(cInputKeyboard, ClassesDecideWhatARecordCarries)
{
    const struct
    {
        std::initializer_list<int> Down;
        Recs Want;
    } cases[] = {
        {{BackSpace}, {{BackSpace, -1}}},
        {{47, BackSpace}, {{BackSpace, -1}}}, // Shift changes nothing for editing keys
        {{Tab}, {{Tab, -1}}},
        {{29}, {{29, -1}}},
        {{Left}, {{Left, -1}}},
        {{39}, {}}, // Enter
        {{0}, {}},  // Esc
        {{1}, {}},  // F1
        {{78}, {}}, // keypad 0
        {{92}, {}}, // keypad decimal
        {{47}, {}}, // Shift alone
        {{39, A}, {{-1, 'a'}}},
        {{50}, {{-1, -1}}}, // Space with no byte in this snapshot
    };
    for (const auto& c : cases)
    {
        Keyboard kb;
        EXPECT_EQ(kb.Step(Keys(c.Down), 1.0f), c.Want) << *c.Down.begin();
    }
}

TEST(cInputKeyboard, HighBytesAreSigned)
{
    Keyboard kb;
    cInput::KeyboardState k = Keys({A});
    k.Char[A] = static_cast<signed char>(0xE9);
    EXPECT_EQ(kb.Step(k, 1.0f), (Recs{{-1, -23}}));
}

TEST(cInputKeyboard, SnapshotClearAndCopy)
{
    cInput::KeyboardState k = Keys({A, 92});
    EXPECT_EQ(k.Down.Count(), 93);
    EXPECT_EQ(k.Char.Count(), 93);
    cInput::KeyboardState copy;
    copy = k;
    EXPECT_TRUE(copy.Down[92]);
    EXPECT_EQ(copy.Char[A], 'a');
    k.Clear();
    EXPECT_FALSE(k.Down[A]);
    EXPECT_EQ(k.Char[A], -1);
    EXPECT_TRUE(copy.Down[A]); // the copy owns its lists
}

TEST(cInputKeyboard, WithoutAWindowEveryKeyReadsUp)
{
    cInput::KeyboardState k = Keys({A, 47});
    EXPECT_TRUE(cInput::AcquireKeyboard(&k));
    for (int code = 0; code < 93; code++)
    {
        EXPECT_FALSE(k.Down[code]) << code;
        EXPECT_EQ(k.Char[code], -1) << code;
    }
    cInput::Acquire();
    EXPECT_EQ(cInput::GetEvent(), nullptr);
    EXPECT_FALSE(cInput::IsDown(47));
    EXPECT_FALSE(cInput::IsDownAcquire(47));
    EXPECT_FALSE(cInput::IsDownAcquire(93));
    EXPECT_FALSE(cInput::IsDownAcquire(98));
}
