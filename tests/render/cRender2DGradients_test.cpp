// Dither, linear and radial gradient fills against the recording back end:
// corner colours per kind, the diagonal ramp's corners, the dither's origin
// rounding and constants, the radial quads, variants, constants, clip boxes
// and the clipped-away shape that uploads nothing.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cConstRecorder.h"
#include "core/cMat4.h"
#include "render/cRenderDraw.h"

namespace quorl
{
namespace
{
using VC = cVertex::PositionColored;
using VP = cVertex::PositionOnly;

// Other states set, then the record forgotten, so the cached setters must call.
void Disturb()
{
    // Disturb leaves blend 3, depth 5 and cull Back in place and only clears the log, so every
    // test after it sees just the calls made by the draw under test.
    cRender::SetBlendState(3);
    cRender::SetDepthState(5);
    cRender::SetCullMode(cCullMode::Back);
    cDrawRecorder::Forget();
}

bool UIStatesSet()
{
    // True only when each UI setter was called exactly once with blend 1, depth -1 and cull 0. A
    // missing or doubled call fails it.
    return cDrawRecorder::Only("SetBlendState") == std::vector<std::string>{"SetBlendState 1"} &&
           cDrawRecorder::Only("SetDepthState") == std::vector<std::string>{"SetDepthState -1"} &&
           cDrawRecorder::Only("SetCullMode") == std::vector<std::string>{"SetCullMode 0"};
}

const cColor Red(1, 0, 0, 1), Blue(0, 0, 1, 1);

// ---- linear gradients

TEST_F(DrawTest, LinearKindsColourTheCornersOfTheTable)
{
    const unsigned r = cRender_PackColor(Red), b = cRender_PackColor(Blue);
    // Expected packed colours in vertex order. The names treat y as growing upward, so the tl
    // corner is (0, 50).
    struct Case
    {
        cRender::LinearGradient::Enum kind;
        unsigned tl, bl, br, tr;
    } cases[] = {{cRender::LinearGradient::Horizontal, r, r, b, b},
                 {cRender::LinearGradient::Vertical, r, b, b, r}};
    for (const Case& c : cases)
    {
        // Reset every pass so that UIStatesSet judges only this kind's draw and not the state left
        // by the previous one.
        Disturb();
        cRender::FillRectangleLinearGradient(cRect(0, 0, 100, 50), Red, Blue, c.kind);
        const cDrawRecord& d = OnlyDraw();
        ASSERT_EQ(d.VertexCount, 4);
        // Two triangles fanned from vertex 0: (0, 1, 2) and (0, 2, 3).
        EXPECT_EQ(d.Indices, (std::vector<int>{0, 1, 2, 0, 2, 3}));
        const float pos[4][2] = {{0, 50}, {0, 0}, {100, 0}, {100, 50}};
        const unsigned col[4] = {c.tl, c.bl, c.br, c.tr};
        for (int i = 0; i < 4; i++)
        {
            VC v = d.Vertex<VC>(i);
            EXPECT_EQ(v.Pos.x, pos[i][0]);
            EXPECT_EQ(v.Pos.y, pos[i][1]);
            EXPECT_EQ(v.Pos.z, 0.0f);
            EXPECT_EQ(v.Color, col[i]) << c.kind << " corner " << i;
        }
        EXPECT_EQ(cDrawRecorder::Shaders[d.Shader].Name, "SolidUI");
        EXPECT_TRUE(UIStatesSet());
    }
}

TEST_F(DrawTest, DiagonalCornersLieOnTheRamp)
{
    const cColor black(0, 0, 0, 1), white(1, 1, 1, 1);
    cRender::FillRectangleLinearGradient(cRect(0, 0, 64, 64), black, white,
                                         cRender::LinearGradient::DiagonalDown);
    {
        // On a square the two off-diagonal corners sit halfway along the ramp. 0.5 of 255 rounds
        // to 128, which is 0x80 in each channel.
        const cDrawRecord& d = OnlyDraw();
        EXPECT_EQ(d.Vertex<VC>(0).Color, 0xFF000000u); // TL c1
        EXPECT_EQ(d.Vertex<VC>(1).Color, 0xFF808080u); // BL t = 0.5
        EXPECT_EQ(d.Vertex<VC>(2).Color, 0xFFFFFFFFu); // BR c2
        EXPECT_EQ(d.Vertex<VC>(3).Color, 0xFF808080u);
    }
    // 300 x 100: t = 0.1.
    Disturb();
    // For a w x h box the top-left corner's ramp value is h²/(w²+h²): 10000/100000 = 0.1. The
    // bottom-right corner's is w²/(w²+h²) = 0.9.
    cRender::FillRectangleLinearGradient(0.0f, 0.0f, 300.0f, 100.0f, black, white,
                                         cRender::LinearGradient::DiagonalUp);
    const cDrawRecord& d = OnlyDraw();
    EXPECT_EQ(d.Vertex<VC>(1).Color, 0xFF000000u);                                    // BL c1
    EXPECT_EQ(d.Vertex<VC>(3).Color, 0xFFFFFFFFu);                                    // TR c2
    EXPECT_EQ(d.Vertex<VC>(0).Color, cRender_PackColor(cColor(0.1f, 0.1f, 0.1f, 1))); // TL
    EXPECT_EQ(d.Vertex<VC>(2).Color, cRender_PackColor(cColor(0.9f, 0.9f, 0.9f, 1))); // BR
    // 0.1 × 255 = 25.5, which packs as 26.
    EXPECT_EQ(d.Vertex<VC>(0).Color & 0xFF, 26u);
}

TEST_F(DrawTest, TinyDiagonalsUseTheClosedForm)
{
    const cColor black(0, 0, 0, 1), white(1, 1, 1, 1);
    // A point and a 0.0006 x 0.0002 rectangle: t = 0.5 and t = 0.1.
    const cRect rects[2] = {cRect(5, 5, 5, 5), cRect(0, 0, 0.0006f, 0.0002f)};
    // Two rectangles in one call give one draw. The second quad's vertices follow the first's at 4
    // to 7.
    cRender::FillRectanglesLinearGradient(rects, 2, black, white, cRender::LinearGradient::DiagonalUp);
    const cDrawRecord& d = OnlyDraw();
    ASSERT_EQ(d.VertexCount, 8);
    // The zero-sized rectangle still gets t = 0.5 at its mixed corners rather than a value from a
    // zero-by-zero ratio.
    EXPECT_EQ(d.Vertex<VC>(0).Color, 0xFF808080u);
    EXPECT_EQ(d.Vertex<VC>(2).Color, 0xFF808080u);
    // 0.0002²/(0.0006²+0.0002²) = 0.1, so about 26, and 0.9 gives about 230. One unit of slack
    // allows for float error at this scale.
    EXPECT_NEAR(int(d.Vertex<VC>(4).Color & 0xFF), 26, 1);
    EXPECT_NEAR(int(d.Vertex<VC>(6).Color & 0xFF), 230, 1);
    EXPECT_EQ(d.Indices, (std::vector<int>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

TEST_F(DrawTest, GradientDrawsInvertedButNothingForNoneOrBadKind)
{
    // An inverted rectangle (MinX 10 > MaxX 0) still yields a quad.
    cRender::FillRectangleLinearGradient(cRect(10, 0, 0, 10), Red, Blue, cRender::LinearGradient::Horizontal);
    EXPECT_EQ(OnlyDraw().VertexCount, 4);
    Disturb();
    // A null array with count 0 and the kinds 4 and -1 must record nothing at all, not even the
    // state setters.
    cRender::FillRectanglesLinearGradient(nullptr, 0, Red, Blue, cRender::LinearGradient::Horizontal);
    const cRect r(0, 0, 10, 10);
    cRender::FillRectanglesLinearGradient(&r, 1, Red, Blue, static_cast<cRender::LinearGradient::Enum>(4));
    cRender::FillRectanglesLinearGradient(&r, 1, Red, Blue, static_cast<cRender::LinearGradient::Enum>(-1));
    EXPECT_TRUE(cDrawRecorder::Calls.empty());
}

// ---- dither

TEST_F(DrawTest, DitherRoundsTheOriginAndSkipsInverted)
{
    // The dither, unlike the linear fill, drops a rectangle inverted in y (MinY 10 > MaxY 0)
    // without touching any state.
    cRender::FillRectangleDither(cRect(0, 10, 5, 0), cVec2(0, 0), Red, Blue);
    EXPECT_TRUE(cDrawRecorder::Calls.empty());
    Disturb();
    // The origin (10.5, 3.2) rounds to (11, 3). The second colour's out-of-range parts 2 and -1
    // reach the constant unchanged.
    cRender::FillRectangleDither(cRect(1, 2, 3, 4), cVec2(10.5f, 3.2f), Red, cColor(2, -1, 0.5f, 1));
    const cDrawRecord& d = OnlyDraw();
    EXPECT_EQ(cDrawRecorder::Shaders[d.Shader].Name, "DitherUI");
    ASSERT_EQ(d.VertexCount, 4);
    // Same corner order as the linear fill: vertex 0 is (MinX, MaxY) and vertex 2 is (MaxX, MinY).
    EXPECT_EQ(d.Vertex<VP>(0).Pos.x, 1.0f);
    EXPECT_EQ(d.Vertex<VP>(0).Pos.y, 4.0f);
    EXPECT_EQ(d.Vertex<VP>(2).Pos.x, 3.0f);
    EXPECT_EQ(d.Vertex<VP>(2).Pos.y, 2.0f);
    EXPECT_EQ(d.Indices, (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(cConstRecorder::Consts(),
              (std::vector<std::string>{"c_Orig 11 3", "c_Color0 1 0 0 1", "c_Color1 2 -1 0.5 1"}));
    EXPECT_TRUE(UIStatesSet());
}

// ---- radial gradients

std::vector<std::pair<float, float>> Quad(const cDrawRecord& d)
{
    // Gathers the x, y of every recorded vertex, whatever the count, read as position-only
    // vertices.
    std::vector<std::pair<float, float>> out;
    for (int i = 0; i < d.VertexCount; i++)
        out.push_back({d.Vertex<VP>(i).Pos.x, d.Vertex<VP>(i).Pos.y});
    return out;
}

std::string Const(const char* name)
{
    // Gives the value of the first recorded constant whose text begins with the name and a space.
    // The space keeps "c_HalfF" style prefixes from matching longer names. Returns "(unset)" when
    // none matches.
    for (const std::string& s : cConstRecorder::Consts())
        if (s.compare(0, strlen(name) + 1, std::string(name) + " ") == 0) return s.substr(strlen(name) + 1);
    return "(unset)";
}

bool Horizontal(const cDrawRecord& d)
{
    // The horizontal variant is told apart only by its exact defines string.
    return cDrawRecorder::Shaders[d.Shader].Defines == "#define HORIZONTAL";
}

using Pts = std::vector<std::pair<float, float>>;

// Each case gives a segment, a radius and flags, with the quad, variant, first clip box and
// half-extent constants they should produce.
TEST_F(DrawTest, SegmentQuadsVariantsAndClipBoxes)
{
    struct Case
    {
        cVec2 from, to;
        float r;
        int flags;
        Pts quad;
        bool horizontal;
        const char* clip;
        const char* halfFrom;
        const char* halfTo;
    } cases[] = {
        {cVec2(0, 0), cVec2(100, 0), 10, 0, Pts{{-10, 10}, {-10, -10}, {110, -10}, {110, 10}}, true,
         "SetClipRect -10 -10 110 10", "-10 -10", "110 -10"},
        {cVec2(0, 0), cVec2(100, 0), 10, 0x040, Pts{{-10, 10}, {-10, 0}, {110, 0}, {110, 10}}, true,
         "SetClipRect -10 -10 110 10", "-10 10", "110 10"},
        {cVec2(10, 5), cVec2(0, 5), 1, 0, Pts{{-1, 6}, {-1, 4}, {11, 4}, {11, 6}}, true,
         "SetClipRect -1 4 11 6", "-1 4", "11 4"},
        // Vertical, both ends cut: the other variant, y edges moved.
        {cVec2(0, 0), cVec2(0, 100), 10, 0x012, Pts{{-10, -10}, {10, -10}, {10, 110}, {-10, 110}}, false,
         "SetClipRect -10 0 10 100", "10 -10", "10 110"},
        // Falling diagonal drawn as the rising one (ends ordered per component).
        {cVec2(0, 10), cVec2(10, 0), 0, 0, Pts{{0, 0}, {0, 0}, {10, 10}, {10, 10}}, false,
         "SetClipRect 0 0 10 10", "0 0", "10 10"},
        // Left side dropped, from end flat: cut at A.x.
        {cVec2(0, 0), cVec2(100, 0), 10, 0x104, Pts{{-10, 0}, {-10, -10}, {110, -10}, {110, 0}}, true,
         "SetClipRect 0 -10 110 10", "-10 -10", "110 -10"},
    };
    for (const Case& c : cases)
    {
        Disturb();
        // Gradient radius 5 and power 2 stay fixed here. Only the segment, its radius and the
        // flags vary.
        cRender::FillSegmentRadialGradient(c.from, c.to, c.r, 5, 2, c.flags, Red, Blue);
        const cDrawRecord& d = OnlyDraw();
        // Flag 0x040 keeps only y 0..10 of the quad, and 0x104 keeps only y -10..0. Reversed ends
        // give the same quad as ordered ones.
        EXPECT_EQ(Quad(d), c.quad) << c.flags;
        EXPECT_EQ(d.Indices, (std::vector<int>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(Horizontal(d), c.horizontal) << c.flags;
        const std::vector<std::string> clips = cDrawRecorder::Only("SetClipRect");
        // Exactly two clip calls: the shape's box for the draw, then the restore.
        ASSERT_EQ(clips.size(), 2u);
        EXPECT_EQ(clips[0], c.clip) << c.flags;
        char none[128]; // restored: no clip before
        // The restore text is built from cRect::Empty with %g, matching however the recorder
        // prints it.
        snprintf(none, sizeof none, "SetClipRect %g %g %g %g", cRect::Empty.MinX, cRect::Empty.MinY,
                 cRect::Empty.MaxX, cRect::Empty.MaxY);
        EXPECT_EQ(clips[1], none);
        EXPECT_EQ(Const("c_HalfFrom"), c.halfFrom) << c.flags;
        EXPECT_EQ(Const("c_HalfTo"), c.halfTo) << c.flags;
        // c_FlatFrom is "1" exactly when bit 0x004 is set.
        EXPECT_EQ(Const("c_FlatFrom"), (c.flags & 4) ? "1" : "0");
        EXPECT_TRUE(UIStatesSet());
    }
}

TEST_F(DrawTest, SegmentSetsFourteenConstantsOfTheBoundVariant)
{
    // Vertical segment of length 50 with radius 8: the half constants end at (8, -8) and (8, 58),
    // a radius past each end.
    cRender::FillSegmentRadialGradient(cVec2(0, 0), cVec2(0, 50), 8, 4, 1.5f, 0x001 | 0x020 | 0x200, Red,
                                       Blue);
    const std::vector<std::string> expected = {
        "c_CenterColor 1 0 0 1", "c_BoundColor 0 0 1 1", "c_SegFrom 0 0",
        "c_SegTo 0 50",          "c_SegRadius 8",        "c_GradRadius 4",
        "c_Power 1.5",           "c_CaveFrom 1",         "c_CaveTo 0",
        "c_FlatFrom 0",          "c_FlatTo 1",           "c_HalfFrom 8 -8",
        "c_HalfTo 8 58",         "c_HalfFlat 1"};
    // All fourteen constants, in this fixed upload order.
    EXPECT_EQ(cConstRecorder::Consts(), expected);
    // Every constant ID belongs to the bound (non-horizontal) variant.
    const int bound = OnlyDraw().Shader;
    // The trailing space skips names that merely start with "Const". Each ID, minus 1000, indexes
    // ConstNames, whose entries start with their shader's ID.
    for (const std::string& s : cDrawRecorder::Only("Const "))
    {
        int id = 0;
        sscanf(s.c_str(), "Const %d", &id);
        EXPECT_EQ(
            cConstRecorder::ConstNames[id - 1000].substr(0, cConstRecorder::ConstNames[id - 1000].find(' ')),
            std::to_string(bound));
    }
}

TEST_F(DrawTest, CircleIsAShortHorizontalSegment)
{
    // Radius 20 at (50, 50) becomes a segment to (50.001, 50). Its box is x 30..70.001 and y
    // 30..70.
    cRender::FillCircleRadialGradient(50, 50, 20, 5, 1, Red, Blue);
    const cDrawRecord& d = OnlyDraw();
    EXPECT_TRUE(Horizontal(d));
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (auto p : Quad(d))
        minX = std::min(minX, p.first), maxX = std::max(maxX, p.first), minY = std::min(minY, p.second),
        maxY = std::max(maxY, p.second);
    EXPECT_EQ(minX, 30.0f);
    EXPECT_FLOAT_EQ(maxX, 70.001f);
    EXPECT_EQ(minY, 30.0f);
    EXPECT_EQ(maxY, 70.0f);
    EXPECT_EQ(Const("c_SegFrom"), "50 50");
    EXPECT_EQ(Const("c_SegTo"), "50.001 50");
}

TEST_F(DrawTest, ClippedAwaySegmentUploadsNothingAndKeepsTheClip)
{
    // The first draw inside the clip registers the shader and constant IDs, so the later empty
    // checks are not just lookups that never ran.
    cRender::SetClipRect(cRect(0, 0, 100, 100));
    cRender::FillSegmentRadialGradient(cVec2(0, 0), cVec2(0, 0), 1, 1, 1, 0, Red, Blue); // warms the IDs
    Disturb();
    // The box x 110..160 lies wholly right of the clip's MaxX 100. Nothing is uploaded and the
    // clip is left alone, but the UI states are still set.
    cRender::FillSegmentRadialGradient(cVec2(120, 50), cVec2(150, 50), 10, 5, 1, 0, Red, Blue);
    EXPECT_TRUE(cDrawRecorder::Only("SetShader").empty());
    EXPECT_TRUE(cDrawRecorder::Only("Const").empty());
    EXPECT_TRUE(cDrawRecorder::Only("Draw").empty());
    EXPECT_TRUE(cDrawRecorder::Only("SetClipRect").empty());
    EXPECT_TRUE(UIStatesSet());
    EXPECT_EQ(cRender::GetClipRect().MaxX, 100.0f);
    // Partly inside: drawn within the intersection.
    Disturb();
    // Box x 80..160, y 40..60 meets the clip 0..100 in 80 40 100 60. The restore returns the
    // previous clip, not Empty.
    cRender::FillSegmentRadialGradient(cVec2(90, 50), cVec2(150, 50), 10, 5, 1, 0, Red, Blue);
    EXPECT_EQ(cDrawRecorder::Only("SetClipRect"),
              (std::vector<std::string>{"SetClipRect 80 40 100 60", "SetClipRect 0 0 100 100"}));
    // Clears the clip so later tests start unclipped.
    cRender::SetClipRect(cRect::Empty);
}

TEST_F(DrawTest, ClipBoxFollowsMirroringWorldMatrix)
{
    // x mirrored about 100 and y moved by 5: the box still covers the shape.
    cMat4 m = cMat4::Identity;
    // With these entries x' = 100 - x and y' = y + 5.
    m.m[0][0] = -1;
    m.m[3][0] = 100;
    m.m[3][1] = 5;
    cRender::SetWorldMatrix(m);
    cRender::FillSegmentRadialGradient(cVec2(0, 0), cVec2(20, 0), 10, 5, 1, 0x002, Red, Blue);
    // Local x 0..30 mirrors to 70..100, so the box starts at the from end's x. Local y -10..10
    // becomes -5..15.
    EXPECT_EQ(cDrawRecorder::Only("SetClipRect")[0], "SetClipRect 70 -5 100 15");
    cRender::SetWorldMatrix(cMat4::Identity);
}

TEST_F(DrawTest, RectangleFormFitsTheSegment)
{
    struct Case
    {
        cRect rect;
        int flags;
        const char *from, *to, *radius;
    } cases[] = {{cRect(0, 0, 100, 20), 0, "10 10", "90 10", "10"},
                 {cRect(0, 0, 100, 20), 0x040, "20 0", "80 0", "20"},
                 {cRect(0, 0, 20, 100), 0, "10 10", "10 90", "10"},
                 {cRect(0, 0, 100, 20), 0x001 | 0x010, "-10 10", "100 10", "10"},
                 {cRect(0, 0, 20, 100), 0x100, "0 20", "0 80", "20"}};
    for (const Case& c : cases)
    {
        Disturb();
        cRender::FillSegmentRadialGradient(c.rect, 0, 1, c.flags, Red, Blue);
        EXPECT_EQ(Const("c_SegFrom"), c.from) << c.flags;
        EXPECT_EQ(Const("c_SegTo"), c.to) << c.flags;
        EXPECT_EQ(Const("c_SegRadius"), c.radius) << c.flags;
        // The gradient radius is expected to equal the segment radius in every case.
        EXPECT_EQ(Const("c_GradRadius"), c.radius) << c.flags;
    }
}

TEST_F(DrawTest, SoftBorderIsFourBandsAndAnInnerFill)
{
    // Four border bands plus a solid centre, giving five draws. Const reads the first band's
    // c_GradRadius.
    cRender::FillRectangleRadialGradient(cRect(0, 0, 100, 60), 10, 0, 1, Red, Blue);
    ASSERT_EQ(cDrawRecorder::Draws.size(), 5u);
    EXPECT_EQ(Const("c_GradRadius"), "10");
    const cDrawRecord& fill = cDrawRecorder::Draws[4];
    EXPECT_EQ(cDrawRecorder::Shaders[fill.Shader].Name, "SolidUI");
    // The inner fill is inset by the border width: (10, 10) to (90, 50) for a 100 x 60 box.
    EXPECT_EQ(fill.Vertex<VC>(1).Pos.x, 10.0f);
    EXPECT_EQ(fill.Vertex<VC>(1).Pos.y, 10.0f);
    EXPECT_EQ(fill.Vertex<VC>(3).Pos.x, 90.0f);
    EXPECT_EQ(fill.Vertex<VC>(3).Pos.y, 50.0f);
    EXPECT_EQ(fill.Vertex<VC>(0).Color, cRender_PackColor(Red));
    EXPECT_TRUE(Horizontal(cDrawRecorder::Draws[0]));
    EXPECT_FALSE(Horizontal(cDrawRecorder::Draws[2]));
}

TEST_F(DrawTest, CaveCornerIsTwoPassesWithoutTheClip)
{
    Disturb();
    cRender::DrawCaveCaveCorner(cRect(10, 10, 40, 30), 5, 1, Red, Blue);
    ASSERT_EQ(cDrawRecorder::Draws.size(), 2u);
    EXPECT_TRUE(cDrawRecorder::Only("SetClipRect").empty());
    const cDrawRecord &a = cDrawRecorder::Draws[0], &b = cDrawRecorder::Draws[1];
    EXPECT_TRUE(Horizontal(a));
    EXPECT_FALSE(Horizontal(b));
    // The passes index one shared set of eight points: the first uses vertices 0 to 4, the second
    // 2 and 4 to 7.
    EXPECT_EQ(a.Indices, (std::vector<int>{0, 1, 2, 2, 1, 3, 2, 3, 4}));
    EXPECT_EQ(b.Indices, (std::vector<int>{2, 4, 5, 6, 2, 7, 7, 2, 5}));
    EXPECT_EQ(Quad(a),
              (Pts{{-10, 30}, {-10, 10}, {10, 30}, {10, 10}, {30, 10}, {30, 30}, {10, 50}, {30, 50}}));
    const std::vector<std::string> consts = cConstRecorder::Consts();
    // Two passes of fourteen constants each. The second pass's list starts at 14, so its c_SegFrom
    // is at 16, c_CaveTo at 22 and c_HalfFrom at 25.
    ASSERT_EQ(consts.size(), 28u);
    EXPECT_EQ(consts[2], "c_SegFrom -10 30");
    EXPECT_EQ(consts[3], "c_SegTo 10 30");
    // The first pass runs from (-10, 30) to (10, 30) with radius 20, the box's height.
    EXPECT_EQ(consts[4], "c_SegRadius 20");
    EXPECT_EQ(consts[7], "c_CaveFrom 1");
    EXPECT_EQ(consts[16], "c_SegFrom 10 30");
    EXPECT_EQ(consts[17], "c_SegTo 10 50");
    EXPECT_EQ(consts[22], "c_CaveTo 1");
    EXPECT_EQ(consts[25], "c_HalfFrom 0 0");
    EXPECT_TRUE(UIStatesSet());
}

} // namespace
} // namespace quorl
