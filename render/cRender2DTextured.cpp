// Textured 2D quads: icon atlas cells with disabled, hot and alpha looks, a
// whole 1D, 2D, 3D or cube texture in a rectangle (one of thirteen shader
// variants; a cube shown face by face as a cross), and quads drawn with the
// caller's bound shader, only when it takes the layout written. Icon sides
// under 1 texel and icon indices outside the atlas's whole cells draw
// nothing; a texture of unknown kind draws nothing.
#include <cmath>

#include "core/cMat3.h"
#include "core/cRect.h"
#include "core/cVec2.h"
#include "core/cVec3.h"
#include "render/cFrustum.h"
#include "render/cRender.h"
#include "render/cRenderDraw.h"

namespace quorl
{

namespace
{
// Two triangles over four corners in listed order, used by every quad in this file.
const int QuadIndices[6] = {0, 1, 2, 0, 2, 3};

cVertex::PositionTextured Textured(float x, float y, float z, float u, float v)
{
    cVertex::PositionTextured t;
    t.Pos = cVec3(x, y, z);
    t.TexCoord = cVec2(u, v);
    return t;
}

// Linear filtering with clamping on all three axes; the icon and whole-texture draws each keep
// this ID in their own static.
int LinearClampState()
{
    return cRender::GetSamplerStateID(cFilter::Linear, cAddressMode::Clamp, cAddressMode::Clamp,
                                      cAddressMode::Clamp);
}

// Draws the quad filled even when wireframe is on, then puts wireframe back.
void DrawQuadFilled(const void* vertices)
{
    // The flag is read first, so wireframe is switched back on only if it was on before.
    const bool wireframe = cRender::GetWireframe();
    if (wireframe) cRender::SetWireframe(false);
    cRender::DrawIndexed(cTopology::TriangleList, vertices, 4, QuadIndices, 6, 4);
    if (wireframe) cRender::SetWireframe(true);
}

// One "TexturedUI" variant with its sampler and constants, fetched once.
struct TexturedVariant
{
    // Alpha and FaceIndex hold -1 when the variant lacks the override or cube define; Over and
    // Cube say whether they may be set.
    int Shader, Src, Alpha, FaceIndex;
    bool Over, Cube;

