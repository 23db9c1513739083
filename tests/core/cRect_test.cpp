// Rectangle anchoring, docking regions and their tie rules, inscribing and
// keeping inside bounds, on small hand-made rectangles.
#include "core/cRect.h"
#include "core/cVec2.h"

#include <gtest/gtest.h>

using namespace quorl;

namespace
{

void ExpectRect(const cRect& r, float minX, float minY, float maxX, float maxY)
{
    EXPECT_FLOAT_EQ(r.MinX, minX);
    EXPECT_FLOAT_EQ(r.MinY, minY);
    EXPECT_FLOAT_EQ(r.MaxX, maxX);
    EXPECT_FLOAT_EQ(r.MaxY, maxY);
}

} // namespace

static_assert(cRect::Unit.MaxX == 1.0f && cRect::Unit.MaxY == 1.0f, "compile-time unit");
static_assert(cRect::Empty.MinX == cMath::FloatMaxValue && cRect::Empty.MaxY == -cMath::FloatMaxValue,
              "inverted empty");
static_assert(cRect::Zero.MaxX == 0.0f, "zero");

TEST(cRect, GetPointOfEveryCode)
{
    const cRect r(0, 0, 10, 20);
    struct Case
    {
        int code;
        float x, y;
    } cases[] = {{0, 0, 20}, {1, 5, 20},  {2, 10, 20}, {4, 0, 10}, {5, 5, 10}, {6, 10, 10}, {8, 0, 0},
                 {9, 5, 0},  {10, 10, 0}, {3, 0, 0},   {7, 0, 0},  {11, 0, 0}, {-1, 0, 0},  {12, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        cVec2 p = r.GetPoint(c.code);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST(cRect, SetWidthAndHeightKeepTheAnchor)
{
    enum Op
    {
        Width,
        Height
    };
    struct Case
    {
        Op op;
        int code;
        cRect want;
    } cases[] = {
        {Width, 1, {3, 0, 7, 10}},
        {Width, 0, {0, 0, 4, 10}},
        {Width, 10, {6, 0, 10, 10}},
        {Height, 0, {0, 6, 10, 10}},
        {Height, 9, {0, 0, 10, 4}},
        {Height, 5, {0, 3, 10, 7}},
        // Invalid codes change nothing.
        {Width, 3, {0, 0, 10, 10}},
        {Width, 7, {0, 0, 10, 10}},
        {Width, 11, {0, 0, 10, 10}},
        {Width, -4, {0, 0, 10, 10}},
        {Height, 3, {0, 0, 10, 10}},
        {Height, 7, {0, 0, 10, 10}},
        {Height, 11, {0, 0, 10, 10}},
        {Height, -4, {0, 0, 10, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.op == Width ? "width" : "height") << " code " << c.code);
        cRect r(0, 0, 10, 10);
        if (c.op == Width)
            r.SetWidth(c.code, 4);
        else
            r.SetHeight(c.code, 4);
        ExpectRect(r, c.want.MinX, c.want.MinY, c.want.MaxX, c.want.MaxY);
    }
}

TEST(cRect, AlignPoint)
{
    struct Case
    {
        int code;
        float x, y;
        cRect want;
    } cases[] = {
        {8, 100, 50, {100, 50, 110, 70}}, {0, 100, 50, {100, 30, 110, 50}}, {10, 100, 50, {90, 50, 100, 70}},
        {5, 100, 50, {95, 40, 105, 60}},  {7, 100, 50, {0, 0, 10, 20}},     {-1, 100, 50, {0, 0, 10, 20}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        cRect r(0, 0, 10, 20);
        r.AlignPoint(c.code, c.x, c.y);
        ExpectRect(r, c.want.MinX, c.want.MinY, c.want.MaxX, c.want.MaxY);
    }

    // Code 5 against another rectangle centres this one in it.
    cRect r(0, 0, 10, 20);
    r.AlignPoint(5, cRect(100, 100, 200, 300));
    ExpectRect(r, 145, 190, 155, 210);
    r = cRect(0, 0, 10, 20);
    r.AlignPoint(2, cRect(100, 100, 200, 300));
    ExpectRect(r, 190, 280, 200, 300);
    r = cRect(0, 0, 10, 20);
    r.AlignPoint(3, cRect(100, 100, 200, 300));
    ExpectRect(r, 0, 0, 10, 20);
}

TEST(cRect, DockingAlignOfPoints)
{
    const cRect a(0, 0, 100, 100);
    struct Case
    {
        float x, y;
        int code;
    } cases[] = {
        {50, 50, 5},     // centre
        {0, 100, 0},     // top-left corner
        {100, 0, 10},    // bottom-right corner
        {10, 50, 4},     // middle left
        {90, 50, 6},     // middle right
        {50, 95, 1},     // top middle
        {50, 5, 9},      // bottom middle
        {25, 50, 1 + 4}, // a tie between left and middle goes to the middle
        {75, 50, 6},     // a tie between middle and right goes to the right
        {50, 75, 5},     // a tie between top and middle goes to the middle
        {50, 25, 9},     // a tie between middle and bottom goes to the bottom
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(a.GetDockingAlign(cVec2(c.x, c.y), nullptr, nullptr), c.code);
    }
    // The distances to the edges are signed: a rectangle reaching beyond both
    // edges, further beyond the top (the right), docks there; with magnitudes
    // the middle would win.
    EXPECT_EQ(a.GetDockingAlign(cRect(40, -50, 60, 200), nullptr, nullptr), 0 | 1);
    EXPECT_EQ(a.GetDockingAlign(cRect(-50, 40, 200, 60), nullptr, nullptr), 4 | 2);
    // A of height 0: the point is equally near the top and the bottom.
    const cRect flat(0, 10, 100, 10);
    EXPECT_EQ(flat.GetDockingAlign(cVec2(50, 10), nullptr, nullptr) & 12, 8);
}

TEST(cRect, DockingAlignFillsRegionAndOffset)
{
    const cRect a(0, 0, 100, 100);
    cRect region;
    cVec2 offset;
    int code = a.GetDockingAlign(cVec2(10, 90), &region, &offset);
    EXPECT_EQ(code, 0);
    ExpectRect(region, 0, 75, 25, 100);
    EXPECT_FLOAT_EQ(offset.x, 10);
    EXPECT_FLOAT_EQ(offset.y, -10);

    // A rectangle docks by the same rule; its size narrows the region.
    code = a.GetDockingAlign(cRect(80, 40, 100, 60), &region, &offset);
    EXPECT_EQ(code, 6);
    ExpectRect(region, 80, 30, 100, 70);
    EXPECT_FLOAT_EQ(offset.x, 0);
    EXPECT_FLOAT_EQ(offset.y, 0);
}

TEST(cRect, DockingRegionForAPointAndForLargerRectangles)
{
    const cRect a(0, 0, 100, 100);
    ExpectRect(a.GetDockingRegion(cVec2(1, 1), 0), 0, 75, 25, 100);
    ExpectRect(a.GetDockingRegion(cVec2(1, 1), 5), 25, 25, 75, 75);
    ExpectRect(a.GetDockingRegion(cVec2(1, 1), 10), 75, 0, 100, 25);
    // The region reads the row and column bits directly: code 3 is the right column.
    ExpectRect(a.GetDockingRegion(cVec2(1, 1), 3), 75, 75, 100, 100);
    // A rectangle as large as A leaves nothing.
    cRect r = a.GetDockingRegion(cRect(0, 0, 100, 100), 0);
    EXPECT_FLOAT_EQ(r.MaxX - r.MinX, 0);
    EXPECT_FLOAT_EQ(r.MaxY - r.MinY, 0);
    // A rectangle of 40 x 40 narrows each band by 10.
    ExpectRect(a.GetDockingRegion(cRect(0, 0, 40, 40), 8), 0, 0, 15, 15);
}

TEST(cRect, Inscribe)
{
    cRect r;
    r.Inscribe(cRect(0, 0, 2, 1), cRect(0, 0, 100, 100));
    ExpectRect(r, 0, 25, 100, 75);
    r.Inscribe(cRect(0, 0, 1, 2), cRect(10, 10, 110, 110));
    ExpectRect(r, 35, 10, 85, 110);
    r.Inscribe(cRect(0, 0, 1, 1), cRect(0, 0, 300, 300)); // scales up
    ExpectRect(r, 0, 0, 300, 300);
    r = cRect(1, 2, 3, 4);
    r.Inscribe(cRect(5, 0, 5, 10), cRect(0, 0, 100, 100));
    ExpectRect(r, 0, 0, 0, 0);
    r = cRect(1, 2, 3, 4);
    r.Inscribe(cRect(0, 5, 10, 1), cRect(0, 0, 100, 100));
    ExpectRect(r, 0, 0, 0, 0);
}

TEST(cRect, AlignInside)
{
    cRect r(-5, -5, 5, 5);
    r.AlignInside(cRect(0, 0, 100, 100));
    ExpectRect(r, 0, 0, 10, 10);
    r = cRect(-10, 0, 210, 10); // wider than the bounds: ends at their left edge
    r.AlignInside(cRect(0, 0, 100, 100));
    ExpectRect(r, 0, 0, 220, 10);
    r = cRect(0, -10, 10, 210); // taller: ends at their top edge
    r.AlignInside(cRect(0, 0, 100, 100));
    ExpectRect(r, 0, -120, 10, 100);
    r = cRect(95, 95, 105, 105);
    r.AlignInside(cRect(0, 0, 100, 100));
    ExpectRect(r, 90, 90, 100, 100);
    r = cRect(20, 20, 30, 30); // inside already
    r.AlignInside(cRect(0, 0, 100, 100));
    ExpectRect(r, 20, 20, 30, 30);
}
