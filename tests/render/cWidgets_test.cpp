// The widget manager with recording widgets fed through the real input queue:
// ids and slot reuse, raising, routing (captured first, then top down, where it
// stops), broadcasts, frees and raises asked for inside a dispatch, capture,
// the hot-widget walk, the tooltip delay on a stepped clock and the drawing
// order. Run under ASan, so a widget touched after its delete fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/cTimer.h"
#include "platform/cInput.h"
#include "platform/cInputEvent.h"
#include "render/cWidget.h"

using namespace quorl;

namespace
{

std::vector<std::string> g_Log;
int g_Alive = 0;

// Writes each call as "name:Call args" and answers as configured.
class Rec : public cWidget
{
  public:
    std::string Name;
    bool TakeButtons = false;
    bool TakeMoves = false;
    bool Hot = false;
    int Cursor = -1; // -1: OnSetCursor answers false
    const char* ToolTip = nullptr;
    bool Dead = false;
    std::function<void(Rec*)> OnDown;   // run inside OnButtonDown
    std::function<void(Rec*)> OnDelete; // run inside the destructor

    explicit Rec(const char* name) : Name(name) { g_Alive++; }
    ~Rec() override
    {
        if (OnDelete) OnDelete(this);
        g_Alive--;
        Log("Deleted");
    }

    void Log(const std::string& what) { g_Log.push_back(Name + ":" + what); }

    bool OnButtonDown(int code) override
    {
        Log("Down " + std::to_string(code));
        if (OnDown) OnDown(this);
        return TakeButtons;
    }
    bool OnButtonUp(int code) override
    {
        Log("Up " + std::to_string(code));
        return TakeButtons;
    }
    bool OnMouseMove() override
    {
        const bool base = cWidget::OnMouseMove();
        Log(std::string("Move") + (base ? " captured" : ""));
        return base || TakeMoves;
    }
    bool OnChar(int ch, int code) override
    {
        Log("Char " + std::to_string(ch) + " " + std::to_string(code));
        return cWidget::OnChar(ch, code);
    }
    void OnTouchDown(int id, const cVec2&) override { Log("TouchDown " + std::to_string(id)); }
    void OnTouchMove(int id, const cVec2&, const cVec2&) override { Log("TouchMove " + std::to_string(id)); }
    void OnTouchUp(int id) override { Log("TouchUp " + std::to_string(id)); }
    void OnGestureDown(cGestureType::Enum type, const cVec2&) override
    {
        Log("GestureDown " + std::to_string(type));
    }
    void OnGestureMove(const cVec2&, const cVec2&, float angle, float) override
    {
        Log("GestureMove " + std::to_string((int)angle));
    }
    void OnGestureUp() override { Log("GestureUp"); }
    void OnPenDown(bool eraser, const cVec2&, float) override { Log(eraser ? "PenDown eraser" : "PenDown"); }
    void OnPenMove(const cVec2&, const cVec2&, float p) override
    {
        Log("PenMove " + std::to_string((int)(p * 10)));
    }
    void OnPenUp() override { Log("PenUp"); }
    void OnRender() override { Log("Render"); }
    bool IsDead() override { return Dead; }
    bool IsHot(bool found) override
    {
        Log(std::string("IsHot ") + (found ? "1" : "0"));
        return Hot;
    }
    bool OnSetCursor(cInput::Cursor::Enum* shape) override
    {
        Log("SetCursor");
        if (Cursor < 0) return false;
        *shape = static_cast<cInput::Cursor::Enum>(Cursor);
        return true;
    }
    bool OnSetToolTip(cStr* text, const cTheme**) override
    {
        if (!ToolTip) return false;
        *text = ToolTip;
        return true;
    }
    void OnBringToFront() override { Log("Front"); }
};

// Widgets of this class all live in one block, so one made after another was
// deleted takes its address whatever the allocator would do. The block has
// room for a test's subclass with a few members of its own.
class InOneBlock : public Rec
{
  public:
    explicit InOneBlock(const char* name) : Rec(name) {}
    static void* operator new(size_t size)
    {
        alignas(std::max_align_t) static unsigned char s_Block[sizeof(Rec) + 4 * sizeof(void*)];
        EXPECT_LE(size, sizeof s_Block);
        return s_Block;
    }
    static void operator delete(void*) {}
};

// What a panel does when it closes the widget it owns: takes it back, then deletes it.
void Close(Rec* widget)
{
    cWidgets::FreeWidget(widget, false);
    delete widget;
}

void Key(int code, bool pressed)
{
    cInput::AddEvent(new cKeyMouseEvent(cKeyMouseEvent::Button, code, pressed));
}

void Move(float x, float y)
{
    cKeyMouseEvent* e = new cKeyMouseEvent(cKeyMouseEvent::Move, -1, false);
    e->MousePos = cVec2(x, y);
    cInput::AddEvent(e);
}

void Pen(int phase, float pressure)
{
    cPenEvent* e = new cPenEvent();
    e->Phase = phase;
    e->Pressure = pressure;
    cInput::AddEvent(e);
}

// The log lines with the given call name after the colon, in order.
std::vector<std::string> Calls(const std::string& call)
{
    std::vector<std::string> out;
    for (const std::string& s : g_Log)
    {
        const size_t colon = s.find(':');
        if (s.compare(colon + 1, call.size(), call) == 0) out.push_back(s);
    }
    return out;
}

// The lines of one widget's calls with the given name, in order.
std::vector<std::string> CallsOf(const std::string& widget, const std::string& call)
{
    std::vector<std::string> out;
    for (const std::string& s : Calls(call))
        if (s.compare(0, widget.size() + 1, widget + ":") == 0) out.push_back(s);
    return out;
}

using Lines = std::vector<std::string>;

class cWidgetsTest : public ::testing::Test
{
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        cWidgets::ReleaseCapture();
        cWidgets::FreeAll();
        // Slot lists keep their length after frees: empty them so ids start at slot 0.
        for (int l = 0; l < cWidgets::LayerCount; l++)
        {
            cWidgets::s_Layers[l].Clear();
            cWidgets::s_FreeSlots[l].Clear();
        }
        cWidgets::s_ToolTipBlock = nullptr;
        cInput::FreeEvents();
        g_Log.clear();
    }
    // Registers a new recording widget.
    static Rec* Add(const char* name, int layer)
    {
        Rec* r = new Rec(name);
        EXPECT_GE(cWidgets::AddWidget(r, layer), 0);
        return r;
    }
};

} // namespace

