// The layered widget manager: registration in 33 layers of at most 65536
// slots, frees and raises (deferred while a walk runs, and then carried out
// only for the registration they named), capture, the per-frame hot widget,
// cursor and tooltip delay, dispatch of every queued input record, and
// drawing by layer. Walks visit each widget registered when they start at most once.
#include "render/cWidget.h"

#include <unordered_map>

#include "core/cTimer.h"

namespace quorl
{

cList<cWidget*> cWidgets::s_Layers[cWidgets::LayerCount];
cList<int> cWidgets::s_FreeSlots[cWidgets::LayerCount];
cList<int> cWidgets::s_Order[cWidgets::LayerCount];
float cWidgets::s_ToolTipLagSec = 0.0f;
cStr cWidgets::s_ToolTipStr;
cVec2 cWidgets::s_ToolTipPos(0.0f, 0.0f);
const cWidget* cWidgets::s_ToolTipBlock = nullptr;
const cTheme* cWidgets::s_ToolTipTheme = nullptr;
int cWidgets::s_CriticalSection = 0;
cList<cWidgets::Deferred> cWidgets::s_ToFree;
cList<cWidgets::Deferred> cWidgets::s_BringToFront;
int cWidgets::m_idSendTo = -1;
int cWidgets::m_idCurProcessing = -1;

// ---- widget defaults that ask the manager

bool cWidget::OnMouseMove()
{
    return cWidgets::IsCaptured(this);
}

bool cWidget::OnChar(int, int)
{
    return cWidgets::IsCaptured(this);
}

// ---- ids

namespace
{

bool LayerInRange(int layer)
{
    return static_cast<unsigned>(layer) < static_cast<unsigned>(cWidgets::LayerCount);
}

int MakeID(int layer, int slot)
{
    return (layer << 16) | slot;
}

// The widget an id names, or null (out of range, past the slot list, free slot).
cWidget* Resolve(int id)
{
    if (static_cast<unsigned>(id) > cWidgets::MaxID) return nullptr;
    const cList<cWidget*>& slots = cWidgets::s_Layers[id >> 16];
    const int slot = id & 0xFFFF;
    return slot < slots.Count() ? slots[slot] : nullptr;
}

// The registration serial of every slot, 0 before its first: a widget that
// takes a freed slot is told apart from the one before it even when the
// allocator gave it the same address.
cList<uint64_t> s_Serials[cWidgets::LayerCount];
uint64_t s_LastSerial = 0;

uint64_t SerialOf(int id)
{
    if (static_cast<unsigned>(id) > cWidgets::MaxID) return 0;
    const cList<uint64_t>& serials = s_Serials[id >> 16];
    const int slot = id & 0xFFFF;
    return slot < serials.Count() ? serials[slot] : 0;
}

void NoteRegistration(int layer, int slot)
{
    cList<uint64_t>& serials = s_Serials[layer];
    if (slot >= serials.Count()) serials.SetCount(slot + 1);
    if (slot < serials.Count()) serials[slot] = ++s_LastSerial;
}

// The registration an id names now; a free slot gives a null widget.
cWidgets::Deferred RegistrationOf(int id)
{
    cWidget* w = Resolve(id);
    return cWidgets::Deferred{id, w, w ? SerialOf(id) : 0};
}

// True while the slot still holds the registration the widget had when the
// serial was taken: false once it was freed, also when a later widget took
// the slot at the same address. Every request kept past a call checks this.
bool Holds(int id, const cWidget* widget, uint64_t serial)
{
    return widget && Resolve(id) == widget && SerialOf(id) == serial;
}

bool Holds(const cWidgets::Deferred& d)
{
    return Holds(d.ID, d.Widget, d.Serial);
}

// The widget of a registration that still holds, else null.
cWidget* Live(const cWidgets::Deferred& d)
{
    return Holds(d) ? Resolve(d.ID) : nullptr;
}

// How many slots name each registered widget, so a delete finds the other
// slots of a widget registered more than once without a scan for the rest.
std::unordered_map<const cWidget*, int> s_SlotsOf;

// Bumped by every change of the lists (and every deferred request), so a walk
// knows when to retake its snapshot.
unsigned s_Generation = 1;
// Set by every change of the lists; a walk clears it while it runs and tests
// it after each call, and gives it back to the walk around it when it ends.
bool s_Changed = false;

void NoteChange()
{
    s_Generation++;
    s_Changed = true;
}

// Queues a request to be carried out when the walks end. It bumps the
// generation too, so the dead pass stops reading its list at the call that
// asked for it, as it does at a change.
void Defer(cList<cWidgets::Deferred>* queue, const cWidgets::Deferred& request)
{
    queue->Add(request);
    s_Generation++;
}

// Registered widgets in the order of a walk, the widgets, their ids and
// their registration serials in three lists, so a walk over unchanged lists
// reads only the first.
struct WidgetList
{
    cList<cWidget*> Widgets;
    cList<int> IDs;
    cList<uint64_t> Serials;

