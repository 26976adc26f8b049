#version 330 core
#include "transition_common.glsl"
#include "transition_dual_clip.glsl"
// Rotate transition: each clip turned about a pivot and zoomed about the centre, with an angular
// blur around the blur centre; a cut at the midpoint.

in vec2 TexCoord;
out vec4 FragColor;

uniform float u_progress;
uniform float u_aScale;
uniform float u_aAngleRad;
uniform float u_aBlurAngleRad;
uniform float u_bScale;
uniform float u_bAngleRad;
uniform float u_bBlurAngleRad;
uniform vec2 u_rotPivot;
uniform vec2 u_blurCenter;

vec3 clipAt(bool isA, vec2 p)
{
    return isA ? kx_clipAClamped(kx_orientA(p)) : kx_clipBClamped(kx_orientB(p));
}

vec3 rotated(bool isA, bool needed, float scale, float angle, float halfSpread)
{
    vec2 d = TexCoord - u_rotPivot;
    float c = cos(angle);
    float s = sin(angle);
    vec2 p = u_rotPivot + vec2(c * d.x - s * d.y, s * d.x + c * d.y);
    p = (p - 0.5) / max(scale, 0.0001) + 0.5;
    vec2 o = p - u_blurCenter;
    float r = length(o);
    float a0 = atan(o.y, o.x);
    // The tap count comes from uniforms, so a clip without weight takes no sample: the software
    // rasteriser runs both sides of a branch but leaves a loop as soon as no lane is active.
    int taps = needed ? (abs(halfSpread) < 0.0001 ? 1 : 9) : 0;
    vec3 sum = vec3(0.0);
    float wsum = 0.0;
    for (int i = 0; i < taps; ++i) {
        float t = taps == 1 ? 0.0 : float(i - 4) / 8.0;
        float w = taps == 1 ? 1.0 : 1.0 - abs(2.0 * t);
        float a = a0 + t * 2.0 * halfSpread;
        sum += w * clipAt(isA, taps == 1 ? p : u_blurCenter + r * vec2(cos(a), sin(a)));
        wsum += w;
    }
    return wsum > 0.0 ? sum / wsum : vec3(0.0);
}

void main()
{
    // Outside the cut band one clip has weight 0 and is not sampled.
    float m = smoothstep(0.48, 0.52, u_progress);
    vec3 a = rotated(true, m < 1.0, u_aScale, u_aAngleRad, u_aBlurAngleRad);
    vec3 b = rotated(false, m > 0.0, u_bScale, u_bAngleRad, u_bBlurAngleRad);
    FragColor = vec4(mix(a, b, m), 1.0);
}