TEST_F(cWidgetsTest, IdsAndFailures)
{
    Rec a("a");
    EXPECT_EQ(cWidgets::AddWidget(nullptr, 0), -1);
    EXPECT_EQ(cWidgets::AddWidget(&a, 33), -1);
    EXPECT_EQ(cWidgets::AddWidget(&a, -1), -1);
    EXPECT_EQ(cWidgets::AddWidget(&a, 2), 131072);
    Rec b("b");
    EXPECT_EQ(cWidgets::AddWidget(&b, 2), 131073);
    EXPECT_EQ(cWidgets::GetWidget(131073), &b);
    EXPECT_EQ(cWidgets::GetWidgetID(&b), 131073);
    EXPECT_EQ(cWidgets::GetWidgetLayer(&b), 2);

    Rec stranger("s");
    for (int id : {-1, 33 << 16, 131074, 1})
        EXPECT_EQ(cWidgets::GetWidget(id), nullptr) << id;
    EXPECT_EQ(cWidgets::GetWidgetID(&stranger), -1);
    EXPECT_EQ(cWidgets::GetWidgetID(nullptr), -1);
    EXPECT_EQ(cWidgets::GetWidgetLayer(&stranger), -1);
    cWidgets::FreeWidget(&stranger, true); // unregistered: nothing happens
    EXPECT_EQ(&cWidgets::GetLayer(40), &cWidgets::GetLayer(0));
    EXPECT_EQ(&cWidgets::GetLayerOrder(-3), &cWidgets::GetLayerOrder(0));
    EXPECT_EQ(&cWidgets::GetLayerFreeSlots(33), &cWidgets::GetLayerFreeSlots(0));

    cWidgets::FreeWidget(131073, false);
    EXPECT_EQ(cWidgets::GetWidget(131073), nullptr);
    cWidgets::FreeWidget(&a, false);
}

TEST_F(cWidgetsTest, FreedSlotsAreReusedMostRecentFirst)
{
    Rec* a = Add("a", 0);
    Rec* b = Add("b", 0);
    Add("c", 0);
    cWidgets::FreeWidget(b, false);
    cWidgets::FreeWidget(a, false);
    EXPECT_EQ(g_Alive, 3); // freed without deletion: back with the caller
    EXPECT_EQ(cWidgets::AddWidget(a, 0), 0);
    EXPECT_EQ(cWidgets::AddWidget(b, 0), 1);
    EXPECT_EQ(cWidgets::AddWidget(new Rec("d"), 0), 3);
    const cList<int>& order = cWidgets::GetLayerOrder(0);
    ASSERT_EQ(order.Count(), 4);
    EXPECT_EQ(std::vector<int>(order.Data(), order.Data() + 4), (std::vector<int>{2, 0, 1, 3}));
}

TEST_F(cWidgetsTest, LayerHoldsAtMost65536Slots)
{
    Rec w("w");
    for (int i = 0; i < cWidgets::SlotCount; i++)
        ASSERT_EQ(cWidgets::AddWidget(&w, 4), (4 << 16) | i);
    EXPECT_EQ(cWidgets::AddWidget(&w, 4), -1);
    EXPECT_EQ(cWidgets::GetLayer(4).Count(), cWidgets::SlotCount);
    EXPECT_EQ(cWidgets::GetLayerOrder(4).Count(), cWidgets::SlotCount);
    EXPECT_EQ(cWidgets::GetWidget(5 << 16), nullptr); // nothing spilled into the next layer
    cWidgets::FreeWidget((4 << 16) | 17, false);
    EXPECT_EQ(cWidgets::AddWidget(&w, 4), (4 << 16) | 17); // a freed slot can be taken again
    // Emptied directly: freeing 65536 slots one by one is quadratic.
    cWidgets::s_Layers[4].Clear();
    cWidgets::s_Order[4].Clear();
    cWidgets::s_FreeSlots[4].Clear();
}

