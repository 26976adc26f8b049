#version 330 core
// Directional smear: 41 samples along 4 x u_blurSize pixels centred on the pixel, with a
// parabolic weight and a per-pixel jitter that hides banding.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_rgba;
uniform float u_blurSize;
uniform vec2 u_dir;
uniform vec2 u_srcSize;
uniform float u_opacity;

void main()
{
    vec4 centre = texture(tex_rgba, TexCoord);
    if (u_blurSize <= 0.0 || u_srcSize.x <= 0.0 || u_srcSize.y <= 0.0) {
        FragColor = centre * u_opacity;
        return;
    }
    vec2 span = vec2(u_blurSize * u_dir.x * 4.0 / u_srcSize.x, u_blurSize * u_dir.y * 4.0 / u_srcSize.y);
    float j = fract(sin(dot(TexCoord, vec2(12.9898, 78.233))) * 43758.5453);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int t = 0; t <= 40; ++t) {
        float p = (float(t) + j) / 40.0;
        float w = 4.0 * (p - p * p);
        sum += texture(tex_rgba, TexCoord + span * (p - 0.5)) * w;
        total += w;
    }
    FragColor = (total > 0.0 ? sum / total : centre) * u_opacity;
}
