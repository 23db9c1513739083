// Filled shapes of the 2D interface in the pixel frame (origin bottom-left,
// y up), in their vertex colour. Edges lie on pixel boundaries, so no offset.

// Vertex shader
in vec3 Pos;
in vec4 Color;
out vec4 vColor;
uniform mat4 g_WorldMatrix;
uniform mat4 g_ScreenMatrixInverse;

void main()
{
    gl_Position = vec4(Pos, 1.0) * g_WorldMatrix * g_ScreenMatrixInverse;
    vColor = Color;
}

// Fragment shader
in vec4 vColor;
out vec4 FragColor;

void main()
{
    FragColor = vColor;
}