TEST_F(cWidgetsTest, BringToFrontMovesAndNotifies)
{
    Rec* a = Add("a", 0);
    Add("b", 0);
    Rec* c = Add("c", 0);
    cWidgets::BringToFront(a);
    const cList<int>& order = cWidgets::GetLayerOrder(0);
    EXPECT_EQ(std::vector<int>(order.Data(), order.Data() + 3), (std::vector<int>{1, 2, 0}));
    cWidgets::BringToFront(0); // already on top: same order, still told
    EXPECT_EQ(std::vector<int>(order.Data(), order.Data() + 3), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(g_Log, (Lines{"a:Front", "a:Front"}));

    g_Log.clear();
    cWidgets::FreeWidget(c, false);
    cWidgets::BringToFront(2); // a free slot: nothing
    cWidgets::BringToFront(-1);
    cWidgets::BringToFront(7);
    cWidgets::BringToFront(c); // unregistered
    EXPECT_TRUE(g_Log.empty());
    delete c;
}

TEST_F(cWidgetsTest, KeysStopAtTheFirstTakerPensReachEveryone)
{
    Add("a0", 0);
    Add("b0", 0);
    Rec* m = Add("m5", 5);
    Add("t32", 32);
    Key(10, true);
    cWidgets::HandleInputEvents();
    EXPECT_EQ(Calls("Down"), (Lines{"t32:Down 10", "m5:Down 10", "b0:Down 10", "a0:Down 10"}));

    g_Log.clear();
    m->TakeButtons = true;
    Key(10, false);
    Pen(cPenEvent::Down, 0.5f);
    Pen(cPenEvent::Move, 0.5f);
    Pen(cPenEvent::Up, 0);
    Pen(7, 0); // an unknown phase calls nothing
    cWidgets::HandleInputEvents();
    EXPECT_EQ(Calls("Up"), (Lines{"t32:Up 10", "m5:Up 10"}));
    EXPECT_EQ(Calls("Pen"),
              (Lines{"t32:PenDown", "m5:PenDown", "b0:PenDown", "a0:PenDown", "t32:PenMove 5", "m5:PenMove 5",
                     "b0:PenMove 5", "a0:PenMove 5", "t32:PenUp", "m5:PenUp", "b0:PenUp", "a0:PenUp"}));
}

TEST_F(cWidgetsTest, RecordKindsReachTheirHandlers)
{
    Add("w", 3);
    cKeyMouseEvent* ch = new cKeyMouseEvent(cKeyMouseEvent::Character, 17, false);
    ch->Char = 'q';
    cInput::AddEvent(ch);
    cGestureEvent* gd = new cGestureEvent(cGestureType::Zoom, cGestureEvent::Down);
    cInput::AddEvent(gd);
    cGestureEvent* gm = new cGestureEvent(cGestureType::Zoom, cGestureEvent::Move);
    gm->Angle = 30;
    cInput::AddEvent(gm);
    cInput::AddEvent(new cGestureEvent(cGestureType::Zoom, cGestureEvent::Up));
    // A record holds its type as an int: one that names no gesture reaches the handler as it is.
    cInput::AddEvent(new cGestureEvent(9, cGestureEvent::Down));
    cInput::AddEvent(new cGestureEvent(-1, cGestureEvent::Down));
    // Types 0 and 4 and an unknown device reach nobody, and are deleted all the same.
    cInput::AddEvent(new cKeyMouseEvent(0, 5, true));
    cInput::AddEvent(new cKeyMouseEvent(4, 5, true));
    cKeyMouseEvent* odd = new cKeyMouseEvent(cKeyMouseEvent::Button, 5, true);
    odd->Device = 7;
    cInput::AddEvent(odd);
    Move(3, 4);
    cWidgets::HandleInputEvents();
    EXPECT_EQ(Calls("Char"), (Lines{"w:Char 113 17"}));
    EXPECT_EQ(Calls("Gesture"), (Lines{"w:GestureDown 4", "w:GestureMove 30", "w:GestureUp",
                                       "w:GestureDown 9", "w:GestureDown -1"}));
    EXPECT_EQ(Calls("Down"), Lines{});
    EXPECT_EQ(Calls("Move"), (Lines{"w:Move"}));
    EXPECT_EQ(cInput::GetMousePosition(), cVec2(3, 4)); // taken through GetEvent
    EXPECT_EQ(cInput::GetEvent(), nullptr);

    // Touch records also feed the gesture recogniser; their own phases map 1 down, 3 move, 2 up.
    g_Log.clear();
    cInput::AddEvent(new cTouchEvent(4, cTouchEvent::Down, cVec2(1, 1)));
    cInput::AddEvent(new cTouchEvent(4, cTouchEvent::Move, cVec2(2, 1)));
    cInput::AddEvent(new cTouchEvent(4, cTouchEvent::Up, cVec2(2, 1)));
    cWidgets::HandleInputEvents();
    EXPECT_EQ(Calls("Touch"), (Lines{"w:TouchDown 4", "w:TouchMove 4", "w:TouchUp 4"}));
}

TEST_F(cWidgetsTest, CaptureIsOfferedFirstAndEndsWithItsWidget)
{
    Rec* low = Add("low", 0);
    Rec* high = Add("high", 1);
    low->OnDown = [](Rec*) { cWidgets::SetCapture(); };
    high->OnDown = [](Rec*) {}; // declines, so low is reached
    Key(cInput::LeftButton, true);
    Move(1, 1);
    cWidgets::HandleInputEvents();
    EXPECT_TRUE(cWidgets::IsCaptured(low));
    EXPECT_TRUE(cWidgets::IsCaptured(cWidgets::GetWidgetID(low)));
    EXPECT_FALSE(cWidgets::IsCaptured(high));
    // The move went to the captured widget first, which consumed it by default.
    EXPECT_EQ(Calls("Move"), (Lines{"low:Move captured"}));

    // Another widget cannot take the capture while it is held.
    g_Log.clear();
    high->OnDown = [](Rec*) { cWidgets::SetCapture(); };
    cWidgets::SetCapture(high);
    cWidgets::SetCapture(cWidgets::GetWidgetID(high));
    Key(30, true);
    cWidgets::HandleInputEvents();
    EXPECT_EQ(Calls("Down"), (Lines{"low:Down 30", "high:Down 30"}));
    EXPECT_TRUE(cWidgets::IsCaptured(low));

    cWidgets::ReleaseCapture();
    EXPECT_FALSE(cWidgets::IsCaptured());
    cWidgets::SetCapture(low);
    cWidgets::FreeWidget(low, false); // freeing ends the capture
    EXPECT_FALSE(cWidgets::IsCaptured());
    EXPECT_EQ(cWidgets::AddWidget(low, 0), 0);
    cWidgets::SetCapture(low);
    low->Dead = true; // and so does dying
    cWidgets::HandleInputEvents();
    EXPECT_FALSE(cWidgets::IsCaptured());
    EXPECT_EQ(cWidgets::GetWidget(0), nullptr);

    // A bogus id blocks every other capture until released.
    cWidgets::SetCapture(123456);
    EXPECT_TRUE(cWidgets::IsCaptured());
    EXPECT_FALSE(cWidgets::IsCaptured(high));
    cWidgets::SetCapture(high);
    EXPECT_FALSE(cWidgets::IsCaptured(high));
}

TEST_F(cWidgetsTest, SelfFreeDuringDispatch)
{
    Rec* keeps = Add("keeps", 0);
    keeps->OnDown = [](Rec* self) { cWidgets::FreeWidget(self, true); };
    Key(1, true);
    Key(2, true);
    cWidgets::HandleInputEvents();
    // Deleted only when the dispatch ended, so it saw both records.
    EXPECT_EQ(g_Log, (Lines{"keeps:IsHot 0", "keeps:Down 1", "keeps:Down 2", "keeps:Deleted"}));
    EXPECT_EQ(g_Alive, 0);

    // Without deletion the free is immediate: the second record finds nobody.
    g_Log.clear();
    Rec* leaves = Add("leaves", 0);
    leaves->OnDown = [](Rec* self) { cWidgets::FreeWidget(self, false); };
    Key(1, true);
    Key(2, true);
    cWidgets::HandleInputEvents();
    EXPECT_EQ(Calls("Down"), (Lines{"leaves:Down 1"}));
    EXPECT_EQ(cWidgets::GetWidgetID(leaves), -1);
    delete leaves;
}

TEST_F(cWidgetsTest, DeferredRequestsTouchOnlyTheWidgetTheyNamed)
{
    Rec* actor = Add("actor", 1);
    Rec* victim = Add("victim", 0);
    Rec* other = Add("other", 0);
    Rec* late = new Rec("late");
    // Inside one dispatch: free the victim with deletion twice and raise it,
    // then take it back without deletion and let a new widget take its slot.
    actor->OnDown = [&](Rec*)
    {
        const int id = cWidgets::GetWidgetID(victim);
        cWidgets::FreeWidget(id, true);
        cWidgets::FreeWidget(id, true);
        cWidgets::BringToFront(id);
        cWidgets::FreeWidget(other, true);
        cWidgets::BringToFront(other);
        cWidgets::FreeWidget(victim, false);
        EXPECT_EQ(cWidgets::AddWidget(late, 0), id);
    };
    Key(9, true);
    cWidgets::HandleInputEvents();
    // The slot now names another widget: nothing was deleted or raised there.
    EXPECT_EQ(cWidgets::GetWidget(0), late);
    EXPECT_EQ(Calls("Deleted"), (Lines{"other:Deleted"}));
    EXPECT_EQ(Calls("Front"), Lines{});
    EXPECT_EQ(g_Alive, 3); // actor, late, and victim back with the test
    delete victim;
}

// A destructor run by a free may free its own widget again without deletion
// or register a new widget: the slot is already free when the widget is
// deleted, so it goes on the free list once, and a new widget that takes it
// is not touched by what is left of the free.
TEST_F(cWidgetsTest, DestructorsFreeingOrRegisteringDuringAFree)
{
    enum How
    {
        Now,      // FreeWidget with deletion outside a dispatch
        Deferred, // asked twice inside a dispatch, carried out at its end
        Dead      // IsDead, freed at the start of the frame
    };
    struct Case
    {
        How how;
        bool registers; // else the destructor frees its widget without deletion
    } cases[] = {{Now, false}, {Deferred, false}, {Dead, false}, {Now, true}, {Deferred, true}, {Dead, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "how " << c.how << " registers " << c.registers);
        Reset();
        Rec* actor = Add("actor", 1);
        Rec* first = Add("first", 2);
        Rec* doomed = Add("doomed", 2);
        Add("last", 2);
        const int id = cWidgets::GetWidgetID(doomed);
        ASSERT_EQ(id, (2 << 16) | 1);
        Rec* newcomer = new Rec("newcomer");
        int newcomerID = -2;
        doomed->OnDelete = [&](Rec* self)
        {
            if (c.registers)
                newcomerID = cWidgets::AddWidget(newcomer, 2);
            else
                cWidgets::FreeWidget(self, false);
        };
        if (c.how == Now) cWidgets::FreeWidget(id, true);
        if (c.how == Deferred)
            actor->OnDown = [&](Rec*)
            {
                cWidgets::FreeWidget(id, true);
                cWidgets::FreeWidget(id, true);
            };
        if (c.how == Dead) doomed->Dead = true;
        Key(5, true);
        cWidgets::HandleInputEvents();

        EXPECT_EQ(Calls("Deleted"), Lines{"doomed:Deleted"});
        EXPECT_EQ(cWidgets::GetWidget(2 << 16), first);
        if (c.registers)
        {
            // The newcomer took the freed slot and kept it through the rest of the free.
            EXPECT_EQ(newcomerID, id);
            EXPECT_EQ(cWidgets::GetWidget(id), newcomer);
            EXPECT_EQ(cWidgets::GetLayerFreeSlots(2).Count(), 0);
            EXPECT_EQ(cWidgets::GetLayerOrder(2).Count(), 3);
            EXPECT_EQ(g_Alive, 4);
        }
        else
        {
            // One free entry: two new widgets get the old slot and then a fresh one.
            EXPECT_EQ(cWidgets::GetLayerFreeSlots(2).Count(), 1);
            EXPECT_EQ(cWidgets::AddWidget(newcomer, 2), id);
            Rec* next = new Rec("next");
            EXPECT_EQ(cWidgets::AddWidget(next, 2), (2 << 16) | 3);
            EXPECT_EQ(cWidgets::GetWidget(id), newcomer);
            EXPECT_EQ(g_Alive, 5);
        }
    }
}

TEST_F(cWidgetsTest, NestedWalkKeepsDeferredFreesForTheOuterEnd)
{
    Rec* actor = Add("actor", 1);
    Rec* victim = Add("victim", 0);
    bool aliveAfterNested = false;
    actor->OnDown = [&](Rec*)
    {
        cWidgets::FreeWidget(victim, true);
        cWidgets::Render(0); // a nested walk ends inside the outer one
        aliveAfterNested = cWidgets::GetWidget(0) == victim;
    };
    Key(9, true);
    cWidgets::HandleInputEvents();
    EXPECT_TRUE(aliveAfterNested);
    EXPECT_EQ(Calls("Deleted"), (Lines{"victim:Deleted"}));
    // The victim, below the actor, was still offered the record after its free was asked.
    EXPECT_EQ(Calls("Down"), (Lines{"actor:Down 9", "victim:Down 9"}));
}

// A modal widget runs nested frames from its own handler and answers IsDead
// once it closes: the nested frames keep it (and any other dead widget) until
// the outermost frame ends, so the handler never runs on a deleted widget.
TEST_F(cWidgetsTest, DeadWidgetsWaitForTheOutermostFrame)
{
    Rec* bystander = Add("bystander", 0);
    Rec* modal = Add("modal", 1);
    int nestedFrames = 0;
    modal->OnDown = [&](Rec* self)
    {
        bystander->Dead = true;
        for (int i = 0; i < 3; i++)
        {
            if (i == 1) self->Dead = true; // closed: the rest of the loop still runs
            cWidgets::HandleInputEvents();
            nestedFrames++;
        }
        self->Log("Closed"); // the widget is still there to run this
        EXPECT_EQ(cWidgets::GetWidget(0), bystander);
    };
    Key(9, true);
    cWidgets::HandleInputEvents();
    EXPECT_EQ(nestedFrames, 3);
    EXPECT_EQ(Calls("Closed"), (Lines{"modal:Closed"}));
    // Each deleted once, after the handler returned, in slot order.
    const Lines deleted = Calls("Deleted");
    EXPECT_EQ(deleted, (Lines{"bystander:Deleted", "modal:Deleted"}));
    EXPECT_LT(std::find(g_Log.begin(), g_Log.end(), "modal:Closed"),
              std::find(g_Log.begin(), g_Log.end(), "bystander:Deleted"));
    EXPECT_EQ(g_Alive, 0);
    EXPECT_EQ(cWidgets::s_ToFree.Count(), 0);
    EXPECT_EQ(cWidgets::GetLayerOrder(0).Count() + cWidgets::GetLayerOrder(1).Count(), 0);
}

// A widget freed from inside the hot walk is deleted only after the cursor
// and tooltip steps have asked the hot widget.
TEST_F(cWidgetsTest, FreesFromTheHotWalkWaitForTheEndOfTheFrame)
{
    Rec* a = Add("a", 0);
    Rec* hot = Add("hot", 5);
    hot->Hot = true;
    hot->Cursor = 6;
    hot->ToolTip = "tip";
    struct Freer : Rec
    {
        Rec* Victim;
        explicit Freer(Rec* victim) : Rec("freer"), Victim(victim) {}
        bool IsHot(bool found) override
        {
            Rec::IsHot(found);
            if (Victim) cWidgets::FreeWidget(Victim, true);
            Victim = nullptr;
            return false;
        }
    };
    cWidgets::AddWidget(new Freer(hot), 0); // below the hot widget: asked after it
    cWidgets::HandleInputEvents();
    EXPECT_EQ(g_Log, (Lines{"hot:IsHot 0", "freer:IsHot 1", "a:IsHot 1", "hot:SetCursor", "hot:Deleted"}));
    EXPECT_EQ(cWidgets::GetWidgetID(a), 0);
    EXPECT_EQ(g_Alive, 2);
}

TEST_F(cWidgetsTest, HotWidgetWalkAsksEveryoneAndCapturedFirst)
{
    Rec* a = Add("a", 0);
    Rec* b = Add("b", 2);
    Rec* c = Add("c", 7);
    a->Hot = b->Hot = true;
    b->Cursor = 6;
    cWidgets::HandleInputEvents();
    EXPECT_EQ(g_Log, (Lines{"c:IsHot 0", "b:IsHot 0", "a:IsHot 1", "b:SetCursor"}));

    g_Log.clear();
    cWidgets::SetCapture(a);
    c->Hot = true;
    cWidgets::HandleInputEvents();
    EXPECT_EQ(g_Log, (Lines{"a:IsHot 0", "c:IsHot 1", "b:IsHot 1", "a:SetCursor"}));

    g_Log.clear();
    a->Hot = false;
    cWidgets::HandleInputEvents();
    EXPECT_EQ(g_Log, (Lines{"a:IsHot 0", "c:IsHot 0", "b:IsHot 1", "c:SetCursor"}));
}

namespace
{
double g_Now = 1000;
double FakeClock()
{
    return g_Now;
}
// One frame of 0.25 s of application time, then the manager's frame step.
void Frame()
{
    g_Now += 0.25;
    cTimer::Acquire();
    cWidgets::HandleInputEvents();
}
} // namespace

TEST_F(cWidgetsTest, ToolTipDelayOnASteppedClock)
{
    cTimer::SetClockSource(FakeClock);
    cTimer::Acquire();
    Rec* offers = Add("offers", 0);
    Rec* silent = Add("silent", 0);
    Rec* second = Add("second", 0);
    offers->ToolTip = "first tip";
    second->ToolTip = "second tip";
    cWidgets::s_ToolTipLagSec = 1; // after a long time without tooltips
    cWidgets::s_ToolTipPos = cVec2(0, 0);

    offers->Hot = true;
    Move(40, 30);
    const float want[] = {0.75f, 0.5f, 0.25f, 0};
    for (float lag : want)
    {
        Frame();
        EXPECT_FLOAT_EQ(cWidgets::s_ToolTipLagSec, lag);
        EXPECT_STREQ(cWidgets::s_ToolTipStr.c_str(), lag > 0 ? "" : "first tip");
    }
    EXPECT_EQ(cWidgets::s_ToolTipPos, cVec2(40, 30)); // latched in the fourth frame

    // Straight to another offering widget: its text in the next frame, position
    // kept. The move is dispatched after the tooltip step of its own frame, so
    // the switch comes a frame later, when the pointer already reads (90, 10).
    Move(90, 10);
    Frame();
    EXPECT_EQ(cInput::GetMousePosition(), cVec2(90, 10));
    offers->Hot = false;
    second->Hot = true;
    Frame();
    EXPECT_EQ(cWidgets::s_ToolTipLagSec, 0.0f);
    EXPECT_STREQ(cWidgets::s_ToolTipStr.c_str(), "second tip");
    EXPECT_EQ(cWidgets::s_ToolTipPos, cVec2(40, 30));

    // Over a widget that offers none, the delay builds up again.
    second->Hot = false;
    silent->Hot = true;
    for (int i = 0; i < 3; i++)
        Frame();
    EXPECT_FLOAT_EQ(cWidgets::s_ToolTipLagSec, 0.75f);
    EXPECT_STREQ(cWidgets::s_ToolTipStr.c_str(), "");
    for (int i = 0; i < 5; i++)
        Frame();
    EXPECT_FLOAT_EQ(cWidgets::s_ToolTipLagSec, 1.0f); // clamped

    // A captured widget dragged while hot shows no tooltip until the pointer left it once.
    silent->Hot = false;
    offers->Hot = true;
    cWidgets::SetCapture(offers);
    for (int i = 0; i < 5; i++)
        Frame();
    EXPECT_EQ(cWidgets::s_ToolTipBlock, offers);
    EXPECT_FLOAT_EQ(cWidgets::s_ToolTipLagSec, 1.0f);
    cWidgets::ReleaseCapture();
    Frame(); // still over it: the block stays
    EXPECT_FLOAT_EQ(cWidgets::s_ToolTipLagSec, 1.0f);
    offers->Hot = false;
    Frame(); // left it: the block is lifted
    EXPECT_EQ(cWidgets::s_ToolTipBlock, nullptr);
    offers->Hot = true;
    Frame();
    EXPECT_FLOAT_EQ(cWidgets::s_ToolTipLagSec, 0.75f);
    cTimer::SetClockSource(nullptr);
}

TEST_F(cWidgetsTest, RenderDrawsBottomUpAndRunsDeferredRequests)
{
    Add("a0", 0);
    Add("b0", 0);
    Add("m9", 9);
    Rec* top = Add("t32", 32);
    cWidgets::BringToFront(cWidgets::GetWidgetID(top)); // outside any walk: at once
    g_Log.clear();
    cWidgets::Render(-1);
    EXPECT_EQ(g_Log, (Lines{"a0:Render", "b0:Render", "m9:Render", "t32:Render"}));
    g_Log.clear();
    cWidgets::Render(9);
    EXPECT_EQ(g_Log, (Lines{"m9:Render"}));

    // A request waiting from a walk is carried out even by a draw of no layer.
    g_Log.clear();
    cWidgets::s_CriticalSection++; // as inside a walk
    cWidgets::FreeWidget(top, true);
    cWidgets::s_CriticalSection--;
    ASSERT_EQ(cWidgets::s_ToFree.Count(), 1);
    cWidgets::Render(40);
    EXPECT_EQ(g_Log, (Lines{"t32:Deleted"}));
    EXPECT_EQ(cWidgets::s_ToFree.Count(), 0);

    // A widget that frees itself while drawn is deleted after the pass.
    g_Log.clear();
    struct SelfFreeing : Rec
    {
        SelfFreeing() : Rec("self") {}
        void OnRender() override
        {
            Rec::OnRender();
            cWidgets::FreeWidget(this, true);
        }
    };
    cWidgets::AddWidget(new SelfFreeing(), 9);
    cWidgets::Render(9);
    EXPECT_EQ(g_Log, (Lines{"m9:Render", "self:Render", "self:Deleted"}));
}

TEST_F(cWidgetsTest, FreeLayerAndFreeAllDelete)
{
    Add("a", 3);
    Add("b", 3);
    Rec* keep = Add("keep", 4);
    cWidgets::FreeLayer(3);
    EXPECT_EQ(g_Alive, 1);
    EXPECT_EQ(cWidgets::GetLayerOrder(3).Count(), 0);
    EXPECT_EQ(cWidgets::GetWidgetID(keep), 4 << 16);
    cWidgets::FreeLayer(33); // nothing
    cWidgets::FreeAll();
    EXPECT_EQ(g_Alive, 0);
}

// A destructor run by FreeLayer or FreeAll may register a new widget, in the
// layer being freed or in one still to come: the newcomer keeps its id, its
// place in the order list, and is drawn and offered input afterwards.
TEST_F(cWidgetsTest, FreeLayerAndFreeAllKeepWidgetsRegisteredByDestructors)
{
    struct Case
    {
        bool all;
        int layer; // where the destructor registers
    } cases[] = {{false, 3}, {true, 3}, {true, 2}, {true, 9}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "all " << c.all << " layer " << c.layer);
        Reset();
        Rec* doomed = Add("doomed", 3);
        Add("other", 3);
        Add("late", 9);
        Rec* newcomer = new Rec("newcomer");
        int id = -2;
        doomed->OnDelete = [&](Rec*) { id = cWidgets::AddWidget(newcomer, c.layer); };
        if (c.all)
            cWidgets::FreeAll();
        else
            cWidgets::FreeLayer(3);
        ASSERT_GE(id, 0);
        EXPECT_EQ(cWidgets::GetWidget(id), newcomer);
        EXPECT_EQ(g_Alive, c.all ? 1 : 2);
        const cList<int>& order = cWidgets::GetLayerOrder(c.layer);
        ASSERT_EQ(order.Count(), 1);
        EXPECT_EQ(order[0], id & 0xFFFF);
        g_Log.clear();
        Key(4, true);
        cWidgets::HandleInputEvents();
        cWidgets::Render(-1);
        EXPECT_EQ(Calls("Down"),
                  (c.all ? Lines{"newcomer:Down 4"} : Lines{"late:Down 4", "newcomer:Down 4"}));
        EXPECT_EQ(Calls("Render"),
                  (c.all ? Lines{"newcomer:Render"} : Lines{"newcomer:Render", "late:Render"}));
    }
}

