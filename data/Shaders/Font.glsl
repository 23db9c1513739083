// Glyph quads in the pixel frame (origin bottom-left, y up): the atlas sample
// (white, coverage in alpha) times the vertex colour. Quads lie on pixel
// boundaries, so no offset.

// Vertex shader
in vec3 Pos;
in vec4 Color;
in vec2 TexCoord;
out vec4 vColor;
out vec2 vTexCoord;
uniform mat4 g_WorldMatrix;
uniform mat4 g_ScreenMatrixInverse;

void main()
{
    gl_Position = vec4(Pos, 1.0) * g_WorldMatrix * g_ScreenMatrixInverse;
    vColor = Color;
    vTexCoord = TexCoord;
}

// Fragment shader
in vec4 vColor;
in vec2 vTexCoord;
out vec4 FragColor;
uniform sampler2D s_Glyphs;

void main()
{
    FragColor = vColor * texture(s_Glyphs, vTexCoord);
}
