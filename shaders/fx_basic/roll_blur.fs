#version 330 core
// Angular blur about the picture centre: 41 jittered taps on the arc of the fragment's radius,
// spanning u_angle radians, with a parabolic weight.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_rgba;
uniform float u_angle;
uniform float u_opacity;

void main()
{
    vec4 c = texture(tex_rgba, TexCoord);
    vec2 d = TexCoord - vec2(0.5);
    if (abs(u_angle) < 0.001 || length(d) < 1e-4) {
        FragColor = c * u_opacity;
        return;
    }
    float r = length(d);
    float b = atan(d.y, d.x);
    float j = fract(sin(dot(TexCoord, vec2(12.9898, 78.233))) * 43758.5453);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int t = 0; t <= 40; ++t) {
        float p = (float(t) + j) / 40.0;
        float w = 4.0 * (p - p * p);
        float a = b + u_angle * (p - 0.5);
        sum += texture(tex_rgba, vec2(0.5) + r * vec2(cos(a), sin(a))) * w;
        total += w;
    }
    FragColor = (total > 0.0 ? sum / total : c) * u_opacity;
}
