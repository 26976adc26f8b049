#version 330 core
#include "transition_common.glsl"
#include "transition_dual_clip.glsl"
// Shake transition: both clips moved and motion-blurred along the shake direction, folded back
// into the picture by mirror repetition; a cut at the midpoint.

in vec2 TexCoord;
out vec4 FragColor;

uniform float u_progress;
uniform vec2 u_translateUV;
uniform vec2 u_motionBlurOffsetUV;

vec3 shaken(bool isA, bool needed)
{
    vec2 q = TexCoord + u_translateUV;
    q = isA ? kx_orientA(q) : kx_orientB(q);
    vec3 sum = vec3(0.0);
    float wsum = 0.0;
    // The tap count comes from uniforms, so a clip without weight takes no sample: the software
    // rasteriser runs both sides of a branch but leaves a loop as soon as no lane is active.
    int last = needed ? 4 : -5;
    for (int i = -4; i <= last; ++i) {
        float s = float(i) / 4.0;
        float w = 1.0 - abs(s);
        vec2 t = kx_mirror(q + s * u_motionBlurOffsetUV);
        sum += w * (isA ? kx_planes(tex_aY, tex_aU, tex_aV, t) : kx_planes(tex_bY, tex_bU, tex_bV, t));
        wsum += w;
    }
    return wsum > 0.0 ? sum / wsum : vec3(0.0);
}

void main()
{
    // Outside the cut band one clip has weight 0 and is not sampled.
    float m = smoothstep(0.48, 0.52, u_progress);
    vec3 a = shaken(true, m < 1.0);
    vec3 b = shaken(false, m > 0.0);
    FragColor = vec4(mix(a, b, m), 1.0);
}
