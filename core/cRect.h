// Axis-aligned 2D rectangle in the bottom-left pixel frame (MinY is the bottom
// edge). Plain value: nothing keeps the edges ordered, and no operation grows a
// rectangle by points. Alignment codes are row * 4 + column (row 0 = top,
// column 0 = left); codes 3, 7 and anything outside 0..10 are refused.
#pragma once

#include "core/cMath.h"

namespace quorl
{

class cVec2;

class cRect
{
  public:
    float MinX, MinY, MaxX, MaxY;

    cRect() = default;
    constexpr cRect(float minX, float minY, float maxX, float maxY)
        : MinX(minX), MinY(minY), MaxX(maxX), MaxY(maxY)
    {
    }

    // Anchor point of an alignment code; (0, 0) for an invalid code.
    cVec2 GetPoint(int code) const;
    // New width (height) keeping the code's column (row) anchored.
    void SetWidth(int code, float width);
    void SetHeight(int code, float height);
    // Move, size kept, so the code's anchor lands on (x, y) / on other's same anchor.
    void AlignPoint(int code, float x, float y);
    void AlignPoint(int code, const cRect& other);

    // Alignment code of the region of this rectangle nearest to other (or to a
    // point); region and offset are optional outputs.
    int GetDockingAlign(const cRect& other, cRect* region, cVec2* offset) const;
    int GetDockingAlign(const cVec2& point, cRect* region, cVec2* offset) const;
    // Band of this rectangle along the code's edge, sized for other.
    cRect GetDockingRegion(const cRect& other, int code) const;
    cRect GetDockingRegion(const cVec2& point, int code) const;

    // Largest rectangle of shape's proportions inside frame, centred in it.
    void Inscribe(const cRect& shape, const cRect& frame);
    // Shift (size kept) to lie inside bounds as far as the size allows.
    void AlignInside(const cRect& bounds);

    static const cRect Zero;
    static const cRect Empty;
    static const cRect Unit;
};

inline constexpr cRect cRect::Zero{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr cRect cRect::Empty{cMath::FloatMaxValue, cMath::FloatMaxValue, -cMath::FloatMaxValue,
                                    -cMath::FloatMaxValue};
inline constexpr cRect cRect::Unit{0.0f, 0.0f, 1.0f, 1.0f};

} // namespace quorl
