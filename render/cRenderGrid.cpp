// The reference grid: minor lines, the five axis half-lines and major lines in
// the XZ plane, rebuilt each call into a reused list and drawn as one line
// list with "Grid" and World x (the caller's matrix or the viewer's ViewProj).
// Validate gives NaN fields their defaults; line counts are computed in 64
// bits and capped at 100,000 positions per kind.
#include <cstdint>

#include "core/cColor.h"
#include "core/cMath.h"
#include "render/cRender.h"
#include "render/cRenderDraw.h"
#include "render/cViewer.h"

namespace quorl
{

namespace
{
const int64_t MaxPositions = 100000;

// The float quotient truncated toward zero, capped (NaN gives 0).
int64_t PositionCount(float quotient)
{
    if (!(quotient > 0.0f)) return 0;
    if (!(quotient < static_cast<float>(MaxPositions))) return MaxPositions;
    return static_cast<int64_t>(quotient);
}

void AddLine(cList<cVertex::PositionColored>* vb, const cVec3& a, const cVec3& b, unsigned color)
{
    cVertex::PositionColored v;
    v.Color = color;
    v.Pos = a;
    vb->Add(v);
    v.Pos = b;
    vb->Add(v);
}

// The four lines of one position s: along x at z = +s and -s, along z at x = +s and -s.
void AddFour(cList<cVertex::PositionColored>* vb, float e, float s, unsigned color)
{
    AddLine(vb, cVec3(-e, 0, s), cVec3(e, 0, s), color);
    AddLine(vb, cVec3(-e, 0, -s), cVec3(e, 0, -s), color);
    AddLine(vb, cVec3(s, 0, -e), cVec3(s, 0, e), color);
    AddLine(vb, cVec3(-s, 0, -e), cVec3(-s, 0, e), color);
}
} // namespace

void cRender::GridArgs::SetDefaults()
{
    Extent = 20.0f;
    AxisYLength = 20.0f;
    MajorStep = 5.0f;
    Subdivisions = 5;
    ShowAxes = true;
    ShowMajor = true;
    ShowMinor = true;
    UseOwnMatrix = false;
    Matrix = cMat4::Identity;
}

void cRender::GridArgs::Validate()
{
    if (!(Extent >= 1.0f)) Extent = 20.0f;
    if (!(AxisYLength >= cMath::Epsilon)) AxisYLength = 20.0f;
    if (!(MajorStep >= cMath::Epsilon)) MajorStep = 5.0f;
    if (Subdivisions <= 0) Subdivisions = 1;
}

void cRender::DrawGrid(GridArgs args)
{
    args.Validate();
    static cList<cVertex::PositionColored> vb;
    vb.Clear();
    const float e = args.Extent;
    if (args.ShowMinor)
    {
        const unsigned minor = cRender_PackColor(cColor::Gray);
        const float step = args.MajorStep / static_cast<float>(args.Subdivisions);
        const int64_t n = PositionCount(e / step);
        for (int64_t i = 1; i <= n; i++)
            if (i % args.Subdivisions != 0) AddFour(&vb, e, static_cast<float>(i) * step, minor);
    }
    if (args.ShowAxes)
    {
        const unsigned black = cRender_PackColor(cColor::Black);
        const cVec3 origin(0, 0, 0);
        AddLine(&vb, origin, cVec3::AxisNegX * e, black);
        AddLine(&vb, origin, cVec3::AxisNegZ * e, black);
        AddLine(&vb, origin, cVec3::AxisX * e, 0xFF0000FFu);
        AddLine(&vb, origin, cVec3::AxisY * args.AxisYLength, 0xFF00FF00u);
        AddLine(&vb, origin, cVec3::AxisZ * e, 0xFFFF0000u);
    }
    if (args.ShowMajor)
    {
        const unsigned major = cRender_PackColor(cColor::DimGray);
        const int64_t m = PositionCount(e / args.MajorStep);
        for (int64_t i = 1; i <= m; i++)
            AddFour(&vb, e, static_cast<float>(i) * args.MajorStep, major);
    }
    if (vb.Count() == 0) return;
    static const int ShaderID = GetShaderID("Grid", cVertex::PositionColored::FormatID, nullptr, nullptr);
    static const int WorldViewProjectionMatrixID =
        GetShaderConstID(ShaderID, "c_WorldViewProjectionMatrix", nullptr);
    const cViewer* viewer = GetViewer();
    if (!args.UseOwnMatrix && !viewer) return; // nothing to project with
    SetShader(ShaderID);
    SetShaderConst(WorldViewProjectionMatrixID,
                   GetWorldMatrix() * (args.UseOwnMatrix ? args.Matrix : viewer->ViewProj));
    DrawArrays(cTopology::LineList, vb.Data(), vb.Count());
}

} // namespace quorl
