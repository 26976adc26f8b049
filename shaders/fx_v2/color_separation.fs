#version 330 core
// Shifts the red, green and blue channels apart.
in vec2 TexCoord;
out vec4 FragColor;

#include "fx_v2_source.glsl"

uniform vec3 u_xOffset;
uniform vec3 u_yOffset;

vec4 tap(vec2 p)
{
    return src(clamp(p, 0.0, 1.0));
}

void main()
{
    vec2 uv = vec2(TexCoord.x, 1.0 - TexCoord.y);
    vec4 r = tap(vec2(uv.x - u_xOffset.r, uv.y + u_yOffset.r));
    vec4 g = tap(vec2(uv.x - u_xOffset.g, uv.y + u_yOffset.g));
    vec4 b = tap(vec2(uv.x - u_xOffset.b, uv.y + u_yOffset.b));
    vec4 c = tap(uv);
    FragColor = vec4(r.r, g.g, b.b, max(max(r.a, g.a), max(b.a, c.a)));
}
