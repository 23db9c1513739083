// 2D interface primitives in the pixel frame (y up, z = 0): lines, rectangle
// outlines, dotted outlines and solid fills, with the colour packing and the
// bound-shader check that every primitive shares. Shader IDs are fetched once
// and kept (no retry); vertex lists keep their capacity between calls.
// Dotted outlines skip rectangles with a non-finite edge and loop in 64 bits.
#include <cassert>
#include <cmath>
#include <cstdint>

#include "core/cColor.h"
#include "core/cRect.h"
#include "core/cStr.h"
#include "render/cRender.h"
#include "render/cRenderDraw.h"

namespace quorl
{

namespace
{
// Rounds to the nearest step after clamping, so 0.5 gives 255 * 0.5 + 0.5 = 128, while anything at
// or above 1 gives 255.
unsigned PackChannel(float c)
{
    if (c >= 1.0f) return 255;
    // The negated test also catches NaN, because every comparison with NaN is false.
    if (!(c > 0.0f)) return 0; // also NaN
    return static_cast<unsigned>(static_cast<int>(255.0f * c + 0.5f));
}

int LinesPointsShader()
{
    return cRender::GetShaderID("LinesPointsUI", cVertex::PositionColored::FormatID, nullptr, nullptr);
}

cVertex::PositionColored Vertex(float x, float y, unsigned color)
{
    cVertex::PositionColored v;
    v.Pos = cVec3(x, y, 0.0f);
    v.Color = color;
    return v;
}

// Edges beyond this are far off any screen; clamping keeps the integer
// conversion defined.
const double EdgeLimit = 4294967296.0;

// Rounds half up through floor(v + 0.5), so 2.5 gives 3 and -2.5 gives -2, then clamps to plus or
// minus EdgeLimit before converting to 64 bits.
int64_t RoundEdge(float v)
{
    double r = std::floor(static_cast<double>(v) + 0.5);
    if (r > EdgeLimit) r = EdgeLimit;
    if (r < -EdgeLimit) r = -EdgeLimit;
    return static_cast<int64_t>(r);
}

// Lights every second pixel from 'from' to 'to' inclusive along row y, and adds nothing when from
// is greater than to.
void AddRunX(cList<cVertex::PositionColored>* vb, int64_t from, int64_t to, int64_t y, unsigned color)
{
    for (int64_t x = from; x <= to; x += 2)
        vb->Add(Vertex(static_cast<float>(x), static_cast<float>(y), color));
}

void AddRunY(cList<cVertex::PositionColored>* vb, int64_t x, int64_t from, int64_t to, unsigned color)
{
    for (int64_t y = from; y <= to; y += 2)
        vb->Add(Vertex(static_cast<float>(x), static_cast<float>(y), color));
}
} // namespace

// ---- shared helpers

unsigned cRender_PackColor(const cColor& color)
{
    // Red goes in the low byte and alpha in the high byte, so opaque red (1, 0, 0, 1) packs to
    // 0xFF0000FF.
    return PackChannel(color.r) | PackChannel(color.g) << 8 | PackChannel(color.b) << 16 |
           PackChannel(color.a) << 24;
}

bool cRender_CurShaderTakes(int formatID)
{
    // Returns true only when a shader is bound and its layout matches formatID. Debug builds also
    // stop when a shader of another layout is bound.
    int bound = cRender::GetCurShaderVertexFormat();
    // With no shader bound the draw uploads nothing anyway; a shader of
    // another layout would read past the end of the caller's vertices.
    assert(bound < 0 || bound == formatID);
    return bound >= 0 && bound == formatID;
}

int cRender::GetCurShaderVertexFormat()
{
    Stub* stub = GetInstance();
    // Without an instance this reports -1, which cRender_CurShaderTakes reads as no shader bound.
    return stub ? stub->GetCurShaderVertexFormat() : -1;
}

// ---- lines and outlines

void cRender::DrawLine(const cVec2& a, const cVec2& b, const cColor& color)
{
    // The static is set on the first call and kept for every later call.
    static const int Sh = LinesPointsShader();
    unsigned c = cRender_PackColor(color);
    cVertex::PositionColored v[2] = {Vertex(a.x, a.y, c), Vertex(b.x, b.y, c)};
    SetShader(Sh);
    DrawArrays(cTopology::LineList, v, 2);
}

void cRender::DrawLine(int x0, int y0, int x1, int y1, const cColor& color)
{
    DrawLine(cVec2(static_cast<float>(x0), static_cast<float>(y0)),
             cVec2(static_cast<float>(x1), static_cast<float>(y1)), color);
}

void cRender::DrawLine(float x0, float y0, float x1, float y1, const cColor& color)
{
    DrawLine(cVec2(x0, y0), cVec2(x1, y1), color);
}

void cRender::DrawRectangle(const cRect& rect, const cColor& color)
{
    static const bool ATI = GetVendor().Contains("RADEON");
    static const int Sh = LinesPointsShader();
    // The right and top edges are drawn at x1 - 1 and y1 - 1, so the outline stays inside the
    // half-open pixel span of the rectangle.
    const float x0 = rect.MinX, y0 = rect.MinY, x1 = rect.MaxX, y1 = rect.MaxY;
    // When GetType() returns 1 or the vendor string contains the tested token, the right segment
    // ends one pixel lower, at y1 - 1 instead of y1.
    const float ye = GetType() == 1 || ATI ? y1 - 1 : y1;
    unsigned c = cRender_PackColor(color);
    // Four separate segments (left, bottom, right, top) in LineList order, so each pair of
    // vertices is one segment.
    cVertex::PositionColored v[8] = {
        Vertex(x0, y0, c),     Vertex(x0, y1 - 1, c), // left
        Vertex(x0 + 1, y0, c), Vertex(x1 - 1, y0, c), // bottom
        Vertex(x1 - 1, y0, c), Vertex(x1 - 1, ye, c), // right
        Vertex(x0, y1 - 1, c), Vertex(x1, y1 - 1, c), // top
    };
    SetShader(Sh);
    DrawArrays(cTopology::LineList, v, 8);
}

void cRender::DrawRectangle(int x, int y, int width, int height, const cColor& color)
{
    DrawRectangle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                  static_cast<float>(height), color);
}

