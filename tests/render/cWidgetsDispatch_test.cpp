// The manager's frame step against a plain form of the same walks written
// here (the dead-widget pass slot by slot, a fresh top-down list per walk,
// every entry checked, the record's handler picked per widget): random widgets
// that consume, capture, free, register, raise, die and run nested frames from
// their handlers, fed random records, must make the same calls in the same
// order with the same ids.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/cInput.h"
#include "platform/cInputEvent.h"
#include "render/cWidget.h"

using namespace quorl;

namespace
{

std::mt19937 g_Rng;             // drives the widgets; reseeded for each run
std::vector<std::string> g_Log; // every call, in order
std::set<cWidget*> g_Alive;     // every widget made and not yet deleted
void (*g_Frame)() = nullptr;    // the frame step under test, for nested frames
void (*g_FreeDead)() = nullptr; // its dead-widget pass, for passes run from IsDead
int g_Depth = 0;                // nested frames running
int g_Made = 0;                 // names of new widgets
int g_Asking = 0;               // IsDead calls running
const int g_Layers[] = {0, 1, 2, 32};

int Pick(int n)
{
    return static_cast<int>(g_Rng() % static_cast<unsigned>(n));
}

// Answers and acts at random; logs each call with the id being processed and
// whether it holds the capture, so a difference in routing shows in the log.
class Actor : public cWidget
{
  public:
    std::string Name;
    bool Dead = false;

    Actor() : Name("w" + std::to_string(g_Made++)) { g_Alive.insert(this); }
    ~Actor() override
    {
        g_Alive.erase(this);
        g_Log.push_back(Name + ":Deleted");
    }

    void Log(const std::string& call)
    {
        g_Log.push_back(Name + ":" + call + " cur " + std::to_string(cWidgets::m_idCurProcessing) +
                        (cWidgets::IsCaptured(this) ? " captured" : ""));
    }
    // One random deed; the widget may be gone from the lists afterwards.
    void Act()
    {
        const int r = Pick(100);
        if (r < 6)
            cWidgets::SetCapture();
        else if (r < 9)
            cWidgets::ReleaseCapture();
        else if (r < 12)
            cWidgets::FreeWidget(this, true);
        else if (r < 14)
            cWidgets::FreeWidget(this, false); // stays in g_Alive, deleted at the end
        else if (r < 18)
            cWidgets::FreeWidget((g_Layers[Pick(4)] << 16) | Pick(6), Pick(2) == 0);
        else if (r < 22)
            cWidgets::AddWidget(new Actor(), g_Layers[Pick(4)]);
        else if (r < 25)
            cWidgets::BringToFront((g_Layers[Pick(4)] << 16) | Pick(6));
        else if (r < 27)
            Dead = true;
        else if (r < 29 && g_Depth < 2)
        {
            g_Depth++;
            g_Frame();
            g_Depth--;
        }
    }
    bool Answer(const std::string& call)
    {
        Log(call);
        Act();
        return Pick(3) == 0;
    }

