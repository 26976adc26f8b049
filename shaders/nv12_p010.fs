#version 330 core
#include "color_transfer.glsl"
#include "yuv_picture.glsl"
// P010 picture: as NV12 with 16-bit samples that carry 10 significant high bits; the 16-bit
// normalisation is corrected to 10-bit code values (65535 / 65472). Placed by the vertex stage.

uniform sampler2D tex_y;
uniform sampler2D tex_uv;

void main()
{
    if (kx_outsidePicture())
        discard;
    vec3 raw = vec3(texture(tex_y, PictureUv).r, texture(tex_uv, PictureUv).rg) * (65535.0 / 65472.0);
    FragColor = kx_pictureColour(raw);
}