void cRender::DrawRectangle(float x, float y, float width, float height, const cColor& color)
{
    // The width and height are added to the corner, so the rectangle spans x to x + width and y to
    // y + height.
    DrawRectangle(cRect(x, y, x + width, y + height), color);
}

// ---- dotted outlines

void cRender::DrawRectanglesDot(const cRect* rects, int count, const cColor& color)
{
    // The list is static, so it keeps its capacity between calls and is cleared at the start of
    // each one.
    static cList<cVertex::PositionColored> vb;
    vb.Clear();
    unsigned c = cRender_PackColor(color);
    for (int i = 0; i < count; i++)
    {
        const cRect& r = rects[i];
        // Inverted rectangles are skipped. NaN edges pass this test, because the comparisons are
        // false, and are caught by the finite check below.
        if (r.MinX > r.MaxX || r.MinY > r.MaxY) continue;
        if (!std::isfinite(r.MinX) || !std::isfinite(r.MinY) || !std::isfinite(r.MaxX) ||
            !std::isfinite(r.MaxY))
            continue;
        const int64_t X0 = RoundEdge(r.MinX), Y0 = RoundEdge(r.MinY);
        const int64_t X1 = RoundEdge(r.MaxX), Y1 = RoundEdge(r.MaxY);
        // The parity of each side picks the run bounds, so the dots stay on one checkerboard. For
        // example, X0=0, X1=4, Y0=0, Y1=3 lights (0,2), (2,2), (0,0), (2,0) and (3,1), and the
        // left run from 2 to 0 stays empty.
        const bool oddW = (X1 - X0) % 2 != 0, oddH = (Y1 - Y0) % 2 != 0;
        int64_t xs1, xs2, ys3, ye3, ys4, ye4;
        if (oddW && oddH)
            xs1 = X0 + 1, xs2 = X0 + 1, ys3 = Y0 + 1, ye3 = Y1 - 2, ys4 = Y0 + 1, ye4 = Y1 - 2;
        else if (!oddW && oddH) // the left run leaves out the corners the top and bottom runs lit
            xs1 = X0, xs2 = X0, ys3 = Y0 + 2, ye3 = Y1 - 3, ys4 = Y0 + 1, ye4 = Y1 - 2;
        else if (oddW && !oddH)
            xs1 = X0, xs2 = X0 + 1, ys3 = Y0 + 1, ye3 = Y1 - 2, ys4 = Y0 + 1, ye4 = Y1 - 1;
        else
            xs1 = X0, xs2 = X0 + 1, ys3 = Y0 + 1, ye3 = Y1 - 2, ys4 = Y0, ye4 = Y1 - 2;
        AddRunX(&vb, xs1, X1 - 2, Y1 - 1, c); // top
        AddRunX(&vb, xs2, X1 - 2, Y0, c);     // bottom
        AddRunY(&vb, X0, ys3, ye3, c);        // left
        AddRunY(&vb, X1 - 1, ys4, ye4, c);    // right
    }
    // When every rectangle is skipped, no shader is fetched or bound and nothing is drawn.
    if (vb.Count() == 0) return;
    static const int Sh = LinesPointsShader();
    SetShader(Sh);
    DrawArrays(cTopology::PointList, vb.Data(), vb.Count());
}

