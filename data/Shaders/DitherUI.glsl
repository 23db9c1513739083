// Two-colour checkerboard for 2D fills in the pixel frame: a pixel whose
// offset from c_Orig (whole pixels) has an even sum of x and y takes
// c_Color0, an odd one c_Color1. Colours are used as given, unclamped.

// Vertex shader
in vec3 Pos;
uniform mat4 g_WorldMatrix;
uniform mat4 g_ScreenMatrixInverse;

void main()
{
    gl_Position = vec4(Pos, 1.0) * g_WorldMatrix * g_ScreenMatrixInverse;
}

// Fragment shader
out vec4 FragColor;
uniform vec2 c_Orig;
uniform vec4 c_Color0;
uniform vec4 c_Color1;

void main()
{
    vec2 q = floor(gl_FragCoord.xy) - c_Orig;
    FragColor = mod(q.x + q.y, 2.0) < 0.5 ? c_Color0 : c_Color1;
}
