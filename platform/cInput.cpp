// The input front end's whole module state and its operations: key names and
// classes, the record queue (guarded by the input-queue mutex, nothing else
// is), the query state, press times, the gesture recogniser, the keyboard step
// with key repeat, the X keyboard reads, the cursor and the vibration list.
// Everything but AddEvent belongs to the GTK thread. Records still queued at
// exit are not deleted.
#include "platform/cInput.h"

#include <X11/XKBlib.h>
#include <gtk/gtk.h>

#include <cmath>
#include <mutex>
#include <utility>

#include "core/cLog.h"
#include "core/cMutex.h"
#include "core/cPause.h"
#include "core/cTimer.h"
#include "platform/cLinuxMainLocal.h"

namespace quorl
{
namespace
{
struct cInput_VIBRATION
{
    float Value1;
    float Value2;
    float EndTime; // application seconds
};

// The module state, made on first use and never destroyed (a pause can stop
// the vibrations from anywhere, also late in the process).
struct cInput_State
{
    // The queue: records from index EventsHead on are queued, the slots before
    // it hold null. A queue that runs dry is emptied at once, so a non-empty
    // list always ends with the newest record.
    cList<cInputEvent*> Events;
    int EventsHead = 0;
    cList<cStr> Strs;
    cList<int> Chars;
    cList<float> DownTimeSec;
    cVec2 MousePos{0, 0};
    cVec2 MousePosAcquire{0, 0};
    cVec2 MouseDelta{0, 0};
    bool MouseState[5] = {};
    float WheelDelta = 0;
    bool DoubleClick = false;
    cInput::KeyboardState Kept; // the kept snapshot, the previous frame's keyboard
    cList<float> CharsStartRepeatTimeSec;
    cList<cInput_VIBRATION> Vibrations;
    bool Inited = false;
    int CurCursorIndex = -1; // the cursor last set; -1 so that the first call sets one
};

cInput_State& S()
{
    static cInput_State* p = new cInput_State;
    return *p;
}

// Taken slots are moved out once they are this many and at least half the list.
constexpr int CompactAfter = 256;

std::mutex& QueueMutex()
{
    return cMutex::GetInstance()->Mutex[cMutex::InputQueue];
}

const char* const KeyNames[cInput::CodeCount] = {
    "Esc",      "F1",        "F2",       "F3",       "F4",      "F5",         "F6",          "F7",
    "F8",       "F9",        "F10",      "F11",      "F12",     "0",          "1",           "2",
    "3",        "4",         "5",        "6",        "7",       "8",          "9",           "-",
    "=",        "BackSpace", "Tab",      "CapsLock", "Insert",  "Delete",     "Home",        "End",
    "PageUp",   "PageDown",  "Up",       "Down",     "Left",    "Right",      "\\",          "Enter",
    "[",        "]",         ";",        "'",        ",",       ".",          "/",           "Shift",
    "Control",  "Alt",       "Space",    "~",        "A",       "B",          "C",           "D",
    "E",        "F",         "G",        "H",        "I",       "J",          "K",           "L",
    "M",        "N",         "O",        "P",        "Q",       "R",          "S",           "T",
    "U",        "V",         "W",        "X",        "Y",       "Z",          "NumPad0",     "NumPad1",
    "NumPad2",  "NumPad3",   "NumPad4",  "NumPad5",  "NumPad6", "NumPad7",    "NumPad8",     "NumPad9",
    "Add",      "Subtract",  "Multiply", "Divide",   "Decimal", "LeftButton", "RightButton", "MiddleButton",
    "XButton1", "XButton2",  "WheelUp",  "WheelDown"};

int ClassOf(int code)
{
    if ((code >= 13 && code <= 24) || code == 38 || (code >= 40 && code <= 46) || (code >= 50 && code <= 77))
        return 1;
    if (code == 25 || code == 26 || code == 29 || (code >= 34 && code <= 37)) return 2;
    return 0;
}

bool IsMouseButton(int code)
{
    return code >= cInput::LeftButton && code <= 97;
}
} // namespace

// ---- gesture recogniser

// Follows at most two touch contacts and queues gesture records ahead of the
// touch record that caused them. Made on first use, never destroyed.
class cInput_GestureRecognizer
{
  public:
    int FirstId = -1;
    int SecondId = -1;
    cVec2 FirstPos{0, 0};
    cVec2 SecondPos{0, 0};
    cVec2 Center{0, 0};

