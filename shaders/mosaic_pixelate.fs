#version 330 core
// Mosaic cells: every fragment takes the captured colour at the centre of its square, triangle or
// flat-top hexagon cell, inside the optional shape mask.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_backdrop;
uniform sampler2D u_maskTex;
uniform vec2 u_texScale;
uniform vec2 u_dstSizePx;
uniform float u_cellPx;
uniform int u_style;
uniform float u_opacity;
uniform int u_useMaskTex;

const float kSqrt3 = 1.7320508075688772;

float cross2(vec2 a, vec2 b, vec2 p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

vec2 triangleCentre(vec2 px, float c)
{
    float h = c * kSqrt3 / 2.0;
    float row = floor(px.y / h);
    vec2 origin = vec2(0.0, row * h);
    vec2 local = px - origin;
    float half_ = c / 2.0;
    float base = 2.0 * floor(floor(local.x / half_) / 2.0) * half_;
    vec2 apex = vec2(base + half_, 0.0);
    vec2 left = vec2(base, h);
    vec2 right = vec2(base + c, h);
    float d1 = cross2(apex, right, local);
    float d2 = cross2(right, left, local);
    float d3 = cross2(left, apex, local);
    bool hasNeg = d1 < 0.0 || d2 < 0.0 || d3 < 0.0;
    bool hasPos = d1 > 0.0 || d2 > 0.0 || d3 > 0.0;
    if (!(hasNeg && hasPos))
        return origin + (apex + left + right) / 3.0;
    float b = local.x >= base + half_ ? base + half_ : base - half_;
    vec2 down = vec2(b + half_, h);
    vec2 topLeft = vec2(b, 0.0);
    vec2 topRight = vec2(b + c, 0.0);
    return origin + (down + topLeft + topRight) / 3.0;
}

vec2 hexagonCentre(vec2 px, float c)
{
    float size = c / 2.0;
    float q = (px.x / size) * 2.0 / 3.0;
    float r = px.y / (size * 1.7320508) - q / 2.0;
    vec3 cube = vec3(q, -q - r, r);
    vec3 rounded = floor(cube + 0.5);
    vec3 err = abs(rounded - cube);
    if (err.x > err.y && err.x > err.z)
        rounded.x = -rounded.y - rounded.z;
    else if (err.y > err.z)
        rounded.y = -rounded.x - rounded.z;
    else
        rounded.z = -rounded.x - rounded.y;
    return vec2(size * 1.5 * rounded.x, size * 1.7320508 * (rounded.z + rounded.x / 2.0));
}

void main()
{
    vec2 px = TexCoord * u_dstSizePx;
    float c = u_cellPx;
    vec2 centre;
    if (u_style == 2)
        centre = triangleCentre(px, c);
    else if (u_style == 3)
        centre = hexagonCentre(px, c);
    else
        centre = (floor(px / c) + 0.5) * c;
    vec2 uv01 = clamp(centre / u_dstSizePx, 0.0, 1.0);
    vec4 colour = texture(u_backdrop, vec2(uv01.x, 1.0 - uv01.y) * u_texScale);
    float shape = u_useMaskTex == 1 ? texture(u_maskTex, TexCoord).a : 1.0;
    float alpha = shape * u_opacity;
    FragColor = vec4(colour.rgb * alpha, colour.a * alpha);
}
