// The reference grid's lines in their vertex colour, placed by the one matrix
// the caller sets (world times view-projection), so a caller may use its own.

// Vertex shader
in vec3 Pos;
in vec4 Color;
out vec4 vColor;
uniform mat4 c_WorldViewProjectionMatrix;

void main()
{
    gl_Position = vec4(Pos, 1.0) * c_WorldViewProjectionMatrix;
    vColor = Color;
}

// Fragment shader
in vec4 vColor;
out vec4 FragColor;

void main()
{
    FragColor = vColor;
}