    static cInput_GestureRecognizer* GetInstance()
    {
        static cInput_GestureRecognizer* p = new cInput_GestureRecognizer;
        return p;
    }

    void AddEvent(const cInputEvent* record)
    {
        const cTouchEvent* touch = cInputEvent_As<cTouchEvent>(record);
        if (!touch) return;
        switch (touch->Phase)
        {
        case cTouchEvent::Down:
            Down(touch->Id, touch->Pos);
            break;
        case cTouchEvent::Move:
            Move(touch->Id, touch->Pos);
            break;
        case cTouchEvent::Up:
            Up(touch->Id);
            break;
        default:
            break;
        }
    }

  private:
    static void Queue(int type, int phase, const cVec2& pos)
    {
        cGestureEvent* g = new cGestureEvent(type, phase);
        g->Pos = pos;
        cInput::AddEvent(g);
    }

    void Down(int id, const cVec2& q)
    {
        if (FirstId == -1 && SecondId == -1)
        {
            FirstId = id;
            FirstPos = q;
            Queue(cGestureType::OneFinger, cGestureEvent::Down, q);
        }
        else if (FirstId != -1 && SecondId == -1)
        {
            Queue(cGestureType::OneFinger, cGestureEvent::Up, cVec2::Zero);
            SecondId = id;
            SecondPos = q;
            Center = (FirstPos + SecondPos) * 0.5f;
            Queue(cGestureType::TwoFingers, cGestureEvent::Down, Center);
        }
    }

    void Move(int id, const cVec2& q)
    {
        if (id == FirstId && SecondId == -1)
        {
            cGestureEvent* g = new cGestureEvent(cGestureType::OneFinger, cGestureEvent::Move);
            g->Pos = q;
            g->Delta = q - FirstPos;
            FirstPos = q;
            cInput::AddEvent(g);
            return;
        }
        if (FirstId == -1 || SecondId == -1 || (id != FirstId && id != SecondId)) return;
        const cVec2 a = SecondPos - FirstPos;
        if (id == FirstId)
            FirstPos = q;
        else
            SecondPos = q;
        const cVec2 b = SecondPos - FirstPos;
        const cVec2 c = (FirstPos + SecondPos) * 0.5f;
        cGestureEvent* g = new cGestureEvent(cGestureType::TwoFingers, cGestureEvent::Move);
        g->Pos = c;
        g->Delta = c - Center;
        if (a.LengthSq() > 1 && b.LengthSq() > 1)
        {
            g->Scale = b.LengthSq() / a.LengthSq(); // squared lengths, as the widgets expect
            g->Angle = cVec2::Angle(a, b);
        }
        Center = c;
        cInput::AddEvent(g);
    }

