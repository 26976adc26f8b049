#version 330 core
// Colour adjustments of the filter stage on straight colour: eight HSL bands, contrast,
// saturation, exposure, vignette, temperature, sharpness, brightness, vibrance, hue, highlights
// and shadows, noise reduction. Slider values are -1..1; a step whose value is neutral is skipped.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_rgba;
uniform vec2 u_texScale;
uniform float u_opacity;
uniform float u_exposure;
uniform float u_contrast;
uniform float u_brightness;
uniform float u_saturation;
uniform float u_vibrance;
uniform float u_tempture;
uniform float u_vignette;
uniform float u_sharpness;
uniform float u_hue;
uniform float u_highlight;
uniform float u_shadow;
uniform float u_noiseReduction;
uniform float u_hsl[24];

float mapSlider(float v, float lo, float id, float hi)
{
    if (v < 0.0)
        return v * (id - lo) + id;
    if (v > 0.0)
        return v * (hi - id) + id;
    return id;
}

vec3 straight(vec4 c)
{
    return c.a > 0.0001 ? c.rgb / c.a : vec3(0.0);
}

vec3 rgbToHsl(vec3 c)
{
    float mx = max(c.r, max(c.g, c.b));
    float mn = min(c.r, min(c.g, c.b));
    float l = (mx + mn) * 0.5;
    float d = mx - mn;
    if (d < 0.0001)
        return vec3(0.0, 0.0, l);
    float s = d / (1.0 - abs(2.0 * l - 1.0));
    float h;
    if (mx == c.r)
        h = mod((c.g - c.b) / d, 6.0);
    else if (mx == c.g)
        h = (c.b - c.r) / d + 2.0;
    else
        h = (c.r - c.g) / d + 4.0;
    return vec3(h / 6.0, s, l);
}

vec3 hslToRgb(vec3 hsl)
{
    if (hsl.y < 0.0001)
        return vec3(hsl.z);
    float c = (1.0 - abs(2.0 * hsl.z - 1.0)) * hsl.y;
    float hp = hsl.x * 6.0;
    float x = c * (1.0 - abs(mod(hp, 2.0) - 1.0));
    vec3 rgb;
    if (hp < 1.0) rgb = vec3(c, x, 0.0);
    else if (hp < 2.0) rgb = vec3(x, c, 0.0);
    else if (hp < 3.0) rgb = vec3(0.0, c, x);
    else if (hp < 4.0) rgb = vec3(0.0, x, c);
    else if (hp < 5.0) rgb = vec3(x, 0.0, c);
    else rgb = vec3(c, 0.0, x);
    return rgb + vec3(hsl.z - c * 0.5);
}

// Weight of hue h (degrees) in a band's trapezoid; the core, then the rising, then the falling edge.
float bandWeight(float h, float ll, float l, float r, float rr)
{
    if (l <= r) {
        if (h >= l && h <= r) return 1.0;
    } else if (h >= l || h <= r) {
        return 1.0;
    }
    if (ll <= l) {
        if (h >= ll && h <= l) return (h - ll) / (l - ll);
    } else {
        if (h >= 0.0 && h <= l) return (h + 360.0 - ll) / (l + 360.0 - ll);
        if (h >= ll && h <= 360.0) return (h - ll) / (l + 360.0 - ll);
    }
    if (r <= rr) {
        if (h >= r && h <= rr) return (rr - h) / (rr - r);
    } else {
        if (h >= r && h <= 360.0) return (rr + 360.0 - h) / (rr + 360.0 - r);
        if (h >= 0.0 && h <= rr) return (rr - h) / (rr + 360.0 - r);
    }
    return 0.0;
}

