#version 330 core
#include "color_transfer.glsl"
#include "yuv_picture.glsl"
// Planar YUV 4:2:0 picture: three single-channel planes, chroma at half size; placed by the
// vertex stage.

uniform sampler2D tex_y;
uniform sampler2D tex_u;
uniform sampler2D tex_v;

void main()
{
    if (kx_outsidePicture())
        discard;
    vec3 raw = vec3(texture(tex_y, PictureUv).r, texture(tex_u, PictureUv).r, texture(tex_v, PictureUv).r);
    FragColor = kx_pictureColour(raw);
}
