#version 330 core
#include "picture_orientation.glsl"
// Full-viewport quad of the RGBA picture program; the texture coordinate (0, 0) is the top-left
// corner of the viewport. The placement of the picture is evaluated per corner; see
// picture_orientation.glsl.
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoord;

uniform sampler2D tex_rgba;

out vec2 TexCoord;
out vec2 OrientedUv;
out vec2 PictureUv;

void main()
{
    gl_Position = vec4(aPos, 0.0, 1.0);
    TexCoord = aTexCoord;
    kx_placePicture(aTexCoord, vec2(textureSize(tex_rgba, 0)), OrientedUv, PictureUv);
}
