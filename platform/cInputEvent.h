// Input records: one kind per device family (keyboard and mouse, touch, pen,
// gesture), told apart by the leading Device field. A reader checks Device
// before any other field (cInputEvent_As does both). Records are made on the
// heap by their kind and deleted through cInputEvent. Plain data with no
// window-system types, so core, widgets and tests may include it alone.
#pragma once

#include "core/cVec2.h"

namespace quorl
{
// The kind of a gesture record; a fixed int base, so the int a record holds is a
// value of the type whatever it is.
class cGestureType
{
  public:
    enum Enum : int
    {
        OneFinger = 1,
        TwoFingers = 2,
        Rotate = 3, // handled by the orbit camera, produced by nothing here
        Zoom = 4    // the same
    };
};

// The common part. Only the kinds below can be made, so a Device value always
// names the record's real type.
class cInputEvent
{
  public:
    enum
    {
        KeyMouse = 0,
        Touch = 1,
        Pen = 2,
        Gesture = 3
    };

    int Device;

    virtual ~cInputEvent() {}

    // Logs a button change (keyboard and mouse, Type 1) as one message line;
    // any other record logs nothing.
    void LogThis() const;

  protected:
    cInputEvent() : Device(0) {}
};

// Keyboard and mouse record (Device 0). Fields start neutral.
class cKeyMouseEvent : public cInputEvent
{
  public:
    static constexpr int Kind = KeyMouse;
    enum
    {
        Button = 1,   // a key, a mouse button or a wheel step changed
        Move = 2,     // pointer motion, Code -1
        Character = 3 // a typed character, or the key code with Char -1
    };

    int Type = 0;
    int Code = -1; // key code 0..99 for Type 1
    bool IsPressed = false;
    bool IsDoubleClick = false;
    cVec2 MousePos{0, 0};
    cVec2 MouseDelta{0, 0};
    float WheelDelta = 0;
    int Char = -1;

    cKeyMouseEvent() { Device = KeyMouse; }
    cKeyMouseEvent(int type, int code, bool pressed) : Type(type), Code(code), IsPressed(pressed)
    {
        Device = KeyMouse;
    }
};

// Touch contact record (Device 1); nothing in this shell produces one.
class cTouchEvent : public cInputEvent
{
  public:
    static constexpr int Kind = Touch;
    enum
    {
        Down = 1,
        Up = 2,
        Move = 3
    };

    int Id = -1;
    int Phase = 0;
    cVec2 Pos{0, 0};
    cVec2 Delta{0, 0};

    cTouchEvent() { Device = Touch; }
    cTouchEvent(int id, int phase, const cVec2& pos) : Id(id), Phase(phase), Pos(pos) { Device = Touch; }
};

// Pen record (Device 2); IsEraser is set in down records only.
class cPenEvent : public cInputEvent
{
  public:
    static constexpr int Kind = Pen;
    enum
    {
        Down = 1,
        Up = 2,
        Move = 3
    };

    bool IsEraser = false;
    int Phase = 0;
    cVec2 Pos{0, 0};
    cVec2 Delta{0, 0};
    float Pressure = 0; // 0..1

    cPenEvent() { Device = Pen; }
};

// Gesture record (Device 3). Its phases run down, move, up: not the touch order.
class cGestureEvent : public cInputEvent
{
  public:
    static constexpr int Kind = Gesture;
    enum
    {
        Down = 1,
        Move = 2,
        Up = 3
    };

    int GestureType = 0; // cGestureType::Enum
    int Phase = 0;
    cVec2 Pos{0, 0};
    cVec2 Delta{0, 0};
    float Angle = 0; // degrees, counter-clockwise positive
    float Scale = 1;

    cGestureEvent() { Device = Gesture; }
    cGestureEvent(int type, int phase) : GestureType(type), Phase(phase) { Device = Gesture; }
};

// The record as kind T when its Device says so, else null (also for null).
template <class T> T* cInputEvent_As(cInputEvent* record)
{
    return record && record->Device == T::Kind ? static_cast<T*>(record) : nullptr;
}
template <class T> const T* cInputEvent_As(const cInputEvent* record)
{
    return record && record->Device == T::Kind ? static_cast<const T*>(record) : nullptr;
}
} // namespace quorl
