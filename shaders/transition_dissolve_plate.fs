#version 330 core
#include "transition_common.glsl"
// Plate dissolve: cross-fade (variant 0) or colour-difference dissolve (variant 1).

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_planeA;
uniform sampler2D u_planeB;
uniform float u_progress;
uniform int u_variant;

void main()
{
    float p = clamp(u_progress, 0.0, 1.0);
    vec4 a = kx_plate(u_planeA, TexCoord);
    vec4 b = kx_plate(u_planeB, TexCoord);
    float m = p;
    if (u_variant == 1) {
        float delta = length(a.rgb - b.rgb) / 1.7320508;
        m = smoothstep(delta - 0.05, delta + 0.05, p);
    }
    FragColor = mix(a, b, m);
}
