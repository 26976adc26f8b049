#version 330 core
#include "transition_common.glsl"
#include "transition_dual_clip.glsl"
// Clip B slides in over clip A, or (push mode) pushes clip A out.

in vec2 TexCoord;
out vec4 FragColor;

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
    bool hasA = kx_inside(pa);
    bool hasB = kx_inside(pb);
    vec3 colour;
    if (u_pushMode != 0)
        colour = hasA ? kx_clipA(kx_orientA(pa)) : (hasB ? kx_clipB(kx_orientB(pb)) : vec3(0.0));
    else
        colour = hasB ? kx_clipB(kx_orientB(pb)) : kx_clipA(kx_orientA(pa));
    FragColor = vec4(colour, 1.0);
}
