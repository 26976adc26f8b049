#version 330 core
#include "transition_common.glsl"
#include "transition_dual_clip.glsl"
// Cross-fade (variant 0) or colour-difference dissolve (variant 1) of clip A into clip B.

in vec2 TexCoord;
out vec4 FragColor;

uniform float u_progress;
uniform int u_variant;

void main()
{
    float p = clamp(u_progress, 0.0, 1.0);
    vec3 a = kx_clipA(kx_orientA(TexCoord));
    vec3 b = kx_clipB(kx_orientB(TexCoord));
    float m = p;
    if (u_variant != 0) {
        float delta = length(a - b) * (1.0 / 1.7320508);
        m = smoothstep(delta - 0.05, delta + 0.05, p);
    }
    FragColor = vec4(mix(a, b, m), 1.0);
}
