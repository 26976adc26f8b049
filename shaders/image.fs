#version 330 core
// Premultiplied RGBA picture, placed by the vertex stage.

in vec2 TexCoord;
in vec2 OrientedUv;
in vec2 PictureUv;
out vec4 FragColor;

uniform sampler2D tex_rgba;
uniform float u_opacity;

void main()
{
    if (OrientedUv.x < 0.0 || OrientedUv.x > 1.0 || OrientedUv.y < 0.0 || OrientedUv.y > 1.0)
        discard;
    FragColor = texture(tex_rgba, PictureUv) * u_opacity;
}
