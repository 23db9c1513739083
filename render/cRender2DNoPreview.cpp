// The figure standing for a missing preview: a cross of two thick diagonal
// strokes on a 165-unit grid across the rectangle, narrowed on the longer
// axis towards the shorter side. The rectangle is used as given (an
// inverted one draws a mirrored cross).
#include "core/cColor.h"
#include "core/cRect.h"
#include "render/cRender.h"
#include "render/cRenderDraw.h"

namespace quorl
{

void cRender::DrawNoPreview(const cRect& rect, const cColor& color)
{
    static cList<cVertex::PositionColored> vb;
    // Two fans of four triangles, around p0 (falling stroke) and p6 (rising).
    static const int ib[24] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 6, 7, 8, 6, 8, 9, 6, 9, 10, 6, 10, 11};
    const unsigned c = cRender_PackColor(color);
    const float w = rect.MaxX - rect.MinX, h = rect.MaxY - rect.MinY;
    const float ux = w / 165, uy = h / 165;
    const float mx = 20 * ux + (h < w ? (w - h) / 2 : 0);
    const float my = 20 * uy + (w < h ? (h - w) / 2 : 0);
    const float xL = rect.MinX + mx, xR = rect.MaxX - mx, yT = rect.MaxY - my, yB = rect.MinY + my;
    const float d = 7 * ux, e = 7 * uy;
    const float table[12][2] = {{xL, yT}, {xL, yT - e}, {xR - d, yB}, {xR, yB}, {xR, yB + e}, {xL + d, yT},
                                {xL, yB}, {xL + d, yB}, {xR, yT - e}, {xR, yT}, {xR - d, yT}, {xL, yB + e}};
    vb.Clear();
    for (const auto& p : table)
    {
        cVertex::PositionColored v;
        v.Pos = cVec3(p[0], p[1], 0.0f);
        v.Color = c;
        vb.Add(v);
    }
    static const int Blend =
        GetBlendStateID(cBlendFactor::SrcAlpha, cBlendFactor::InvSrcAlpha, cBlendMode::Add, 15);
    SetBlendState(Blend);
    SetDepthState(-1);
    SetCullMode(cCullMode::None);
    static const int ShaderID = GetShaderID("SolidUI", cVertex::PositionColored::FormatID, nullptr, nullptr);
    SetShader(ShaderID);
    DrawIndexed(cTopology::TriangleList, vb.Data(), vb.Count(), ib, 24, 4);
}

} // namespace quorl
