// The stroke test and the 3D-mouse test. The stroke test keeps one stroke at
// a time (pen, eraser, mouse button or touch contacts) with no cap on its
// points; its command keys open the system's dialogs and show their results
// literally. The 3D-mouse test reads the device's current deflection once a
// frame and flies the orbit camera with it, scaled by the frame time (at most
// 100 ms).
#include "app/Tests.h"

#include "app/Main.h"
#include "core/cColor.h"
#include "core/cTimer.h"
#include "core/cVec.h"
#include "core/cVec3.h"
#include "platform/cIODialogs.h"
#include "platform/cInput.h"
#include "platform/cMain.h"
#include "platform/cMessageBox.h"
#include "platform/cSettings.h"
#include "render/cFreeViewer.h"
#include "render/cRender.h"
#include "render/cViewer.h"

namespace quorl
{
namespace
{
// These are the input codes this file reads; FirstMouseButton to LastMouseButton is an inclusive
// range, five codes in all, any of which can start a mouse stroke.
enum
{
    KeyOne = 14,
    KeyEnter = 39,
    KeyF = 57,
    KeyI = 60,
    KeyO = 66,
    KeyP = 67,
    KeyS = 70,
    KeyAlt = 49,
    FirstMouseButton = 93,
    LastMouseButton = 97
};

// A dialog's result as both the title and the message, never as a format.
void ShowResult(const cStr& text)
{
    cMessageBox::Ok(text.c_str(), "%s", text.c_str());
}

const cRect& Viewport()
{
    // Static, so the reference returned without a viewer stays valid; the drawing code then places
    // its text against a zero rect.
    static const cRect none = cRect::Zero;
    const cViewer* viewer = cRender::GetViewer();
    return viewer ? viewer->State.Viewport : none;
}

// Draws the parts one after another on one line, each at the end of the
// previous part's cells.
void DrawParts(int font, float x, float y, int flags, const char* const* texts, const cColor* colors,
               int count)
{
    // Two passes: every width is measured before any part is drawn. widths holds 8, so count must
    // stay at most 8; the calls here pass 6 and 3.
    if (font == -1) return;
    float widths[8];
    for (int i = 0; i < count; i++)
    {
        const cRect cells = cRender::MeasureStringCells(font, texts[i]);
        widths[i] = cells.MaxX - cells.MinX;
    }
    for (int i = 0; i < count; i++)
    {
        cRender::DrawString(font, texts[i], x, y, flags, colors[i]);
        // Each part starts where the previous part's cells end: from x = 40, a first part 180 wide
        // puts the second at 220.
        x += widths[i];
    }
}
} // namespace

// ---- stroke test: state machine

bool (*StrokeTest::IsKeyDown)(int code) = cInput::IsDown;

StrokeTest* StrokeTest::GetInstance()
{
    static StrokeTest* instance = new StrokeTest();
    return instance;
}

void StrokeTest::Clear()
{
    PenDown = false;
    EraserDown = false;
    MouseButton = -1;
    Points.Clear();
    Widths.Clear();
    TouchIds.Clear();
    TouchPositions.Clear();
}

float StrokeTest::PenWidth(float pressure) const
{
    // Linear in pressure from PenMinWidth to PenMaxWidth, then scaled: with g_Scale 1.5, pressure
    // 0.5 gives (0.5 * 21.9 + 0.1) * 1.5 = 16.575.
    return (pressure * (PenMaxWidth - PenMinWidth) + PenMinWidth) * g_Scale;
}

void StrokeTest::AddPoint(const cVec2& pos, float width)
{
    // Points and Widths grow together so that index i of each belongs to the same dot; OnRender
    // passes them as parallel arrays.
    Points.Add(pos);
    Widths.Add(width);
}

static cStr& PopupText()
{
    // The same string is passed to every popup and shown after it, so it starts as Some text and
    // carries over between presses.
    static cStr* text = new cStr("Some text");
    return *text;
}

bool StrokeTest::OnButtonDown(int code)
{
    // Command keys come first and are always consumed, whatever stroke is running.
    switch (code)
    {
    case KeyOne:
        cSettings::GetInstance()->Option = 0;
        return true;
    case KeyEnter:
        cSettings::GetInstance()->FullScreen = !cSettings::GetInstance()->FullScreen;
        return true;
    case KeyF:
    {
        cStr text;
        if (cIO::SelectFolderDialog("Select folder", &text, nullptr)) ShowResult(text);
        return true;
    }
    case KeyI:
    {
        const cVec2& p = cInput::GetMousePosition();
        if (cIO::InputString(static_cast<int>(p.x), static_cast<int>(p.y), &PopupText(), 100))
            ShowResult(PopupText());
        return true;
    }
    case KeyO:
    {
        cStr text;
        if (cIO::LoadImageDialog(&text)) ShowResult(text);
        return true;
    }
    case KeyP:
        cIO::ShowString(&Text, 0, 0);
        return true;
    case KeyS:
    {
        cStr text;
        if (cIO::SaveImageDialog(&text)) ShowResult(text);
        return true;
    }
    default:
        break;
    }
    // While a mouse stroke runs, every other button is consumed, so a second mouse button neither
    // starts a new stroke nor reaches other widgets.
    if (MouseButton != -1) return true;
    if (PenDown || EraserDown) return false;
    // A mouse stroke starts only with no touch contacts down, and Clear first drops the previous
    // stroke: one stroke at a time.
    if (code >= FirstMouseButton && code <= LastMouseButton && TouchIds.Count() == 0)
    {
        Clear();
        MouseButton = code;
        AddPoint(cInput::GetMousePosition(), MouseWidth * g_Scale);
        return true;
    }
    return false;
}

bool StrokeTest::OnButtonUp(int code)
{
    // Every button-up during a mouse stroke is consumed, but only the button that started it ends
    // the stroke; its points stay and turn gray.
    const bool wasStroke = MouseButton != -1;
    if (wasStroke && code == MouseButton) MouseButton = -1;
    return wasStroke;
}

bool StrokeTest::OnMouseMove()
{
    if (MouseButton == -1) return false;
    AddPoint(cInput::GetMousePosition(), MouseWidth * g_Scale);
    return true;
}

void StrokeTest::OnTouchDown(int id, const cVec2& pos)
{
    if (PenDown || EraserDown || MouseButton != -1) return;
    // Only the first contact of a gesture clears: two fingers going down give one Clear and two
    // points in the same stroke.
    if (TouchIds.Count() == 0) Clear();
    TouchIds.Add(id);
    TouchPositions.Add(pos);
    AddPoint(pos, TouchWidth * g_Scale);
}

void StrokeTest::OnTouchMove(int id, const cVec2& pos, const cVec2&)
{
    // Moves of unknown ids are ignored; for a known contact, its marker moves and the stroke gains
    // a point.
    for (int i = 0; i < TouchIds.Count(); i++)
    {
        if (TouchIds[i] != id) continue;
        TouchPositions[i] = pos;
        AddPoint(pos, TouchWidth * g_Scale);
        return;
    }
}

void StrokeTest::OnTouchUp(int id)
{
    for (int i = 0; i < TouchIds.Count(); i++)
    {
        if (TouchIds[i] != id) continue;
        // Lifting keeps the contact's points; once the last contact is lifted, TouchIds is empty
        // and the next touch starts a new stroke.
        TouchIds.Remove(i);
        TouchPositions.Remove(i);
        return;
    }
}

void StrokeTest::OnPenDown(bool eraser, const cVec2& pos, float pressure)
{
    // With Alt held a pen-down does nothing, so the previous stroke stays and no pen stroke
    // starts.
    if (IsKeyDown(KeyAlt)) return;
    // The pen takes over: any mouse or touch stroke is dropped as in Clear, but the flags are set
    // afterwards so that exactly one of PenDown and EraserDown is true.
    MouseButton = -1;
    Points.Clear();
    Widths.Clear();
    TouchIds.Clear();
    TouchPositions.Clear();
    EraserDown = eraser;
    PenDown = !eraser;
    AddPoint(pos, PenWidth(pressure));
}

void StrokeTest::OnPenMove(const cVec2& pos, const cVec2&, float pressure)
{
    if (PenDown || EraserDown) AddPoint(pos, PenWidth(pressure));
}

void StrokeTest::OnPenUp()
{
    PenDown = false;
    EraserDown = false;
}

// ---- stroke test: drawing

void StrokeTest::OnRender()
{
    const int count = Points.Count();
    if (count > 0)
    {
        // Blue for pen, red for eraser, white for mouse; a finished stroke or any touch stroke
        // sets none of these flags and is drawn gray.
        const cColor& color = PenDown             ? cColor::Blue
                              : EraserDown        ? cColor::Red
                              : MouseButton != -1 ? cColor::White
                                                  : cColor::Gray;
        // Each dot's size comes from Widths at the same index, and each is drawn as a full circle
        // from 0 to 360.
        cRender::FillCirclesSolid(Points.Data(), Widths.Data(), count, color, 0.0f, 360.0f, 12);
        const int font = GetFont();
        if (font != -1)
        {
            char label[32];
            snprintf(label, sizeof label, "%d points", count);
            cRender::DrawString(font, label, Points[count - 1], cRender::TextFlags::CenterX, cColor::White);
        }
    }
    DrawPointsType();
    DrawTouches();
    DrawLabels();
    DrawCoords();
    DrawString();
    DrawIsDown();
    DrawTabletState();
}

void StrokeTest::DrawPointsType()
{
    const int font = GetFont();
    if (font == -1 || Points.Count() == 0) return;
    const char* word = nullptr;
    cColor color = cColor::White;
    if (PenDown)
    {
        word = "PEN";
        color = cColor::Blue;
    }
    else if (EraserDown)
    {
        word = "ERASER";
        color = cColor::Red;
    }
    else if (MouseButton != -1)
        word = "MOUSE";
    if (!word) return;
    cRender::DrawString(font, word, Points[Points.Count() - 1],
                        cRender::TextFlags::CenterX | cRender::TextFlags::Bottom, color);
}

void StrokeTest::DrawTouches()
{
    const int count = TouchPositions.Count();
    if (count == 0) return;
    // One radius, TouchRadius times g_Scale (30 at scale 1.5), serves every contact.
    cRender::FillCirclesSolid(TouchPositions.Data(), TouchRadius * g_Scale, count, cColor::Yellow, 0.0f,
                              360.0f, 12);
    const int font = GetFont();
    if (font == -1) return;
    for (int i = 0; i < count; i++)
    {
        char id[16];
        snprintf(id, sizeof id, "%d", TouchIds[i]);
        cRender::DrawString(font, id, TouchPositions[i], 0, cColor::White);
    }
}

void StrokeTest::DrawLabels()
{
    // The word of the active mode is capitalised: with the pen down the line reads Make strokes
    // with PEN, eraser, or mouse, with PEN in blue.
    const char* texts[6] = {"Make strokes with ",
                            PenDown ? "PEN" : "pen",
                            ", ",
                            EraserDown ? "ERASER" : "eraser",
                            ", or ",
                            MouseButton != -1 ? "MOUSE" : "mouse"};
    const cColor colors[6] = {cColor::White, cColor::Blue,  cColor::White,
                              cColor::Red,   cColor::White, cColor::White};
    // Placed at x = Margin, 40 by default, and y = 2 * LineStep, 70 by default.
    DrawParts(GetFont(), Margin, 2 * LineStep, cRender::TextFlags::Bottom, texts, colors, 6);
}

void StrokeTest::DrawCoords()
{
    // Static, so the last pointer sampled during a stroke stays after the stroke ends and the line
    // freezes; it is (0, 0) until a stroke has run.
    static cVec2 pointer(0, 0);
    const int count = Points.Count();
    if (count == 0) return;
    if (PenDown || EraserDown || MouseButton != -1) pointer = cInput::GetMousePositionAcquire();
    const int font = GetFont();
    if (font == -1) return;
    const cVec2& last = Points[count - 1];
    // The last point minus the pointer: a last point of (100, 50) and a pointer of (98, 52) give
    // (2, -2).
    const cStr line = cStr::Format("Pen coords (%s) - Mouse coords (%s) = %s", last.ToString(0).c_str(),
                                   pointer.ToString(0).c_str(), (last - pointer).ToString(0).c_str());
    const cRect& view = Viewport();
    cRender::DrawString(font, line.c_str(), (view.MinX + view.MaxX) / 2.0f, view.MinY + LineStep,
                        cRender::TextFlags::CenterX | cRender::TextFlags::CenterY, cColor::White);
}

void StrokeTest::DrawString()
{
    // Nothing is drawn while GetString returns false; otherwise it fills Text, which is drawn at
    // the centre in red.
    if (!cIO::GetString(&Text)) return;
    const int font = GetFont();
    if (font == -1) return;
    const cRect& view = Viewport();
    cRender::DrawString(font, Text.c_str(), (view.MinX + view.MaxX) / 2.0f, (view.MinY + view.MaxY) / 2.0f,
                        cRender::TextFlags::CenterX | cRender::TextFlags::CenterY, cColor::Red);
}

void StrokeTest::DrawIsDown()
{
    const int font = GetFont();
    if (font == -1) return;
    static cStr* keys = new cStr(); // reused: no allocation per frame
    keys->Clear();
    // Every code is tested through IsKeyDown, so a replaced query shows here too; each name is
    // followed by a space.
    for (int code = 0; code < cInput::CodeCount; code++)
    {
        if (!IsKeyDown(code)) continue;
        keys->Append(cInput::ToString(code));
        keys->Append(' ');
    }
    const cRect& view = Viewport();
    cRender::DrawString(font, keys->c_str(), (view.MinX + view.MaxX) / 2.0f, view.MaxY - LineStep,
                        cRender::TextFlags::CenterX, cColor::Red);
}

void StrokeTest::DrawTabletState()
{
    float pressure = 0;
    bool pressed = false, eraser = false;
    cMain_GetTabletState(&pressure, &pressed, &eraser, nullptr);
    const int font = GetFont();
    if (!pressed || font == -1) return;
    const cStr line = cStr::Format("Pressure = %s", cStr::ToString(pressure, 2).c_str());
    const cRect& view = Viewport();
    cRender::DrawString(font, line.c_str(), (view.MinX + view.MaxX) / 2.0f, view.MaxY - 2 * LineStep,
                        cRender::TextFlags::CenterX, eraser ? cColor::Red : cColor::White);
}

// ---- 3D-mouse test

Test3Dconnexion* Test3Dconnexion::GetInstance()
{
    static Test3Dconnexion* instance = new Test3Dconnexion();
    return instance;
}

void Test3Dconnexion::OnRender()
{
    cVec3 t(0, 0, 0), r(0, 0, 0);
    cVec<int, 2> b;
    b[0] = 0;
    b[1] = 0;
    cMain_GetTdxState(&t, &r, &b);

    const int font = GetFont();
    if (font != -1)
    {
        const cRect& view = Viewport();
        // The block starts at MaxX - 450 and MinY + 140; each later line is drawn 30 lower in y,
        // so at MinY + 110, then MinY + 80, and so on.
        float x = view.MaxX - 450, y = view.MinY + 140;
        const int flags = cRender::TextFlags::Bottom;
        cRender::DrawString(font, "3Dconnexion", x, y, flags, cColor::Yellow);
        y -= 30;
        cRender::DrawString(font, cStr::Format("Translation = %s", t.ToString(2).c_str()).c_str(), x, y,
                            flags, cColor::White);
        y -= 30;
        cRender::DrawString(font, cStr::Format("Rotation = %s", r.ToString(2).c_str()).c_str(), x, y, flags,
                            cColor::White);
        y -= 30;
        cRender::DrawString(font, cStr::Format("Buttons = %s", cStr::ToString(&b[0], 2, " ").c_str()).c_str(),
                            x, y, flags, cColor::White);
        y -= 30;
        const char* texts[3] = {"Press ", "[HOME]", " key to reset view"};
        const cColor colors[3] = {cColor::White, cColor::Green, cColor::White};
        DrawParts(font, x, y, flags, texts, colors, 3);
    }

    // Only a cFreeViewer is flown; with any other viewer, or none, the text is still shown and the
    // camera is left alone.
    cFreeViewer* viewer = dynamic_cast<cFreeViewer*>(cRender::GetViewer());
    if (!viewer) return;
    float dt = cTimer::GetFrameTimeMs();
    // Clamped so that a stall moves the camera by at most one 100 ms step: a 250 ms frame counts
    // as 100.
    if (dt > 100) dt = 100;
    // At 16 ms and speed 1, s is 0.16, so a translation x of 350 tracks by 56.
    const float s = 0.01f * dt * TranslationSpeed;
    viewer->Track(cVec2(t.x * s, t.y * s));
    // At 16 ms and speed 1, each unit of z dollies by -16 / 700, about -0.023.
    viewer->Dolly(cVec2(-(1.0f / 700.0f) * dt * TranslationSpeed * t.z, 0));
    viewer->Roll(cVec2(RotationSpeed * dt * 0.001f * r.z, 0));
    // At 16 ms and speed 1, q is 0.016; tumble takes r.y for its first component and -r.x for its
    // second, while roll takes r.z.
    const float q = dt * 0.001f * RotationSpeed;
    viewer->Tumble(cVec2(r.y * q, -r.x * q));
}

void Tests_OnInit()
{
    cWidgets::AddWidget(Test3Dconnexion::GetInstance(), 0);
    cWidgets::AddWidget(StrokeTest::GetInstance(), 0);
    cMain_SetTitle("Stroke Test");
}
} // namespace quorl
