#version 330 core
// LUT pass: looks the straight colour up in the 512 x 512 tile texture (8 x 8 tiles of 64 x 64,
// blue selects the tile, red and green the texel), blending the two nearest blue tiles.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_rgba;
uniform sampler2D tex_lut;
uniform float u_lutIntensity;
uniform float u_opacity;

vec2 tileUv(float tile, vec2 rg)
{
    float column = mod(tile, 8.0);
    float row = floor(tile / 8.0);
    return vec2(column, row) * 0.125 + 0.5 / 512.0 + (0.125 - 1.0 / 512.0) * rg;
}

void main()
{
    vec4 src = texture(tex_rgba, TexCoord);
    float a = src.a;
    vec3 rgb = clamp(a > 0.0001 ? src.rgb / a : vec3(0.0), 0.0, 1.0);
    float b = rgb.b * 63.0;
    vec3 lo = texture(tex_lut, tileUv(floor(b), rgb.rg)).rgb;
    vec3 hi = texture(tex_lut, tileUv(ceil(b), rgb.rg)).rgb;
    vec3 lut = mix(lo, hi, fract(b));
    vec3 result = mix(rgb, lut, u_lutIntensity);
    FragColor = vec4(result * a, a) * u_opacity;
}
