// Widgets: the data-free interface cWidget (input handlers, drawing, hotness,
// cursor, tooltip, lifetime) and the layered manager cWidgets that keeps every
// widget of the process in 33 layers and is the only dispatcher of queued
// input records. Ids are (layer << 16) | slot; a layer holds at most 65536
// slots. Frees with deletion and raises asked for during a walk are deferred
// to its end. GTK thread only; cWidgets.cpp holds the manager.
#pragma once

#include <cstdint>

#include "core/cList.h"
#include "core/cStr.h"
#include "core/cVec2.h"
#include "platform/cInput.h"
#include "platform/cInputEvent.h"

namespace quorl
{

// Opaque look of a tooltip; only pointers to it pass through.
class cTheme;

class cWidget
{
  public:
    virtual ~cWidget() {}
    // Key code of a pressed key, mouse button or wheel step; true = consumed.
    virtual bool OnButtonDown(int) { return false; }
    virtual bool OnButtonUp(int) { return false; }
    // Position and movement come from cInput; a captured widget consumes by default.
    virtual bool OnMouseMove();
    // Character, then key code.
    virtual bool OnChar(int, int);
    virtual void OnTouchDown(int, const cVec2&) {}
    virtual void OnTouchMove(int, const cVec2&, const cVec2&) {}
    virtual void OnTouchUp(int) {}
    virtual void OnGestureDown(cGestureType::Enum, const cVec2&) {}
    // Position, movement, angle in degrees, scale.
    virtual void OnGestureMove(const cVec2&, const cVec2&, float, float) {}
    virtual void OnGestureUp() {}
    // Eraser end, position, pressure.
    virtual void OnPenDown(bool, const cVec2&, float) {}
    virtual void OnPenMove(const cVec2&, const cVec2&, float) {}
    virtual void OnPenUp() {}
    virtual void OnRender() {}
    virtual bool IsDead() { return false; }
    // The argument tells whether another widget already claimed hotness; true claims it.
    virtual bool IsHot(bool) { return false; }
    // True when the wanted cursor shape was written.
    virtual bool OnSetCursor(cInput::Cursor::Enum*) { return false; }
    // True when the tooltip text (and maybe a theme) was written.
    virtual bool OnSetToolTip(cStr*, const cTheme**) { return false; }
    // Told after the widget was raised to the top of its layer.
    virtual void OnBringToFront() {}
};

class cWidgets
{
  public:
    static constexpr int LayerCount = 33;
    static constexpr int SlotCount = 65536;
    // Largest id in range, (32 << 16) | 65535.
    static constexpr unsigned MaxID = ((LayerCount - 1u) << 16) | (SlotCount - 1u);

    // A new id on top of the layer, or -1 (null widget, layer outside 0..32, layer full).
    static int AddWidget(cWidget* widget, int layer);
    static cWidget* GetWidget(int id);
    // First slot holding the widget, layers 0..32 and slots in index order; -1 when none.
    static int GetWidgetID(const cWidget* widget);
    static int GetWidgetLayer(const cWidget* widget);
    // A bad layer answers layer 0's lists.
    static cList<cWidget*>& GetLayer(int layer);
    static cList<int>& GetLayerFreeSlots(int layer);
    static cList<int>& GetLayerOrder(int layer);

    // A delete also empties every other slot that names the widget.
    static void FreeWidget(int id, bool deleteWidget);
    static void FreeWidget(const cWidget* widget, bool deleteWidget);
    // Widgets that destructors register meanwhile are kept.
    static void FreeLayer(int layer);
    static void FreeAll();
    // Deletes widgets answering IsDead. Frees and raises asked for while an IsDead
    // runs wait until it returns; inside a walk (a nested frame) they wait for its end.
    static void FreeDead();

    static void BringToFront(int id);
    static void BringToFront(const cWidget* widget);

    // Each capture form acts only while nothing is captured.
    static void SetCapture();
    static void SetCapture(const cWidget* widget);
    static void SetCapture(int id);
    static void ReleaseCapture();
    static bool IsCaptured();
    static bool IsCaptured(int id);
    static bool IsCaptured(const cWidget* widget);

    // Once per frame: dead widgets, hot widget, cursor, tooltip, then every queued record.
    static void HandleInputEvents();
    // One layer 0..32, or all for -1; then the deferred requests.
    static void Render(int layer);
    static void ApplyWithinCriticalSectionQueries();

    // A deferred request remembers the registration it names (the widget and
    // the slot's registration serial), so a widget that takes the slot later,
    // even at the same address, is never hit.
    struct Deferred
    {
        int ID;
        const cWidget* Widget;
        uint64_t Serial;
    };

    // ---- state, for a tooltip painter and for tests

    static cList<cWidget*> s_Layers[LayerCount];
    static cList<int> s_FreeSlots[LayerCount];
    static cList<int> s_Order[LayerCount];
    static float s_ToolTipLagSec;
    static cStr s_ToolTipStr;
    static cVec2 s_ToolTipPos;
    static const cWidget* s_ToolTipBlock;
    static const cTheme* s_ToolTipTheme;
    // Depth of nested walks; deferred requests run when it returns to 0.
    static int s_CriticalSection;
    static cList<Deferred> s_ToFree;
    static cList<Deferred> s_BringToFront;
    static int m_idSendTo;
    static int m_idCurProcessing;
};

} // namespace quorl
