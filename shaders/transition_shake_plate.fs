#version 330 core
#include "transition_common.glsl"
// Plate shake: both plates moved and motion-blurred, folded back by mirror repetition.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_planeA;
uniform sampler2D u_planeB;
uniform float u_progress;
uniform vec2 u_translateUV;
uniform vec2 u_motionBlurOffsetUV;

vec4 shaken(bool isA, bool needed)
{
    vec2 q = TexCoord + u_translateUV;
    vec4 sum = vec4(0.0);
    float wsum = 0.0;
    // The tap count comes from uniforms, so a clip without weight takes no sample: the software
    // rasteriser runs both sides of a branch but leaves a loop as soon as no lane is active.
    int last = needed ? 20 : -21;
    for (int i = -20; i <= last; ++i) {
        float t = float(i) / 20.0;
        float w = 1.0 - abs(t);
        vec2 s = kx_mirror(q + t * u_motionBlurOffsetUV);
        sum += w * (isA ? kx_plate(u_planeA, s) : kx_plate(u_planeB, s));
        wsum += w;
    }
    return wsum > 0.0 ? sum / wsum : vec4(0.0);
}

void main()
{
    // Outside the cut band one plate has weight 0 and is not sampled.
    float m = smoothstep(0.48, 0.52, clamp(u_progress, 0.0, 1.0));
    vec4 a = shaken(true, m < 1.0);
    vec4 b = shaken(false, m > 0.0);
    FragColor = mix(a, b, m);
}
