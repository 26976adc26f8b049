#version 330 core
// Radial blur toward a centre: 41 jittered taps with parabolic weights.
in vec2 TexCoord;
out vec4 FragColor;

#include "fx_v2_source.glsl"

uniform float u_blurSize;
uniform vec2 u_center;

void main()
{
    vec2 uv = vec2(TexCoord.x, 1.0 - TexCoord.y);
    if (abs(u_blurSize) < 0.001) {
        FragColor = src(clamp(uv, 0.0, 1.0));
        return;
    }
    float r = fract(sin(dot(uv, vec2(12.9898, 78.233))) * 43758.5453);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int t = 0; t <= 40; ++t) {
        float p = (float(t) + r) / 40.0;
        float w = 4.0 * (p - p * p);
        sum += src(clamp(uv + (u_center - uv) * p * u_blurSize, 0.0, 1.0)) * w;
        total += w;
    }
    FragColor = total > 0.0 ? sum / total : src(clamp(uv, 0.0, 1.0));
}
