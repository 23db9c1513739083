// Helpers shared by the drawing primitives and text: the one colour packing
// rule of every vertex colour (red in bits 0-7 .. alpha in 24-31; NaN packs
// to 0), the check that the bound shader takes the layout a caller writes,
// and the "Colored" shader and vertex of the 3D drawing aids.
#pragma once

#include "core/cVec3.h"
#include "render/cVertex.h"

namespace quorl
{

class cColor;

// Each channel: 255 at >= 1, 0 at <= 0 or NaN, else (int)(255 c + 0.5).
unsigned cRender_PackColor(const cColor& color);
// True when the bound shader was built for that vertex format; asserts in
// debug builds when it was not.
bool cRender_CurShaderTakes(int formatID);

// The "Colored" shader of PositionColored vertices (cRender3D.cpp): one
// lookup, so callers keep the ID in a function-local static.
int cRender_ColoredShader();
inline cVertex::PositionColored cRender_ColoredVertex(const cVec3& p, unsigned color)
{
    cVertex::PositionColored v;
    v.Pos = p;
    v.Color = color;
    return v;
}

} // namespace quorl
