#version 330 core
#include "transition_common.glsl"
// Plate iris: clip B grows from the centre (variant 0) or clip A shrinks into it (variant 1).

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_planeA;
uniform sampler2D u_planeB;
uniform float u_progress;
uniform int u_variant;

void main()
{
    const float R = 0.7071067811865476;
    const float band = 0.005;
    float p = clamp(u_progress, 0.0, 1.0);
    float r = distance(TexCoord, vec2(0.5));
    vec4 a = kx_plate(u_planeA, TexCoord);
    vec4 b = kx_plate(u_planeB, TexCoord);
    float radius = u_variant == 0 ? mix(-band, R + band, p) : mix(R + band, -band, p);
    vec4 inside = u_variant == 0 ? b : a;
    vec4 outside = u_variant == 0 ? a : b;
    FragColor = mix(inside, outside, smoothstep(radius - band, radius + band, r));
}
