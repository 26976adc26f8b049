#version 330 core
// Analog video look: wavering rows, occasional vertical jumps, a static band and scan lines.
in vec2 TexCoord;
out vec4 FragColor;

#include "fx_v2_source.glsl"
#include "simplex_noise.glsl"

uniform float u_time;

float staticV(vec2 p, float t)
{
    float h = snoise(vec2(9.0, 1.2 * t + 3.0)) * 0.3 + 5.0;
    float amt = snoise(vec2(1.0, 1.2 * t - 6.0)) * 0.1 + 0.3;
    float strength = snoise(vec2(-9.75, 0.6 * t - 3.0)) * 2.0 + 2.0;
    float n = snoise(vec2(5.0 * t * t + pow(7.0 * p.x, 1.2), pow((mod(t, 100.0) + 100.0) * p.y * 0.3 + 3.0, h)));
    return (n > amt ? 1.0 : 0.0) * strength;
}

void main()
{
    vec2 uv = vec2(TexCoord.x, 1.0 - TexCoord.y);
    float t = u_time;
    float fuzz = snoise(vec2(t * 15.0, uv.y * 80.0)) * 0.003 + snoise(vec2(t, uv.y * 25.0)) * 0.004;
    float movementOn = snoise(vec2(t * 0.2, 8.0)) > 0.4 ? 1.0 : 0.0;
    float jerk = snoise(vec2(t * 1.5, 5.0)) > 0.6 ? 1.0 : 0.0;
    float jerk2 = snoise(vec2(t * 5.5, 5.0)) > 0.2 ? 1.0 : 0.0;
    float yOffset = abs(sin(t) * 4.0) * movementOn + jerk * jerk2 * 0.3;
    float y = mod(uv.y + yOffset, 1.0);
    float band = 0.0;
    for (int d = -1; d <= 1; ++d) {
        float dy = float(d) / 200.0;
        band += staticV(vec2(uv.x, uv.y + dy), t) * (5.0 / 200.0 - abs(dy)) * 1.5;
    }
    float a = src(uv).a;
    vec3 rgb;
    rgb.r = src(clamp(vec2(uv.x + fuzz - 0.01, y), 0.0, 1.0)).r;
    rgb.g = src(clamp(vec2(uv.x + fuzz, y), 0.0, 1.0)).g;
    rgb.b = src(clamp(vec2(uv.x + fuzz + 0.01, y), 0.0, 1.0)).b;
    rgb += band * a;
    rgb -= sin(uv.y * 800.0) * 0.04 * a;
    FragColor = vec4(rgb, a);
}
