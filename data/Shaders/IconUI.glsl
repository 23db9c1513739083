// One icon atlas cell on a 2D quad in the pixel frame. c_Disabled (1 or 0)
// greys the icon and halves its alpha; c_Hot (1 or 0) lightens it a quarter
// of the way to white; c_Alpha scales the alpha. A normal icon at alpha 1
// shows its texels unchanged.

// Vertex shader
in vec3 Pos;
in vec2 TexCoord;
out vec2 vTexCoord;
uniform mat4 g_WorldMatrix;
uniform mat4 g_ScreenMatrixInverse;

void main()
{
    gl_Position = vec4(Pos, 1.0) * g_WorldMatrix * g_ScreenMatrixInverse;
    vTexCoord = TexCoord;
}

// Fragment shader
in vec2 vTexCoord;
out vec4 FragColor;
uniform sampler2D s_Decal;
uniform float c_Disabled;
uniform float c_Hot;
uniform float c_Alpha;

void main()
{
    vec4 c = texture(s_Decal, vTexCoord);
    float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    c.rgb = mix(c.rgb, vec3(grey), c_Disabled);
    c.a *= 1.0 - 0.5 * c_Disabled;
    c.rgb = mix(c.rgb, vec3(1.0), 0.25 * c_Hot);
    c.a *= c_Alpha;
    FragColor = c;
}