    void Up(int id)
    {
        if (id == FirstId && SecondId == -1)
        {
            Queue(cGestureType::OneFinger, cGestureEvent::Up, cVec2::Zero);
            *this = cInput_GestureRecognizer();
            return;
        }
        if (FirstId == -1 || SecondId == -1 || (id != FirstId && id != SecondId)) return;
        Queue(cGestureType::TwoFingers, cGestureEvent::Up, cVec2::Zero);
        if (id == FirstId)
        {
            FirstId = SecondId;
            FirstPos = SecondPos;
        }
        SecondId = -1;
        SecondPos = cVec2::Zero;
        Center = cVec2::Zero;
        Queue(cGestureType::OneFinger, cGestureEvent::Down, FirstPos);
    }
};

// ---- records and key codes

void cInputEvent::LogThis() const
{
    cInput::Init();
    const cKeyMouseEvent* e = cInputEvent_As<cKeyMouseEvent>(this);
    if (!e || e->Type != cKeyMouseEvent::Button) return;
    cStr text = "Button \"";
    text.Append(cInput::ToString(e->Code).c_str());
    text.Append("\" ");
    text.Append(e->IsPressed ? "Pressed" : "Unpressed");
    if (e->Code == cInput::WheelUp || e->Code == cInput::WheelDown)
    {
        text.Append(" WheelDelta = ");
        text.Append(cStr::ToString(e->WheelDelta, 2).c_str());
    }
    cLog::Message("%s", text.c_str());
}

void cInput::KeyboardState::Clear()
{
    Down.SetCount(0);
    Down.SetCount(KeyCount, false);
    Char.SetCount(0);
    Char.SetCount(KeyCount, -1);
}

void cInput::Init()
{
    if (S().Inited) return;
    S().Strs.SetCount(0);
    S().Chars.SetCount(0);
    for (int i = 0; i < CodeCount; i++)
    {
        S().Strs.Add(cStr(KeyNames[i]));
        S().Chars.Add(ClassOf(i));
    }
    S().DownTimeSec.SetCount(S().Chars.Count(), 0.0f);
    for (bool& down : S().MouseState)
        down = false;
    S().Kept.Clear();
    S().CharsStartRepeatTimeSec.SetCount(S().Chars.Count(), 0.0f);
    S().Inited = true;
}

cStr cInput::ToString(int code)
{
    Init();
    if (code < 0 || code >= S().Strs.Count()) return cStr();
    return S().Strs[code];
}

int cInput::ToCode(const char* name)
{
    Init();
    if (!name) name = ""; // before the comparison: no name is empty
    for (int i = 0; i < S().Strs.Count(); i++)
        if (cStr::CompareNoCase(name, S().Strs[i].c_str()) == 0) return i;
    return -1;
}

int cInput::GetCharClass(int code)
{
    Init();
    if (code < 0 || code >= S().Chars.Count()) return 0;
    return S().Chars[code];
}

// ---- queue and query state

void cInput::AddEvent(cInputEvent* record)
{
    Init();
    if (!record) return;
    const cKeyMouseEvent* key = cInputEvent_As<cKeyMouseEvent>(record);
    if (key && key->Type == cKeyMouseEvent::Button && (key->Code < 0 || key->Code >= CodeCount))
    {
        delete record;
        return;
    }
    // Re-enters AddEvent for its gesture records, so no lock may be held here.
    cInput_GestureRecognizer::GetInstance()->AddEvent(record);
    // Noted first: once queued, another thread may take and delete the record.
    const bool press = key && key->Type == cKeyMouseEvent::Button && key->IsPressed;
    const int code = key ? key->Code : -1;
    {
        cInput_State& s = S();
        std::lock_guard<std::mutex> lock(QueueMutex());
        s.Events.Add(record);
    }
    if (press) S().DownTimeSec[code] = cTimer::GetTimeSec();
}

cInputEvent* cInput::GetEvent()
{
    cInput_State& s = S();
    s.MouseDelta = cVec2::Zero;
    s.WheelDelta = 0;
    s.DoubleClick = false;
    cInputEvent* record;
    {
        std::lock_guard<std::mutex> lock(QueueMutex());
        const int count = s.Events.Count();
        if (s.EventsHead >= count) return nullptr;
        record = s.Events[s.EventsHead];
        s.Events[s.EventsHead++] = nullptr;
        if (s.EventsHead == count)
        {
            s.Events.Clear();
            s.EventsHead = 0;
        }
        else if (s.EventsHead >= CompactAfter && s.EventsHead * 2 >= count)
        {
            s.Events.Remove(0, s.EventsHead);
            s.EventsHead = 0;
        }
    }
    const cKeyMouseEvent* e = cInputEvent_As<cKeyMouseEvent>(record);
    if (!e) return record;
    if (e->Type == cKeyMouseEvent::Button && IsMouseButton(e->Code))
    {
        s.MouseState[e->Code - LeftButton] = e->IsPressed;
        s.MousePos = e->MousePos;
        if (e->IsPressed) s.DoubleClick = e->IsDoubleClick;
    }
    else if (e->Type == cKeyMouseEvent::Button && (e->Code == WheelUp || e->Code == WheelDown))
    {
        s.WheelDelta = e->WheelDelta;
    }
    else if (e->Type == cKeyMouseEvent::Move)
    {
        s.MousePos = e->MousePos;
        s.MouseDelta = e->MouseDelta;
    }
    return record;
}

namespace
{
// Empties the queue into taken; answers the index of its oldest record there.
int TakeQueue(cList<cInputEvent*>* taken)
{
    std::lock_guard<std::mutex> lock(QueueMutex());
    std::swap(taken->Container, S().Events.Container);
    const int head = S().EventsHead;
    S().EventsHead = 0;
    return head;
}

// A release only ends what a press began: a key or mouse-button release, or a pen lift.
bool IsRelease(const cInputEvent* record)
{
    if (const cKeyMouseEvent* k = cInputEvent_As<cKeyMouseEvent>(record))
        return k->Type == cKeyMouseEvent::Button && !k->IsPressed && k->Code >= 0 &&
               k->Code < cInput::WheelUp;
    const cPenEvent* pen = cInputEvent_As<cPenEvent>(record);
    return pen && pen->Phase == cPenEvent::Up;
}
} // namespace

void cInput::FreeEvents()
{
    cList<cInputEvent*> taken;
    const int head = TakeQueue(&taken);
    // Deleted outside the lock: nothing else may be locked inside it.
    for (int i = head; i < taken.Count(); i++)
        delete taken[i];
    for (bool& down : S().MouseState)
        down = false;
}

void cInput::FreeEventsKeepReleases()
{
    cList<cInputEvent*> taken;
    const int head = TakeQueue(&taken);
    bool released[5] = {};
    cList<cInputEvent*> kept;
    for (int i = head; i < taken.Count(); i++)
    {
        if (!IsRelease(taken[i]))
        {
            delete taken[i];
            continue;
        }
        const cKeyMouseEvent* k = cInputEvent_As<cKeyMouseEvent>(taken[i]);
        if (k && IsMouseButton(k->Code)) released[k->Code - LeftButton] = true;
        kept.Add(taken[i]);
    }
    {
        // Ahead of anything another thread queued meanwhile.
        std::lock_guard<std::mutex> lock(QueueMutex());
        cInput_State& s = S();
        for (int i = s.EventsHead; i < s.Events.Count(); i++)
            kept.Add(s.Events[i]);
        s.Events.Clear();
        s.EventsHead = 0;
        std::swap(kept.Container, s.Events.Container);
    }
    // A button that went down and whose release was never queued here (the
    // release went to a box) gets one, so no stroke outlives it.
    for (int i = 0; i < 5; i++)
        S().MouseState[i] = S().MouseState[i] && !released[i];
    SendMouseUpEvents();
}

void cInput::SendMouseUpEvents()
{
    for (int i = 0; i < 5; i++)
    {
        if (!S().MouseState[i]) continue;
        S().MouseState[i] = false;
        cKeyMouseEvent* e = new cKeyMouseEvent(cKeyMouseEvent::Button, LeftButton + i, false);
        e->MousePos = S().MousePos;
        AddEvent(e);
    }
}

bool cInput::IsDown(int code)
{
    Init();
    if (code >= 0 && code < KeyCount) return S().Kept.Down[code];
    if (IsMouseButton(code)) return S().MouseState[code - LeftButton];
    return false;
}

bool cInput::IsDoubleClick()
{
    return S().DoubleClick;
}

float cInput::GetDownTimeSec(int code)
{
    Init();
    if (code < 0 || code >= S().DownTimeSec.Count()) return 0;
    return S().DownTimeSec[code];
}

const cVec2& cInput::GetMousePosition()
{
    return S().MousePos;
}

const cVec2& cInput::GetMousePositionAcquire()
{
    S().MousePosAcquire = S().MousePos;
    return S().MousePosAcquire;
}

const cVec2& cInput::GetMouseDelta()
{
    return S().MouseDelta;
}

float cInput::GetWheelDelta()
{
    return S().WheelDelta;
}

cList<cInputEvent*>* cLinuxMain_GetEvents()
{
    return &S().Events;
}

// ---- keyboard step and key repeat

void cInput::StepKeyboard(const KeyboardState& kept, const KeyboardState& cur, float now,
                          cList<float>* timers, cList<CharRecord>* out)
{
    Init();
    const float FirstRepeat = 0.4f, RepeatStep = 0.04f;
    cList<float>& t = *timers;
    if (t.Count() < CodeCount) t.SetCount(CodeCount, 0.0f);
    const bool modifier = cur.Down[KeyControl] || cur.Down[KeyAlt];
    auto record = [&](int k)
    {
        CharRecord r;
        if (modifier || S().Chars[k] == 2)
            r = CharRecord{k, -1};
        else
            r = CharRecord{-1, cur.Char[k]};
        out->Add(r);
    };

    if ((kept.Down[KeyControl] && !cur.Down[KeyControl]) || (kept.Down[KeyAlt] && !cur.Down[KeyAlt]))
        for (int k = 0; k < KeyCount; k++)
            t[k] = 0;

    int fresh = -1;
    for (int k = 0; k < KeyCount && fresh < 0; k++)
        if (S().Chars[k] != 0 && cur.Down[k] && !kept.Down[k]) fresh = k;
    if (fresh >= 0)
    {
        record(fresh);
        t[fresh] = now + FirstRepeat;
    }

    for (int k = 0; k < KeyCount; k++)
    {
        if (S().Chars[k] == 0) continue;
        if (kept.Down[k] && !cur.Down[k])
            t[k] = 0;
        else if (fresh >= 0 && k != fresh)
            t[k] = 0;
        else if (t[k] == 0 || now < t[k])
            continue;
        else
        {
            const float x = (now - t[k] + RepeatStep) / RepeatStep;
            const float n = std::floor(x);
            t[k] = now + RepeatStep - (x - n) * RepeatStep;
            for (int i = 0; i < static_cast<int>(n); i++)
                record(k);
        }
    }
}

void cInput::Acquire()
{
    Init();
    UpdateVibrations();
    static KeyboardState* cur = new KeyboardState;
    static cList<CharRecord>* records = new cList<CharRecord>;
    KeyboardState& kept = S().Kept;
    cur->Clear();
    if (!AcquireKeyboard(cur)) *cur = kept;
    records->Clear();
    StepKeyboard(kept, *cur, cTimer::GetSystemTimeSec(), &S().CharsStartRepeatTimeSec, records);
    for (int i = 0; i < records->Count(); i++)
    {
        cKeyMouseEvent* e = new cKeyMouseEvent(cKeyMouseEvent::Character, (*records)[i].Code, false);
        e->Char = (*records)[i].Char;
        AddEvent(e);
    }
    kept = *cur;
    if (!EnableEvents()) FreeEvents();
}

// ---- X keyboard reads

namespace
{
struct KeyMap
{
    char Bits[32] = {};
    bool IsDown(int hw) const { return hw > 0 && hw < 256 && ((Bits[hw >> 3] >> (hw & 7)) & 1); }
    bool AnyDown(const cList<int>& codes) const
    {
        for (int i = 0; i < codes.Count(); i++)
            if (IsDown(codes[i])) return true;
        return false;
    }
};

bool ReadKeyMap(KeyMap* map)
{
    if (!cLinuxMain_Display) return false;
    std::lock_guard<std::mutex> lock(cLinuxMain_GetKeysMutex());
    XQueryKeymap(cLinuxMain_Display, map->Bits);
    return true;
}

// The fold list of a code that stands for several keys, else null.
const cList<int>* FoldList(int code)
{
    switch (code)
    {
    case cInput::KeyShift:
        return &cLinuxMain_ShiftCodes;
    case cInput::KeyControl:
        return &cLinuxMain_ControlCodes;
    case cInput::KeyAlt:
        return &cLinuxMain_AltCodes;
    case cInput::KeyEnter:
        return &cLinuxMain_EnterCodes;
    default:
        return nullptr;
    }
}

// The single byte each key types under the server's current modifiers; keys
// that type nothing or more than one byte (UTF-8 locales) keep -1, and so does
// the byte 0xFF, which reads as -1 too.
void TranslateKeys(cInput::KeyboardState* state, int keys)
{
    Display* dpy = cLinuxMain_Display;
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(dpy, &opcode, &event, &error, &major, &minor)) return;
    XkbDescPtr map = XkbGetMap(dpy, 0x7F, XkbUseCoreKbd);
    if (!map) return;
    XkbStateRec st{};
    if (XkbGetState(dpy, XkbUseCoreKbd, &st) == Success)
    {
        for (int i = 0; i < keys; i++)
        {
            const int hw = cLinuxMain_Codes[i];
            if (hw <= 0 || hw > 255) continue;
            unsigned int modsOut = 0;
            KeySym ks = NoSymbol;
            if (!XkbTranslateKeyCode(map, static_cast<KeyCode>(hw), st.mods, &modsOut, &ks)) continue;
            char buf[32];
            int extra = 0;
            if (XkbTranslateKeySym(dpy, &ks, 0, buf, sizeof buf, &extra) == 1)
                state->Char[i] = static_cast<signed char>(buf[0]);
        }
    }
    XkbFreeKeyboard(map, XkbAllComponentsMask, True);
}

bool WindowIsActive()
{
    return cLinuxMain_Window && GTK_IS_WINDOW(cLinuxMain_Window) &&
           gtk_window_is_active(GTK_WINDOW(cLinuxMain_Window));
}
} // namespace

