// The two test widgets of the application: the stroke test (pen, eraser,
// mouse and touch strokes drawn as dots, with live labels and dialog keys)
// and the 3D-mouse test (its state as text; it flies the orbit camera).
// Both are singletons in widget layer 0, made on first use, never freed.
#pragma once

#include "core/cList.h"
#include "core/cStr.h"
#include "core/cVec2.h"
#include "render/cWidget.h"

namespace quorl
{
class StrokeTest : public cWidget
{
  public:
    float PenMinWidth = 0.1f;
    float PenMaxWidth = 22.0f;
    float MouseWidth = 3.0f;
    float TouchRadius = 20.0f;
    float TouchWidth = 4.0f;
    float LineStep = 35.0f;
    float Margin = 40.0f;
    cStr Text;
    bool PenDown = false;
    bool EraserDown = false;
    cList<cVec2> Points;
    cList<float> Widths;
    int MouseButton = -1;
    cList<int> TouchIds;
    cList<cVec2> TouchPositions;

    // Held-key query; tests replace it to hold keys without an X keyboard.
    static bool (*IsKeyDown)(int code);

    static StrokeTest* GetInstance();
    void Clear();

    ~StrokeTest() override {}
    bool OnButtonDown(int code) override;
    bool OnButtonUp(int code) override;
    bool OnMouseMove() override;
    void OnTouchDown(int id, const cVec2& pos) override;
    void OnTouchMove(int id, const cVec2& pos, const cVec2& delta) override;
    void OnTouchUp(int id) override;
    void OnPenDown(bool eraser, const cVec2& pos, float pressure) override;
    void OnPenMove(const cVec2& pos, const cVec2& delta, float pressure) override;
    void OnPenUp() override;
    void OnRender() override;

    // ---- the drawing steps of OnRender

    void DrawPointsType();
    void DrawTouches();
    void DrawLabels();
    void DrawCoords();
    void DrawString();
    void DrawIsDown();
    void DrawTabletState();

  private:
    StrokeTest() {}
    float PenWidth(float pressure) const;
    void AddPoint(const cVec2& pos, float width);
};

class Test3Dconnexion : public cWidget
{
  public:
    float TranslationSpeed = 1.0f;
    float RotationSpeed = 1.0f;

    static Test3Dconnexion* GetInstance();
    ~Test3Dconnexion() override {}
    void OnRender() override;

  private:
    Test3Dconnexion() {}
};

// Adds the 3D-mouse test, then the stroke test, to layer 0; sets the title.
void Tests_OnInit();
} // namespace quorl
