#version 330 core
// Cutout composite: the premultiplied clip times the final matte's red, times the opacity.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_rgba;
uniform sampler2D tex_matte;
uniform float u_opacity;

void main()
{
    FragColor = texture(tex_rgba, TexCoord) * texture(tex_matte, TexCoord).r * u_opacity;
}
