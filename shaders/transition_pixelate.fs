#version 330 core
#include "transition_common.glsl"
#include "transition_dual_clip.glsl"
// Mosaic transition: blocks coarsest around the midpoint, a linear cross-fade throughout.

in vec2 TexCoord;
out vec4 FragColor;

uniform float u_progress;
uniform float u_blockMax;

void main()
{
    float e = 2.0 * abs(u_progress - 0.5);
    float ramp = smoothstep(0.4, 1.0, e);
    float blocks = max(1.0, floor(mix(max(1.0, u_blockMax), 1000.0, ramp)));
    vec2 q = (floor(TexCoord * blocks) + 0.5) / blocks;
    vec3 a = kx_clipA(kx_orientA(q));
    vec3 b = kx_clipB(kx_orientB(q));
    FragColor = vec4(mix(a, b, clamp(u_progress, 0.0, 1.0)), 1.0);
}
