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
    bool grow = u_variant == 0;
    float radius = grow ? mix(-band, R + band, p) : mix(R + band, -band, p);
    float mask = smoothstep(radius - band, radius + band, r);
    // Only the clips that show at this fragment are sampled.
    vec3 inside = mask < 1.0 ? (grow ? kx_clipB(kx_orientB(TexCoord)) : kx_clipA(kx_orientA(TexCoord))) : vec3(0.0);
    vec3 outside = mask > 0.0 ? (grow ? kx_clipA(kx_orientA(TexCoord)) : kx_clipB(kx_orientB(TexCoord))) : vec3(0.0);
    FragColor = vec4(mix(inside, outside, mask), 1.0);
}