    TexturedVariant(const char* defines, bool over, bool cube) : Over(over), Cube(cube)
    {
        Shader = cRender::GetShaderID("TexturedUI", cVertex::PositionTextured::FormatID, defines, nullptr);
        Src = cRender::GetSamplerID(Shader, "s_Src", nullptr);
        Alpha = over ? cRender::GetShaderConstID(Shader, "c_Alpha", nullptr) : -1;
        FaceIndex = cube ? cRender::GetShaderConstID(Shader, "c_FaceIndex", nullptr) : -1;
    }
};

enum Kind
{
    Tex1D,
    Tex2D,
    Tex3D,
    TexCube
};

// The variant for a kind, override and alpha-as-colour; 1D never shows alpha
// as colour and 3D only with the override.
const TexturedVariant& Variant(Kind kind, bool over, bool alpha)
{
    // Each variant is a function-local static built on its first request, so each of the thirteen
    // shaders is fetched at most once.
    switch (kind)
    {
    case Tex1D:
        if (over)
        {
            static const TexturedVariant Shader1D_Over("#define SRC_1D\n#define OVERRIDE_ALPHA", true, false);
            return Shader1D_Over;
        }
        else
        {
            static const TexturedVariant Shader1D("#define SRC_1D", false, false);
            return Shader1D;
        }
    case Tex2D:
        if (over && alpha)
        {
            static const TexturedVariant Shader2D_Over_Alpha(
                "#define SRC_2D\n#define OVERRIDE_ALPHA\n#define "
                "ALPHA_CHANNEL_AS_COLOR",
                true, false);
            return Shader2D_Over_Alpha;
        }
        if (over)
        {
            static const TexturedVariant Shader2D_Over("#define SRC_2D\n#define OVERRIDE_ALPHA", true, false);
            return Shader2D_Over;
        }
        if (alpha)
        {
            static const TexturedVariant Shader2D_Alpha("#define SRC_2D\n#define ALPHA_CHANNEL_AS_COLOR",
                                                        false, false);
            return Shader2D_Alpha;
        }
        {
            static const TexturedVariant Shader2D("#define SRC_2D", false, false);
            return Shader2D;
        }
    // 3D with alpha-as-colour but no override falls through to plain Shader3D, because there is no
    // alpha-only 3D variant.
    case Tex3D:
        if (over && alpha)
        {
            static const TexturedVariant Shader3D_Over_Alpha(
                "#define SRC_3D\n#define OVERRIDE_ALPHA\n#define "
                "ALPHA_CHANNEL_AS_COLOR",
                true, false);
            return Shader3D_Over_Alpha;
        }
        if (over)
        {
            static const TexturedVariant Shader3D_Over("#define SRC_3D\n#define OVERRIDE_ALPHA", true, false);
            return Shader3D_Over;
        }
        {
            static const TexturedVariant Shader3D("#define SRC_3D", false, false);
            return Shader3D;
        }
    // Any kind other than the three above, that is TexCube, lands here.
    default:
        if (over && alpha)
        {
            static const TexturedVariant ShaderCube_Over_Alpha(
                "#define SRC_CUBE\n#define OVERRIDE_ALPHA\n#define "
                "ALPHA_CHANNEL_AS_COLOR",
                true, true);
            return ShaderCube_Over_Alpha;
        }
        if (over)
        {
            // The trailing newline is part of this variant's defines text.
            static const TexturedVariant ShaderCube_Over("#define SRC_CUBE\n#define OVERRIDE_ALPHA\n", true,
                                                         true);
            return ShaderCube_Over;
        }
        if (alpha)
        {
            static const TexturedVariant ShaderCube_Alpha("#define SRC_CUBE\n#define ALPHA_CHANNEL_AS_COLOR",
                                                          false, true);
            return ShaderCube_Alpha;
        }
        {
            static const TexturedVariant ShaderCube("#define SRC_CUBE", false, true);
            return ShaderCube;
        }
    }
}

// Rounds to the nearest whole value with halves going up: 2.5 gives 3.
float Round(float v)
{
    return std::floor(v + 0.5f);
}
} // namespace

// ---- icons

void cRender::DrawIcon(const cRect& rect, int atlas, int index, IconState::Enum state, float alpha,
                       int iconWidth, int iconHeight)
{
    const int W = GetTextureWidth(atlas), H = GetTextureHeight(atlas);
    // An atlas side or icon side under 1 draws nothing.
    if (W < 1 || H < 1 || iconWidth < 1 || iconHeight < 1) return;
    // Integer division counts only whole cells: a 70-texel-wide atlas with 16-texel icons holds 4
    // per row, and its last 6 texels are never used.
    const int perRow = W / iconWidth, rows = H / iconHeight;
    if (perRow < 1) return;
    // Only whole cells inside the atlas; then no product below passes W or H.
    if (index < 0 || index / perRow >= rows) return;
    // Example: a 64 by 32 atlas with 16 by 16 icons holds 4 per row and 2 rows. Index 5 is column
    // 1, row 1, giving u from 0.25 to 0.5, vTop 0.5 and vBottom 0; index 8 would be row 2 and was
    // rejected above.
    const int col = index % perRow, row = index / perRow;
    const float u0 = static_cast<float>(col * iconWidth) / W,
                u1 = static_cast<float>((col + 1) * iconWidth) / W;
    // Row 0 starts at v = 1, so rows count down from the top of v.
    const float vTop = 1 - static_cast<float>(row * iconHeight) / H;
    const float vBottom = 1 - static_cast<float>((row + 1) * iconHeight) / H;
    const cVertex::PositionTextured v[4] = {
        Textured(rect.MinX, rect.MaxY, 0, u0, vTop), Textured(rect.MinX, rect.MinY, 0, u0, vBottom),
        Textured(rect.MaxX, rect.MinY, 0, u1, vBottom), Textured(rect.MaxX, rect.MaxY, 0, u1, vTop)};
    static const int Blend =
        GetBlendStateID(cBlendFactor::SrcAlpha, cBlendFactor::InvSrcAlpha, cBlendMode::Add, 15);
    SetBlendState(Blend);
    SetDepthState(-1);
    SetCullMode(cCullMode::None);
    static const int ShaderID = GetShaderID("IconUI", cVertex::PositionTextured::FormatID, nullptr, nullptr);
    static const int SamplerID = GetSamplerID(ShaderID, "s_Decal", nullptr);
    static const int DisabledID = GetShaderConstID(ShaderID, "c_Disabled", nullptr);
    static const int HotID = GetShaderConstID(ShaderID, "c_Hot", nullptr);
    static const int AlphaID = GetShaderConstID(ShaderID, "c_Alpha", nullptr);
    SetShader(ShaderID);
    static const int SamplerStateID = LinearClampState();
    SetTexture(SamplerID, atlas, SamplerStateID);
    // Disabled and Hot are each 1 only in their own state; any other state sends 0 to both.
    SetShaderConst(DisabledID, state == IconState::Disabled ? 1.0f : 0.0f);
    SetShaderConst(HotID, state == IconState::Hot ? 1.0f : 0.0f);
    SetShaderConst(AlphaID, alpha);
    DrawIndexed(cTopology::TriangleList, v, 4, QuadIndices, 6, 4);
}

// ---- quads with the bound shader

void cRender::FillRectangleTexturedCurShader(const cRect& rect,
                                             const FillRectangleTexturedCurShaderArgs& args)
{
    // Nothing is drawn unless the bound shader takes textured vertices; no other state is checked
    // or set here.
    if (!cRender_CurShaderTakes(cVertex::PositionTextured::FormatID)) return;
    // FlipV swaps the v values, so the bottom edge samples v = 1 and the top edge v = 0.
    const float vB = args.FlipV ? 1.0f : 0.0f, vT = args.FlipV ? 0.0f : 1.0f;
    // Corner order is BL, BR, TR, TL. U0 and U1 come from the caller, and all four corners share
    // the caller's Z.
    const cVertex::PositionTextured v[4] = {Textured(rect.MinX, rect.MinY, args.Z, args.U0, vB),
                                            Textured(rect.MaxX, rect.MinY, args.Z, args.U1, vB),
                                            Textured(rect.MaxX, rect.MaxY, args.Z, args.U1, vT),
                                            Textured(rect.MinX, rect.MaxY, args.Z, args.U0, vT)};
    DrawQuadFilled(v);
}

void cRender::FillRectangleCubeCurShader(const cRect& rect, float z, const cFrustum& frustum)
{
    if (!cRender_CurShaderTakes(cVertex::PositionNormal::FormatID)) return;
    // Each normal is the offset from frustum point k to point k + 4, with z negated by this
    // scaling; corner k of the rectangle gets pair k.
    const cMat3 flipZ = cMat3::Scaling(1, 1, -1);
    const float corners[4][2] = {
        {rect.MinX, rect.MinY}, {rect.MaxX, rect.MinY}, {rect.MaxX, rect.MaxY}, {rect.MinX, rect.MaxY}};
    cVertex::PositionNormal v[4];
    for (int k = 0; k < 4; k++)
    {
        v[k].Pos = cVec3(corners[k][0], corners[k][1], z);
        v[k].Normal = (frustum.Points[k + 4] - frustum.Points[k]) * flipZ;
    }
    DrawQuadFilled(v);
}

// ---- whole textures

void cRender::FillRectangleTextured(const cRect& rect, int texture, const FillRectangleTexturedArgs& args)
{
    // Depth and cull state are set before the kind check, so they stay set even when an unknown
    // kind then draws nothing.
    SetDepthState(args.DepthStateID);
    SetCullMode(cCullMode::None);
    // Depth 0 counts as a cube. Depth 1 is 1D when the height is 1 and 2D when it is 2 or more;
    // depth 2 or more is 3D. Depth 1 with a height below 1, or a negative depth, returns.
    const int height = GetTextureHeight(texture), depth = GetTextureDepth(texture);
    Kind kind;
    if (depth == 1 && height == 1)
        kind = Tex1D;
    else if (depth == 1 && height >= 2)
        kind = Tex2D;
    else if (depth >= 2)
        kind = Tex3D;
    else if (depth == 0)
        kind = TexCube;
    else
        return;
    static const int LinearClamp = LinearClampState();
    // A sampler state of -1 means linear filtering with clamping.
    const int samplerState = args.SamplerStateID == -1 ? LinearClamp : args.SamplerStateID;
    // The unsigned cast sends negative indices, as well as those above 5, to the cross; an index
    // from 0 to 5 draws that one face.
    if (kind == TexCube && static_cast<unsigned>(args.FaceIndex) > 5)
    {
        // Each cell is a quarter of the rectangle's width. Its height, a quarter of the
        // rectangle's, is set through SetHeight, and then every edge is rounded to whole pixels.
        cRect cell = rect;
        cell.MaxX = cell.MinX + (rect.MaxX - rect.MinX) / 4;
        cell.SetHeight(4, (rect.MaxY - rect.MinY) / 4);
        cell = cRect(Round(cell.MinX), Round(cell.MinY), Round(cell.MaxX), Round(cell.MaxY));
        const float cw = cell.MaxX - cell.MinX, ch = cell.MaxY - cell.MinY;
        // The middle row left to right, then above and below face 4.
        const struct
        {
            int face;
            float dx, dy;
        } steps[6] = {{1, 0, 0}, {4, 1, 0}, {0, 1, 0}, {5, 1, 0}, {2, -2, 1}, {3, 0, -2}};
        // Each step moves the cell by whole cell sizes. From 400 by 300, cells are 100 by 75:
        // faces 1, 4, 0 and 5 step right one cell each; face 2 then moves two cells back and one
        // up to sit over face 4, and face 3 moves two down to sit under it.
        FillRectangleTexturedArgs face = args;
        for (const auto& s : steps)
        {
            cell = cRect(cell.MinX + s.dx * cw, cell.MinY + s.dy * ch, cell.MaxX + s.dx * cw,
                         cell.MaxY + s.dy * ch);
            face.FaceIndex = s.face;
            // The recursive call carries a face index from 0 to 5, so it draws that one face and
            // recurses no further.
            FillRectangleTextured(cell, texture, face);
        }
        return;
    }
    // An Alpha of -1 picks a variant without the override; any other value is sent as c_Alpha.
    const TexturedVariant& sh = Variant(kind, args.Alpha != -1, args.AlphaChannelAsColor);
    SetShader(sh.Shader);
    SetTexture(sh.Src, texture, samplerState);
    if (sh.Over) SetShaderConst(sh.Alpha, args.Alpha);
    if (sh.Cube) SetShaderConst(sh.FaceIndex, args.FaceIndex);
    FillRectangleTexturedCurShaderArgs quad;
    // The quad is flipped only for a texture used as a render target while render-target flipping
    // is on, and it spans the whole texture with U from 0 to 1.
    quad.FlipV = GetTextureRenderTargetUsage(texture) && GetFlipRenderTarget();
    quad.Z = args.Z;
    quad.U0 = 0;
    quad.U1 = 1;
    FillRectangleTexturedCurShader(rect, quad);
}

} // namespace quorl