bool cInput::AcquireKeyboard(KeyboardState* state)
{
    state->Clear();
    KeyMap keyMap;
    if (!WindowIsActive() || !ReadKeyMap(&keyMap)) return true; // every key up
    const int keys = cLinuxMain_Codes.Count() < KeyCount ? cLinuxMain_Codes.Count() : KeyCount;
    for (int i = 0; i < keys; i++)
        state->Down[i] = keyMap.IsDown(cLinuxMain_Codes[i]);
    const int folded[] = {KeyShift, KeyControl, KeyAlt, KeyEnter};
    for (int code : folded)
        if (!state->Down[code]) state->Down[code] = keyMap.AnyDown(*FoldList(code));
    TranslateKeys(state, keys);
    return true;
}

bool cInput::IsDownAcquire(int code)
{
    if (IsMouseButton(code)) return IsDown(code);
    if (code < 0 || code >= KeyCount || code >= cLinuxMain_Codes.Count()) return false;
    KeyMap keyMap;
    if (!ReadKeyMap(&keyMap)) return false;
    if (keyMap.IsDown(cLinuxMain_Codes[code])) return true;
    const cList<int>* fold = FoldList(code);
    return fold && keyMap.AnyDown(*fold);
}

// ---- cursors and vibrations

void cInput::SetCursor(Cursor::Enum shape)
{
    const int index = shape == -1 ? 0 : static_cast<int>(shape);
    if (index < 0 || index >= Cursor::Count || index == S().CurCursorIndex) return;
    GdkWindow* window = cLinuxMain_Window ? gtk_widget_get_window(cLinuxMain_Window) : nullptr;
    if (!window) return; // not realised yet: the next call sets it
    gdk_window_set_cursor(window, cLinuxMain_Cursors[index]);
    S().CurCursorIndex = index;
}

