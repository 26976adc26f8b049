// Blend functions of the W3C compositing and blending standard, on straight colour (B(cb, cs)).

float lum(vec3 c)
{
    return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}

float sat(vec3 c)
{
    return max(c.r, max(c.g, c.b)) - min(c.r, min(c.g, c.b));
}

vec3 clipColor(vec3 c)
{
    float l = lum(c);
    float n = min(c.r, min(c.g, c.b));
    float x = max(c.r, max(c.g, c.b));
    if (n < 0.0)
        c = l + (c - l) * l / max(l - n, 0.00001);
    if (x > 1.0)
        c = l + (c - l) * (1.0 - l) / max(x - l, 0.00001);
    return c;
}

vec3 setLum(vec3 c, float l)
{
    return clipColor(c + (l - lum(c)));
}

vec3 setSat(vec3 c, float s)
{
    float mx = max(c.r, max(c.g, c.b));
    float mn = min(c.r, min(c.g, c.b));
    if (mx > mn)
        return (c - mn) * s / (mx - mn);
    return vec3(0.0);
}

float hardMix(float a, float b)
{
    return b <= 0.5 ? 2.0 * a * b : 1.0 - 2.0 * (1.0 - a) * (1.0 - b);
}

float colorBurn(float cb, float cs)
{
    if (cb >= 1.0)
        return 1.0;
    if (cs <= 0.0)
        return 0.0;
    return 1.0 - min(1.0, (1.0 - cb) / cs);
}

float colorDodge(float cb, float cs)
{
    if (cb <= 0.0)
        return 0.0;
    if (cs >= 1.0)
        return 1.0;
    return min(1.0, cb / (1.0 - cs));
}

float softLight(float cb, float cs)
{
    float d = cb <= 0.25 ? ((16.0 * cb - 12.0) * cb + 4.0) * cb : sqrt(cb);
    if (cs <= 0.5)
        return cb - (1.0 - 2.0 * cs) * cb * (1.0 - cb);
    return cb + (2.0 * cs - 1.0) * (d - cb);
}

vec3 blendColor(int mode, vec3 cb, vec3 cs)
{
    if (mode == 1)
        return min(cb, cs);
    if (mode == 2)
        return cb * cs;
    if (mode == 3)
        return vec3(colorBurn(cb.r, cs.r), colorBurn(cb.g, cs.g), colorBurn(cb.b, cs.b));
    if (mode == 4)
        return max(cb, cs);
    if (mode == 5)
        return cb + cs - cb * cs;
    if (mode == 6)
        return vec3(colorDodge(cb.r, cs.r), colorDodge(cb.g, cs.g), colorDodge(cb.b, cs.b));
    if (mode == 7)
        return vec3(hardMix(cs.r, cb.r), hardMix(cs.g, cb.g), hardMix(cs.b, cb.b));
    if (mode == 8)
        return vec3(softLight(cb.r, cs.r), softLight(cb.g, cs.g), softLight(cb.b, cs.b));
    if (mode == 9)
        return vec3(hardMix(cb.r, cs.r), hardMix(cb.g, cs.g), hardMix(cb.b, cs.b));
    if (mode == 10)
        return abs(cb - cs);
    if (mode == 11)
        return cb + cs - 2.0 * cb * cs;
    if (mode == 12)
        return setLum(setSat(cs, sat(cb)), lum(cb));
    if (mode == 13)
        return setLum(setSat(cb, sat(cs)), lum(cb));
    if (mode == 14)
        return setLum(cs, lum(cb));
    if (mode == 15)
        return setLum(cb, lum(cs));
    return cs;
}
