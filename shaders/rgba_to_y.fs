#version 330 core
// Luma of the composed canvas for NV12 export: BT.709, limited range (16..235 of 255).
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_rgba;

void main()
{
    vec3 c = texture(tex_rgba, TexCoord).rgb;
    float y = 0.18274 * c.r + 0.61479 * c.g + 0.06210 * c.b + 0.06275;
    FragColor = vec4(clamp(y, 0.0, 1.0), 0.0, 0.0, 1.0);
}
