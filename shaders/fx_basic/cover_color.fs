#version 330 core
// Flat colour flash: a straight-alpha colour laid over the premultiplied picture.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_rgba;
uniform vec4 u_cover;

void main()
{
    vec4 base = texture(tex_rgba, TexCoord);
    FragColor = vec4(u_cover.rgb * u_cover.a + base.rgb * (1.0 - u_cover.a), u_cover.a + base.a * (1.0 - u_cover.a));
}
