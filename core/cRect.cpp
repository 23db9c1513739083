// Rectangle anchoring, docking regions, inscribing and keeping inside bounds.
// Invalid alignment codes (3, 7, outside 0..10) leave the rectangle alone;
// the docking region alone reads the code's row and column bits directly.
#include "core/cRect.h"
#include "core/cVec2.h"

#include <cmath>

namespace quorl
{

namespace
{

bool ValidCode(int code)
{
    // Bits 2-3 are the row and bits 0-1 the column; a column of 3 is refused, leaving 0, 1, 2, 4,
    // 5, 6, 8, 9 and 10.
    return code >= 0 && code <= 10 && (code & 3) != 3;
}

} // namespace

cVec2 cRect::GetPoint(int code) const
{
    if (!ValidCode(code)) return cVec2(0.0f, 0.0f);
    int row = code >> 2, column = code & 3;
    float x = column == 0 ? MinX : column == 1 ? (MinX + MaxX) * 0.5f : MaxX;
    // Row 0 is the top, so it takes MaxY; MinY is the bottom edge.
    float y = row == 0 ? MaxY : row == 1 ? (MaxY + MinY) * 0.5f : MinY;
    return cVec2(x, y);
}

void cRect::SetWidth(int code, float width)
{
    if (!ValidCode(code)) return;
    switch (code & 3)
    {
    case 0:
        // Column 0 keeps the left edge fixed; the centre column keeps the midpoint; the default
        // (column 2, the only other valid one) keeps the right edge.
        MaxX = MinX + width;
        break;
    case 1:
    {
        float c = (MinX + MaxX) * 0.5f;
        MinX = c - width * 0.5f;
        MaxX = c + width * 0.5f;
        break;
    }
    default:
        MinX = MaxX - width;
        break;
    }
}

void cRect::SetHeight(int code, float height)
{
    if (!ValidCode(code)) return;
    switch (code >> 2)
    {
    case 0:
        // Row 0 keeps the top edge MaxY; row 2 (default) keeps the bottom edge MinY.
        MinY = MaxY - height;
        break;
    case 1:
    {
        float c = (MinY + MaxY) * 0.5f;
        MinY = c - height * 0.5f;
        MaxY = c + height * 0.5f;
        break;
    }
    default:
        MaxY = MinY + height;
        break;
    }
}

void cRect::AlignPoint(int code, float x, float y)
{
    if (!ValidCode(code)) return;
    // The size is taken before any edge moves, so both axes keep it exactly.
    float w = MaxX - MinX, h = MaxY - MinY;
    switch (code & 3)
    {
    case 0:
        MinX = x;
        MaxX = x + w;
        break;
    case 1:
        MinX = x - 0.5f * w;
        MaxX = MinX + w;
        break;
    default:
        MinX = x - w;
        MaxX = x;
        break;
    }
    switch (code >> 2)
    {
    case 0:
        MaxY = y;
        MinY = y - h;
        break;
    case 1:
        MaxY = y + 0.5f * h;
        MinY = MaxY - h;
        break;
    default:
        MinY = y;
        MaxY = y + h;
        break;
    }
}

void cRect::AlignPoint(int code, const cRect& other)
{
    if (!ValidCode(code)) return;
    cVec2 p = other.GetPoint(code);
    AlignPoint(code, p.x, p.y);
}

int cRect::GetDockingAlign(const cRect& other, cRect* region, cVec2* offset) const
{
    // dT and dB are the gaps between the two top and the two bottom edges, dC the distance between
    // the vertical centres. For this (0, 0, 100, 100) and other (40, 85, 60, 95): dT = 5, dB = 85,
    // dC = 40, so row 0 (top); an other at (40, 45, 60, 55) gives row 4, and one at (40, 5, 60,
    // 15) gives row 8.
    float dT = MaxY - other.MaxY;
    float dB = other.MinY - MinY;
    float dC = std::fabs((MinY + MaxY) * 0.5f - (other.MinY + other.MaxY) * 0.5f);
    int row;
    if (dC > dT)
        row = dB <= dT ? 8 : 0;
    else
        row = dB > dC ? 4 : 8;

    // Columns are chosen the same way from the left, right and centre distances: 0 left, 1 centre,
    // 2 right.
    float dL = other.MinX - MinX;
    float dR = MaxX - other.MaxX;
    float dCx = std::fabs((MinX + MaxX) * 0.5f - (other.MinX + other.MaxX) * 0.5f);
    int column;
    if (dCx > dL)
        column = dR <= dL ? 2 : 0;
    else
        column = dR > dCx ? 1 : 2;

    int code = row | column;
    if (region) *region = GetDockingRegion(other, code);
    if (offset)
    {
        // The offset is other's anchor minus this anchor: adding it to this rectangle brings its
        // anchor onto other's.
        cVec2 a = other.GetPoint(code), b = GetPoint(code);
        *offset = cVec2(a.x - b.x, a.y - b.y);
    }
    return code;
}

int cRect::GetDockingAlign(const cVec2& point, cRect* region, cVec2* offset) const
{
    // The point is treated as a rectangle of zero size.
    return GetDockingAlign(cRect(point.x, point.y, point.x, point.y), region, offset);
}

cRect cRect::GetDockingRegion(const cRect& other, int code) const
{
    // The band is a quarter of this size minus a quarter of other's, capped at zero: height 100
    // and other height 20 give qh 25, mh 5, a 20-high band; an other at least as tall gives zero
    // thickness.
    float qh = (MaxY - MinY) * 0.25f;
    float mh = std::fmin(qh, (other.MaxY - other.MinY) * 0.25f);
    float qw = (MaxX - MinX) * 0.25f;
    float mw = std::fmin(qw, (other.MaxX - other.MinX) * 0.25f);
    cRect r;
    // The code's bits are tested directly, bit 8 before bit 4 and bit 2 before bit 1, so even a
    // refused code such as 3 yields a band (right column, top row).
    if (code & 8)
    {
        r.MinY = MinY;
        r.MaxY = MinY + qh - mh;
    }
    else if (code & 4)
    {
        float cy = (MinY + MaxY) * 0.5f;
        // The centre band is twice as thick, qh - mh on each side of the midpoint.
        r.MinY = cy - qh + mh;
        r.MaxY = cy + qh - mh;
    }
    else
    {
        r.MinY = MaxY - qh + mh;
        r.MaxY = MaxY;
    }
    if (code & 2)
    {
        r.MinX = MaxX - qw + mw;
        r.MaxX = MaxX;
    }
    else if (code & 1)
    {
        float cx = (MinX + MaxX) * 0.5f;
        r.MinX = cx - qw + mw;
        r.MaxX = cx + qw - mw;
    }
    else
    {
        r.MinX = MinX;
        r.MaxX = MinX + qw - mw;
    }
    return r;
}

cRect cRect::GetDockingRegion(const cVec2& point, int code) const
{
    return GetDockingRegion(cRect(point.x, point.y, point.x, point.y), code);
}

void cRect::Inscribe(const cRect& shape, const cRect& frame)
{
    float sw = shape.MaxX - shape.MinX, sh = shape.MaxY - shape.MinY;
    // A zero, negative or NaN width or height of shape gives Zero.
    if (!(sw > 0.0f) || !(sh > 0.0f))
    {
        *this = Zero;
        return;
    }
    float fw = frame.MaxX - frame.MinX, fh = frame.MaxY - frame.MinY;
    // The smaller scale factor makes shape fit both ways: shape 2 by 1 in frame 100 by 100 gives s
    // = 50, size 100 by 50, dx = 0, dy = 25.
    float s = std::fmin(fw / sw, fh / sh);
    float dx = (fw - s * sw) * 0.5f;
    float dy = (fh - s * sh) * 0.5f;
    *this = cRect(frame.MinX + dx, frame.MinY + dy, frame.MaxX - dx, frame.MaxY - dy);
}

void cRect::AlignInside(const cRect& bounds)
{
    // Order matters: the left and bottom checks come after the right and top ones, so a rectangle
    // wider or taller than bounds ends at MinX = bounds.MinX or MinY = bounds.MinY and overhangs
    // the other side. Width 120 at -10..110 in 0..100 first becomes -20..100, then 0..120.
    if (MaxX > bounds.MaxX)
    {
        float d = MaxX - bounds.MaxX;
        MinX -= d;
        MaxX = bounds.MaxX;
    }
    if (MinY < bounds.MinY)
    {
        float d = bounds.MinY - MinY;
        MaxY += d;
        MinY = bounds.MinY;
    }
    if (MinX < bounds.MinX)
    {
        float d = bounds.MinX - MinX;
        MaxX += d;
        MinX = bounds.MinX;
    }
    if (MaxY > bounds.MaxY)
    {
        float d = MaxY - bounds.MaxY;
        MinY -= d;
        MaxY = bounds.MaxY;
    }
}

} // namespace quorl
