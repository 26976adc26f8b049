#version 330 core
// Zoom chain, pass 3: radial blur about the centre.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_input;
uniform float u_blurStep;

void main()
{
    vec2 p = vec2(TexCoord.x, 1.0 - TexCoord.y);
    if (abs(u_blurStep) < 0.0001) {
        FragColor = texture(u_input, p);
        return;
    }
    vec4 sum = vec4(0.0);
    float wsum = 0.0;
    for (int i = 0; i <= 8; ++i) {
        float s = float(i - 4) / 8.0;
        float w = 1.0 - abs(2.0 * s);
        sum += w * texture(u_input, clamp(p + s * u_blurStep * (p - 0.5), 0.0, 1.0));
        wsum += w;
    }
    FragColor = sum / wsum;
}
