#version 330 core
// Scales about an anchor and translates the picture, with an opacity.
in vec2 TexCoord;
out vec4 FragColor;

#include "fx_v2_source.glsl"

uniform vec2 u_scale;
uniform vec2 u_anchor;
uniform vec2 u_translation;
uniform float u_opacity;

void main()
{
    vec2 uv = vec2(TexCoord.x, 1.0 - TexCoord.y);
    vec2 p = uv - u_translation;
    vec2 s = u_anchor + (p - u_anchor) / max(u_scale, vec2(1e-4));
    if (s.x < 0.0 || s.x > 1.0 || s.y < 0.0 || s.y > 1.0) {
        FragColor = vec4(0.0);
        return;
    }
    FragColor = src(s) * u_opacity;
}
