#version 330 core
// One separable Gaussian pass over premultiplied colour. Taps are paired through linear
// filtering: two neighbouring offsets i and i+1 with weights w0 and w1 are read as one sample at
// i + w1 / (w0 + w1), which halves the texture reads and reproduces the discrete kernel.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_rgba;
uniform float u_sigmaPx;
uniform vec2 u_dir;
uniform vec2 u_srcSize;
uniform float u_opacity;

void main()
{
    vec4 centre = texture(tex_rgba, TexCoord);
    if (u_sigmaPx <= 0.0 || u_srcSize.x <= 0.0 || u_srcSize.y <= 0.0) {
        FragColor = centre * u_opacity;
        return;
    }
    int radius = int(min(64.0, ceil(3.0 * u_sigmaPx)));
    vec2 stepUv = vec2(u_dir.x / u_srcSize.x, u_dir.y / u_srcSize.y);
    float inv2s2 = 1.0 / (2.0 * u_sigmaPx * u_sigmaPx);
    vec4 sum = centre;
    float total = 1.0;
    for (int i = 1; i <= radius; i += 2) {
        float fi = float(i);
        float w0 = exp(-fi * fi * inv2s2);
        float w1 = (i + 1 <= radius) ? exp(-(fi + 1.0) * (fi + 1.0) * inv2s2) : 0.0;
        float w = w0 + w1;
        float offset = fi + w1 / w;
        vec2 d = stepUv * offset;
        sum += w * (texture(tex_rgba, TexCoord + d) + texture(tex_rgba, TexCoord - d));
        total += 2.0 * w;
    }
    FragColor = sum / total * u_opacity;
}
