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

vec4 shaken(bool isA)
{
    vec2 q = TexCoord + u_translateUV;
    vec4 sum = vec4(0.0);
    float wsum = 0.0;
    for (int i = -20; i <= 20; ++i) {
        float t = float(i) / 20.0;
        float w = 1.0 - abs(t);
        vec2 s = kx_mirror(q + t * u_motionBlurOffsetUV);
        sum += w * (isA ? kx_plate(u_planeA, s) : kx_plate(u_planeB, s));
        wsum += w;
    }
    return sum / wsum;
}

void main()
{
    // Outside the cut band one plate has weight 0 and is not sampled.
    float m = smoothstep(0.48, 0.52, clamp(u_progress, 0.0, 1.0));
    vec4 a = m < 1.0 ? shaken(true) : vec4(0.0);
    vec4 b = m > 0.0 ? shaken(false) : vec4(0.0);
    FragColor = mix(a, b, m);
}
