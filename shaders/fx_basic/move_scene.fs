#version 330 core
#include "color_transfer.glsl"
#include "fx_basic_uv.glsl"
// Basic fx picture from planar YUV 4:2:0, with an optional alpha plane; premultiplied output.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_y;
uniform sampler2D tex_u;
uniform sampler2D tex_v;
uniform sampler2D tex_a;
uniform float u_opacity;
uniform int u_hasAlpha;

void main()
{
    vec2 uv;
    if (!kx_fxBasicUv(TexCoord, vec2(textureSize(tex_y, 0)), uv))
        discard;
    vec3 rgb = kx_yuvToRgb(vec3(texture(tex_y, uv).r, texture(tex_u, uv).r, texture(tex_v, uv).r));
    float a = u_opacity;
    if (u_hasAlpha != 0)
        a *= texture(tex_a, uv).r;
    FragColor = vec4(rgb * a, a);
}