// A destructor run by FreeLayer or FreeAll may free a later widget of the
// layer and register a newcomer that takes its slot at its very address: the
// newcomer is a new registration and is kept.
TEST_F(cWidgetsTest, FreeLayerAndFreeAllKeepANewcomerInTheSlotAndAtTheAddressOfAFreedWidget)
{
    for (bool all : {false, true})
    {
        SCOPED_TRACE(all ? "FreeAll" : "FreeLayer");
        Reset();
        Rec* first = Add("first", 3);
        Rec* later = new InOneBlock("later");
        const int laterID = cWidgets::AddWidget(later, 3);
        Rec* newcomer = nullptr;
        int id = -2;
        first->OnDelete = [&](Rec*)
        {
            cWidgets::FreeWidget(laterID, true);
            newcomer = new InOneBlock("newcomer");
            id = cWidgets::AddWidget(newcomer, 3);
        };
        if (all)
            cWidgets::FreeAll();
        else
            cWidgets::FreeLayer(3);
        ASSERT_EQ(newcomer, later);
        ASSERT_EQ(id, laterID);
        EXPECT_EQ(Calls("Deleted"), (Lines{"later:Deleted", "first:Deleted"}));
        EXPECT_EQ(g_Alive, 1);
        EXPECT_EQ(cWidgets::GetWidget(id), newcomer);
        const cList<int>& order = cWidgets::GetLayerOrder(3);
        EXPECT_EQ(std::vector<int>(order.Data(), order.Data() + order.Count()),
                  std::vector<int>{id & 0xFFFF});
        g_Log.clear();
        Key(4, true);
        cWidgets::HandleInputEvents();
        cWidgets::Render(-1);
        EXPECT_EQ(Calls("Down"), (Lines{"newcomer:Down 4"}));
        EXPECT_EQ(Calls("Render"), (Lines{"newcomer:Render"}));
    }
}

