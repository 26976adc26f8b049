#version 330 core
#include "transition_common.glsl"
// One-clip cover transitions: fade through black or white, the Light glow (single-pass
// approximation of the floodlight chain) and the Blink lids.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_aY;
uniform sampler2D tex_aU;
uniform sampler2D tex_aV;
uniform int u_aFlipX;
uniform int u_aFlipY;
uniform float u_aRotRad;
uniform float u_progress;
uniform int u_variant;

vec3 clipAt(vec2 p)
{
    return kx_planesOrBlack(tex_aY, tex_aU, tex_aV, kx_orient(p, u_aRotRad, u_aFlipX, u_aFlipY));
}

void main()
{
    const float PI = 3.1415927;
    float p = clamp(u_progress, 0.0, 1.0);
    int variant = clamp(u_variant, 0, 3);
    vec2 uv = TexCoord;
    vec3 colour;
    if (variant <= 1) {
        float alpha = 1.0 - abs(2.0 * p - 1.0);
        FragColor = vec4(mix(clipAt(uv), variant == 0 ? vec3(0.0) : vec3(1.0), alpha), 1.0);
        return;
    }
    if (variant == 2) {
        float cp = p < 0.5 ? 2.0 * p : 2.0 * (1.0 - p);
        float threshold = clamp(cos(cp * PI / 2.0), 0.2, 1.0);
        float stepLen = 0.045 * cp;
        vec3 base = vec3(0.0);
        vec3 highlight = vec3(0.0);
        float wsum = 0.0;
        // A sample count from the uniform keeps the 25 samples out of the other variants on the
        // software rasteriser (which runs both sides of a branch but leaves an idle loop).
        int samples = u_variant == 2 ? 25 : 0;
        for (int k = 0; k < samples; ++k) {
            int dx = k % 5 - 2;
            int dy = k / 5 - 2;
            vec3 c = clipAt(uv + vec2(float(dx), float(dy)) * stepLen / 2.0);
            float w = exp(-float(dx * dx + dy * dy) * 0.5 / 4.0);
            base += w * c;
            highlight += w * smoothstep(vec3(threshold - 0.15), vec3(threshold), c);
            wsum += w;
        }
        wsum = max(wsum, 0.001);
        colour = clamp(base / wsum + highlight / wsum * 5.0 * sin(cp * PI / 2.0), 0.0, 1.0);
    } else {
        float close = (0.5 - abs(p - 0.5)) * 1.15;
        float x = 2.0 * uv.x - 1.0;
        float arc = 1.0 - x * x;
        float envelope = sin(clamp(close / 0.5, 0.0, 1.0) * PI);
        float depth = close + 0.12 * (1.0 - arc) * envelope;
        float edge = min(uv.y, 1.0 - uv.y);
        float bar = 1.0 - smoothstep(depth - 0.02, depth + 0.02, edge);
        colour = mix(clipAt(uv), vec3(0.0), bar);
    }
    FragColor = vec4(colour, 1.0);
}
