#version 330 core
// Chroma of the composed canvas for NV12 export: BT.709, limited range (16..240 of 255, centred
// on 128). Drawn at half resolution over the linearly filtered canvas, so each sample averages
// the 2 x 2 canvas pixels it covers.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_rgba;

void main()
{
    vec3 c = texture(tex_rgba, TexCoord).rgb;
    float u = -0.10064 * c.r - 0.33830 * c.g + 0.43922 * c.b + 0.50196;
    float v = 0.43922 * c.r - 0.39877 * c.g - 0.04022 * c.b + 0.50196;
    FragColor = vec4(clamp(u, 0.0, 1.0), clamp(v, 0.0, 1.0), 0.0, 1.0);
}
