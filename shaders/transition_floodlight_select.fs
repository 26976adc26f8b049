#version 330 core
#include "transition_common.glsl"
// Light chain, pass 4: the clip brightened by the blurred highlight.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_highlight;
uniform sampler2D tex_aY;
uniform sampler2D tex_aU;
uniform sampler2D tex_aV;
uniform int u_aFlipX;
uniform int u_aFlipY;
uniform float u_aRotRad;
uniform float u_selectEase;

void main()
{
    vec3 h = texture(u_highlight, vec2(TexCoord.x, 1.0 - TexCoord.y)).rgb;
    vec3 o = kx_planes(tex_aY, tex_aU, tex_aV, kx_orient(TexCoord, u_aRotRad, u_aFlipX, u_aFlipY));
    FragColor = vec4(clamp(o + h * 5.0 * u_selectEase, 0.0, 1.0), 1.0);
}
