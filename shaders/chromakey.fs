#version 330 core
// Chroma key: removes the pixels near the key colour (an RGB window around a grey key, HSV
// windows otherwise) and shifts the key's hue band away from the kept pixels (spill).
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_rgba;
uniform vec3 u_keyColor;
uniform float u_intensity;
uniform float u_spill;
uniform float u_opacity;

vec3 rgb2hsv(vec3 c)
{
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    float e = 1.0e-10;
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);
}

vec3 hsv2rgb(vec3 c)
{
    vec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);
    vec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);
    return c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);
}

float member(float x, float centre, float halfWidth)
{
    return 1.0 - smoothstep(halfWidth, halfWidth + 0.03, abs(x - centre));
}

float boundary(int k)
{
    if (k <= 0) return 0.0;
    if (k == 1) return 1.0 / 12.0;
    if (k == 2) return 1.0 / 6.0;
    if (k == 3) return 1.0 / 3.0;
    if (k == 4) return 0.5;
    if (k == 5) return 2.0 / 3.0;
    if (k == 6) return 0.75;
    if (k == 7) return 5.0 / 6.0;
    return 1.0;
}

void main()
{
    vec4 src = texture(tex_rgba, TexCoord);
    float a = src.a;
    vec3 rgb = a > 0.0001 ? src.rgb / a : vec3(0.0);
    rgb = clamp(rgb, 0.0, 1.0);

    float mean = (u_keyColor.r + u_keyColor.g + u_keyColor.b) / 3.0;
    bool grey = all(lessThan(abs(u_keyColor - vec3(mean)), vec3(6.0 / 255.0)));
    float keyed;
    vec3 hsv = rgb2hsv(rgb);
    vec3 keyHsv = rgb2hsv(u_keyColor);
    if (grey) {
        float hw = 0.8 * u_intensity;
        keyed = member(rgb.r, mean, hw) * member(rgb.g, mean, hw) * member(rgb.b, mean, hw);
    } else {
        float halfHue = u_intensity / 6.0;
        float halfSv = 0.6 * u_intensity;
        float dh = abs(hsv.x - keyHsv.x);
        float d = min(dh, 1.0 - dh);
        float hueMember = 1.0 - smoothstep(halfHue, halfHue + 0.03, d);
        keyed = hueMember * member(hsv.y, keyHsv.y, halfSv) * member(hsv.z, keyHsv.z, halfSv);
    }
    float mask = 1.0 - keyed;

    if (u_spill > 0.001 && !grey) {
        int marked = 0;
        for (int k = 0; k <= 7; ++k) {
            float lo = boundary(k);
            float hi = boundary(k + 1);
            if (keyHsv.x >= lo && (keyHsv.x < hi || k == 7)) {
                float progress = (keyHsv.x - lo) / (hi - lo);
                marked = progress < 0.5 ? k : (k + 1) % 8;
                break;
            }
        }
        int j0 = 7;
        int j1 = 0;
        float e0 = 5.0 / 6.0;
        float e1 = 1.0;
        for (int j = 0; j <= 6; ++j) {
            if (boundary(j) <= hsv.x && hsv.x < boundary(j + 1)) {
                j0 = j;
                j1 = j + 1;
                e0 = boundary(j);
                e1 = boundary(j + 1);
                break;
            }
        }
        vec3 s0 = j0 == marked ? vec3(-u_spill, 1.0 - 2.0 * u_spill, 1.0) : vec3(0.0, 1.0, 1.0);
        vec3 s1 = j1 == marked ? vec3(-u_spill, 1.0 - 2.0 * u_spill, 1.0) : vec3(0.0, 1.0, 1.0);
        vec3 shift = mix(s0, s1, smoothstep(e0, e1, hsv.x));
        rgb = clamp(hsv2rgb(vec3(hsv.x + shift.x, hsv.y * shift.y, hsv.z * shift.z)), 0.0, 1.0);
    }

    float outA = a * mask;
    FragColor = vec4(rgb * outA, outA) * u_opacity;
}
