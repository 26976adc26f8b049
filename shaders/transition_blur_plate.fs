#version 330 core
#include "transition_common.glsl"
// Plate blur: a 13-sample disc blur peaking at the midpoint over a cross-fade.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_planeA;
uniform sampler2D u_planeB;
uniform float u_progress;
uniform float u_blurStrength;

void main()
{
    float t = u_progress;
    float radius = t < 0.5 ? (t / 0.5) * u_blurStrength : ((1.0 - t) / 0.5) * u_blurStrength;
    vec2 uv = TexCoord;
    vec4 sumA = kx_plate(u_planeA, clamp(uv, 0.0, 1.0));
    vec4 sumB = kx_plate(u_planeB, clamp(uv, 0.0, 1.0));
    for (int i = 0; i < 12; ++i) {
        vec2 q = clamp(uv + radius * KX_POISSON_DISC[i], 0.0, 1.0);
        sumA += kx_plate(u_planeA, q);
        sumB += kx_plate(u_planeB, q);
    }
    FragColor = mix(sumA / 13.0, sumB / 13.0, clamp(t, 0.0, 1.0));
}
