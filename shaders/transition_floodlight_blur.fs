#version 330 core
// Light chain, blur passes: a cross of 33 taps (8 each way on both axes) over a scratch texture.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_input;
uniform vec2 u_blurStep; // texture units per tap

const float WEIGHTS[9] = float[9](0.20, 0.19, 0.17, 0.15, 0.13, 0.11, 0.08, 0.05, 0.02);

void main()
{
    vec2 s = vec2(TexCoord.x, 1.0 - TexCoord.y);
    vec4 sum = WEIGHTS[0] * texture(u_input, s);
    for (int i = 1; i <= 8; ++i) {
        vec2 dx = vec2(float(i) * u_blurStep.x, 0.0);
        vec2 dy = vec2(0.0, float(i) * u_blurStep.y);
        sum += WEIGHTS[i]
            * (texture(u_input, s + dx) + texture(u_input, s - dx) + texture(u_input, s + dy) + texture(u_input, s - dy));
    }
    FragColor = sum / 3.8;
}
