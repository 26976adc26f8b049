#version 330 core
// Shifts rows (or columns) by a pseudo-random amount above a threshold, wrapping around.
in vec2 TexCoord;
out vec4 FragColor;

#include "fx_v2_source.glsl"

uniform int u_directionType;
uniform float u_intensity;
uniform float u_threshold;

void main()
{
    vec2 uv = vec2(TexCoord.x, 1.0 - TexCoord.y);
    float seed = u_directionType == 1 ? uv.x : uv.y;
    float j = fract(sin(dot(vec2(seed, 0.0), vec2(12.9898, 78.233))) * 43758.5453) * 2.0 - 1.0;
    j = j * (abs(j) >= u_threshold ? 1.0 : 0.0) * u_intensity;
    vec2 shift = u_directionType == 1 ? vec2(0.0, j) : vec2(j, 0.0);
    FragColor = src(fract(uv + shift));
}
