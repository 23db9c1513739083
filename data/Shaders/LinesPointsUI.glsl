// Lines and points of the 2D interface in the pixel frame (origin bottom-left,
// y up). The pixel position moves by half a pixel so that a line or dot at a
// whole coordinate lands on that pixel's centre. Points are one pixel.

// Vertex shader
in vec3 Pos;
in vec4 Color;
out vec4 vColor;
uniform mat4 g_WorldMatrix;
uniform mat4 g_ScreenMatrixInverse;

void main()
{
    vec4 p = vec4(Pos, 1.0) * g_WorldMatrix;
    p.xy += 0.5 * p.w;
    gl_Position = p * g_ScreenMatrixInverse;
    gl_PointSize = 1.0;
    vColor = Color;
}

// Fragment shader
in vec4 vColor;
out vec4 FragColor;

void main()
{
    FragColor = vColor;
}
