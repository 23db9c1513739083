// A whole texture on a 2D quad in the pixel frame. SRC_1D, SRC_2D, SRC_3D or
// SRC_CUBE picks the sampler type of s_Src: 1D reads u, 3D shows the middle
// slice, a cube map shows face c_FaceIndex (0-5: +X, -X, +Y, -Y, +Z, -Z)
// seen from inside. ALPHA_CHANNEL_AS_COLOR shows the alpha as grey;
// OVERRIDE_ALPHA then replaces the alpha with c_Alpha.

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
#ifdef SRC_1D
uniform sampler1D s_Src;
#endif
#ifdef SRC_2D
uniform sampler2D s_Src;
#endif
#ifdef SRC_3D
uniform sampler3D s_Src;
#endif
#ifdef SRC_CUBE
uniform samplerCube s_Src;
uniform int c_FaceIndex;
#endif
#ifdef OVERRIDE_ALPHA
uniform float c_Alpha;
#endif

void main()
{
#ifdef SRC_1D
    vec4 c = texture(s_Src, vTexCoord.x);
#endif
#ifdef SRC_2D
    vec4 c = texture(s_Src, vTexCoord);
#endif
#ifdef SRC_3D
    vec4 c = texture(s_Src, vec3(vTexCoord, 0.5));
#endif
#ifdef SRC_CUBE
    // The face's own texture coordinates (s right, t down on the face).
    float s = vTexCoord.x * 2.0 - 1.0;
    float t = 1.0 - vTexCoord.y * 2.0;
    vec3 dir;
    if (c_FaceIndex == 0)
        dir = vec3(1.0, -t, -s);
    else if (c_FaceIndex == 1)
        dir = vec3(-1.0, -t, s);
    else if (c_FaceIndex == 2)
        dir = vec3(s, 1.0, t);
    else if (c_FaceIndex == 3)
        dir = vec3(s, -1.0, -t);
    else if (c_FaceIndex == 4)
        dir = vec3(s, -t, 1.0);
    else
        dir = vec3(-s, -t, -1.0);
    vec4 c = texture(s_Src, dir);
#endif
#ifdef ALPHA_CHANNEL_AS_COLOR
    c.rgb = vec3(c.a);
#endif
#ifdef OVERRIDE_ALPHA
    c.a = c_Alpha;
#endif
    FragColor = c;
}
