#version 330 core
// Repeats the content in a grid of cells that keep its aspect.
in vec2 TexCoord;
out vec4 FragColor;

#include "fx_v2_source.glsl"

uniform float u_horizontal;
uniform float u_vertical;
uniform vec4 u_contentRect;

void main()
{
    vec2 uv = vec2(TexCoord.x, 1.0 - TexCoord.y);
    float n = max(u_horizontal, 1.0);
    float m = max(u_vertical, 1.0);
    float ratio = m / n;
    vec2 newSize = ratio > 1.0 ? vec2(1.0, 1.0 / ratio) : vec2(ratio, 1.0);
    vec2 offset = (1.0 - newSize) / 2.0;
    vec2 local = (uv - u_contentRect.xy) / max(u_contentRect.zw, vec2(1e-4));
    if (local.x < 0.0 || local.x > 1.0 || local.y < 0.0 || local.y > 1.0) {
        FragColor = vec4(0.0);
        return;
    }
    vec2 position = offset + mod(local * min(n, m), newSize);
    FragColor = src(u_contentRect.xy + position * u_contentRect.zw);
}