    bool OnButtonDown(int code) override { return Answer("Down " + std::to_string(code)); }
    bool OnButtonUp(int code) override { return Answer("Up " + std::to_string(code)); }
    bool OnMouseMove() override
    {
        const bool base = cWidget::OnMouseMove();
        return Answer(std::string("Move") + (base ? " base" : "")) || base;
    }
    bool OnChar(int ch, int code) override
    {
        return Answer("Char " + std::to_string(ch) + " " + std::to_string(code));
    }
    void OnPenDown(bool eraser, const cVec2&, float) override
    {
        Answer(eraser ? "PenDown eraser" : "PenDown");
    }
    void OnPenMove(const cVec2&, const cVec2&, float) override { Answer("PenMove"); }
    void OnPenUp() override { Answer("PenUp"); }
    void OnGestureDown(cGestureType::Enum type, const cVec2&) override
    {
        Answer("GestureDown " + std::to_string(type));
    }
    void OnGestureMove(const cVec2&, const cVec2&, float, float) override { Answer("GestureMove"); }
    void OnGestureUp() override { Answer("GestureUp"); }
    // Asked outside the walks too, so its deeds never free the widget itself,
    // and a pass it runs asks widgets that do nothing but answer.
    bool IsDead() override
    {
        Log("IsDead");
        if (g_Asking > 0) return Dead;
        g_Asking++;
        const int r = Pick(100);
        if (r < 3)
            cWidgets::AddWidget(new Actor(), g_Layers[Pick(4)]);
        else if (r < 6)
        {
            const int id = (g_Layers[Pick(4)] << 16) | Pick(6);
            if (cWidgets::GetWidget(id) != this) cWidgets::FreeWidget(id, Pick(2) == 0);
        }
        else if (r < 8)
            cWidgets::BringToFront((g_Layers[Pick(4)] << 16) | Pick(6));
        else if (r < 10 && !Dead)
        {
            if (Pick(2) == 0) cWidgets::AddWidget(new Actor(), g_Layers[Pick(4)]);
            g_FreeDead();
        }
        else if (r < 11)
            Dead = true;
        g_Asking--;
        return Dead;
    }
    bool IsHot(bool found) override { return Answer(std::string("IsHot ") + (found ? "1" : "0")); }
    bool OnSetCursor(cInput::Cursor::Enum* shape) override
    {
        *shape = cInput::Cursor::IBeam;
        return Answer("SetCursor");
    }
    void OnBringToFront() override { Log("Front"); }
};

// ---- the plain form

struct Entry
{
    int ID;
    cWidget* Widget;
};

std::vector<Entry> PlainTopDown()
{
    std::vector<Entry> out;
    for (int layer = cWidgets::LayerCount - 1; layer >= 0; layer--)
    {
        const cList<int>& order = cWidgets::s_Order[layer];
        for (int i = order.Count() - 1; i >= 0; i--)
        {
            const int id = (layer << 16) | order[i];
            if (cWidget* w = cWidgets::GetWidget(id)) out.push_back(Entry{id, w});
        }
    }
    return out;
}

bool Offer(cWidget* w, const cKeyMouseEvent& e)
{
    switch (e.Type)
    {
    case cKeyMouseEvent::Button:
        return e.IsPressed ? w->OnButtonDown(e.Code) : w->OnButtonUp(e.Code);
    case cKeyMouseEvent::Move:
        return w->OnMouseMove();
    case cKeyMouseEvent::Character:
        return w->OnChar(e.Char, e.Code);
    default:
        return false;
    }
}

void Broadcast(cWidget* w, const cInputEvent* record)
{
    if (const cPenEvent* p = cInputEvent_As<cPenEvent>(record))
    {
        if (p->Phase == cPenEvent::Down) w->OnPenDown(p->IsEraser, p->Pos, p->Pressure);
        if (p->Phase == cPenEvent::Move) w->OnPenMove(p->Pos, p->Delta, p->Pressure);
        if (p->Phase == cPenEvent::Up) w->OnPenUp();
    }
    else if (const cGestureEvent* g = cInputEvent_As<cGestureEvent>(record))
    {
        if (g->Phase == cGestureEvent::Down)
            w->OnGestureDown(static_cast<cGestureType::Enum>(g->GestureType), g->Pos);
        if (g->Phase == cGestureEvent::Move) w->OnGestureMove(g->Pos, g->Delta, g->Angle, g->Scale);
        if (g->Phase == cGestureEvent::Up) w->OnGestureUp();
    }
}

void PlainDispatch(const cInputEvent* record)
{
    cWidget* captured = cWidgets::GetWidget(cWidgets::m_idSendTo);
    if (record->Device == cInputEvent::Pen || record->Device == cInputEvent::Gesture)
    {
        for (const Entry& v : PlainTopDown())
        {
            if (cWidgets::GetWidget(v.ID) != v.Widget) continue;
            cWidgets::m_idCurProcessing = v.ID;
            Broadcast(v.Widget, record);
        }
        return;
    }
    const cKeyMouseEvent* e = cInputEvent_As<cKeyMouseEvent>(record);
    if (!e || e->Type < cKeyMouseEvent::Button || e->Type > cKeyMouseEvent::Character) return;
    if (captured && Offer(captured, *e)) return;
    // The list is taken after the captured widget's turn.
    for (const Entry& v : PlainTopDown())
    {
        if (v.Widget == captured || cWidgets::GetWidget(v.ID) != v.Widget) continue;
        cWidgets::m_idCurProcessing = v.ID;
        if (Offer(v.Widget, *e)) return;
    }
}

// The hot widget with its id; no widget is made at a freed one's address
// here (the sanitizer's allocator), so the pair names one registration.
Entry PlainHot()
{
    Entry hot{-1, nullptr};
    bool found = false;
    const int capturedID = cWidgets::m_idSendTo;
    cWidget* captured = cWidgets::GetWidget(capturedID);
    if (captured && captured->IsHot(false))
    {
        hot = Entry{capturedID, captured};
        found = true;
    }
    for (const Entry& v : PlainTopDown())
    {
        if (v.Widget == captured || cWidgets::GetWidget(v.ID) != v.Widget) continue;
        if (v.Widget->IsHot(found) && !found)
        {
            hot = v;
            found = true;
        }
    }
    return hot;
}

// Frees and raises asked for during the call wait until it returns.
bool PlainAskDead(cWidget* w)
{
    cWidgets::s_CriticalSection++;
    const bool dead = w->IsDead();
    cWidgets::s_CriticalSection--;
    cWidgets::ApplyWithinCriticalSectionQueries();
    return dead;
}

// Slot by slot, reading the slot lists at every step.
void PlainFreeDead()
{
    for (int layer = 0; layer < cWidgets::LayerCount; layer++)
        for (int slot = 0; slot < cWidgets::s_Layers[layer].Count(); slot++)
        {
            cWidget* w = cWidgets::s_Layers[layer][slot];
            if (!w || !PlainAskDead(w)) continue;
            const int id = (layer << 16) | slot;
            if (cWidgets::s_CriticalSection == 0)
            {
                cWidgets::FreeWidget(id, true);
                continue;
            }
            bool queued = false;
            for (int i = 0; i < cWidgets::s_ToFree.Count(); i++)
                queued = queued || (cWidgets::s_ToFree[i].ID == id && cWidgets::s_ToFree[i].Widget == w);
            if (!queued) cWidgets::FreeWidget(id, true); // deferred, as a walk is running
        }
}

// The frame step of the plain form (no widget here offers a tooltip).
void PlainFrame()
{
    PlainFreeDead();
    cWidgets::s_CriticalSection++;
    const Entry hot = PlainHot();
    cInput::Cursor::Enum shape = cInput::Cursor::Arrow;
    if (hot.Widget && cWidgets::GetWidget(hot.ID) == hot.Widget && hot.Widget->OnSetCursor(&shape))
        cInput::SetCursor(shape);
    else
        cInput::SetCursor(static_cast<cInput::Cursor::Enum>(-1));
    while (cInputEvent* record = cInput::GetEvent())
    {
        PlainDispatch(record);
        delete record;
    }
    cWidgets::s_CriticalSection--;
    cWidgets::ApplyWithinCriticalSectionQueries();
}

void ManagerFrame()
{
    cWidgets::HandleInputEvents();
}

// ---- one random run

void Queue(std::mt19937& rng)
{
    const int kind = static_cast<int>(rng() % 9);
    const int codes[] = {
        5, 30, 49, cInput::LeftButton, cInput::RightButton, cInput::MiddleButton, cInput::WheelUp};
    if (kind < 3)
    {
        cKeyMouseEvent* e = new cKeyMouseEvent(cKeyMouseEvent::Button, codes[rng() % 7], rng() % 2 == 0);
        e->WheelDelta = 1;
        cInput::AddEvent(e);
    }
    else if (kind < 5)
    {
        cKeyMouseEvent* e = new cKeyMouseEvent(cKeyMouseEvent::Move, -1, false);
        e->MousePos = cVec2(static_cast<float>(rng() % 100), 5);
        cInput::AddEvent(e);
    }
    else if (kind == 5)
    {
        cKeyMouseEvent* e = new cKeyMouseEvent(cKeyMouseEvent::Character, 17, false);
        e->Char = 'a' + static_cast<int>(rng() % 26);
        cInput::AddEvent(e);
    }
    else if (kind == 6)
    {
        cPenEvent* p = new cPenEvent();
        p->Phase = 1 + static_cast<int>(rng() % 3);
        p->IsEraser = rng() % 2 == 0;
        cInput::AddEvent(p);
    }
    else if (kind == 7)
        cInput::AddEvent(new cGestureEvent(cGestureType::Zoom, 1 + static_cast<int>(rng() % 3)));
    else
        cInput::AddEvent(new cKeyMouseEvent(static_cast<int>(rng() % 2) * 4, 5, true)); // reaches nobody
}

void Reset()
{
    cWidgets::ReleaseCapture();
    cWidgets::FreeAll();
    for (int l = 0; l < cWidgets::LayerCount; l++)
    {
        cWidgets::s_Layers[l].Clear();
        cWidgets::s_FreeSlots[l].Clear();
        cWidgets::s_Order[l].Clear();
    }
    const std::set<cWidget*> left = g_Alive; // freed without deletion along the way
    for (cWidget* w : left)
        delete w;
    cWidgets::m_idCurProcessing = -1;
    cInput::FreeEvents();
}

std::vector<std::string> RunFrames(unsigned seed, void (*frame)())
{
    Reset();
    g_Log.clear();
    g_Made = 0;
    g_Rng.seed(seed);
    g_Frame = frame;
    g_FreeDead = frame == PlainFrame ? PlainFreeDead : cWidgets::FreeDead;
    std::mt19937 records(seed * 7919u + 1);
    const int widgets = 1 + static_cast<int>(records() % 24);
    for (int i = 0; i < widgets; i++)
        cWidgets::AddWidget(new Actor(), g_Layers[records() % 4]);
    for (int f = 0; f < 12; f++)
    {
        const int count = static_cast<int>(records() % 7);
        for (int i = 0; i < count; i++)
            Queue(records);
        g_Log.push_back("frame");
        frame();
    }
    Reset();
    return g_Log;
}

size_t Count(const std::vector<std::string>& log, const std::string& part)
{
    size_t n = 0;
    for (const std::string& s : log)
        n += s.find(part) != std::string::npos;
    return n;
}

} // namespace

TEST(cWidgetsDispatch, SameCallsAsThePlainFormOverRandomWidgetsAndRecords)
{
    size_t calls = 0, deleted = 0, captured = 0, broadcasts = 0, raised = 0, asked = 0;
    for (unsigned seed = 1; seed <= 400; seed++)
    {
        const std::vector<std::string> plain = RunFrames(seed, PlainFrame);
        const std::vector<std::string> managed = RunFrames(seed, ManagerFrame);
        ASSERT_EQ(managed, plain) << "seed " << seed;
        calls += plain.size();
        deleted += Count(plain, ":Deleted");
        captured += Count(plain, " captured");
        broadcasts += Count(plain, ":Pen") + Count(plain, ":Gesture");
        raised += Count(plain, ":Front");
        asked += Count(plain, ":IsDead");
    }
    // The runs reached what they are meant to compare.
    EXPECT_GT(calls, 20000u);
    EXPECT_GT(deleted, 1000u);
    EXPECT_GT(captured, 500u);
    EXPECT_GT(broadcasts, 1000u);
    EXPECT_GT(raised, 100u);
    EXPECT_GT(asked, 5000u);
}