void cRender::DrawRectangleDot(const cRect& rect, const cColor& color)
{
    DrawRectanglesDot(&rect, 1, color);
}

// ---- solid fills

void cRender::FillRectanglesSolid(const cRect* rects, int count, const cColor& color, int shader)
{
    static cList<cVertex::PositionColored> vb;
    static cList<int> ib;
    vb.Clear();
    ib.Clear();
    unsigned c = cRender_PackColor(color);
    for (int i = 0; i < count; i++)
    {
        const cRect& r = rects[i];
        if (r.MinX > r.MaxX || r.MinY > r.MaxY) continue;
        // b is the index of this rectangle's first vertex, so the second rectangle gets indices 4,
        // 5, 6, 4, 6, 7.
        int b = vb.Count();
        // The corners go in this order: top-left, bottom-left, bottom-right, top-right. The two
        // triangles (b, b+1, b+2) and (b, b+2, b+3) share the diagonal from b to b+2.
        vb.Add(Vertex(r.MinX, r.MaxY, c));
        vb.Add(Vertex(r.MinX, r.MinY, c));
        vb.Add(Vertex(r.MaxX, r.MinY, c));
        vb.Add(Vertex(r.MaxX, r.MaxY, c));
        const int quad[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        ib.InsertRange(ib.Count(), quad, 6);
    }
    // If no rectangle was kept, the call returns before any render state changes.
    if (ib.Count() == 0) return;
    SetDepthState(-1);
    // With culling off, the winding of the triangles does not affect whether they show.
    SetCullMode(cCullMode::None);
    static const int ShaderID = GetShaderID("SolidUI", cVertex::PositionColored::FormatID, nullptr, nullptr);
    // Passing -1 for shader selects the cached SolidUI shader. Any other value is bound as given.
    SetShader(shader == -1 ? ShaderID : shader);
    DrawIndexed(cTopology::TriangleList, vb.Data(), vb.Count(), ib.Data(), ib.Count(), 4);
}

void cRender::FillRectangleSolid(const cRect& rect, const cColor& color)
{
    FillRectanglesSolid(&rect, 1, color, -1);
}

void cRender::FillRectangleSolid(int x, int y, int width, int height, const cColor& color)
{
    FillRectangleSolid(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                       static_cast<float>(height), color);
}

void cRender::FillRectangleSolid(float x, float y, float width, float height, const cColor& color)
{
    FillRectangleSolid(cRect(x, y, x + width, y + height), color);
}

} // namespace quorl