vec3 applyHsl(vec3 rgb)
{
    vec3 hsl = rgbToHsl(rgb);
    float h = hsl.x * 360.0;
    const float hueScale[8] = float[8](25.0, 15.0, 30.0, 30.0, 40.0, 40.0, 40.0, 40.0);
    const float satScale[8] = float[8](1.0, 1.0, 1.0, 1.1, 1.0, 1.2, 1.0, 1.0);
    const float lightScale[8]
        = float[8](1.0 / 2.7, 1.0 / 2.7, 1.0 / 2.7, 1.0 / 2.7, 1.0 / 2.2, 1.0 / 2.0, 1.0 / 2.7, 1.0 / 2.7);
    const vec4 edges[8] = vec4[8](vec4(315.0, 330.0, 5.0, 20.0), vec4(350.0, 20.0, 40.0, 60.0),
        vec4(25.0, 50.0, 70.0, 90.0), vec4(50.0, 70.0, 160.0, 190.0), vec4(135.0, 165.0, 195.0, 225.0),
        vec4(145.0, 180.0, 235.0, 275.0), vec4(235.0, 255.0, 315.0, 335.0), vec4(255.0, 285.0, 335.0, 5.0));
    vec3 delta = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
        vec3 shift = vec3(u_hsl[i * 3] * hueScale[i], u_hsl[i * 3 + 1] * satScale[i], u_hsl[i * 3 + 2] * lightScale[i]);
        vec4 e = edges[i];
        if (i == 5) {
            delta.x += shift.x * bandWeight(h, e.x, e.y, e.z, 275.0);
            delta.yz += shift.yz * bandWeight(h, e.x, e.y, e.z, 270.0);
        } else {
            delta += shift * bandWeight(h, e.x, e.y, e.z, e.w);
        }
    }
    float hue = mod(h + delta.x, 360.0);
    if (hue < 0.0)
        hue += 360.0;
    float ds = clamp(delta.y, -1.0, 1.0);
    float s = hsl.y;
    if (ds < 0.0) {
        s *= 1.0 + ds;
    } else {
        ds *= 0.5;
        s *= 1.0 + ds;
    }
    float dl = clamp(delta.z, -1.0, 1.0);
    float l = hsl.z;
    float rr = l >= 0.5 ? s : s * 2.0 * l;
    if (dl <= 0.0)
        l += rr * (1.0 - l) * dl;
    else
        l += rr * (1.15 - l) * (1.0 - ds) * dl;
    return hslToRgb(vec3(hue / 360.0, clamp(s, 0.0, 1.0), clamp(l, 0.0, 1.0)));
}

