#version 330 core
#include "picture_orientation.glsl"
// Premultiplied RGBA picture.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_rgba;

void main()
{
    vec2 uv = TexCoord;
    if (!kx_orientUv(uv))
        discard;
    uv = kx_straightenAndCrop(uv, vec2(textureSize(tex_rgba, 0)));
    FragColor = texture(tex_rgba, uv) * u_opacity;
}
