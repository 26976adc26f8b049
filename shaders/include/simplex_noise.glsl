// Two-dimensional simplex noise: a skewed triangular grid, gradients picked by the mod-289
// permutation polynomial (34x + 1)x, radial falloff (0.5 - r^2)^4, result scaled to about -1..1.

vec2 kx_mod289(vec2 x)
{
    return x - floor(x * (1.0 / 289.0)) * 289.0;
}

vec3 kx_mod289(vec3 x)
{
    return x - floor(x * (1.0 / 289.0)) * 289.0;
}

vec3 kx_permute(vec3 x)
{
    return kx_mod289((x * 34.0 + 1.0) * x);
}

float snoise(vec2 v)
{
    const float kSkew = 0.366025403784439;   // (sqrt(3) - 1) / 2
    const float kUnskew = 0.211324865405187; // (3 - sqrt(3)) / 6
    vec2 cell = floor(v + dot(v, vec2(kSkew)));
    vec2 x0 = v - cell + dot(cell, vec2(kUnskew));
    vec2 step1 = x0.x > x0.y ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
    vec2 x1 = x0 - step1 + kUnskew;
    vec2 x2 = x0 - 1.0 + 2.0 * kUnskew;
    cell = kx_mod289(cell);
    vec3 hash = kx_permute(kx_permute(cell.y + vec3(0.0, step1.y, 1.0)) + cell.x + vec3(0.0, step1.x, 1.0));
    vec3 falloff = max(0.5 - vec3(dot(x0, x0), dot(x1, x1), dot(x2, x2)), 0.0);
    falloff *= falloff;
    falloff *= falloff;
    // Gradients on a circle-ish set, from the hash (41 points over a line folded into 2-D).
    vec3 gx = 2.0 * fract(hash * (1.0 / 41.0)) - 1.0;
    vec3 gy = abs(gx) - 0.5;
    vec3 gxs = gx - floor(gx + 0.5);
    falloff *= 1.79284291400159 - 0.85373472095314 * (gxs * gxs + gy * gy);
    vec3 g = vec3(gxs.x * x0.x + gy.x * x0.y, gxs.y * x1.x + gy.y * x1.y, gxs.z * x2.x + gy.z * x2.y);
    return 130.0 * dot(falloff, g);
}
