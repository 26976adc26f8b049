#version 330 core
#include "color_transfer.glsl"
#include "picture_orientation.glsl"
// Planar YUV 4:2:0 picture: three single-channel planes, chroma at half size.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_y;
uniform sampler2D tex_u;
uniform sampler2D tex_v;
uniform int u_srcTransfer;
uniform int u_srcPrimaries;
uniform int u_srcRange;
uniform float u_masteringPeakNits;

void main()
{
    vec2 uv = TexCoord;
    if (!kx_orientUv(uv))
        discard;
    uv = kx_straightenAndCrop(uv, vec2(textureSize(tex_y, 0)));
    vec3 raw = vec3(texture(tex_y, uv).r, texture(tex_u, uv).r, texture(tex_v, uv).r);
    vec3 rgb = kx_yuvToRgbBySrcPrimaries(raw, u_srcPrimaries, u_srcRange != 0);
    rgb = kx_applyHdrToneMap(rgb, u_srcTransfer, 0.01, u_masteringPeakNits);
    FragColor = vec4(rgb * u_opacity, u_opacity);
}
