// The common 2D mapping: a position of the pixel frame (origin bottom-left,
// y up) through the world matrix to clip space. Filled shapes use it as it
// is; lines and points add half a pixel first.
uniform mat4 g_WorldMatrix;
uniform mat4 g_ScreenMatrixInverse;

vec4 PixelToClip(vec3 pos)
{
    return vec4(pos, 1.0) * g_WorldMatrix * g_ScreenMatrixInverse;
}