    void Clear()
    {
        Widgets.Clear();
        IDs.Clear();
        Serials.Clear();
    }
    void Add(int id, cWidget* w)
    {
        Widgets.Add(w);
        IDs.Add(id);
        Serials.Add(SerialOf(id));
    }
};

// Every registered widget top-down: layer 32 first, each layer from its top.
void CollectTopDown(WidgetList* into)
{
    into->Clear();
    for (int layer = cWidgets::LayerCount - 1; layer >= 0; layer--)
    {
        const cList<int>& order = cWidgets::s_Order[layer];
        for (int i = order.Count() - 1; i >= 0; i--)
        {
            const int id = MakeID(layer, order[i]);
            if (cWidget* w = Resolve(id)) into->Add(id, w);
        }
    }
}

// The snapshot of one walk. The outermost walk shares one that is taken again
// only after the lists changed; a walk nested in a handler takes its own, so
// it never rebuilds the snapshot the outer walk is reading. Either stays as it
// is for the walk's whole life.
class TopDownWalk
{
  public:
    TopDownWalk() : m_ChangedBefore(s_Changed)
    {
        s_Changed = false;
        static WidgetList s_Shared;
        static unsigned s_Taken = 0;
        if (s_Depth++ > 0)
        {
            CollectTopDown(&m_Own);
            m_Snapshot = &m_Own;
            return;
        }
        if (s_Taken != s_Generation)
        {
            CollectTopDown(&s_Shared);
            s_Taken = s_Generation;
        }
        m_Snapshot = &s_Shared;
    }
    ~TopDownWalk()
    {
        s_Depth--;
        s_Changed = s_Changed || m_ChangedBefore;
    }
    TopDownWalk(const TopDownWalk&) = delete;
    TopDownWalk& operator=(const TopDownWalk&) = delete;

    int Count() const { return m_Snapshot->Widgets.Count(); }
    cWidget* const* Widgets() const { return m_Snapshot->Widgets.Data(); }
    const int* IDs() const { return m_Snapshot->IDs.Data(); }
    const uint64_t* Serials() const { return m_Snapshot->Serials.Data(); }

