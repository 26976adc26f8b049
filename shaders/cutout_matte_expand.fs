#version 330 core
// One pass of the separable expand window: the maximum (dilate) or minimum (erode) of the
// matte's red over radius texels on each side.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_matte;
uniform vec2 u_texelStep;
uniform int u_radius;
uniform int u_dilate;

void main()
{
    if (u_radius <= 0) {
        FragColor = texture(tex_matte, TexCoord);
        return;
    }
    int radius = min(u_radius, 32);
    float v = texture(tex_matte, TexCoord).r;
    for (int i = -radius; i <= radius; ++i) {
        if (i == 0)
            continue;
        float s = texture(tex_matte, TexCoord + float(i) * u_texelStep).r;
        v = u_dilate == 1 ? max(v, s) : min(v, s);
    }
    FragColor = vec4(v, v, v, 1.0);
}