// Inside a walk a widget is freed with deletion, raised, or found dead by a
// nested frame, and so deferred; then its owner takes it back, deletes it and
// registers a newcomer that takes its slot at its very address. The deferred
// request names the registration that ended: the newcomer is not deleted, not
// raised, is offered the next records and drawn, and nobody else is touched.
// A dead newcomer is deleted once, by its own request.
TEST_F(cWidgetsTest, DeferredRequestsLeaveANewcomerAtTheFreedAddressAlone)
{
    enum Ask
    {
        Nothing,   // only the swap: the walk already running skips the newcomer
        Free,      // FreeWidget with deletion
        Raise,     // BringToFront
        Dead,      // answers IsDead in a nested frame
        DeadTwice, // and so does the newcomer, in a second nested frame
    };
    // Acts from its OnButtonDown (dispatch) or its OnRender (drawing), once.
    struct Actor : Rec
    {
        std::function<void()> Deed;
        Actor() : Rec("actor") {}
        bool OnButtonDown(int code) override
        {
            Rec::OnButtonDown(code);
            Act();
            return false;
        }
        void OnRender() override
        {
            Rec::OnRender();
            Act();
        }
        void Act()
        {
            std::function<void()> deed;
            deed.swap(Deed);
            if (deed) deed();
        }
    };
    struct Case
    {
        Ask ask;
        bool drawing; // the walk is Render(-1), else the dispatch of a key
    } cases[] = {{Nothing, false}, {Free, false}, {Free, true},       {Raise, false},   {Raise, true},
                 {Dead, false},    {Dead, true},  {DeadTwice, false}, {DeadTwice, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ask " << c.ask << " drawing " << c.drawing);
        Reset();
        Actor* actor = new Actor();
        ASSERT_EQ(cWidgets::AddWidget(actor, 1), 1 << 16);
        Rec* old = new InOneBlock("old");
        const int id = cWidgets::AddWidget(old, 0);
        Add("other", 0);
        const void* address = old;
        Rec* newcomer = nullptr;
        int newcomerID = -2;
        actor->Deed = [&]()
        {
            if (c.ask == Free) cWidgets::FreeWidget(old, true);
            if (c.ask == Raise) cWidgets::BringToFront(old);
            if (c.ask >= Dead)
            {
                old->Dead = true;
                cWidgets::HandleInputEvents();
            }
            cWidgets::FreeWidget(old, false);
            delete old;
            newcomer = new InOneBlock("newcomer");
            newcomerID = cWidgets::AddWidget(newcomer, 0);
            Add("late", 0);
            if (c.ask == DeadTwice)
            {
                newcomer->Dead = true;
                cWidgets::HandleInputEvents();
            }
        };
        if (c.drawing)
            cWidgets::Render(-1);
        else
        {
            Key(5, true);
            cWidgets::HandleInputEvents();
        }

        ASSERT_EQ(static_cast<const void*>(newcomer), address);
        ASSERT_EQ(newcomerID, id);
        EXPECT_EQ(cWidgets::s_ToFree.Count() + cWidgets::s_BringToFront.Count(), 0);
        EXPECT_EQ(Calls("Front"), Lines{});
        // Registered during the walk: not offered its record, not drawn in its pass.
        EXPECT_EQ(CallsOf("newcomer", "Down"), Lines{});
        EXPECT_EQ(CallsOf("newcomer", "Render"), Lines{});
        const cList<int>& order = cWidgets::GetLayerOrder(0);
        if (c.ask == DeadTwice)
        {
            EXPECT_EQ(Calls("Deleted"), (Lines{"old:Deleted", "newcomer:Deleted"}));
            EXPECT_EQ(cWidgets::GetWidget(id), nullptr);
            EXPECT_EQ(std::vector<int>(order.Data(), order.Data() + order.Count()), (std::vector<int>{1, 2}));
        }
        else
        {
            EXPECT_EQ(Calls("Deleted"), Lines{"old:Deleted"});
            EXPECT_EQ(cWidgets::GetWidget(id), newcomer);
            EXPECT_EQ(std::vector<int>(order.Data(), order.Data() + order.Count()),
                      (std::vector<int>{1, 0, 2}));
        }
        EXPECT_EQ(g_Alive, c.ask == DeadTwice ? 3 : 4);

        g_Log.clear();
        Key(6, true);
        cWidgets::HandleInputEvents();
        cWidgets::Render(-1);
        if (c.ask == DeadTwice)
        {
            EXPECT_EQ(Calls("Down"), (Lines{"actor:Down 6", "late:Down 6", "other:Down 6"}));
            EXPECT_EQ(Calls("Render"), (Lines{"other:Render", "late:Render", "actor:Render"}));
        }
        else
        {
            EXPECT_EQ(Calls("Down"),
                      (Lines{"actor:Down 6", "late:Down 6", "newcomer:Down 6", "other:Down 6"}));
            EXPECT_EQ(Calls("Render"),
                      (Lines{"other:Render", "newcomer:Render", "late:Render", "actor:Render"}));
        }
    }
}

namespace
{
// Armed, it registers a widget in layer 5 when asked IsDead, once: the dead
// pass then goes on over changed lists.
struct Registers : Rec
{
    bool Armed = false;
    Registers() : Rec("registers") {}
    bool IsDead() override
    {
        if (Armed) cWidgets::AddWidget(new Rec("extra"), 5);
        Armed = false;
        return false;
    }
};

// Layer 0 for a dead pass: slot 0 registers a widget when asked if the pass
// is to go on over changed lists, slot 1 is the widget asked, slot 2 another.
void LayDeadPass(bool afterChange, Rec* asked)
{
    Registers* registers = new Registers();
    registers->Armed = afterChange;
    EXPECT_EQ(cWidgets::AddWidget(registers, 0), 0);
    EXPECT_EQ(cWidgets::AddWidget(asked, 0), 1);
    EXPECT_EQ(cWidgets::AddWidget(new Rec("other"), 0), 2);
}
} // namespace

// A widget asked IsDead may hand itself back (a free without deletion) and put
// a replacement in its slot before it answers true: the pass acts on the
// registration it asked, which has ended, so the replacement keeps the slot
// and the slot is not put on the free list a second time. The widget is asked
// first (the pass over unchanged lists) or after another widget's IsDead
// changed the lists (the pass that reads the slot lists).
TEST_F(cWidgetsTest, DeadPassLeavesTheSlotOfAWidgetThatHandedItselfBack)
{
    struct HandsBack : Rec
    {
        Rec* Replacement = nullptr;
        int ReplacementID = -2;
        HandsBack() : Rec("handsBack") {}
        bool IsDead() override
        {
            if (!Replacement) return false;
            cWidgets::FreeWidget(this, false);
            ReplacementID = cWidgets::AddWidget(Replacement, 0);
            Replacement = nullptr;
            return true;
        }
    };
    for (bool afterChange : {false, true})
    {
        SCOPED_TRACE(afterChange ? "after a change" : "unchanged lists");
        Reset();
        HandsBack* handsBack = new HandsBack();
        LayDeadPass(afterChange, handsBack);
        Rec* replacement = new Rec("replacement");
        handsBack->Replacement = replacement;
        cWidgets::HandleInputEvents();

        ASSERT_EQ(handsBack->ReplacementID, 1);
        EXPECT_EQ(cWidgets::GetWidget(1), replacement);
        EXPECT_EQ(Calls("Deleted"), Lines{});
        EXPECT_EQ(cWidgets::GetLayerFreeSlots(0).Count(), 0);
        const cList<int>& order = cWidgets::GetLayerOrder(0);
        EXPECT_EQ(std::vector<int>(order.Data(), order.Data() + order.Count()), (std::vector<int>{0, 2, 1}));
        // Two new widgets get two new slots, not one shared slot.
        EXPECT_EQ(cWidgets::AddWidget(new Rec("a"), 0), 3);
        EXPECT_EQ(cWidgets::AddWidget(new Rec("b"), 0), 4);
        g_Log.clear();
        Key(7, true);
        cWidgets::HandleInputEvents();
        EXPECT_EQ(CallsOf("replacement", "Down"), Lines{"replacement:Down 7"});
        delete handsBack; // back with its owner
    }
}

// Uses after free that only public calls reach: the hot widget closed by its
// own cursor call (its tooltip call would follow) or by a lower widget's
// IsHot (its cursor call would follow); an IsDead that runs a frame whose
// dead pass finds it dead (it would be deleted while its call runs), asked
// over unchanged lists or after another IsDead changed them; a widget
// registered in two slots and deleted through one, now, deferred, as dead or
// with its layer (the other slot would still name it). Two more frames and
// draws follow, so a stale slot is reached; each case fails under the
// sanitizers without its guard.
TEST_F(cWidgetsTest, NoWidgetIsCalledOrNamedAfterItsDelete)
{
    // Closes itself when asked for its cursor; logs a tooltip call.
    struct ClosesInCursor : Rec
    {
        ClosesInCursor() : Rec("hot") { Hot = true; }
        bool OnSetCursor(cInput::Cursor::Enum* shape) override
        {
            Log("SetCursor");
            *shape = cInput::Cursor::IBeam;
            Close(this);
            return true;
        }
        bool OnSetToolTip(cStr*, const cTheme**) override
        {
            Log("ToolTip");
            return false;
        }
    };
    // Closes the victim's panel when asked IsHot, once.
    struct ClosesInIsHot : Rec
    {
        Rec* Victim = nullptr;
        ClosesInIsHot() : Rec("closer") {}
        bool IsHot(bool found) override
        {
            Rec::IsHot(found);
            Rec* victim = Victim;
            Victim = nullptr;
            if (victim) Close(victim);
            return false;
        }
    };
    // A modal question asked from IsDead: its frame's dead pass asks again,
    // and the answer is now dead.
    struct AsksInAFrame : Rec
    {
        bool Asking = false;
        AsksInAFrame() : Rec("modal") {}
        bool IsDead() override
        {
            Log("IsDead");
            if (Asking) return true;
            Asking = true;
            cWidgets::HandleInputEvents();
            Asking = false;
            Log("Answered");
            return true;
        }
    };
    enum What
    {
        HotCursorCloses,
        LowerIsHotCloses,
        DeadInItsFrame,
        DeadInItsFrameAfterAChange,
        TwoSlotsNow,
        TwoSlotsDeferred,
        TwoSlotsDead,
        TwoSlotsLayer
    };
    struct Case
    {
        What what;
        Lines expected;
    } cases[] = {
        {HotCursorCloses,
         {"hot:IsHot 0", "below:IsHot 1", "hot:SetCursor", "hot:Deleted", "below:Render", "below:IsHot 0",
          "below:Render"}},
        {LowerIsHotCloses,
         {"hot:IsHot 0", "closer:IsHot 1", "hot:Deleted", "closer:Render", "closer:IsHot 0",
          "closer:Render"}},
        {DeadInItsFrame,
         {"modal:IsDead", "modal:IsDead", "modal:IsHot 0", "modal:Answered", "modal:Deleted"}},
        {DeadInItsFrameAfterAChange,
         {"modal:IsDead",      "modal:IsDead",      "extra:IsHot 0",    "other:IsHot 0", "modal:IsHot 0",
          "registers:IsHot 0", "modal:Answered",    "modal:Deleted",    "extra:IsHot 0", "other:IsHot 0",
          "registers:IsHot 0", "registers:Render",  "other:Render",     "extra:Render",  "extra:IsHot 0",
          "other:IsHot 0",     "registers:IsHot 0", "registers:Render", "other:Render",  "extra:Render"}},
        {TwoSlotsNow, {"twice:Deleted", "other:IsHot 0", "other:Render", "other:IsHot 0", "other:Render"}},
        {TwoSlotsDeferred,
         {"twice:IsHot 0", "other:IsHot 0", "twice:IsHot 0", "twice:Down 5", "other:Down 5", "twice:Down 5",
          "twice:Deleted", "other:Render", "other:IsHot 0", "other:Render"}},
        {TwoSlotsDead, {"twice:Deleted", "other:IsHot 0", "other:Render", "other:IsHot 0", "other:Render"}},
        {TwoSlotsLayer, {"twice:Deleted", "other:IsHot 0", "other:Render", "other:IsHot 0", "other:Render"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << c.what);
        Reset();
        int survivors = 1;
        Rec* twice = nullptr;
        switch (c.what)
        {
        case HotCursorCloses:
            Add("below", 0);
            cWidgets::AddWidget(new ClosesInCursor(), 1);
            break;
        case LowerIsHotCloses:
        {
            ClosesInIsHot* closer = new ClosesInIsHot();
            cWidgets::AddWidget(closer, 0);
            closer->Victim = Add("hot", 1);
            closer->Victim->Hot = true;
            closer->Victim->Cursor = cInput::Cursor::IBeam;
            break;
        }
        case DeadInItsFrame:
            cWidgets::AddWidget(new AsksInAFrame(), 0);
            survivors = 0;
            break;
        case DeadInItsFrameAfterAChange:
            LayDeadPass(true, new AsksInAFrame());
            survivors = 3;
            break;
        default:
        {
            twice = Add("twice", 0);
            ASSERT_EQ(cWidgets::AddWidget(twice, 3), 3 << 16);
            Rec* other = Add("other", 0);
            if (c.what == TwoSlotsNow) cWidgets::FreeWidget(0, true);
            if (c.what == TwoSlotsDeferred)
            {
                other->OnDown = [](Rec*) { cWidgets::FreeWidget(3 << 16, true); };
                Key(5, true);
            }
            if (c.what == TwoSlotsDead) twice->Dead = true;
            if (c.what == TwoSlotsLayer) cWidgets::FreeLayer(3);
            break;
        }
        }
        for (int frame = 0; frame < 2; frame++)
        {
            cWidgets::HandleInputEvents();
            cWidgets::Render(-1);
        }
        EXPECT_EQ(g_Log, c.expected);
        EXPECT_EQ(g_Alive, survivors);
        EXPECT_EQ(cWidgets::s_ToFree.Count() + cWidgets::s_BringToFront.Count(), 0);
        if (twice)
        {
            // Both slots are free, on their free lists and out of the order lists.
            EXPECT_EQ(cWidgets::GetWidgetID(twice), -1);
            EXPECT_EQ(cWidgets::GetWidget(0), nullptr);
            EXPECT_EQ(cWidgets::GetWidget(3 << 16), nullptr);
            EXPECT_EQ(cWidgets::GetLayerFreeSlots(0).Count(), 1);
            EXPECT_EQ(cWidgets::GetLayerFreeSlots(3).Count(), 1);
            EXPECT_EQ(cWidgets::GetLayerOrder(0).Count(), 1);
            EXPECT_EQ(cWidgets::GetLayerOrder(3).Count(), 0);
        }
    }
}

// A raise asked for inside a walk (a dispatch, a draw, the hot walk or the
// dead pass) is carried out afterwards on the widget it named: it goes to the
// top of its layer and is told once.
TEST_F(cWidgetsTest, DeferredRaisesReachTheWidgetAskedFor)
{
    enum Walk
    {
        Dispatch,
        Drawing,
        HotWalk,
        DeadPass
    };
    // Raises the target from the walk's call, once.
    struct Raiser : Rec
    {
        Rec* Target = nullptr;
        Walk When;
        explicit Raiser(Walk when) : Rec("raiser"), When(when) {}
        void Raise(Walk now)
        {
            if (now != When || !Target) return;
            EXPECT_GT(cWidgets::s_CriticalSection, 0);
            cWidgets::BringToFront(Target);
            Target = nullptr;
        }
        bool OnButtonDown(int code) override
        {
            Rec::OnButtonDown(code);
            Raise(Dispatch);
            return false;
        }
        void OnRender() override
        {
            Rec::OnRender();
            Raise(Drawing);
        }
        bool IsHot(bool found) override
        {
            Rec::IsHot(found);
            Raise(HotWalk);
            return false;
        }
        bool IsDead() override
        {
            Raise(DeadPass);
            return false;
        }
    };
    for (Walk walk : {Dispatch, Drawing, HotWalk, DeadPass})
    {
        SCOPED_TRACE(testing::Message() << "walk " << walk);
        Reset();
        Raiser* raiser = new Raiser(walk);
        cWidgets::AddWidget(raiser, 1);
        raiser->Target = Add("target", 0);
        Add("mid", 0);
        Add("top", 0);
        if (walk == Drawing)
            cWidgets::Render(-1);
        else
        {
            Key(5, true);
            cWidgets::HandleInputEvents();
        }
        EXPECT_EQ(Calls("Front"), Lines{"target:Front"});
        EXPECT_EQ(cWidgets::s_BringToFront.Count(), 0);
        const cList<int>& order = cWidgets::GetLayerOrder(0);
        EXPECT_EQ(std::vector<int>(order.Data(), order.Data() + order.Count()), (std::vector<int>{1, 2, 0}));
    }
}

// A widget asked IsDead closes: its panel takes it back, deletes it and
// registers a newcomer that takes its slot at its very address, and the widget
// answers true. The pass acts on the registration it asked: the newcomer stays,
// is offered the next record, and is not deleted. The widget is asked on
// unchanged lists, or after another widget's IsDead changed them.
TEST_F(cWidgetsTest, DeadPassKeepsANewcomerAtTheAddressOfAWidgetThatClosedInIsDead)
{
    struct ClosesInIsDead : InOneBlock
    {
        Rec** Newcomer;
        int* NewcomerID;
        ClosesInIsDead(Rec** newcomer, int* newcomerID)
            : InOneBlock("old"), Newcomer(newcomer), NewcomerID(newcomerID)
        {
        }
        bool IsDead() override
        {
            Rec** newcomer = Newcomer;
            int* newcomerID = NewcomerID;
            if (!newcomer || *newcomer) return false;
            Close(this);
            *newcomer = new InOneBlock("newcomer");
            *newcomerID = cWidgets::AddWidget(*newcomer, 0);
            return true;
        }
    };
    for (bool afterChange : {false, true})
    {
        SCOPED_TRACE(afterChange ? "after a change" : "unchanged lists");
        Reset();
        Rec* newcomer = nullptr;
        int newcomerID = -2;
        ClosesInIsDead* old = new ClosesInIsDead(&newcomer, &newcomerID);
        const void* address = old;
        LayDeadPass(afterChange, old);
        cWidgets::HandleInputEvents();

        ASSERT_EQ(static_cast<const void*>(newcomer), address);
        ASSERT_EQ(newcomerID, 1);
        EXPECT_EQ(Calls("Deleted"), Lines{"old:Deleted"});
        EXPECT_EQ(cWidgets::GetWidget(1), newcomer);
        EXPECT_EQ(cWidgets::GetLayerFreeSlots(0).Count(), 0);
        EXPECT_EQ(cWidgets::s_ToFree.Count(), 0);
        g_Log.clear();
        Key(7, true);
        cWidgets::HandleInputEvents();
        EXPECT_EQ(CallsOf("newcomer", "Down"), Lines{"newcomer:Down 7"});
        EXPECT_EQ(Calls("Deleted"), Lines{});
    }
}
