// The two-choice dialog's panels and choice for a viewport and a pointer:
// d is a third of the smaller side, the halves meet at mid-x, edges count as
// inside and the right half is tested last.
#include <gtest/gtest.h>

#include <cstring>

#include "app/Main.h"

using namespace quorl;

TEST(ModalDialogLayout, PanelsAlphasAndResult)
{
    struct Case
    {
        const char* name;
        cRect viewport;
        cVec2 pointer;
        float leftAlpha, rightAlpha;
        const char* result;
    };
    const cRect wide(0, 0, 800, 600), tall(0, 0, 300, 900), shifted(100, 50, 700, 650);
    const Case cases[] = {
        {"inside left", wide, cVec2(300, 300), 1.0f, 0.2f, "Red"},
        {"inside right", wide, cVec2(500, 250), 0.2f, 1.0f, "Green"},
        {"on the middle line both, Green last", wide, cVec2(400, 300), 1.0f, 1.0f, "Green"},
        {"outer left edge x = MinX + d", wide, cVec2(200, 300), 1.0f, 0.2f, "Red"},
        {"outer right edge", wide, cVec2(600, 400), 0.2f, 1.0f, "Green"},
        {"just outside the left edge", wide, cVec2(199.9f, 300), 0.2f, 0.2f, ""},
        {"above both", wide, cVec2(400, 401), 0.2f, 0.2f, ""},
        {"tall window: d from the width", tall, cVec2(120, 450), 1.0f, 0.2f, "Red"},
        {"tall window: above the panels", tall, cVec2(120, 801), 0.2f, 0.2f, ""},
        {"shifted viewport", shifted, cVec2(450, 350), 0.2f, 1.0f, "Green"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ModalDialogLayout l = GetModalDialogLayout(c.viewport, c.pointer);
        EXPECT_EQ(l.LeftAlpha, c.leftAlpha);
        EXPECT_EQ(l.RightAlpha, c.rightAlpha);
        EXPECT_STREQ(l.Result, c.result);
    }

    const ModalDialogLayout w = GetModalDialogLayout(wide, cVec2(0, 0));
    EXPECT_EQ(w.Left.MinX, 200);
    EXPECT_EQ(w.Left.MinY, 200);
    EXPECT_EQ(w.Left.MaxX, 400);
    EXPECT_EQ(w.Left.MaxY, 400);
    EXPECT_EQ(w.Right.MinX, 400);
    EXPECT_EQ(w.Right.MaxX, 600);
    // Narrower than tall: each half is width / 2 - d wide and height - 2d tall.
    const ModalDialogLayout t = GetModalDialogLayout(tall, cVec2(0, 0));
    EXPECT_EQ(t.Left.MaxX - t.Left.MinX, 150 - 100);
    EXPECT_EQ(t.Right.MaxX - t.Right.MinX, 150 - 100);
    EXPECT_EQ(t.Left.MaxY - t.Left.MinY, 900 - 200);
}
