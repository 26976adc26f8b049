#version 330 core
// Copies the source unchanged.
in vec2 TexCoord;
out vec4 FragColor;

#include "fx_v2_source.glsl"

void main()
{
    FragColor = src(vec2(TexCoord.x, 1.0 - TexCoord.y));
}
