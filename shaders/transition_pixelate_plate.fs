#version 330 core
#include "transition_common.glsl"
// Plate mosaic: blocks coarsest around the midpoint over a cross-fade.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_planeA;
uniform sampler2D u_planeB;
uniform float u_progress;
uniform float u_blockMax;

void main()
{
    float e = 2.0 * abs(u_progress - 0.5);
    float ramp = smoothstep(0.4, 1.0, e);
    float blocks = max(1.0, floor(mix(max(1.0, u_blockMax), 1000.0, ramp)));
    vec2 q = (floor(TexCoord * blocks) + 0.5) / blocks;
    FragColor = mix(kx_plate(u_planeA, q), kx_plate(u_planeB, q), clamp(u_progress, 0.0, 1.0));
}
