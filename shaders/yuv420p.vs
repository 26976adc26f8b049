#version 330 core
#include "picture_orientation.glsl"
// Full-viewport quad of the YUV picture programs. u_quadOffsetScale (ox, oy, sx, sy) moves the
// quad onto a sub-pixel rectangle: a corner at p lands on p + (ox, oy) + (sx, sy) * (p + 1) / 2,
// so (0, 0, 0, 0) leaves the quad covering the viewport. The placement of the picture (rotation,
// flips, straighten, crop) is evaluated per corner; see picture_orientation.glsl.
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoord;

uniform vec4 u_quadOffsetScale;
uniform sampler2D tex_y;

out vec2 TexCoord;
out vec2 OrientedUv;
out vec2 PictureUv;

void main()
{
    vec2 p = aPos + u_quadOffsetScale.xy + u_quadOffsetScale.zw * (aPos + 1.0) * 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
    TexCoord = aTexCoord;
    kx_placePicture(aTexCoord, vec2(textureSize(tex_y, 0)), OrientedUv, PictureUv);
}
