// 2D circles in the pixel frame: filled circles and sectors as triangle fans,
// all circles of a batch in one draw, and outlines as one line per segment.
// Rim angles are start + j * (sweep / n) in degrees, never a running sum.
// No render state is forced; the current-shader form checks the bound layout.
#include "core/cColor.h"
#include "core/cMat4.h"
#include "render/cRender.h"
#include "render/cRenderDraw.h"

namespace quorl
{

namespace
{
// The point (centre + (r, 0)) turned counter-clockwise about the centre.
cVec2 RimPoint(const cVec2& centre, float radius, float degrees)
{
    cVec4 p = cVec4(centre.x + radius, centre.y, 0.0f, 1.0f) * cMat4::RotationAt(centre, degrees);
    return cVec2(p.x, p.y);
}

float RimAngle(float start, float sweep, int segments, int j)
{
    return start + static_cast<float>(j) * (sweep / static_cast<float>(segments));
}

// The fans of every circle under whatever shader is bound.
void FillCircles(const cVec2* centres, const float* radii, int count, const cColor& color, float start,
                 float sweep, int segments)
{
    static cList<cVertex::PositionColored> vb;
    static cList<int> ib;
    vb.Clear();
    ib.Clear();
    cVertex::PositionColored v;
    v.Pos.z = 0.0f;
    for (int k = 0; k < count; k++)
    {
        v.Color = cRender_PackColor(color);
        v.Pos.x = centres[k].x;
        v.Pos.y = centres[k].y;
        const int c = vb.Add(v);
        cVec2 p = RimPoint(centres[k], radii[k], start);
        v.Pos.x = p.x;
        v.Pos.y = p.y;
        vb.Add(v);
        for (int j = 1; j <= segments; j++)
        {
            p = RimPoint(centres[k], radii[k], RimAngle(start, sweep, segments, j));
            v.Pos.x = p.x;
            v.Pos.y = p.y;
            const int m = vb.Add(v) + 1;
            const int tri[3] = {c, m - 2, m - 1};
            ib.InsertRange(ib.Count(), tri, 3);
        }
    }
    if (ib.Count() == 0) return;
    cRender::DrawIndexed(cTopology::TriangleList, vb.Data(), vb.Count(), ib.Data(), ib.Count(), 4);
}
} // namespace

void cRender::FillCirclesColoredCurShader(const cVec2* centres, const float* radii, int count,
                                          const cColor& color, float start, float sweep, int segments)
{
    if (!cRender_CurShaderTakes(cVertex::PositionColored::FormatID)) return;
    FillCircles(centres, radii, count, color, start, sweep, segments);
}

void cRender::FillCirclesSolid(const cVec2* centres, const float* radii, int count, const cColor& color,
                               float start, float sweep, int segments)
{
    static const int ShaderID = GetShaderID("SolidUI", cVertex::PositionColored::FormatID, nullptr, nullptr);
    SetShader(ShaderID);
    // "SolidUI" takes these vertices: no need for the bound-layout check.
    FillCircles(centres, radii, count, color, start, sweep, segments);
}

void cRender::FillCirclesSolid(const cVec2* centres, float radius, int count, const cColor& color,
                               float start, float sweep, int segments)
{
    static cList<float> Radiuses;
    Radiuses.SetCount(count);
    for (int i = 0; i < count; i++)
        Radiuses[i] = radius;
    FillCirclesSolid(centres, Radiuses.Data(), count, color, start, sweep, segments);
}

void cRender::FillCircleSolid(float x, float y, float radius, const cColor& color, float start, float sweep,
                              int segments)
{
    const cVec2 centre(x, y);
    FillCirclesSolid(&centre, &radius, 1, color, start, sweep, segments);
}

void cRender::FillCircleSolid(int x, int y, int radius, const cColor& color, int start, int sweep,
                              int segments)
{
    FillCircleSolid(static_cast<float>(x), static_cast<float>(y), static_cast<float>(radius), color,
                    static_cast<float>(start), static_cast<float>(sweep), segments);
}

void cRender::DrawCircle(const cVec2& centre, float radius, float start, float sweep, const cColor& color,
                         int segments)
{
    cVec2 previous = RimPoint(centre, radius, start);
    if (segments <= 0) return;
    for (int j = 1; j <= segments; j++)
    {
        cVec2 p = RimPoint(centre, radius, RimAngle(start, sweep, segments, j));
        DrawLine(previous, p, color);
        previous = p;
    }
}

} // namespace quorl
