#version 330 core
#include "transition_common.glsl"
// Zoom chain, pass 1: the clip turned and zoomed about the centre, surrounded by its mirror
// images when zoomed out.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_aY;
uniform sampler2D tex_aU;
uniform sampler2D tex_aV;
uniform int u_aFlipX;
uniform int u_aFlipY;
uniform float u_aRotRad;
uniform float u_scale;
uniform float u_rotRadFx;

float fold(float x)
{
    x = abs(x);
    float n = floor(x);
    float f = x - n;
    return mod(n, 2.0) < 0.5 ? f : 1.0 - f;
}

void main()
{
    vec2 c = TexCoord - 0.5;
    if (u_rotRadFx != 0.0) {
        float cr = cos(u_rotRadFx);
        float sr = sin(u_rotRadFx);
        c = vec2(cr * c.x - sr * c.y, sr * c.x + cr * c.y);
    }
    vec2 p = kx_orient(c / max(u_scale, 0.0001) + 0.5, u_aRotRad, u_aFlipX, u_aFlipY);
    FragColor = vec4(kx_planes(tex_aY, tex_aU, tex_aV, vec2(fold(p.x), fold(p.y))), 1.0);
}
