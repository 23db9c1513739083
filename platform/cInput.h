// The input front end: key codes and their names, the queue of input records
// with the query state that dispatch keeps, the per-frame keyboard snapshot
// with character records and key repeat, the touch gesture recogniser, the
// cursor shape and the vibration list (no output device on this platform).
// All of it lives in cInput.cpp; the window-system handlers that fill the
// queue are the shell's. No GTK, GDK or X11 types here.
#pragma once

#include "core/cList.h"
#include "core/cStr.h"
#include "core/cVec2.h"
#include "platform/cInputEvent.h"

namespace quorl
{
class cInput
{
  public:
    // Key codes: 0..92 keyboard keys, 93..97 mouse buttons, 98 and 99 the wheel.
    static constexpr int KeyCount = 93;
    static constexpr int CodeCount = 100;
    enum
    {
        KeyShift = 47,
        KeyControl = 48,
        KeyAlt = 49, // both Alt and both Super keys
        KeyEnter = 39,
        LeftButton = 93,
        RightButton = 94,
        MiddleButton = 95,
        WheelUp = 98,
        WheelDown = 99
    };

    class Cursor
    {
      public:
        // A fixed int base, so the -1 that callers pass is a value of the type.
        enum Enum : int
        {
            Arrow = 0, // -1 stands for it wherever a shape is set
            UpArrow,
            SizeWE,
            SizeNS,
            SizeNESW,
            SizeNWSE,
            SizeAll,
            IBeam,
            Cross,
            Wait,
            No,
            Hidden,
            Count
        };
    };

    // The keyboard as one frame saw it: per key code 0..92 whether it is down
    // and the single byte it types (signed), or -1.
    class KeyboardState
    {
      public:
        cList<bool> Down;
        cList<int> Char;

        KeyboardState() { Clear(); }
        // 93 keys, all up, typing nothing.
        void Clear();
    };

    // One character record of the keyboard step: Code is the key code (with
    // Char -1) or -1 (with Char the typed byte, possibly -1).
    struct CharRecord
    {
        int Code;
        int Char;
    };

    // ---- set-up and key codes (cInput.cpp)

    // The one-time set-up of the tables; later calls return at once.
    static void Init();
    // Name of a key code 0..99, else "".
    static cStr ToString(int code);
    // First code whose name equals name ignoring ASCII case; -1 for none or null.
    static int ToCode(const char* name);
    // Character class of a code: 1 typing key, 2 editing key (its records
    // carry the key code), 0 all others and out of range.
    static int GetCharClass(int code);

    // ---- queue and query state

    // Queues a record and owns it from then on; a button change with a code
    // outside 0..99 is deleted instead. Null is ignored. Any thread.
    static void AddEvent(cInputEvent* record);
    // The oldest record, removed, after its effect on the query state; null
    // when none. The caller deletes it.
    static cInputEvent* GetEvent();
    // Deletes every queued record; all mouse buttons count as up.
    static void FreeEvents();
    // The discard when the window comes back: deletes every queued record
    // but the releases (key and button releases, pen lifts), keeping their
    // order, then queues a release for every mouse button marked down that
    // none of them lets go of. All mouse buttons count as up after it.
    static void FreeEventsKeepReleases();
    // Queues a release for every mouse button marked down.
    static void SendMouseUpEvents();
    static bool IsDown(int code);
    static bool IsDoubleClick();
    // Application time of the last queued press of a code, 0 when none.
    static float GetDownTimeSec(int code);
    static const cVec2& GetMousePosition();
    // A copy of the position that stays until the next call.
    static const cVec2& GetMousePositionAcquire();
    static const cVec2& GetMouseDelta();
    static float GetWheelDelta();

    // ---- keyboard snapshot and key repeat

    // The per-frame step: snapshot, character records, key repeat.
    static void Acquire();
    // Reads the keyboard of the X server; an inactive window reads all up.
    static bool AcquireKeyboard(KeyboardState* state);
    // One key asked of the X server now; 93..97 from the dispatched state.
    static bool IsDownAcquire(int code);
    // The step between the kept and the current snapshot at system time now:
    // updates the repeat timers (100 entries) and appends the character
    // records due, in queue order. Touches nothing else.
    static void StepKeyboard(const KeyboardState& kept, const KeyboardState& cur, float now,
                             cList<float>* timers, cList<CharRecord>* out);

    // ---- cursors and vibrations

    // Shows a shape on the top-level window; unrealised window or a value
    // outside -1..11: nothing.
    static void SetCursor(Cursor::Enum shape);
    // Moves the pointer to a drawing-area position; topDown tells that y
    // already counts from the top edge.
    static void WarpCursor(int x, int y, bool topDown);
    // Whether the keyboard step may keep the queued records: always here.
    static bool EnableEvents();
    // Keeps a request with its two values until the application time passes
    // now + seconds.
    static void AddVibration(float value1, float value2, float seconds);
    // Empties the vibration list; fine before Init.
    static void StopVibrations();
    // Drops expired entries and drives the (absent) output.
    static void UpdateVibrations();
    // The vibration output: nothing on this platform.
    static void SetVibration(float value1, float value2);
    static int GetVibrationCount();
};

// The queue list itself, oldest first; the shell's button handler marks the
// newest record as a double click through it. The list is never left holding
// taken records: when it is not empty, its last entry is the newest record.
cList<cInputEvent*>* cLinuxMain_GetEvents();
} // namespace quorl
