#version 330 core
// One pass of the feather box filter over the matte's red (radius in texels, at most 32).
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_matte;
uniform vec2 u_texelStep;
uniform int u_radius;

void main()
{
    if (u_radius <= 0) {
        FragColor = texture(tex_matte, TexCoord);
        return;
    }
    float sum = 0.0;
    for (int i = -32; i <= 32; ++i) {
        if (i < -u_radius || i > u_radius)
            continue;
        sum += texture(tex_matte, TexCoord + float(i) * u_texelStep).r;
    }
    float v = sum / float(2 * u_radius + 1);
    FragColor = vec4(v, v, v, 1.0);
}
