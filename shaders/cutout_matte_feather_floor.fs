#version 330 core
// Feather floor: the feathered matte never drops below the unfeathered one, so feathering only
// extends the edge outward and an opaque interior stays opaque.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_original;
uniform sampler2D tex_blurred;

void main()
{
    float v = max(texture(tex_original, TexCoord).r, texture(tex_blurred, TexCoord).r);
    FragColor = vec4(v, v, v, 1.0);
}
