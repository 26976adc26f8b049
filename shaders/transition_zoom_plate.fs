#version 330 core
#include "transition_common.glsl"
// Plate zoom: per plate a swirl, an effect rotation, a zoom, a radial blur and a red shift.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_planeA;
uniform sampler2D u_planeB;
uniform float u_progress;
uniform float u_aScale;
uniform float u_aBlurStep;
uniform float u_aRotRadFx;
uniform float u_aSlabbyRad;
uniform vec2 u_aSoulShift;
uniform float u_bScale;
uniform float u_bBlurStep;
uniform float u_bRotRadFx;
uniform float u_bSlabbyRad;
uniform vec2 u_bSoulShift;
uniform float u_slabbyRadiusUV;

vec4 at(bool isA, vec2 p)
{
    p = clamp(p, 0.0, 1.0);
    return isA ? kx_plate(u_planeA, p) : kx_plate(u_planeB, p);
}

vec4 zoomed(bool isA, bool needed, float scale, float blurStep, float rotFx, float swirl, vec2 shift)
{
    vec2 o = TexCoord - 0.5;
    float r = length(o);
    if (abs(swirl) >= 0.0001 && u_slabbyRadiusUV >= 0.0001 && r >= 0.00001) {
        float a = atan(o.y, o.x) + swirl * pow(r / u_slabbyRadiusUV, 1.5);
        o = r * vec2(cos(a), sin(a));
    }
    if (rotFx != 0.0) {
        float c = cos(rotFx);
        float s = sin(rotFx);
        o = vec2(c * o.x - s * o.y, s * o.x + c * o.y);
    }
    vec2 q = o / max(scale, 0.0001) + 0.5;
    // The tap counts come from uniforms, so a plate without weight takes no sample: the software
    // rasteriser runs both sides of a branch but leaves a loop as soon as no lane is active.
    int taps = needed ? (abs(blurStep) < 0.0001 ? 1 : 17) : 0;
    vec4 sum = vec4(0.0);
    float wsum = 0.0;
    for (int i = 0; i < taps; ++i) {
        float t = taps == 1 ? 0.0 : float(i - 8) / 16.0;
        float w = taps == 1 ? 1.0 : 1.0 - abs(2.0 * t);
        sum += w * at(isA, q + t * blurStep * (q - 0.5));
        wsum += w;
    }
    vec4 colour = wsum > 0.0 ? sum / wsum : vec4(0.0);
    int shifts = needed && length(shift) > 0.0001 ? 1 : 0;
    for (int k = 0; k < shifts; ++k)
        colour.r = at(isA, q + shift).r;
    return colour;
}

void main()
{
    // Outside the cut band one plate has weight 0 and is not sampled.
    float m = smoothstep(0.48, 0.52, clamp(u_progress, 0.0, 1.0));
    vec4 a = zoomed(true, m < 1.0, u_aScale, u_aBlurStep, u_aRotRadFx, u_aSlabbyRad, u_aSoulShift);
    vec4 b = zoomed(false, m > 0.0, u_bScale, u_bBlurStep, u_bRotRadFx, u_bSlabbyRad, u_bSoulShift);
    FragColor = mix(a, b, m);
}
