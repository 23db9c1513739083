// World-space figures in their vertex colour, placed by the current world
// matrix and camera.

// Vertex shader
in vec3 Pos;
in vec4 Color;
out vec4 vColor;
uniform mat4 g_WorldViewProjectionMatrix;

void main()
{
    gl_Position = vec4(Pos, 1.0) * g_WorldViewProjectionMatrix;
    vColor = Color;
}

// Fragment shader
in vec4 vColor;
out vec4 FragColor;

void main()
{
    FragColor = vColor;
}
