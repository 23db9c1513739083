// Helpers shared by the drawing primitives and text: the one colour packing
// rule of every vertex colour (red in bits 0-7 .. alpha in 24-31; NaN packs
// to 0) and the check that the bound shader takes the layout a caller writes.
#pragma once

namespace quorl
{

class cColor;

// Each channel: 255 at >= 1, 0 at <= 0 or NaN, else (int)(255 c + 0.5).
unsigned cRender_PackColor(const cColor& color);
// True when the bound shader was built for that vertex format; asserts in
// debug builds when it was not.
bool cRender_CurShaderTakes(int formatID);

} // namespace quorl