void cInput::WarpCursor(int x, int y, bool topDown)
{
    GtkWidget* area = cLinuxMain_DrawingArea;
    GdkWindow* window = area ? gtk_widget_get_window(area) : nullptr;
    if (!window) return;
    if (!topDown)
    {
        GtkAllocation size;
        gtk_widget_get_allocation(area, &size);
        y = size.height - y;
    }
    int ox = 0, oy = 0;
    gdk_window_get_origin(window, &ox, &oy);
    GdkDisplay* display = gdk_display_get_default();
    gdk_display_warp_pointer(display, gdk_display_get_default_screen(display), ox + x, oy + y);
}

bool cInput::EnableEvents()
{
    return true;
}

void cInput::AddVibration(float value1, float value2, float seconds)
{
    S().Vibrations.Add(cInput_VIBRATION{value1, value2, cTimer::GetTimeSec() + seconds});
}

void cInput::StopVibrations()
{
    S().Vibrations.Clear();
}

void cInput::UpdateVibrations()
{
    const float now = cTimer::GetTimeSec();
    for (int i = 0; i < S().Vibrations.Count();)
    {
        if (S().Vibrations[i].EndTime < now)
            S().Vibrations.Remove(i); // the next entry moved here: look again
        else
            i++;
    }
    // The output takes the newest request, and nothing while paused.
    const int n = S().Vibrations.Count();
    if (cPause::GetPause() || n == 0)
        SetVibration(0, 0);
    else
        SetVibration(S().Vibrations[n - 1].Value1, S().Vibrations[n - 1].Value2);
}

void cInput::SetVibration(float, float) {}

int cInput::GetVibrationCount()
{
    return S().Vibrations.Count();
}
} // namespace quorl
