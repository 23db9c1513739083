// Helpers of the input tests: record makers in the producers' shapes, and a
// drain of the queue into plain copies that compare and print well.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "platform/cInput.h"

namespace inputtest
{
using namespace quorl;

// One dequeued record, whatever its kind, as comparable values.
struct Rec
{
    // 0 key/mouse, 1 touch, 2 pen, 3 gesture, as ToRec copies it; the fields below mean different
    // things per kind.
    int Device = 0;
    int Type = 0;  // Type for Device 0, GestureType for 3
    int Code = -1; // Code for Device 0, Id for 1
    int Phase = 0;
    bool Pressed = false; // IsPressed, or IsEraser for pens
    bool Double = false;
    float X = 0, Y = 0, DX = 0, DY = 0;
    float Wheel = 0; // WheelDelta, Pressure or Scale
    int Char = -1;
    float Angle = 0;

    bool operator==(const Rec& o) const
    {
        // Angle alone is compared within 1e-3, so a computed 90 still matches. Every other float
        // must match exactly, including Scale values such as 4 and 0.25.
        return Device == o.Device && Type == o.Type && Code == o.Code && Phase == o.Phase &&
               Pressed == o.Pressed && Double == o.Double && X == o.X && Y == o.Y && DX == o.DX &&
               DY == o.DY && Wheel == o.Wheel && Char == o.Char && std::abs(Angle - o.Angle) < 1e-3f;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Rec& r)
{
    // Prints every field, so a failed comparison of Rec vectors shows which field differs; pressed
    // and double appear only when set.
    return os << "{dev " << r.Device << " type " << r.Type << " code " << r.Code << " phase " << r.Phase
              << (r.Pressed ? " pressed" : "") << (r.Double ? " double" : "") << " pos " << r.X << "," << r.Y
              << " delta " << r.DX << "," << r.DY << " w " << r.Wheel << " char " << r.Char << " angle "
              << r.Angle << "}";
}

inline Rec ToRec(const cInputEvent* e)
{
    // Only the fields of the record's own kind are filled; any other kind keeps just Device and
    // the defaults. e must not be null.
    Rec r;
    r.Device = e->Device;
    if (const cKeyMouseEvent* k = cInputEvent_As<cKeyMouseEvent>(e))
    {
        r.Type = k->Type, r.Code = k->Code, r.Pressed = k->IsPressed, r.Double = k->IsDoubleClick;
        r.X = k->MousePos.x, r.Y = k->MousePos.y, r.DX = k->MouseDelta.x, r.DY = k->MouseDelta.y;
        r.Wheel = k->WheelDelta, r.Char = k->Char;
    }
    else if (const cTouchEvent* t = cInputEvent_As<cTouchEvent>(e))
    {
        // Touch records leave Pressed and Wheel at their defaults.
        r.Code = t->Id, r.Phase = t->Phase, r.X = t->Pos.x, r.Y = t->Pos.y, r.DX = t->Delta.x,
        r.DY = t->Delta.y;
    }
    else if (const cPenEvent* p = cInputEvent_As<cPenEvent>(e))
    {
        r.Phase = p->Phase, r.Pressed = p->IsEraser, r.X = p->Pos.x, r.Y = p->Pos.y;
        r.DX = p->Delta.x, r.DY = p->Delta.y, r.Wheel = p->Pressure;
    }
    else if (const cGestureEvent* g = cInputEvent_As<cGestureEvent>(e))
    {
        r.Type = g->GestureType, r.Phase = g->Phase, r.X = g->Pos.x, r.Y = g->Pos.y;
        r.DX = g->Delta.x, r.DY = g->Delta.y, r.Wheel = g->Scale, r.Angle = g->Angle;
    }
    return r;
}

// Takes every queued record through GetEvent and deletes it.
inline std::vector<Rec> Drain()
{
    // Taking through GetEvent updates the query state exactly as the application's loop would.
    // Tests also call Drain only to discard what is queued.
    std::vector<Rec> out;
    while (cInputEvent* e = cInput::GetEvent())
    {
        out.push_back(ToRec(e));
        delete e;
    }
    return out;
}

// Expected-record makers.
inline Rec Button(int code, bool pressed, float x = 0, float y = 0, bool dbl = false)
{
    Rec r;
    // Type 1 marks a button change; Device stays 0.
    r.Type = 1, r.Code = code, r.Pressed = pressed, r.X = x, r.Y = y, r.Double = dbl;
    return r;
}
// Matches NewWheel: code 98 gives +1 and any other code -1.
inline Rec Wheel(int code, float x, float y)
{
    Rec r = Button(code, true, x, y);
    r.Wheel = code == 98 ? 1.0f : -1.0f;
    return r;
}
// Type 2 is a move; Code stays -1, as NewMove builds it.
inline Rec MoveRec(float x, float y, float dx, float dy)
{
    Rec r;
    r.Type = 2, r.X = x, r.Y = y, r.DX = dx, r.DY = dy;
    return r;
}
inline Rec CharRec(int code, int ch)
{
    Rec r;
    // Type 3 is a character record; Code is -1 when only a byte is carried.
    r.Type = 3, r.Code = code, r.Char = ch;
    return r;
}
// Pressed holds IsEraser and Wheel holds Pressure, as ToRec maps them.
inline Rec PenRec(int phase, bool eraser, float x, float y, float dx, float dy, float pressure)
{
    Rec r;
    r.Device = 2, r.Phase = phase, r.Pressed = eraser, r.X = x, r.Y = y, r.DX = dx, r.DY = dy;
    r.Wheel = pressure;
    return r;
}
// Delta stays zero, so a touch record compares equal only when its Delta is zero.
inline Rec TouchRec(int id, int phase, float x, float y)
{
    Rec r;
    r.Device = 1, r.Code = id, r.Phase = phase, r.X = x, r.Y = y;
    return r;
}
// Scale defaults to 1 and is stored in Wheel, matching a neutral cGestureEvent.
inline Rec GestureRec(int type, int phase, float x = 0, float y = 0, float dx = 0, float dy = 0,
                      float scale = 1, float angle = 0)
{
    Rec r;
    r.Device = 3, r.Type = type, r.Phase = phase, r.X = x, r.Y = y, r.DX = dx, r.DY = dy, r.Wheel = scale;
    r.Angle = angle;
    return r;
}

// Producer-shaped records.
inline cKeyMouseEvent* NewButton(int code, bool pressed, float x = 0, float y = 0)
{
    // The caller owns the record until it is passed to AddEvent.
    cKeyMouseEvent* e = new cKeyMouseEvent(cKeyMouseEvent::Button, code, pressed);
    e->MousePos = cVec2(x, y);
    return e;
}
inline cKeyMouseEvent* NewMove(float x, float y, float dx, float dy)
{
    // Moves carry code -1 and are not pressed.
    cKeyMouseEvent* e = new cKeyMouseEvent(cKeyMouseEvent::Move, -1, false);
    e->MousePos = cVec2(x, y);
    e->MouseDelta = cVec2(dx, dy);
    return e;
}
inline cKeyMouseEvent* NewWheel(int code, float x, float y)
{
    cKeyMouseEvent* e = NewButton(code, true, x, y);
    // The sign comes from the code alone: 98 gives +1, anything else -1.
    e->WheelDelta = code == 98 ? 1.0f : -1.0f;
    return e;
}

// The same records queued as the shell queues them, with any wheel step.
inline void AddButton(int code, bool pressed)
{
    cInput::AddEvent(NewButton(code, pressed));
}
inline void AddDrag(float dx, float dy)
{
    // Only the delta is set; the position stays at 0,0.
    cInput::AddEvent(NewMove(0, 0, dx, dy));
}
inline void AddWheel(int code, float delta)
{
    // Unlike NewWheel, the delta is taken as given, and the record is queued at position 0,0.
    cKeyMouseEvent* e = NewButton(code, true);
    e->WheelDelta = delta;
    cInput::AddEvent(e);
}
} // namespace inputtest
