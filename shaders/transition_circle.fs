#version 330 core
#include "transition_common.glsl"
#include "transition_dual_clip.glsl"
// Iris transition: clip B grows from the centre (variant 0) or clip A shrinks into it (variant 1).

in vec2 TexCoord;
out vec4 FragColor;

uniform float u_progress;
uniform int u_variant;

void main()
{
    const float R = 0.7071067811865476;
    const float band = 0.005;
    float p = clamp(u_progress, 0.0, 1.0);
    float r = distance(TexCoord, vec2(0.5));
    vec3 a = kx_clipA(kx_orientA(TexCoord));
    vec3 b = kx_clipB(kx_orientB(TexCoord));
    float radius;
    vec3 inside;
    vec3 outside;
    if (u_variant == 0) {
        radius = mix(-band, R + band, p);
        inside = b;
        outside = a;
    } else {
        radius = mix(R + band, -band, p);
        inside = a;
        outside = b;
    }
    float mask = smoothstep(radius - band, radius + band, r);
    FragColor = vec4(mix(inside, outside, mask), 1.0);
}
