#version 330 core
#include "transition_common.glsl"
// Plate slide and push.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_planeA;
uniform sampler2D u_planeB;
uniform float u_progress;
uniform vec2 u_direction; // screen space, y up
uniform int u_pushMode;

void main()
{
    vec2 uv = TexCoord;
    float p = clamp(u_progress, 0.0, 1.0);
    vec2 d = vec2(u_direction.x, -u_direction.y);
    vec2 pa = u_pushMode != 0 ? uv - p * d : uv;
    vec2 pb = uv + (1.0 - p) * d;
    vec4 a = kx_inside(pa) ? kx_plate(u_planeA, pa) : vec4(0.0);
    vec4 b = kx_inside(pb) ? kx_plate(u_planeB, pb) : vec4(0.0);
    if (u_pushMode != 0)
        FragColor = kx_inside(pa) ? a : (kx_inside(pb) ? b : vec4(0.0));
    else
        FragColor = kx_inside(pb) ? b : a;
}
