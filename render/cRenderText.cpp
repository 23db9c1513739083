// Text: UTF-8 decoded to UTF-16 units, laid out with a loaded font from a
// rounded start point into one quad per glyph, aligned by the text flags and
// drawn in one call (alpha blending, no depth, no culling, wireframe off for
// the draw). A code without a glyph takes the glyph at index 31 when the font
// has one there, else it is skipped. Measuring draws and changes nothing.
#include <cfloat>
#include <climits>
#include <cmath>

#include "core/cColor.h"
#include "core/cMat4.h"
#include "core/cMath.h"
#include "core/cRect.h"
#include "core/cStr.h"
#include "render/cFont.h"
#include "render/cRender.h"
#include "render/cRenderDraw.h"
#include "render/cViewer.h"

namespace quorl
{

namespace
{
// An index into the font's glyph list, not a character code.
const int FallbackGlyph = 31;

// Returns the cell box, or with Tight the ink box, after alignment. It draws the quads unless
// MeasureOnly is set.
cRect LayOut(int fontID, const unsigned short* codes, int count, float x, float y, int flags,
             const cColor* color)
{
    const cFont* font = cRender::GetFont(fontID);
    if (!font || count <= 0) return cRect::Zero;
    // These lists are shared by every call, so their capacity persists. The draw below finishes
    // before the function returns, so while in use they hold only this call's quads.
    static cList<cVertex::PositionColoredTextured> vb;
    static cList<int> ib;
    vb.Clear();
    ib.Clear();
    // Room for a quad per code unit, written in place; the counts are set after.
    int quads = 0, maxQuads = 0;
    // The limit keeps 6 * count within int range. A count of 400,000,000, which exceeds
    // 357,913,941, leaves maxQuads at 0: the text is still measured but nothing is drawn.
    if (!(flags & cRender::TextFlags::MeasureOnly) && count <= INT_MAX / 6)
    {
        if (vb.Capacity() < 4 * count) vb.Resize(4 * count, false);
        if (ib.Capacity() < 6 * count) ib.Resize(6 * count, false);
        // If growth falls short, maxQuads stays 0, so the writes below never go past capacity.
        if (vb.Capacity() >= 4 * count && ib.Capacity() >= 6 * count) maxQuads = count;
    }
    const unsigned packed = cRender_PackColor(color ? *color : cColor::Black);
    const bool measureOnly = (flags & cRender::TextFlags::MeasureOnly) != 0;
    const bool tight = (flags & cRender::TextFlags::Tight) != 0;

    // The start point is rounded to the nearest whole pixel: 10.5 becomes 11, and 10.4 becomes 10.
    const float sx = std::floor(x + 0.5f), sy = std::floor(y + 0.5f);
    float penX = sx, penY = sy;
    // The box starts inverted, so the first glyph sets all four sides. It stays inverted when
    // nothing is inked.
    cRect ink(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    const int glyphCount = font->Glyphs.Count();
    const cFont::Glyph* glyphs = font->Glyphs.Data();
    // Glyph boxes include Padding on each side, and the tight box trims it off again.
    const float pad = static_cast<float>(font->Padding);
    // The lists' blocks in locals: stores through them cannot then make the
    // compiler reload the blocks for every glyph.
    cVertex::PositionColoredTextured* const vOut = vb.Data();
    int* const iOut = ib.Data();
    for (int i = 0; i < count; i++)
    {
        const unsigned short code = codes[i];
        int index = font->Find(code);
        if (index < 0)
        {
            if (glyphCount <= FallbackGlyph) continue;
            index = FallbackGlyph;
        }
        const cFont::Glyph& g = glyphs[index];
        // A space never makes a quad or ink, but it still advances the pen. A plain measure skips
        // glyph boxes entirely because only the pen matters.
        if (code != 32 && !(measureOnly && !tight))
        {
            // Pen (100, 50), Offset (2, 12), Width 8 and Height 10 give x from 102 to 110 and y
            // from 28 to 38.
            const float minX = penX + static_cast<float>(g.Offset[0]);
            const float maxX = minX + static_cast<float>(g.Width);
            const float maxY = penY - static_cast<float>(g.Offset[1]);
            const float minY = maxY - static_cast<float>(g.Height);
            if (tight)
            {
                ink.MinX = std::fmin(ink.MinX, minX + pad);
                ink.MaxY = std::fmax(ink.MaxY, maxY - pad);
                ink.MaxX = std::fmax(ink.MaxX, maxX - pad);
                ink.MinY = std::fmin(ink.MinY, minY + pad);
            }
            if (!measureOnly && quads < maxQuads)
            {
                const int n = 4 * quads;
                cVertex::PositionColoredTextured* v = vOut + n;
                v[0].Pos = cVec3(minX, maxY, 0.0f);
                v[0].TexCoord = cVec2(g.UV[0], g.UV[3]);
                v[1].Pos = cVec3(minX, minY, 0.0f);
                v[1].TexCoord = cVec2(g.UV[0], g.UV[1]);
                v[2].Pos = cVec3(maxX, minY, 0.0f);
                v[2].TexCoord = cVec2(g.UV[2], g.UV[1]);
                v[3].Pos = cVec3(maxX, maxY, 0.0f);
                v[3].TexCoord = cVec2(g.UV[2], g.UV[3]);
                for (int k = 0; k < 4; k++)
                    v[k].Color = packed;
                // The indices count from the start of the whole vertex list, so a single draw
                // covers every quad as triangles (0,1,2) and (0,2,3).
                int* q = iOut + 6 * quads;
                q[0] = n;
                q[1] = n + 1;
                q[2] = n + 2;
                q[3] = n;
                q[4] = n + 2;
                q[5] = n + 3;
                quads++;
            }
        }
        // The advance applies to spaces and fallback glyphs alike. Only a skipped code leaves the
        // pen in place.
        penX += static_cast<float>(g.Advance[0]);
        penY += static_cast<float>(g.Advance[1]);
    }

    if (quads > 0)
    {
        // The quads were written past the lists' counts. Setting Count makes exactly those quads
        // visible to vb.Count and to the draw.
        vb.Container->Count = 4 * quads;
        ib.Container->Count = 6 * quads;
    }

    // The cell box runs from the start to the final pen x and from one line height above sy down
    // to sy. With sx 10, sy 40, LineHeight 16 and a final pen x of 74, it is (10, 24, 74, 40).
    cRect r = cRect(sx, sy - static_cast<float>(font->LineHeight), penX, sy);
    if (tight)
    {
        // No ink at all (only spaces, or only skipped codes): an empty box at
        // the start point rather than the infinite sums of an untouched one.
        r = ink.MinX > ink.MaxX ? cRect(sx, sy, sx, sy) : ink;
    }
    float dx = 0.0f, dy = 0.0f;
    // CenterX wins over Right. With box 10..74 and sx 10, the centre is 42, so dx is -32 and the
    // box becomes -22..42.
    if (flags & cRender::TextFlags::CenterX)
        dx = sx - std::floor((r.MinX + r.MaxX) * 0.5f);
    else if (flags & cRender::TextFlags::Right)
        dx = sx - r.MaxX;
    else if (tight)
        dx = sx - r.MinX;
    // CenterY wins over Baseline, and Baseline over Bottom. Baseline shifts by the font's Ascent
    // regardless of the box.
    if (flags & cRender::TextFlags::CenterY)
        dy = sy - std::floor((r.MinY + r.MaxY) * 0.5f);
    else if (flags & cRender::TextFlags::Baseline)
        dy = static_cast<float>(font->Ascent);
    else if (flags & cRender::TextFlags::Bottom)
        dy = sy - r.MinY;
    else if (tight)
        dy = sy - r.MaxY;
    // Shifts no larger than cMath::Epsilon are skipped. Otherwise the box and the vertices move
    // together.
    if (std::fabs(dx) > cMath::Epsilon || std::fabs(dy) > cMath::Epsilon)
    {
        r = cRect(r.MinX + dx, r.MinY + dy, r.MaxX + dx, r.MaxY + dy);
        for (int i = 0; i < vb.Count(); i++)
        {
            vb[i].Pos.x += dx;
            vb[i].Pos.y += dy;
        }
    }

    // The draw happens only when quads were written, which never happens on the measure path.
    if (ib.Count() > 0)
    {
        cRender::Stub* stub = cRender::GetInstance();
        const bool wireframe = cRender::GetWireframe();
        // Only the wireframe setting is restored after the draw. The blend, depth and cull states
        // set here stay in effect for the caller.
        if (wireframe) cRender::SetWireframe(false);
        // These IDs are queried once, on the first draw, and kept for the process. They go
        // straight to the back end, not through the registries, so ReloadShaders does not update
        // them.
        static const int Blend =
            cRender::GetBlendStateID(cBlendFactor::SrcAlpha, cBlendFactor::InvSrcAlpha, cBlendMode::Add, 15);
        cRender::SetBlendState(Blend);
        cRender::SetDepthState(-1);
        cRender::SetCullMode(cCullMode::None);
        static const int Shader =
            stub->GetShaderID("Font", cVertex::PositionColoredTextured::FormatID, nullptr, nullptr);
        static const int Sampler = stub->GetSamplerID(Shader, "s_Glyphs");
        static const int SamplerState = stub->GetSamplerStateID(cFilter::Linear, cAddressMode::Clamp,
                                                                cAddressMode::Clamp, cAddressMode::Clamp);
        const int atlas = cRender::GetFontTextureID(fontID);
        stub->SetShader(Shader);
        stub->SetSamplerState(atlas, SamplerState);
        stub->SetTexture(Sampler, atlas);
        stub->DrawIndexed(cTopology::TriangleList, vb.Data(), vb.Count(), ib.Data(), ib.Count(), 4);
        if (wireframe) cRender::SetWireframe(true);
    }
    return r;
}

// The text's UTF-16 units in a list that keeps its capacity.
const cList<unsigned short>& Decode(const char* text)
{
    // The returned list is the shared static one and stays valid only until the next Decode.
    // DrawString hands it to LayOut at once.
    static cStr utf8;
    static cList<unsigned short> codes;
    utf8 = text;
    utf8.DecodeUTF8(&codes);
    return codes;
}

// The point as (p, 1) times m, x and y (and z) divided by w unless w is 1.
cVec3 Project(const cVec3& p, const cMat4& m, bool divideZ)
{
    // The point is a row vector times the matrix. With divideZ false, z keeps its undivided value.
    cVec4 q = cVec4(p, 1.0f) * m;
    if (q.w != 1.0f)
    {
        q.x /= q.w;
        q.y /= q.w;
        if (divideZ) q.z /= q.w;
    }
    return cVec3(q.x, q.y, q.z);
}

// The pixel of a world point, false when the camera culls it (or there is none).
bool ToScreen(const cVec3& world, cVec3* screen)
{
    const cViewer* viewer = cRender::GetViewer();
    // A viewer that culls the point gives false, and the caller then returns a zero rectangle
    // without drawing.
    if (!viewer || viewer->CullPoint(world)) return false;
    *screen = Project(world, viewer->WorldToScreen, false);
    return true;
}
} // namespace

// ---- the layout core and its 2D forms

cRect cRender::DrawString(int font, const char* text, float x, float y, int flags, const cColor* color)
{
    // A null or empty text, or an unknown font, returns a zero rectangle without decoding or
    // drawing.
    if (!GetFont(font) || !text || !text[0]) return cRect::Zero;
    const cList<unsigned short>& codes = Decode(text);
    return LayOut(font, codes.Data(), codes.Count(), x, y, flags, color);
}

cRect cRender::DrawString(int font, const char* text, float x, float y)
{
    // Passing no color makes LayOut use black.
    return DrawString(font, text, x, y, 0, static_cast<const cColor*>(nullptr));
}

cRect cRender::DrawString(int font, const char* text, float x, float y, int flags)
{
    return DrawString(font, text, x, y, flags, static_cast<const cColor*>(nullptr));
}

cRect cRender::DrawString(int font, const char* text, float x, float y, const cColor& color)
{
    return DrawString(font, text, x, y, 0, &color);
}

cRect cRender::DrawString(int font, const char* text, float x, float y, int flags, const cColor& color)
{
    return DrawString(font, text, x, y, flags, &color);
}

cRect cRender::DrawString(int font, const char* text, const cVec2& p)
{
    return DrawString(font, text, p.x, p.y);
}

cRect cRender::DrawString(int font, const char* text, const cVec2& p, int flags)
{
    return DrawString(font, text, p.x, p.y, flags);
}

cRect cRender::DrawString(int font, const char* text, const cVec2& p, const cColor& color)
{
    return DrawString(font, text, p.x, p.y, color);
}

cRect cRender::DrawString(int font, const char* text, const cVec2& p, int flags, const cColor& color)
{
    return DrawString(font, text, p.x, p.y, flags, color);
}

// ---- 3D forms

cRect cRender::DrawString(int font, const char* text, const cVec3& p)
{
    return DrawString(font, text, p, 0);
}

cRect cRender::DrawString(int font, const char* text, const cVec3& p, int flags)
{
    cVec3 screen;
    // The point goes through the world matrix, divided by w including z, before it is taken to the
    // screen.
    if (!ToScreen(Project(p, GetWorldMatrix(), true), &screen)) return cRect::Zero;
    return DrawString(font, text, std::floor(screen.x + 0.5f), std::floor(screen.y + 0.5f), flags,
                      static_cast<const cColor*>(nullptr));
}

cRect cRender::DrawString(int font, const char* text, const cVec3& p, const cColor& color)
{
    return DrawString(font, text, p, 0, color);
}

cRect cRender::DrawString(int font, const char* text, const cVec3& p, int flags, const cColor& color)
{
    cVec3 screen;
    if (!ToScreen(p, &screen)) return cRect::Zero;
    return DrawString(font, text, screen.x, screen.y, flags, &color);
}

// ---- measuring

cRect cRender::MeasureStringTightRect(int font, const char* text)
{
    // The tight box is shifted so its left edge and its MaxY edge sit at 0. Ink (2, -12, 40, -1)
    // becomes (0, -11, 38, 0).
    return DrawString(font, text, 0.0f, 0.0f, TextFlags::MeasureOnly | TextFlags::Tight,
                      static_cast<const cColor*>(nullptr));
}

cRect cRender::MeasureStringCells(int font, const char* text)
{
    // Without alignment flags, the result is (0, -LineHeight, total advance, 0). LineHeight 16 and
    // advances totalling 64 give (0, -16, 64, 0).
    return DrawString(font, text, 0.0f, 0.0f, TextFlags::MeasureOnly, static_cast<const cColor*>(nullptr));
}

} // namespace quorl
