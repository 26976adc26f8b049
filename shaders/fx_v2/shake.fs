#version 330 core
// Shifts the whole picture by the step offset computed on the CPU.
in vec2 TexCoord;
out vec4 FragColor;

#include "fx_v2_source.glsl"

uniform vec2 u_shakeOffset;

void main()
{
    vec2 uv = vec2(TexCoord.x, 1.0 - TexCoord.y);
    FragColor = src(clamp(uv + u_shakeOffset, 0.0, 1.0));
}