void main()
{
    vec4 src = texture(tex_rgba, TexCoord);
    float a = src.a;
    vec3 orig = straight(src);
    vec3 rgb = orig;
    vec2 texel = 1.0 / vec2(textureSize(tex_rgba, 0));
    bool needNeighbours = abs(u_sharpness) > 0.001 || abs(u_noiseReduction) > 0.001;
    vec3 neighbours = vec3(0.0);
    if (needNeighbours) {
        neighbours = straight(texture(tex_rgba, TexCoord + vec2(-texel.x, 0.0)))
            + straight(texture(tex_rgba, TexCoord + vec2(texel.x, 0.0)))
            + straight(texture(tex_rgba, TexCoord + vec2(0.0, texel.y)))
            + straight(texture(tex_rgba, TexCoord + vec2(0.0, -texel.y)));
    }

    bool anyHsl = false;
    for (int i = 0; i < 24; ++i)
        anyHsl = anyHsl || abs(u_hsl[i]) > 0.0001;
    if (anyHsl)
        rgb = clamp(applyHsl(rgb), 0.0, 1.0);

    if (abs(u_contrast) > 0.001)
        rgb = clamp((rgb - 0.5) * mapSlider(u_contrast, 0.8, 1.0, 1.2) + 0.5, 0.0, 1.0);
    if (abs(u_saturation) > 0.001) {
        float L = dot(rgb, vec3(0.2125, 0.7154, 0.0721));
        rgb = clamp(mix(vec3(L), rgb, mapSlider(u_saturation, 0.0, 1.0, 1.5)), 0.0, 1.0);
    }
    if (abs(u_exposure) > 0.001)
        rgb = clamp(rgb * exp2(mapSlider(u_exposure, -1.0, 0.0, 1.0)), 0.0, 1.0);
    if (abs(u_vignette) > 0.001) {
        float start = 0.75 - abs(u_vignette) * 0.5;
        vec3 colour = u_vignette >= 0.0 ? vec3(0.0) : vec3(1.0);
        float d = distance(TexCoord / u_texScale, vec2(0.5));
        rgb = clamp(mix(rgb, colour, smoothstep(start, 0.75, d)), 0.0, 1.0);
    }
    if (abs(u_tempture) > 0.001) {
        float kelvin = mapSlider(u_tempture, 3700.0, 5000.0, 17500.0);
        float t = kelvin < 5000.0 ? 0.0004 * (kelvin - 5000.0) : 0.00006 * (kelvin - 5000.0);
        vec3 f = vec3(0.93, 0.54, 0.0);
        vec3 warm = mix(2.0 * rgb * f, 1.0 - 2.0 * (1.0 - rgb) * (1.0 - f), step(0.5, rgb));
        rgb = clamp(mix(rgb, warm, t), 0.0, 1.0);
    }
    if (abs(u_sharpness) > 0.001) {
        float s = mapSlider(u_sharpness, -0.6, 0.0, 1.6);
        rgb = clamp(rgb * (1.0 + 4.0 * s) - s * neighbours, 0.0, 1.0);
    }
    if (abs(u_brightness) > 0.001)
        rgb = clamp(rgb + mapSlider(u_brightness, -0.5, 0.0, 0.5), 0.0, 1.0);
    if (abs(u_vibrance) > 0.001) {
        float k = mapSlider(u_vibrance, -1.0, 0.0, 1.0);
        float mx = max(rgb.r, max(rgb.g, rgb.b));
        float avg = (rgb.r + rgb.g + rgb.b) / 3.0;
        float amount = (mx - avg) * (-3.0 * k);
        rgb = clamp(mix(rgb, vec3(mx), amount), 0.0, 1.0);
    }
    if (abs(u_hue) > 0.001) {
        float angle = mapSlider(u_hue, -180.0, 0.0, 180.0) * 3.14159265 / 180.0;
        float Y = 0.299 * rgb.r + 0.587 * rgb.g + 0.114 * rgb.b;
        float I = 0.596 * rgb.r - 0.274 * rgb.g - 0.322 * rgb.b;
        float Q = 0.212 * rgb.r - 0.523 * rgb.g + 0.311 * rgb.b;
        float chroma = sqrt(I * I + Q * Q);
        float hue = atan(Q, I) - angle;
        float I2 = chroma * cos(hue);
        float Q2 = chroma * sin(hue);
        rgb = clamp(vec3(Y + 0.956 * I2 + 0.621 * Q2, Y - 0.272 * I2 - 0.647 * Q2, Y - 1.106 * I2 + 1.703 * Q2), 0.0,
            1.0);
    }
    float h = 1.0 - abs(u_highlight);
    bool highlightOn = h <= 0.999;
    bool shadowOn = abs(u_shadow) >= 0.001;
    if (highlightOn || shadowOn) {
        float s = mapSlider(u_shadow, -1.0, 0.0, 1.0);
        float L = dot(rgb, vec3(0.3));
        float shadowTerm = 0.0;
        if (shadowOn) {
            float p = max(s + 1.0, 0.0001);
            shadowTerm = clamp(pow(L, 1.0 / p) - 0.76 * pow(L, 2.0 / p) - L, 0.0, 1.0);
        }
        float highlightTerm = 0.0;
        if (highlightOn) {
            float q = 2.0 - h;
            highlightTerm = clamp(1.0 - (pow(1.0 - L, 1.0 / q) - 0.8 * pow(1.0 - L, 2.0 / q)) - L, -1.0, 0.0);
        }
        float ratio = L > 0.0001 ? (L + shadowTerm + highlightTerm) / L : 1.0;
        rgb = clamp(rgb * ratio, 0.0, 1.0);
    }
    if (abs(u_noiseReduction) > 0.001) {
        vec3 delta = rgb - orig;
        vec3 blurred = clamp(neighbours * 0.25 + delta, 0.0, 1.0);
        float t = clamp(0.7 * u_noiseReduction, -0.7, 0.7);
        rgb = clamp(mix(rgb, blurred, t), 0.0, 1.0);
    }
    FragColor = vec4(clamp(rgb, 0.0, 1.0) * a, a) * u_opacity;
}
