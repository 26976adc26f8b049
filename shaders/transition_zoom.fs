#version 330 core
#include "transition_common.glsl"
#include "transition_dual_clip.glsl"
// Zoom transition in one pass: per clip a swirl, an effect rotation, a zoom about the centre, a
// radial blur and a red channel shift; a cut at the midpoint hidden by the motion.

in vec2 TexCoord;
out vec4 FragColor;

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

vec2 zoomPoint(vec2 uv, float scale, float rotFx, float swirl)
{
    vec2 p = uv;
    vec2 o = p - 0.5;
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
    return o / max(scale, 0.0001) + 0.5;
}

vec3 zoomed(bool isA, bool needed, vec2 uv, float scale, float blurStep, float rotFx, float swirl, vec2 shift)
{
    vec2 q = zoomPoint(uv, scale, rotFx, swirl);
    vec3 c = vec3(0.0);
    // The tap counts come from uniforms, so a clip without weight takes no sample: the software
    // rasteriser runs both sides of a branch but leaves a loop as soon as no lane is active.
    int taps = needed ? (abs(blurStep) < 0.0001 ? 1 : 9) : 0;
    float wsum = 0.0;
    for (int i = 0; i < taps; ++i) {
        float s = taps == 1 ? 0.0 : float(i - 4) / 8.0;
        float w = taps == 1 ? 1.0 : 1.0 - abs(2.0 * s);
        vec2 t = q + s * blurStep * (q - 0.5);
        c += w * (isA ? kx_clipAClamped(kx_orientA(t)) : kx_clipBClamped(kx_orientB(t)));
        wsum += w;
    }
    c = wsum > 0.0 ? c / wsum : vec3(0.0);
    int shifts = needed && length(shift) > 0.0001 ? 1 : 0;
    for (int k = 0; k < shifts; ++k) {
        vec2 t = q + shift;
        c.r = (isA ? kx_clipAClamped(kx_orientA(t)) : kx_clipBClamped(kx_orientB(t))).r;
    }
    return c;
}

void main()
{
    // Outside the cut band one clip has weight 0 and is not sampled.
    float m = smoothstep(0.48, 0.52, u_progress);
    vec3 a = zoomed(true, m < 1.0, TexCoord, u_aScale, u_aBlurStep, u_aRotRadFx, u_aSlabbyRad, u_aSoulShift);
    vec3 b = zoomed(false, m > 0.0, TexCoord, u_bScale, u_bBlurStep, u_bRotRadFx, u_bSlabbyRad, u_bSoulShift);
    FragColor = vec4(mix(a, b, m), 1.0);
}
