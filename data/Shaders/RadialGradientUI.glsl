// Soft 2D shapes around the segment c_SegFrom-c_SegTo, in the pixel frame
// before the world matrix. With d a pixel's distance from the segment, the
// colour is mix(c_CenterColor, c_BoundColor, t^c_Power) with
// t = clamp((d - (c_SegRadius - c_GradRadius)) / c_GradRadius, 0, 1); pixels
// with d > c_SegRadius are discarded. Shapes of the ends: a cave end counts
// only the distance across the segment beyond that end (the band runs on
// straight), a flat end draws nothing beyond it; c_HalfFlat squares both
// ends; nothing is drawn beyond the half edge c_HalfFrom-c_HalfTo.
// HORIZONTAL: the segment runs along +x.

// Vertex shader
in vec3 Pos;
out vec2 vP;
uniform mat4 g_WorldMatrix;
uniform mat4 g_ScreenMatrixInverse;

void main()
{
    gl_Position = vec4(Pos, 1.0) * g_WorldMatrix * g_ScreenMatrixInverse;
    vP = Pos.xy;
}

// Fragment shader
in vec2 vP;
out vec4 FragColor;
uniform vec4 c_CenterColor;
uniform vec4 c_BoundColor;
uniform vec2 c_SegFrom;
uniform vec2 c_SegTo;
uniform float c_SegRadius;
uniform float c_GradRadius;
uniform float c_Power;
uniform float c_CaveFrom;
uniform float c_CaveTo;
uniform float c_FlatFrom;
uniform float c_FlatTo;
uniform vec2 c_HalfFrom;
uniform vec2 c_HalfTo;
uniform float c_HalfFlat;

void main()
{
#ifdef HORIZONTAL
    float before = c_SegFrom.x - vP.x;
    float after = vP.x - c_SegTo.x;
    float across = abs(vP.y - c_SegFrom.y);
#else
    vec2 seg = c_SegTo - c_SegFrom;
    float len = max(length(seg), 1e-6);
    vec2 u = seg / len;
    float s = dot(vP - c_SegFrom, u);
    float before = -s;
    float after = s - len;
    float across = abs(u.x * (vP.y - c_SegFrom.y) - u.y * (vP.x - c_SegFrom.x));
#endif
    if ((c_FlatFrom > 0.5 && before > 0.0) || (c_FlatTo > 0.5 && after > 0.0))
        discard;
    vec2 edge = c_HalfTo - c_HalfFrom;
    if (dot(edge, edge) > 1e-6)
    {
        // Beyond the half edge, on the side away from the segment.
        vec2 n = vec2(-edge.y, edge.x);
        float sideP = dot(vP - c_HalfFrom, n), sideS = dot(c_SegFrom - c_HalfFrom, n);
        if (sideP * sideS < 0.0)
            discard;
    }
    float along = 0.0;
    if (c_CaveFrom < 0.5 && c_HalfFlat < 0.5)
        along = max(along, before);
    if (c_CaveTo < 0.5 && c_HalfFlat < 0.5)
        along = max(along, after);
    float d = length(vec2(along, across));
    if (d > c_SegRadius)
        discard;
    float t = clamp((d - (c_SegRadius - c_GradRadius)) / max(c_GradRadius, 1e-6), 0.0, 1.0);
    FragColor = mix(c_CenterColor, c_BoundColor, t > 0.0 ? pow(t, c_Power) : 0.0);
}
