// 2D dither, linear and radial gradient fills in the pixel frame (y up, z = 0).
// The dither's pattern and the radial colour come from their shaders; linear
// gradients are vertex colours of one ramp. Shader and constant IDs are
// fetched once and not registered for reloads. A linear kind outside 0-3 and
// a radial shape clipped away draw nothing.
#include <algorithm>
#include <cmath>

#include "core/cColor.h"
#include "core/cMath.h"
#include "core/cRect.h"
#include "core/cVec2.h"
#include "core/cVec4.h"
#include "render/cRender.h"
#include "render/cRenderDraw.h"

namespace quorl
{

namespace
{
// Two triangles, 0-1-2 and 0-2-3, over four corners listed in order around the quad; the dither
// fill and the radial fills draw with these.
const int QuadIndices[6] = {0, 1, 2, 0, 2, 3};

// Source alpha over inverse source alpha, added, so a colour is blended by its own alpha; each
// caller keeps the returned ID in its own static.
int AlphaBlend()
{
    return cRender::GetBlendStateID(cBlendFactor::SrcAlpha, cBlendFactor::InvSrcAlpha, cBlendMode::Add, 15);
}

// Every gradient fill here calls this before drawing, so none takes on the caller's blend or cull
// state; depth state -1 is passed as given.
void ForceUIStates(int blend)
{
    cRender::SetBlendState(blend);
    cRender::SetDepthState(-1);
    cRender::SetCullMode(cCullMode::None);
}

cVertex::PositionOnly Point(float x, float y)
{
    cVertex::PositionOnly v;
    v.Pos = cVec3(x, y, 0.0f);
    return v;
}

cVertex::PositionColored Colored(float x, float y, unsigned color)
{
    cVertex::PositionColored v;
    v.Pos = cVec3(x, y, 0.0f);
    v.Color = color;
    return v;
}

// Per-channel mix where t = 0 gives a, t = 1 gives b and 0.25 gives three quarters a; t is not
// clamped.
cColor Lerp(const cColor& a, const cColor& b, float t)
{
    return cColor(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

cVec4 ToVec4(const cColor& c)
{
    return cVec4(c.r, c.g, c.b, c.a);
}

// Where the corner beside P1 sits on the ramp from P1 to P2 along a diagonal of
// the rectangle: its distance from the line through P1 across the ramp over
// the diagonal's length. Below the epsilon the closed form h²/(w² + h²) is
// used, 0.5 when both sides are 0.
float DiagonalT(const cVec2& p1, const cVec2& p2, const cVec2& q1)
{
    // For a 4 by 2 rectangle with P1 = (0, 2), P2 = (4, 0) and corner (0, 0): d = (4, -2), len ≈
    // 4.472, u ≈ (0.894, -0.447), the offset (0, -2) projects to 0.894, and 0.894 / 4.472 = 0.2,
    // which matches 2² / (4² + 2²).
    const cVec2 d(p2.x - p1.x, p2.y - p1.y);
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len > cMath::Epsilon)
    {
        const cVec2 u(d.x / len, d.y / len);
        // Distance along u: how far the corner has come towards P2.
        return std::fabs((q1.x - p1.x) * u.x + (q1.y - p1.y) * u.y) / len;
    }
    // Reached only when the diagonal is no longer than the epsilon, so the closed form works from
    // the tiny sides and never divides by a near-zero length.
    const float w2 = d.x * d.x, h2 = d.y * d.y;
    return w2 + h2 > 0 ? h2 / (w2 + h2) : 0.5f;
}
} // namespace

// ---- dither

void cRender::FillRectangleDither(const cRect& rect, const cVec2& origin, const cColor& c0, const cColor& c1)
{
    // An inverted rectangle draws nothing, but a zero-width or zero-height one still reaches the
    // draw.
    if (rect.MinX > rect.MaxX || rect.MinY > rect.MaxY) return;
    // Corners top-left, bottom-left, bottom-right, top-right with y up, in the order QuadIndices
    // expects.
    const cVertex::PositionOnly v[4] = {Point(rect.MinX, rect.MaxY), Point(rect.MinX, rect.MinY),
                                        Point(rect.MaxX, rect.MinY), Point(rect.MaxX, rect.MaxY)};
    static const int Blend = AlphaBlend();
    ForceUIStates(Blend);
    // The shader and its three constant IDs are looked up on the first call and reused after that.
    static const int ShaderID = GetShaderID("DitherUI", cVertex::PositionOnly::FormatID, nullptr, nullptr);
    static const int OrigID = GetShaderConstID(ShaderID, "c_Orig", nullptr);
    static const int Color0ID = GetShaderConstID(ShaderID, "c_Color0", nullptr);
    static const int Color1ID = GetShaderConstID(ShaderID, "c_Color1", nullptr);
    SetShader(ShaderID);
    // The pattern origin snaps to the nearest whole pixel: 10.4 gives 10, 10.5 gives 11 and -0.5
    // gives 0.
    SetShaderConst(OrigID, cVec2(std::floor(origin.x + 0.5f), std::floor(origin.y + 0.5f)));
    SetShaderConst(Color0ID, c0);
    SetShaderConst(Color1ID, c1);
    DrawIndexed(cTopology::TriangleList, v, 4, QuadIndices, 6, 4);
}

// ---- linear gradients

void cRender::FillRectanglesLinearGradient(const cRect* rects, int count, const cColor& c1, const cColor& c2,
                                           LinearGradient::Enum kind)
{
    // These lists are kept between calls and cleared on entry, so every call fills the same
    // storage.
    static cList<cVertex::PositionColored> vb;
    static cList<int> ib;
    vb.Clear();
    ib.Clear();
    // A kind outside Horizontal to DiagonalUp returns after the lists are cleared and before any
    // state is set.
    if (kind < LinearGradient::Horizontal || kind > LinearGradient::DiagonalUp) return;
    // Both end colours are packed once; only the diagonal kinds pack extra mixed colours for each
    // rectangle.
    const unsigned p1 = cRender_PackColor(c1), p2 = cRender_PackColor(c2);
    for (int i = 0; i < count; i++)
    {
        const cRect& r = rects[i];
        // The rectangle is used as given, so an inverted one is not rejected here.
        const cVec2 tl(r.MinX, r.MaxY), bl(r.MinX, r.MinY), br(r.MaxX, r.MinY), tr(r.MaxX, r.MaxY);
        unsigned c[4]; // TL, BL, BR, TR
        switch (kind)
        {
        case LinearGradient::Horizontal:
            // Horizontal puts c1 on the left edge and c2 on the right; Vertical below puts c1 on
            // the top edge and c2 on the bottom.
            c[0] = p1, c[1] = p1, c[2] = p2, c[3] = p2;
            break;
        case LinearGradient::Vertical:
            c[0] = p1, c[1] = p2, c[2] = p2, c[3] = p1;
            break;
        case LinearGradient::DiagonalDown: // P1 top-left, P2 bottom-right; Q1
                                           // bottom-left, Q2 top-right
            c[0] = p1, c[2] = p2;
            // Bottom-left takes t measured from top-left, and top-right takes t measured back from
            // bottom-right, mixed starting from c2. In the 4 by 2 case both t are 0.2, so
            // bottom-left is 80% c1 and top-right is 80% c2.
            c[1] = cRender_PackColor(Lerp(c1, c2, DiagonalT(tl, br, bl)));
            c[3] = cRender_PackColor(Lerp(c2, c1, DiagonalT(br, tl, tr)));
            break;
        default: // DiagonalUp: P1 bottom-left, P2 top-right; Q1 top-left, Q2
                 // bottom-right
            c[1] = p1, c[3] = p2;
            // The same scheme mirrored: top-left is measured from bottom-left towards top-right,
            // and bottom-right is measured back from top-right.
            c[0] = cRender_PackColor(Lerp(c1, c2, DiagonalT(bl, tr, tl)));
            c[2] = cRender_PackColor(Lerp(c2, c1, DiagonalT(tr, bl, br)));
            break;
        }
        // Each rectangle adds four vertices, so its indices are offset by the count already added;
        // the third rectangle uses 8 to 11.
        const int b = vb.Count();
        vb.Add(Colored(tl.x, tl.y, c[0]));
        vb.Add(Colored(bl.x, bl.y, c[1]));
        vb.Add(Colored(br.x, br.y, c[2]));
        vb.Add(Colored(tr.x, tr.y, c[3]));
        const int quad[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        ib.InsertRange(ib.Count(), quad, 6);
    }
    // A count of zero or less sets no state and draws nothing.
    if (ib.Count() == 0) return;
    // All rectangles go out in one indexed draw under "SolidUI", coloured by their vertices.
    static const int Blend = AlphaBlend();
    ForceUIStates(Blend);
    static const int ShaderID = GetShaderID("SolidUI", cVertex::PositionColored::FormatID, nullptr, nullptr);
    SetShader(ShaderID);
    DrawIndexed(cTopology::TriangleList, vb.Data(), vb.Count(), ib.Data(), ib.Count(), 4);
}

void cRender::FillRectangleLinearGradient(const cRect& rect, const cColor& c1, const cColor& c2,
                                          LinearGradient::Enum kind)
{
    FillRectanglesLinearGradient(&rect, 1, c1, c2, kind);
}

void cRender::FillRectangleLinearGradient(int x, int y, int width, int height, const cColor& c1,
                                          const cColor& c2, LinearGradient::Enum kind)
{
    FillRectangleLinearGradient(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                                static_cast<float>(height), c1, c2, kind);
}

void cRender::FillRectangleLinearGradient(float x, float y, float width, float height, const cColor& c1,
                                          const cColor& c2, LinearGradient::Enum kind)
{
    // The rectangle spans x to x + width and y to y + height, so a negative size gives an inverted
    // rectangle, which the linear fill still draws.
    FillRectangleLinearGradient(cRect(x, y, x + width, y + height), c1, c2, kind);
}

// ---- radial gradients

namespace
{
// The IDs of the shader's constants in both variants (horizontal first).
struct RadialConsts
{
    // Index 0 is the variant built with "#define HORIZONTAL" and index 1 the one without; each
    // other array holds one constant ID per variant in the same order.
    int Sh[2];
    int SegFrom[2], SegTo[2], CenterColor[2], BoundColor[2], SegRadius[2], GradRadius[2], Power[2];
    int CaveFrom[2], CaveTo[2], FlatFrom[2], FlatTo[2], HalfFrom[2], HalfTo[2], HalfFlat[2];

    // Both shader IDs must be set before the Fetch calls, because Fetch reads Sh.
    RadialConsts()
    {
        Sh[0] = cRender::GetShaderID("RadialGradientUI", cVertex::PositionOnly::FormatID,
                                     "#define HORIZONTAL", nullptr);
        Sh[1] = cRender::GetShaderID("RadialGradientUI", cVertex::PositionOnly::FormatID, nullptr, nullptr);
        Fetch(SegFrom, "c_SegFrom");
        Fetch(SegTo, "c_SegTo");
        Fetch(CenterColor, "c_CenterColor");
        Fetch(BoundColor, "c_BoundColor");
        Fetch(SegRadius, "c_SegRadius");
        Fetch(GradRadius, "c_GradRadius");
        Fetch(Power, "c_Power");
        Fetch(CaveFrom, "c_CaveFrom");
        Fetch(CaveTo, "c_CaveTo");
        Fetch(FlatFrom, "c_FlatFrom");
        Fetch(FlatTo, "c_FlatTo");
        Fetch(HalfFrom, "c_HalfFrom");
        Fetch(HalfTo, "c_HalfTo");
        Fetch(HalfFlat, "c_HalfFlat");
    }
    void Fetch(int* ids, const char* name)
    {
        for (int k = 0; k < 2; k++)
            ids[k] = cRender::GetShaderConstID(Sh[k], name, nullptr);
    }

    // The inputs that Apply copies into the constants; the caller fills every field before each
    // Apply.
    struct Values
    {
        cColor Center, Bound;
        cVec2 From, To;
        float SegRadius, GradRadius, Power;
        float CaveFrom, CaveTo, FlatFrom, FlatTo;
        cVec2 HalfFrom, HalfTo;
        float HalfFlat;
    };
    // Binds variant k and sets the fourteen constants in their order.
    void Apply(int k, const Values& v) const
    {
        cRender::SetShader(Sh[k]);
        cRender::SetShaderConst(CenterColor[k], ToVec4(v.Center));
        cRender::SetShaderConst(BoundColor[k], ToVec4(v.Bound));
        cRender::SetShaderConst(SegFrom[k], v.From);
        cRender::SetShaderConst(SegTo[k], v.To);
        cRender::SetShaderConst(SegRadius[k], v.SegRadius);
        cRender::SetShaderConst(GradRadius[k], v.GradRadius);
        cRender::SetShaderConst(Power[k], v.Power);
        cRender::SetShaderConst(CaveFrom[k], v.CaveFrom);
        cRender::SetShaderConst(CaveTo[k], v.CaveTo);
        cRender::SetShaderConst(FlatFrom[k], v.FlatFrom);
        cRender::SetShaderConst(FlatTo[k], v.FlatTo);
        cRender::SetShaderConst(HalfFrom[k], v.HalfFrom);
        cRender::SetShaderConst(HalfTo[k], v.HalfTo);
        cRender::SetShaderConst(HalfFlat[k], v.HalfFlat);
    }
};

// Gives 1 when any bit of the mask is set, so 0x280 gives 1 if either of its two bits is on.
float Flag(int flags, int mask)
{
    return (flags & mask) ? 1.0f : 0.0f;
}

// Rounds to the nearest whole value with halves going up: 2.5 gives 3 and -2.5 gives -2.
float RoundPixel(float v)
{
    return std::floor(v + 0.5f);
}
} // namespace

void cRender::FillSegmentRadialGradient(const cVec2& from, const cVec2& to, float segRadius, float gradRadius,
                                        float power, int flags, const cColor& centre, const cColor& bound)
{
    const float r = segRadius;
    // A and B are the component-wise minimum and maximum of the two ends, so the unit direction u
    // never has a negative component.
    const cVec2 A(std::min(from.x, to.x), std::min(from.y, to.y));
    cVec2 B(std::max(from.x, to.x), std::max(from.y, to.y));
    // A zero-length segment, as a circle passes, is nudged along x so that u becomes (1, 0) and
    // the horizontal variant is chosen.
    if (A.x == B.x && A.y == B.y) B.x += cMath::Epsilon;
    cVec2 u(B.x - A.x, B.y - A.y);
    const float len = std::sqrt(u.x * u.x + u.y * u.y);
    if (len > 0) u = cVec2(u.x / len, u.y / len);
    // Lo and Ro are perpendiculars of length r, one on each side of u. A bit in 0x300 removes the
    // left one and a bit in 0x0C0 removes the right one, so the quad then covers only the other
    // half.
    const cVec2 Lo = (flags & 0x300) ? cVec2(0, 0) : cVec2(-u.y * r, u.x * r);
    const cVec2 Ro = (flags & 0x0C0) ? cVec2(0, 0) : cVec2(u.y * r, -u.x * r);
    // a and b extend the segment by r past both ends, leaving room for the end caps.
    const cVec2 a(A.x - r * u.x, A.y - r * u.y), b(B.x + r * u.x, B.y + r * u.y);
    // Example: A = (0, 0), B = (10, 0), r = 2 and no flags give u = (1, 0), Lo = (0, 2), Ro = (0,
    // -2), a = (-2, 0) and b = (12, 0), so the quad runs (-2, 2), (-2, -2), (12, -2), (12, 2).
    const cVec2 q[4] = {cVec2(a.x + Lo.x, a.y + Lo.y), cVec2(a.x + Ro.x, a.y + Ro.y),
                        cVec2(b.x + Ro.x, b.y + Ro.y), cVec2(b.x + Lo.x, b.y + Lo.y)};
    const cVertex::PositionOnly quad[4] = {Point(q[0].x, q[0].y), Point(q[1].x, q[1].y),
                                           Point(q[2].x, q[2].y), Point(q[3].x, q[3].y)};

    static const int Blend = AlphaBlend();
    ForceUIStates(Blend);
    static const RadialConsts Sh;
    // Variant 0 is used only when u is (1, 0) within the epsilon; vertical and slanted segments
    // use variant 1.
    const int k = std::fabs(u.x - 1) <= cMath::Epsilon && std::fabs(u.y) <= cMath::Epsilon ? 0 : 1;

    // These are the shape's bounds before the world transform. A cut bit at either end (0x006 or
    // 0x030) trims that end to A or B along the segment's axis, so the cap beyond it is clipped
    // off.
    float box[4] = {A.x - r, A.y - r, B.x + r, B.y + r};
    const bool cutFrom = (flags & 0x006) != 0, cutTo = (flags & 0x030) != 0;
    if (k == 0)
    {
        if (cutFrom) box[0] = A.x;
        if (cutTo) box[2] = B.x;
    }
    else
    {
        if (cutFrom) box[1] = A.y;
        if (cutTo) box[3] = B.y;
    }
    // All four corners through the world matrix, so a mirroring or rotating
    // matrix still gives the box that covers the shape.
    const cMat4& world = GetWorldMatrix();
    cRect C(0, 0, 0, 0);
    for (int i = 0; i < 4; i++)
    {
        // Bit 0 of i picks the x edge and bit 1 picks the y edge, so i = 0 to 3 visits all four
        // corners; a w other than 1 is divided out before rounding to pixels.
        cVec4 p = cVec4(box[(i & 1) ? 2 : 0], box[(i & 2) ? 3 : 1], 0, 1) * world;
        if (p.w != 1) p = cVec4(p.x / p.w, p.y / p.w, p.z / p.w, 1);
        const float x = RoundPixel(p.x), y = RoundPixel(p.y);
        // The i == 0 tests seed C from the first corner, because the zeros C starts with are not
        // real bounds.
        if (i == 0 || x < C.MinX) C.MinX = x;
        if (i == 0 || x > C.MaxX) C.MaxX = x;
        if (i == 0 || y < C.MinY) C.MinY = y;
        if (i == 0 || y > C.MaxY) C.MaxY = y;
    }
    const cRect& cur = GetClipRect();
    // C is intersected only with a clip rectangle that is not inverted. An empty intersection
    // returns before any constant is set, although the blend, depth and cull states are already
    // forced.
    if (cur.MinX <= cur.MaxX && cur.MinY <= cur.MaxY)
    {
        C = cRect(std::max(C.MinX, cur.MinX), std::max(C.MinY, cur.MinY), std::min(C.MaxX, cur.MaxX),
                  std::min(C.MaxY, cur.MaxY));
        if (C.MaxX < C.MinX || C.MaxY < C.MinY) return;
    }

    RadialConsts::Values v;
    v.Center = centre, v.Bound = bound;
    v.From = A, v.To = B;
    v.SegRadius = r, v.GradRadius = gradRadius, v.Power = power;
    v.CaveFrom = Flag(flags, 0x001), v.CaveTo = Flag(flags, 0x008);
    v.FlatFrom = Flag(flags, 0x004), v.FlatTo = Flag(flags, 0x020);
    // HalfFrom and HalfTo take the outer edge of the kept half: with the right side dropped they
    // are q0 and q3, offset by Lo; otherwise they are q1 and q2, offset by Ro.
    const bool rightDropped = (flags & 0x0C0) != 0;
    v.HalfFrom = rightDropped ? q[0] : q[1];
    v.HalfTo = rightDropped ? q[3] : q[2];
    v.HalfFlat = Flag(flags, 0x280);
    Sh.Apply(k, v);
    // The shape is drawn under the clip C, and the caller's clip rectangle comes back afterwards.
    PushClipRect();
    SetClipRect(C);
    DrawIndexed(cTopology::TriangleList, quad, 4, QuadIndices, 6, 4);
    PopClipRect();
}

void cRender::FillSegmentRadialGradient(const cRect& rect, float gradRadius, float power, int flags,
                                        const cColor& centre, const cColor& bound)
{
    // half is half the shorter side. Any side bit in 0x3C0 doubles the radius s, and the segment
    // runs along x when the rectangle is at least as wide as it is tall.
    const float w = rect.MaxX - rect.MinX, h = rect.MaxY - rect.MinY;
    const float half = std::min(w, h) / 2;
    const bool side = (flags & 0x3C0) != 0;
    const float s = side ? 2 * half : half;
    const bool wide = h <= w;
    const float cx = (rect.MinX + rect.MaxX) / 2, cy = (rect.MinY + rect.MaxY) / 2;
    // Example: 0..100 by 0..40 with no flags gives half = 20, s = 20, from = (20, 20) and to =
    // (80, 20), a radius-20 shape that spans the rectangle exactly.
    cVec2 from = wide ? cVec2(rect.MinX + s, rect.MinY + half) : cVec2(rect.MinX + half, rect.MinY + s);
    cVec2 to = wide ? cVec2(rect.MaxX - s, rect.MaxY - half) : cVec2(rect.MaxX - half, rect.MaxY - s);
    // A cave bit moves that end s beyond the rectangle's edge on the centre line; a cut bit puts
    // it on the edge itself.
    if (flags & 0x001)
        from = wide ? cVec2(rect.MinX - s, cy) : cVec2(cx, rect.MinY - s);
    else if (flags & 0x006)
        from = wide ? cVec2(rect.MinX, cy) : cVec2(cx, rect.MinY);
    if (flags & 0x008)
        to = wide ? cVec2(rect.MaxX + s, cy) : cVec2(cx, rect.MaxY + s);
    else if (flags & 0x030)
        to = wide ? cVec2(rect.MaxX, cy) : cVec2(cx, rect.MaxY);
    // A side bit moves the segment onto the kept edge. For 0..100 by 0..40 with 0x040, s = 40;
    // from (40, 20) and to (60, 20) shift by (0, -20) onto y = 0, and with Ro dropped the
    // radius-40 half above reaches y = 40.
    if (flags & 0x0C0)
    {
        const cVec2 shift = wide ? cVec2(0, -half) : cVec2(half, 0);
        from = cVec2(from.x + shift.x, from.y + shift.y), to = cVec2(to.x + shift.x, to.y + shift.y);
    }
    else if (flags & 0x300)
    {
        const cVec2 shift = wide ? cVec2(0, half) : cVec2(-half, 0);
        from = cVec2(from.x + shift.x, from.y + shift.y), to = cVec2(to.x + shift.x, to.y + shift.y);
    }
    // A gradient radius of 0 falls back to the segment radius s.
    FillSegmentRadialGradient(from, to, s, gradRadius == 0 ? s : gradRadius, power, flags, centre, bound);
}

void cRender::FillCircleRadialGradient(const cVec2& centre, float radius, float gradRadius, float power,
                                       const cColor& centreColor, const cColor& bound)
{
    // A circle is the zero-length segment from the centre to itself, with no flags.
    FillSegmentRadialGradient(centre, centre, radius, gradRadius, power, 0, centreColor, bound);
}

void cRender::FillCircleRadialGradient(float x, float y, float radius, float gradRadius, float power,
                                       const cColor& centreColor, const cColor& bound)
{
    FillCircleRadialGradient(cVec2(x, y), radius, gradRadius, power, centreColor, bound);
}

void cRender::FillCircleRadialGradient(int x, int y, int radius, int gradRadius, int power,
                                       const cColor& centreColor, const cColor& bound)
{
    FillCircleRadialGradient(static_cast<float>(x), static_cast<float>(y), static_cast<float>(radius),
                             static_cast<float>(gradRadius), static_cast<float>(power), centreColor, bound);
}

void cRender::FillRectangleRadialGradient(const cRect& rect, float border, float gradRadius, float power,
                                          const cColor& centre, const cColor& bound)
{
    // A gradient radius of 0 falls back to the border width.
    const float b = border, g = gradRadius == 0 ? border : gradRadius;
    // The inner rectangle is inset by the border on every side. The four strips below surround it,
    // and the last call fills it solid with the centre colour.
    const cRect I(rect.MinX + b, rect.MinY + b, rect.MaxX - b, rect.MaxY - b);
    // The top strip drops its right half and the bottom strip drops its left half, so each keeps
    // its outer side. Both extend b past the inner corners and so cover the corner squares.
    FillSegmentRadialGradient(cVec2(I.MinX, I.MaxY), cVec2(I.MaxX, I.MaxY), b, g, power, 0x040, centre,
                              bound);
    FillSegmentRadialGradient(cVec2(I.MinX, I.MinY), cVec2(I.MaxX, I.MinY), b, g, power, 0x100, centre,
                              bound);
    // The side strips are vertical, so they use variant 1 and keep their outer half. Their cut
    // bits 0x002 and 0x010 trim the clip box to the inner rectangle's height, so they stop where
    // the top and bottom strips begin.
    FillSegmentRadialGradient(cVec2(I.MinX, I.MinY), cVec2(I.MinX, I.MaxY), b, g, power, 0x052, centre,
                              bound);
    FillSegmentRadialGradient(cVec2(I.MaxX, I.MinY), cVec2(I.MaxX, I.MaxY), b, g, power, 0x112, centre,
                              bound);
    FillRectanglesSolid(&I, 1, centre, -1);
}

void cRender::DrawCaveCaveCorner(const cRect& rect, float gradRadius, float power, const cColor& centre,
                                 const cColor& bound)
{
    // m is the shorter side. The corner k = (MinX, MaxY) is the centre of eight points set m to
    // its left, right, above and below.
    const float m = std::min(rect.MaxX - rect.MinX, rect.MaxY - rect.MinY);
    const float kx = rect.MinX, ky = rect.MaxY;
    const cVertex::PositionOnly p[8] = {Point(kx - m, ky), Point(kx - m, ky - m), Point(kx, ky),
                                        Point(kx, ky - m), Point(kx + m, ky - m), Point(kx + m, ky),
                                        Point(kx, ky + m), Point(kx + m, ky + m)};
    static const int Blend = AlphaBlend();
    ForceUIStates(Blend);
    static const RadialConsts Sh;
    RadialConsts::Values v;
    v.Center = centre, v.Bound = bound;
    v.SegRadius = m, v.GradRadius = gradRadius, v.Power = power;
    // The flat and half settings are zero for both passes; only From, To and the cave values
    // change between them.
    v.FlatFrom = 0, v.FlatTo = 0;
    v.HalfFrom = cVec2(0, 0), v.HalfTo = cVec2(0, 0), v.HalfFlat = 0;

    // First pass, horizontal variant, with the segment running from m left of k up to k and the
    // cave at its start. It covers the square left of and below k plus the triangle k, (kx, ky -
    // m), (kx + m, ky - m).
    static const int First[9] = {0, 1, 2, 2, 1, 3, 2, 3, 4};
    v.From = cVec2(kx - m, ky), v.To = cVec2(kx, ky);
    v.CaveFrom = 1, v.CaveTo = 0;
    Sh.Apply(0, v);
    DrawIndexed(cTopology::TriangleList, p, 8, First, 9, 4);

    // Second pass, vertical variant, with the segment from k to m above it and the cave at its
    // end. It covers the triangle k, (kx + m, ky - m), (kx + m, ky) plus the square right of and
    // above k, so the two passes tile without overlap.
    static const int Second[9] = {2, 4, 5, 6, 2, 7, 7, 2, 5};
    v.From = cVec2(kx, ky), v.To = cVec2(kx, ky + m);
    v.CaveFrom = 0, v.CaveTo = 1;
    Sh.Apply(1, v);
    DrawIndexed(cTopology::TriangleList, p, 8, Second, 9, 4);
}

} // namespace quorl
