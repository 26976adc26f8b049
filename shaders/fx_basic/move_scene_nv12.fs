#version 330 core
#include "color_transfer.glsl"
#include "fx_basic_uv.glsl"
// Basic fx picture from NV12 planes; premultiplied output.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_y;
uniform sampler2D tex_uv;
uniform float u_opacity;

void main()
{
    vec2 uv;
    if (!kx_fxBasicUv(TexCoord, vec2(textureSize(tex_y, 0)), uv))
        discard;
    vec2 c = texture(tex_uv, uv).rg;
    vec3 rgb = kx_yuvToRgb(vec3(texture(tex_y, uv).r, c.x, c.y));
    FragColor = vec4(rgb * u_opacity, u_opacity);
}