  private:
    static int s_Depth;
    const bool m_ChangedBefore;
    const WidgetList* m_Snapshot;
    WidgetList m_Own;
};

int TopDownWalk::s_Depth = 0;

// Calls visit(id, widget, serial) with every widget top-down but skip, until
// it answers true; serial is the widget's registration serial as the call
// begins, a reference into the snapshot, which stays as it is while the walk
// runs, so a visitor may read it after its call too. Widgets registered
// meanwhile wait for the next walk; entries are checked against the lists
// only once a call has changed them, so a walk over unchanged lists costs one
// load per widget.
template <bool Skips, class Visitor>
void WalkFrom(int i, const TopDownWalk& walk, const cWidget* skip, const Visitor& visit)
{
    cWidget* const* widgets = walk.Widgets();
    const int* ids = walk.IDs();
    const int count = walk.Count();
    {
        // Taken once here (after a call the compiler cannot tell the list
        // unchanged and would fetch it at every widget), and again for the
        // loop below, so a visitor that never reads the serial keeps no
        // register for it in this loop.
        const uint64_t* serials = walk.Serials();
        for (; i < count; i++)
        {
            if (Skips && widgets[i] == skip) continue;
            if (visit(ids[i], widgets[i], serials[i])) return;
            if (s_Changed)
            {
                i++;
                break;
            }
        }
    }
    // A call changed the lists: from here on skip the widgets freed meanwhile,
    // and a newcomer in a freed slot even at the freed widget's address.
    const uint64_t* serials = walk.Serials();
    for (; i < count; i++)
    {
        cWidget* w = widgets[i];
        if ((Skips && w == skip) || !Holds(ids[i], w, serials[i])) continue;
        if (visit(ids[i], w, serials[i])) return;
    }
}

template <class Visitor> void WalkTopDown(const cWidget* skip, const Visitor& visit)
{
    const TopDownWalk walk;
    // Without a widget to skip the loop makes no test for it.
    if (skip)
        WalkFrom<true>(0, walk, skip, visit);
    else
        WalkFrom<false>(0, walk, skip, visit);
}

// Empties one slot: the entry becomes null, its first order entry goes and
// the slot goes on the free list.
void FreeSlot(int layer, int slot)
{
    cList<cWidget*>& slots = cWidgets::s_Layers[layer];
    auto count = s_SlotsOf.find(slots[slot]);
    if (count != s_SlotsOf.end() && --count->second <= 0) s_SlotsOf.erase(count);
    slots[slot] = nullptr;
    cList<int>& order = cWidgets::s_Order[layer];
    for (int i = 0; i < order.Count(); i++)
        if (order[i] == slot)
        {
            order.Remove(i);
            break;
        }
    cWidgets::s_FreeSlots[layer].Add(slot);
}

// Unregisters a widget that id resolves to, releasing its capture; the slot is
// free before the widget is deleted, so its destructor sees consistent lists.
// A delete empties every other slot that names the widget too.
void FreeNow(int id, cWidget* widget, bool deleteWidget)
{
    if (cWidgets::m_idSendTo != -1 && Resolve(cWidgets::m_idSendTo) == widget) cWidgets::m_idSendTo = -1;
    FreeSlot(id >> 16, id & 0xFFFF);
    if (deleteWidget && s_SlotsOf.count(widget))
    {
        for (int layer = 0; layer < cWidgets::LayerCount; layer++)
        {
            const cList<cWidget*>& slots = cWidgets::s_Layers[layer];
            for (int slot = 0; slot < slots.Count(); slot++)
                if (slots[slot] == widget) FreeSlot(layer, slot);
        }
        // Lists emptied behind the manager's back may have left a count.
        s_SlotsOf.erase(widget);
    }
    NoteChange();
    if (cWidgets::s_ToolTipBlock == widget) cWidgets::s_ToolTipBlock = nullptr;
    if (deleteWidget) delete widget;
}

} // namespace

// ---- registration

int cWidgets::AddWidget(cWidget* widget, int layer)
{
    if (!widget || !LayerInRange(layer)) return -1;
    cList<int>& free = s_FreeSlots[layer];
    cList<cWidget*>& slots = s_Layers[layer];
    int slot;
    if (free.Count() > 0)
    {
        slot = free[free.Count() - 1];
        free.Remove(free.Count() - 1);
        slots[slot] = widget;
    }
    else
    {
        // A 65537th slot would share its id with slot 0 of the next layer.
        if (slots.Count() >= SlotCount) return -1;
        slot = slots.Add(widget);
        if (slot < 0 || slots[slot] != widget) return -1;
    }
    s_Order[layer].Add(slot);
    s_SlotsOf[widget]++;
    NoteRegistration(layer, slot);
    NoteChange();
    return MakeID(layer, slot);
}

cWidget* cWidgets::GetWidget(int id)
{
    return Resolve(id);
}

int cWidgets::GetWidgetID(const cWidget* widget)
{
    if (!widget) return -1;
    for (int layer = 0; layer < LayerCount; layer++)
    {
        const cList<cWidget*>& slots = s_Layers[layer];
        for (int slot = 0; slot < slots.Count(); slot++)
            if (slots[slot] == widget) return MakeID(layer, slot);
    }
    return -1;
}

int cWidgets::GetWidgetLayer(const cWidget* widget)
{
    const int id = GetWidgetID(widget);
    return id < 0 ? -1 : id >> 16;
}

cList<cWidget*>& cWidgets::GetLayer(int layer)
{
    return s_Layers[LayerInRange(layer) ? layer : 0];
}

cList<int>& cWidgets::GetLayerFreeSlots(int layer)
{
    return s_FreeSlots[LayerInRange(layer) ? layer : 0];
}

cList<int>& cWidgets::GetLayerOrder(int layer)
{
    return s_Order[LayerInRange(layer) ? layer : 0];
}

// ---- freeing

void cWidgets::FreeWidget(int id, bool deleteWidget)
{
    if (s_CriticalSection > 0 && deleteWidget)
    {
        Defer(&s_ToFree, RegistrationOf(id));
        return;
    }
    if (cWidget* w = Resolve(id)) FreeNow(id, w, deleteWidget);
}

void cWidgets::FreeWidget(const cWidget* widget, bool deleteWidget)
{
    const int id = GetWidgetID(widget);
    if (id >= 0) FreeWidget(id, deleteWidget);
}

namespace
{

// Frees with deletion the widgets registered in layers first..last when it is
// called. Each free removes only its own order entry, so a widget that a
// destructor registers meanwhile keeps its id and its place, also in the slot
// and at the address of a widget freed before it.
void FreeLayers(int first, int last)
{
    cList<cWidgets::Deferred> doomed;
    for (int layer = first; layer <= last; layer++)
    {
        const cList<cWidget*>& slots = cWidgets::s_Layers[layer];
        for (int slot = 0; slot < slots.Count(); slot++)
            if (slots[slot]) doomed.Add(RegistrationOf(MakeID(layer, slot)));
    }
    for (int i = 0; i < doomed.Count(); i++)
        if (Holds(doomed[i])) cWidgets::FreeWidget(doomed[i].ID, true);
}

} // namespace

void cWidgets::FreeLayer(int layer)
{
    if (LayerInRange(layer)) FreeLayers(layer, layer);
}

void cWidgets::FreeAll()
{
    FreeLayers(0, LayerCount - 1);
}

namespace
{

// A widget that answered IsDead, by its registration when it was asked (the
// call may have freed it or given its slot to another). In a nested frame a
// handler up the stack may belong to it, so it goes with the outermost walk's
// deferred frees, once per registration.
void FreeDeadOne(int id, cWidget* w, uint64_t serial)
{
    if (!Holds(id, w, serial)) return;
    if (cWidgets::s_CriticalSection == 0)
    {
        FreeNow(id, w, true);
        return;
    }
    cList<cWidgets::Deferred>& queue = cWidgets::s_ToFree;
    for (int i = 0; i < queue.Count(); i++)
        if (queue[i].ID == id && queue[i].Serial == serial) return;
    Defer(&queue, cWidgets::Deferred{id, w, serial});
}

// IsDead is asked as inside a walk: an answer may run a frame whose dead pass
// finds this very widget dead, so frees and raises asked for meanwhile wait
// until the call has returned, and are carried out then.
void AfterAskingDead()
{
    if (cWidgets::s_ToFree.Count() > 0 || cWidgets::s_BringToFront.Count() > 0)
        cWidgets::ApplyWithinCriticalSectionQueries();
}

bool AskDead(cWidget* w)
{
    cWidgets::s_CriticalSection++;
    const bool dead = w->IsDead();
    cWidgets::s_CriticalSection--;
    AfterAskingDead();
    return dead;
}

// Every registered widget in slot order (layer 0 first), as FreeDead asks
// them, taken again only after the lists changed.
const WidgetList& BySlot()
{
    static WidgetList s_List;
    static unsigned s_Taken = 0;
    if (s_Taken == s_Generation) return s_List;
    s_List.Clear();
    for (int layer = 0; layer < cWidgets::LayerCount; layer++)
    {
        const cList<cWidget*>& slots = cWidgets::s_Layers[layer];
        for (int slot = 0; slot < slots.Count(); slot++)
            if (slots[slot]) s_List.Add(MakeID(layer, slot), slots[slot]);
    }
    s_Taken = s_Generation;
    return s_List;
}

// Asks the widgets from slot (layer, slot) on, reading the slot lists at every
// step, and frees those that answer IsDead.
void FreeDeadFrom(int layer, int slot)
{
    for (; layer < cWidgets::LayerCount; layer++, slot = 0)
        for (; slot < cWidgets::s_Layers[layer].Count(); slot++)
        {
            cWidget* w = cWidgets::s_Layers[layer][slot];
            if (!w) continue;
            const int id = MakeID(layer, slot);
            const uint64_t serial = SerialOf(id);
            if (AskDead(w)) FreeDeadOne(id, w, serial);
        }
}

} // namespace

void cWidgets::FreeDead()
{
    // An IsDead that runs a frame reaches here again: that one reads the slot
    // lists, so the list below stays as it is while it is read.
    static bool s_Scanning = false;
    if (s_Scanning)
    {
        FreeDeadFrom(0, 0);
        return;
    }
    // While no call changes the lists, the slot-order list answers the same
    // widgets as the slot lists, without the free slots between them.
    s_Scanning = true;
    const WidgetList& list = BySlot();
    cWidget* const* widgets = list.Widgets.Data();
    const int count = list.Widgets.Count();
    const unsigned generation = s_Generation;
    int i = 0;
    bool dead = false;
    // As AskDead, with one bump over calls between which nothing else runs,
    // until a call changes the lists or asks for a free or a raise.
    s_CriticalSection++;
    for (; i < count; i++)
    {
        dead = widgets[i]->IsDead();
        if (dead || generation != s_Generation) break;
    }
    s_CriticalSection--;
    AfterAskingDead();
    s_Scanning = false;
    if (i == count) return;
    // From here on the lists may change: go on by the slot lists.
    const int id = list.IDs[i];
    if (dead) FreeDeadOne(id, widgets[i], list.Serials[i]);
    FreeDeadFrom(id >> 16, (id & 0xFFFF) + 1);
}

// ---- raising

void cWidgets::BringToFront(int id)
{
    if (id == -1) return;
    if (s_CriticalSection > 0)
    {
        Defer(&s_BringToFront, RegistrationOf(id));
        return;
    }
    if (static_cast<unsigned>(id) > MaxID) return;
    const int layer = id >> 16, slot = id & 0xFFFF;
    if (slot >= s_Layers[layer].Count()) return;
    cList<int>& order = s_Order[layer];
    for (int i = 0; i < order.Count(); i++)
        if (order[i] == slot)
        {
            order.Remove(i);
            order.Add(slot);
            NoteChange();
            break;
        }
    if (cWidget* w = s_Layers[layer][slot]) w->OnBringToFront();
}

void cWidgets::BringToFront(const cWidget* widget)
{
    BringToFront(GetWidgetID(widget));
}

void cWidgets::ApplyWithinCriticalSectionQueries()
{
    // Inside a walk a free would only be deferred again.
    if (s_CriticalSection > 0) return;
    cList<Deferred> frees = s_ToFree;
    cList<Deferred> raises = s_BringToFront;
    s_ToFree.Clear();
    s_BringToFront.Clear();
    // A delete empties every slot of its widget, so later requests for it no longer hold.
    for (int i = 0; i < frees.Count(); i++)
        if (cWidget* w = Live(frees[i])) FreeNow(frees[i].ID, w, true);
    for (int i = 0; i < raises.Count(); i++)
        if (Holds(raises[i])) BringToFront(raises[i].ID);
}

// ---- capture

void cWidgets::SetCapture()
{
    if (m_idSendTo == -1) m_idSendTo = m_idCurProcessing;
}

void cWidgets::SetCapture(const cWidget* widget)
{
    if (m_idSendTo != -1) return;
    const int id = GetWidgetID(widget);
    if (id != -1) m_idSendTo = id;
}

void cWidgets::SetCapture(int id)
{
    if (m_idSendTo == -1) m_idSendTo = id;
}

void cWidgets::ReleaseCapture()
{
    m_idSendTo = -1;
}

bool cWidgets::IsCaptured()
{
    return m_idSendTo != -1;
}

bool cWidgets::IsCaptured(int id)
{
    return m_idSendTo != -1 && m_idSendTo == id;
}

bool cWidgets::IsCaptured(const cWidget* widget)
{
    return widget && m_idSendTo != -1 && Resolve(m_idSendTo) == widget;
}

// ---- per-frame input

namespace
{

// Offers a keyboard or mouse record to the captured widget, then top-down to
// the others, until one consumes it. The handler is chosen once per record,
// so the walk makes one call per widget.
template <class Handler> void OfferTopDown(cWidget* captured, const Handler& handler)
{
    if (captured && handler(captured)) return;
    WalkTopDown(captured,
                [&handler](int id, cWidget* w, uint64_t)
                {
                    cWidgets::m_idCurProcessing = id;
                    return handler(w);
                });
}

// Hands a touch, pen or gesture record to one widget.
void Broadcast(cWidget* w, const cInputEvent* record)
{
    if (const cTouchEvent* t = cInputEvent_As<cTouchEvent>(record))
    {
        if (t->Phase == cTouchEvent::Down)
            w->OnTouchDown(t->Id, t->Pos);
        else if (t->Phase == cTouchEvent::Move)
            w->OnTouchMove(t->Id, t->Pos, t->Delta);
        else if (t->Phase == cTouchEvent::Up)
            w->OnTouchUp(t->Id);
    }
    else if (const cPenEvent* p = cInputEvent_As<cPenEvent>(record))
    {
        if (p->Phase == cPenEvent::Down)
            w->OnPenDown(p->IsEraser, p->Pos, p->Pressure);
        else if (p->Phase == cPenEvent::Move)
            w->OnPenMove(p->Pos, p->Delta, p->Pressure);
        else if (p->Phase == cPenEvent::Up)
            w->OnPenUp();
    }
    else if (const cGestureEvent* g = cInputEvent_As<cGestureEvent>(record))
    {
        if (g->Phase == cGestureEvent::Down)
            w->OnGestureDown(static_cast<cGestureType::Enum>(g->GestureType), g->Pos);
        else if (g->Phase == cGestureEvent::Move)
            w->OnGestureMove(g->Pos, g->Delta, g->Angle, g->Scale);
        else if (g->Phase == cGestureEvent::Up)
            w->OnGestureUp();
    }
}

void Dispatch(const cInputEvent* record)
{
    cWidget* captured = Resolve(cWidgets::m_idSendTo);
    const int device = record->Device;
    if (device == cInputEvent::Touch || device == cInputEvent::Pen || device == cInputEvent::Gesture)
    {
        WalkTopDown(nullptr,
                    [record](int id, cWidget* w, uint64_t)
                    {
                        cWidgets::m_idCurProcessing = id;
                        Broadcast(w, record);
                        return false;
                    });
        return;
    }
    const cKeyMouseEvent* e = cInputEvent_As<cKeyMouseEvent>(record);
    if (!e) return;
    const int code = e->Code, ch = e->Char;
    // Types other than button, move and character reach nobody.
    switch (e->Type)
    {
    case cKeyMouseEvent::Button:
        if (e->IsPressed)
            OfferTopDown(captured, [code](cWidget* w) { return w->OnButtonDown(code); });
        else
            OfferTopDown(captured, [code](cWidget* w) { return w->OnButtonUp(code); });
        break;
    case cKeyMouseEvent::Move:
        OfferTopDown(captured, [](cWidget* w) { return w->OnMouseMove(); });
        break;
    case cKeyMouseEvent::Character:
        OfferTopDown(captured, [ch, code](cWidget* w) { return w->OnChar(ch, code); });
        break;
    default:
        break;
    }
}

// The hot widget's registration: the captured one asked first, then every
// other widget top-down. It is the one from before the widget's call, which
// may free it, as may a later call; null widget when none is hot.
cWidgets::Deferred FindHot()
{
    cWidgets::Deferred hot{-1, nullptr, 0};
    bool found = false;
    const cWidgets::Deferred captured = RegistrationOf(cWidgets::m_idSendTo);
    cWidget* capturedWidget = Resolve(captured.ID);
    if (capturedWidget && capturedWidget->IsHot(false))
    {
        hot = captured;
        found = true;
    }
    WalkTopDown(capturedWidget,
                [&](int id, cWidget* w, const uint64_t& serial)
                {
                    // Only the claiming widget's serial is read, after its call.
                    const bool claims = w->IsHot(found);
                    if (claims && !found)
                    {
                        hot = cWidgets::Deferred{id, w, serial};
                        found = true;
                    }
                    return false;
                });
    return hot;
}

// The hot widget is looked up again here: its cursor call may have freed it.
void UpdateToolTip(const cWidgets::Deferred& hotRegistration)
{
    cWidget* hot = Live(hotRegistration);
    cWidget* captured = Resolve(cWidgets::m_idSendTo);
    if (captured)
        cWidgets::s_ToolTipBlock = hot == captured ? captured : nullptr;
    else if (cWidgets::s_ToolTipBlock != hot)
        cWidgets::s_ToolTipBlock = nullptr;

    const float old = cWidgets::s_ToolTipLagSec;
    cStr text;
    const bool offers =
        hot && hot->OnSetToolTip(&text, &cWidgets::s_ToolTipTheme) && hot != cWidgets::s_ToolTipBlock;
    const float dt = cTimer::GetFrameTimeSec();
    float lag = offers ? old - dt : old + dt;
    if (!(lag > 0.0f)) lag = 0.0f;
    if (lag > 1.0f) lag = 1.0f;
    cWidgets::s_ToolTipLagSec = lag;
    if (lag == 0.0f)
    {
        cWidgets::s_ToolTipStr = text;
        if (old != 0.0f) cWidgets::s_ToolTipPos = cInput::GetMousePosition();
    }
    else
        cWidgets::s_ToolTipStr = cStr();
}

} // namespace

void cWidgets::HandleInputEvents()
{
    FreeDead();
    // The hot, cursor and tooltip steps call widgets too: their frees wait.
    s_CriticalSection++;
    // A hot widget freed on the way (by its own call or another's) is no longer hot.
    const Deferred hot = FindHot();
    cInput::Cursor::Enum shape = cInput::Cursor::Arrow;
    cWidget* cursorWidget = Live(hot);
    if (cursorWidget && cursorWidget->OnSetCursor(&shape))
        cInput::SetCursor(shape);
    else
        cInput::SetCursor(static_cast<cInput::Cursor::Enum>(-1));
    UpdateToolTip(hot);

    while (cInputEvent* record = cInput::GetEvent())
    {
        Dispatch(record);
        delete record;
    }
    s_CriticalSection--;
    ApplyWithinCriticalSectionQueries();
}

// ---- drawing

void cWidgets::Render(int layer)
{
    s_CriticalSection++;
    const int first = layer == -1 ? 0 : layer;
    const int last = layer == -1 ? LayerCount - 1 : layer;
    if (layer == -1 || LayerInRange(layer))
        for (int l = first; l <= last; l++)
        {
            const cList<int>& order = s_Order[l];
            for (int i = 0; i < order.Count(); i++)
                if (cWidget* w = Resolve(MakeID(l, order[i]))) w->OnRender();
        }
    s_CriticalSection--;
    ApplyWithinCriticalSectionQueries();
}

} // namespace quorl
