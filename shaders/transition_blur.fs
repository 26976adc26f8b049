#version 330 core
#include "transition_common.glsl"
#include "transition_dual_clip.glsl"
// Single-pass blur transition: a 13-sample disc blur peaking at the midpoint over a cross-fade.

in vec2 TexCoord;
out vec4 FragColor;

uniform float u_progress;
uniform float u_blurStrength;

void main()
{
    float t = u_progress;
    float radius = t < 0.5 ? (t / 0.5) * u_blurStrength : ((1.0 - t) / 0.5) * u_blurStrength;
    vec2 a = kx_orientA(TexCoord);
    vec2 b = kx_orientB(TexCoord);
    vec3 sumA = kx_planes(tex_aY, tex_aU, tex_aV, a);
    vec3 sumB = kx_planes(tex_bY, tex_bU, tex_bV, b);
    for (int i = 0; i < 12; ++i) {
        sumA += kx_planes(tex_aY, tex_aU, tex_aV, a + radius * KX_POISSON_DISC[i]);
        sumB += kx_planes(tex_bY, tex_bU, tex_bV, b + radius * KX_POISSON_DISC[i]);
    }
    FragColor = vec4(mix(sumA / 13.0, sumB / 13.0, t), 1.0);
}
