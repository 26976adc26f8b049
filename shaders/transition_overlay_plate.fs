#version 330 core
#include "transition_common.glsl"
// Plate cover transitions of one plate: fade through black or white, the Light glow and the
// Blink lids. The output keeps the plate's alpha.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_planeA;
uniform float u_progress;
uniform int u_variant;

vec4 plateAt(vec2 p)
{
    return kx_inside(p) ? kx_plate(u_planeA, p) : vec4(0.0);
}

void main()
{
    const float PI = 3.1415927;
    float p = clamp(u_progress, 0.0, 1.0);
    int variant = clamp(u_variant, 0, 3);
    vec2 uv = TexCoord;
    vec4 a = plateAt(uv);
    vec3 rgb;
    if (variant <= 1) {
        float alpha = 1.0 - abs(2.0 * p - 1.0);
        rgb = mix(a.rgb, variant == 0 ? vec3(0.0) : vec3(1.0), alpha);
    } else if (variant == 2) {
        float cp = 2.0 * min(p, 1.0 - p);
        float threshold = clamp(cos(cp * PI / 2.0), 0.2, 1.0);
        float radius = 0.045 * cp;
        vec3 base = a.rgb;
        vec3 highlight = smoothstep(vec3(threshold - 0.15), vec3(threshold), a.rgb);
        // A sample count from the uniform keeps the disc out of the other variants on the software
        // rasteriser (which runs both sides of a branch but leaves an idle loop).
        int samples = u_variant == 2 ? 12 : 0;
        for (int i = 0; i < samples; ++i) {
            vec3 c = plateAt(uv + radius * KX_POISSON_DISC[i]).rgb;
            base += c;
            highlight += smoothstep(vec3(threshold - 0.15), vec3(threshold), c);
        }
        rgb = clamp(base / 13.0 + highlight / 13.0 * 5.0 * sin(cp * PI / 2.0), 0.0, 1.0);
    } else {
        float close = (0.5 - abs(p - 0.5)) * 1.15;
        float x = 2.0 * uv.x - 1.0;
        float arc = 1.0 - x * x;
        float envelope = sin(clamp(close / 0.5, 0.0, 1.0) * PI);
        float depth = close + 0.12 * (1.0 - arc) * envelope;
        float edge = min(uv.y, 1.0 - uv.y);
        float bar = 1.0 - smoothstep(depth - 0.02, depth + 0.02, edge);
        rgb = mix(a.rgb, vec3(0.0), bar);
    }
    FragColor = vec4(rgb, a.a);
}
