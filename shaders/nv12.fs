#version 330 core
#include "color_transfer.glsl"
// NV12 picture: a luma plane and one half-size plane of interleaved U (red) and V (green); placed
// by the vertex stage.

in vec2 TexCoord;
in vec2 OrientedUv;
in vec2 PictureUv;
out vec4 FragColor;

uniform sampler2D tex_y;
uniform sampler2D tex_uv;
uniform float u_opacity;
uniform int u_srcTransfer;
uniform int u_srcPrimaries;
uniform int u_srcRange;
uniform float u_masteringPeakNits;

void main()
{
    if (OrientedUv.x < 0.0 || OrientedUv.x > 1.0 || OrientedUv.y < 0.0 || OrientedUv.y > 1.0)
        discard;
    vec3 raw = vec3(texture(tex_y, PictureUv).r, texture(tex_uv, PictureUv).rg);
    vec3 rgb = kx_yuvToRgbBySrcPrimaries(raw, u_srcPrimaries, u_srcRange != 0);
    rgb = kx_applyHdrToneMap(rgb, u_srcTransfer, 0.01, u_masteringPeakNits);
    FragColor = vec4(rgb * u_opacity, u_opacity);
}
