#version 330 core
// Radial zoom: 41 samples on the line through the zoom centre, scaled from 1 - intensity to
// 1 + intensity, with a parabolic weight and a per-pixel jitter.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_rgba;
uniform float u_intensity;
uniform vec2 u_center;
uniform float u_opacity;

void main()
{
    vec4 centre = texture(tex_rgba, TexCoord);
    if (u_intensity <= 0.0) {
        FragColor = centre * u_opacity;
        return;
    }
    vec2 d = TexCoord - u_center;
    float j = fract(sin(dot(TexCoord, vec2(12.9898, 78.233))) * 43758.5453);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int t = 0; t <= 40; ++t) {
        float p = (float(t) + j) / 40.0;
        float w = 4.0 * (p - p * p);
        float scale = 1.0 + u_intensity * (p - 0.5) * 2.0;
        sum += texture(tex_rgba, u_center + d * scale) * w;
        total += w;
    }
    FragColor = (total > 0.0 ? sum / total : centre) * u_opacity;
}
