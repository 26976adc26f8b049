#version 330 core
#include "color_transfer.glsl"
#include "yuv_picture.glsl"
// NV12 picture: a luma plane and one half-size plane of interleaved U (red) and V (green); placed
// by the vertex stage.

uniform sampler2D tex_y;
uniform sampler2D tex_uv;

void main()
{
    if (kx_outsidePicture())
        discard;
    vec3 raw = vec3(texture(tex_y, PictureUv).r, texture(tex_uv, PictureUv).rg);
    FragColor = kx_pictureColour(raw);
}
