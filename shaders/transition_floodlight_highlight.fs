#version 330 core
#include "transition_common.glsl"
// Light chain, pass 1: the parts of the clip brighter than the threshold.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_aY;
uniform sampler2D tex_aU;
uniform sampler2D tex_aV;
uniform int u_aFlipX;
uniform int u_aFlipY;
uniform float u_aRotRad;
uniform float u_threshold;

void main()
{
    vec3 c = kx_planes(tex_aY, tex_aU, tex_aV, kx_orient(TexCoord, u_aRotRad, u_aFlipX, u_aFlipY));
    FragColor = vec4(smoothstep(vec3(u_threshold - 0.15), vec3(u_threshold), c), 1.0);
}
