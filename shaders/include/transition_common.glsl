// Shared helpers of the two-clip transition programs: orientation of a sampling point, sampling
// of three 8-bit Y, U, V planes with the limited-range BT.709 conversion, and the edge rules
// (black outside, clamp to the edge, mirror repetition). Pure functions, no uniforms.

const vec2 KX_POISSON_DISC[12] = vec2[12](vec2(-0.326, -0.406), vec2(-0.840, -0.074), vec2(-0.696, 0.457),
    vec2(-0.203, 0.621), vec2(0.962, -0.195), vec2(0.473, -0.480), vec2(0.519, 0.767), vec2(0.185, -0.893),
    vec2(0.507, 0.064), vec2(0.896, 0.412), vec2(-0.322, -0.933), vec2(-0.792, -0.598));

// Rotation of the offset from the centre by rot radians, then the flips.
vec2 kx_orient(vec2 uv, float rot, int flipX, int flipY)
{
    vec2 p = uv;
    if (rot != 0.0) {
        vec2 o = uv - 0.5;
        float c = cos(rot);
        float s = sin(rot);
        p = vec2(c * o.x - s * o.y, s * o.x + c * o.y) + 0.5;
    }
    if (flipX != 0)
        p.x = 1.0 - p.x;
    if (flipY != 0)
        p.y = 1.0 - p.y;
    return p;
}

bool kx_inside(vec2 p)
{
    return p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0;
}

vec3 kx_yuv709Limited(float y, float u, float v)
{
    float l = (y - 16.0 / 255.0) * (255.0 / 219.0);
    float cb = (u - 128.0 / 255.0) * (255.0 / 224.0);
    float cr = (v - 128.0 / 255.0) * (255.0 / 224.0);
    return clamp(vec3(l + 1.5748 * cr, l - 0.1873 * cb - 0.4681 * cr, l + 1.8556 * cb), 0.0, 1.0);
}

// The planes at p (the textures clamp to their edge).
vec3 kx_planes(sampler2D ty, sampler2D tu, sampler2D tv, vec2 p)
{
    return kx_yuv709Limited(texture(ty, p).r, texture(tu, p).r, texture(tv, p).r);
}

// The planes at p, black outside the unit square.
vec3 kx_planesOrBlack(sampler2D ty, sampler2D tu, sampler2D tv, vec2 p)
{
    if (!kx_inside(p))
        return vec3(0.0);
    return kx_planes(ty, tu, tv, p);
}

vec3 kx_planesClamped(sampler2D ty, sampler2D tu, sampler2D tv, vec2 p)
{
    return kx_planes(ty, tu, tv, clamp(p, 0.0, 1.0));
}

// Mirror repetition with period 2: x becomes 1 - |(x mod 2) - 1|.
vec2 kx_mirror(vec2 p)
{
    return 1.0 - abs(mod(p, 2.0) - 1.0);
}

// A plate (rows stored bottom first) at the picture point p, (0, 0) at the top left.
vec4 kx_plate(sampler2D plate, vec2 p)
{
    return texture(plate, vec2(p.x, 1.0 - p.y));
}
