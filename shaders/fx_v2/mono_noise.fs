#version 330 core
// Old black-and-white film look: jittered grey picture, vignette, flickering scratches and blotches
// that change fifteen times per second.
in vec2 TexCoord;
out vec4 FragColor;

#include "fx_v2_source.glsl"

uniform float u_time;
uniform vec2 u_resolution;

vec2 gUv;

float rand(vec2 c)
{
    return fract(sin(dot(c, vec2(12.9898, 78.233))) * 43758.5453);
}

float rand(float c)
{
    return rand(vec2(c, 1.0));
}

float scratchLine(float sd)
{
    float b = 0.01 * rand(sd);
    float a = rand(sd + 1.0);
    float c = rand(sd + 2.0) - 0.5;
    float mu = rand(sd + 3.0);
    float q = pow(abs(a * gUv.x + b * gUv.y + c), 1.0 / 8.0);
    return mix(0.5, 1.0, mu > 0.2 ? q : 2.0 - q);
}

float blotch(float sd)
{
    vec2 centre = vec2(rand(sd), rand(sd + 1.0));
    float s = 0.01 * rand(sd + 2.0);
    vec2 p = centre - gUv;
    p.x *= u_resolution.x / max(u_resolution.y, 1.0);
    float ss = s * s * (sin(6.2831 * atan(p.y, p.x) * centre.x) * 0.1 + 1.0);
    float d = dot(p, p);
    float v = d < ss ? 0.2 : pow(d - ss, 1.0 / 16.0);
    return mix(0.3 + 0.2 * (1.0 - s / 0.02), 1.0, v);
}

void main()
{
    gUv = vec2(TexCoord.x, 1.0 - TexCoord.y);
    float t = trunc(u_time * 15.0);
    vec4 image = src(clamp(gUv + 0.002 * vec2(rand(t), rand(t + 23.0)), 0.0, 1.0));
    float grey = dot(vec3(0.2126, 0.7152, 0.0722), image.rgb) * 0.7;
    float v = 16.0 * gUv.x * (1.0 - gUv.x) * gUv.y * (1.0 - gUv.y);
    float vI = v * mix(0.7, 1.0, rand(t + 0.5)) + 1.0 + 0.4 * rand(t + 8.0);
    vI *= pow(v, 0.4);
    int lines = int(8.0 * rand(t + 7.0));
    for (int i = 0; i < 8; ++i)
        if (i < lines)
            vI *= scratchLine(t + 6.0 + 17.0 * float(i));
    int blotches = int(max(8.0 * rand(t + 18.0) - 2.0, 0.0));
    for (int i = 0; i < 6; ++i)
        if (i < blotches)
            vI *= blotch(t + 6.0 + 19.0 * float(i));
    FragColor = vec4(vec3(grey * vI), src(gUv).a);
}
