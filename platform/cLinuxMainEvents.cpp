// The four GTK handlers that turn window-system events into input records:
// mouse buttons (with pen records and double clicks), motion, the wheel and
// keys (folded, auto-repeat dropped). Positions are drawing-area pixels with
// the origin at the bottom-left. Every handler answers true, so GTK does no
// handling of its own; unknown keys, buttons above 3 and sideways scrolling
// are ignored, and so are key presses while the text popup is open. Also the
// pen lift that the frame queues for a press a box swallowed. GTK thread only.
#include <gtk/gtk.h>

#include <climits>
#include <cstdint>
#include <mutex>

#include "core/cMutex.h"
#include "core/cTimer.h"
#include "platform/cInput.h"
#include "platform/cLinuxMainLocal.h"

namespace quorl
{
namespace
{
// Toward zero, kept inside int (above INT_MIN, which marks "no motion yet").
int Trunc(double v)
{
    if (!(v > INT_MIN + 1.0)) return INT_MIN + 1; // NaN too
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

int AreaHeight()
{
    if (!cLinuxMain_DrawingArea) return 0;
    GtkAllocation size;
    gtk_widget_get_allocation(cLinuxMain_DrawingArea, &size);
    return size.height;
}

cVec2 ToFrame(double x, double y)
{
    cVec2 p;
    cLinuxMain_LocalToLocal(Trunc(x), Trunc(y), &p);
    return p;
}

bool IsPenDevice(GdkDevice* device)
{
    return device && (device == cLinuxMain_Stylus || device == cLinuxMain_Eraser);
}

bool Contains(const cList<int>& list, int value)
{
    for (int i = 0; i < list.Count(); i++)
        if (list[i] == value) return true;
    return false;
}

void QueuePen(int phase, bool eraser, const cVec2& pos, const cVec2& delta)
{
    cPenEvent* pen = new cPenEvent;
    pen->IsEraser = eraser;
    pen->Phase = phase;
    pen->Pos = pos;
    pen->Delta = delta;
    pen->Pressure = cLinuxMain_Tablet::CurPressure;
    cInput::AddEvent(pen);
}

// Marks the newest queued record as a double click when it is the press of
// the same button. Only a keyboard and mouse record has Type and Code.
void MarkDoubleClick(int code)
{
    std::lock_guard<std::mutex> lock(cMutex::GetInstance()->Mutex[cMutex::InputQueue]);
    cList<cInputEvent*>* queue = cLinuxMain_GetEvents();
    if (queue->Count() == 0) return;
    cKeyMouseEvent* last = cInputEvent_As<cKeyMouseEvent>((*queue)[queue->Count() - 1]);
    if (last && last->Type == cKeyMouseEvent::Button && last->Code == code) last->IsDoubleClick = true;
}
} // namespace

void cLinuxMain_LocalToLocal(int x, int y, cVec2* out)
{
    if (!out) return;
    *out = cVec2(static_cast<float>(x), static_cast<float>(static_cast<int64_t>(AreaHeight()) - y));
}

void cLinuxMain_EndPenPress()
{
    if (!cLinuxMain_Tablet::PenPressed) return;
    cLinuxMain_Tablet::PenPressed = false;
    cLinuxMain_Tablet::EraserUsed = false;
    QueuePen(cPenEvent::Up, false, cInput::GetMousePosition(), cVec2::Zero);
}

gboolean cLinuxMain_MouseButtonHandler(GtkWidget*, GdkEventButton* event, void*)
{
    if (!event) return TRUE;
    const GdkEventType type = event->type;
    const bool press = type == GDK_BUTTON_PRESS || type == GDK_2BUTTON_PRESS || type == GDK_3BUTTON_PRESS;
    if (press && InputString_Wnd)
    {
        InputString_Close = true;
        InputString_Enter = true;
        InputString_Result = InputString_Edit ? gtk_entry_get_text(GTK_ENTRY(InputString_Edit)) : "";
        return TRUE;
    }

    // Any button event of another device ends a pen press.
    const bool wasPressed = cLinuxMain_Tablet::PenPressed;
    cLinuxMain_Tablet::PenPressed = false;
    cLinuxMain_Tablet::EraserUsed = false;
    if (press && IsPenDevice(event->device))
    {
        cLinuxMain_Tablet::PenPressed = true;
        cLinuxMain_Tablet::EraserUsed = event->device == cLinuxMain_Eraser;
    }
    const bool pressed = cLinuxMain_Tablet::PenPressed;
    cLinuxMain_EndTabletTimeSec = wasPressed && !pressed ? cTimer::GetTimeSec() : -1;
    cLinuxMain_Tablet::ExtractPressure(event->device, event->axes);

    int code;
    switch (event->button)
    {
    case 1:
        code = cInput::LeftButton;
        break;
    case 2:
        code = cInput::MiddleButton;
        break;
    case 3:
        code = cInput::RightButton;
        break;
    default:
        return TRUE;
    }

    if (type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE)
    {
        cKeyMouseEvent* e = new cKeyMouseEvent(cKeyMouseEvent::Button, code, type == GDK_BUTTON_PRESS);
        e->MousePos = ToFrame(event->x, event->y);
        if (pressed != wasPressed)
            QueuePen(pressed ? cPenEvent::Down : cPenEvent::Up, cLinuxMain_Tablet::EraserUsed, e->MousePos,
                     cVec2::Zero);
        cInput::AddEvent(e);
    }
    else if (type == GDK_2BUTTON_PRESS)
    {
        MarkDoubleClick(code);
    }
    return TRUE;
}

gboolean cLinuxMain_MouseMotionHandler(GtkWidget*, GdkEventMotion* event, void*)
{
    static int PrevX = INT_MIN, PrevY = INT_MIN;
    if (!event) return TRUE;
    const bool hover = !cLinuxMain_Tablet::PenPressed && IsPenDevice(event->device);
    cLinuxMain_EndTabletTimeSec = hover ? cTimer::GetTimeSec() : -1;
    cLinuxMain_Tablet::ExtractPressure(event->device, event->axes);

    const int x = Trunc(event->x), y = Trunc(event->y);
    if (PrevX == INT_MIN || PrevY == INT_MIN)
    {
        PrevX = x;
        PrevY = y;
    }
    cKeyMouseEvent* e = new cKeyMouseEvent(cKeyMouseEvent::Move, -1, false);
    cLinuxMain_LocalToLocal(x, y, &e->MousePos);
    e->MouseDelta = cVec2(static_cast<float>(static_cast<int64_t>(x) - PrevX),
                          static_cast<float>(-(static_cast<int64_t>(y) - PrevY)));
    PrevX = x;
    PrevY = y;
    if (cLinuxMain_Tablet::PenPressed) QueuePen(cPenEvent::Move, false, e->MousePos, e->MouseDelta);
    cInput::AddEvent(e);
    return TRUE;
}

gboolean cLinuxMain_MouseScrollHandler(GtkWidget*, GdkEventScroll* event, void*)
{
    cLinuxMain_EndTabletTimeSec = -1;
    if (!event) return TRUE;
    int code;
    float delta;
    if (event->direction == GDK_SCROLL_UP)
        code = cInput::WheelUp, delta = 1;
    else if (event->direction == GDK_SCROLL_DOWN)
        code = cInput::WheelDown, delta = -1;
    else
        return TRUE;
    cKeyMouseEvent* e = new cKeyMouseEvent(cKeyMouseEvent::Button, code, true);
    e->MousePos = ToFrame(event->x, event->y);
    e->WheelDelta = delta;
    cInput::AddEvent(e);
    return TRUE;
}

gboolean cLinuxMain_KeyboardHandler(GtkWidget*, GdkEventKey* event, void*)
{
    if (!event || (event->type != GDK_KEY_PRESS && event->type != GDK_KEY_RELEASE)) return TRUE;
    int h = event->hardware_keycode;
    const cList<int>* folds[] = {&cLinuxMain_ShiftCodes, &cLinuxMain_ControlCodes, &cLinuxMain_AltCodes,
                                 &cLinuxMain_EnterCodes};
    for (const cList<int>* list : folds)
        if (list->Count() > 0 && Contains(*list, h)) h = (*list)[0];
    // Code 0 marks a key the keymap lacks: it must never match.
    if (h == 0) return TRUE;
    int code = -1;
    for (int i = 0; i < cLinuxMain_Codes.Count() && code < 0; i++)
        if (cLinuxMain_Codes[i] == h) code = i;
    if (code < 0 || code >= cLinuxMain_Repeated.Count()) return TRUE;

    const bool press = event->type == GDK_KEY_PRESS;
    // Typing meant for the popup never runs as shortcuts once it is gone.
    if (press && InputString_Wnd) return TRUE;
    if (press)
    {
        if (cLinuxMain_Repeated[code]) return TRUE; // the window system's auto-repeat
        cLinuxMain_Repeated[code] = true;
    }
    else
    {
        cLinuxMain_Repeated[code] = false;
    }
    cInput::AddEvent(new cKeyMouseEvent(cKeyMouseEvent::Button, code, press));
    return TRUE;
}
} // namespace quorl
