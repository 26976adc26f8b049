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
    // The window never exceeds 32 texels a side; looping over the radius alone gives the same
    // sum as skipping the taps outside it, without paying for them.
    int radius = min(u_radius, 32);
    float sum = 0.0;
    for (int i = -radius; i <= radius; ++i)
        sum += texture(tex_matte, TexCoord + float(i) * u_texelStep).r;
    float v = sum / float(2 * radius + 1);
    FragColor = vec4(v, v, v, 1.0);
}
