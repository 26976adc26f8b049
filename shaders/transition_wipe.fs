#version 330 core
#include "transition_common.glsl"
#include "transition_dual_clip.glsl"
// Edge wipe from clip A to clip B along a direction, or the two curtain variants.

in vec2 TexCoord;
out vec4 FragColor;

uniform float u_progress;
uniform vec2 u_direction; // screen space, y up
uniform float u_softness;
uniform int u_curtainMode; // 0 wipe, 1 bars top and bottom, 2 bars left and right

void main()
{
    vec2 uv = TexCoord;
    float p = clamp(u_progress, 0.0, 1.0);
    vec2 d = vec2(u_direction.x, -u_direction.y);
    float t = dot(uv, max(d, 0.0)) + dot(1.0 - uv, max(-d, 0.0));
    float factor = smoothstep(t - u_softness, t + u_softness, p);
    bool curtain = u_curtainMode == 1 || u_curtainMode == 2;
    // A clip that does not show at this fragment is not sampled.
    bool needA = curtain ? p < 0.5 : factor < 1.0;
    bool needB = curtain ? p >= 0.5 : factor > 0.0;
    vec3 a = needA ? kx_clipA(kx_orientA(uv)) : vec3(0.0);
    vec3 b = needB ? kx_clipB(kx_orientB(uv)) : vec3(0.0);
    vec3 colour = mix(a, b, factor);
    if (curtain) {
        float depth = 0.5 - abs(p - 0.5);
        float axis = u_curtainMode == 1 ? uv.y : uv.x;
        float edge = min(axis, 1.0 - axis);
        float bar = 1.0 - smoothstep(depth, depth + 0.04, edge);
        vec3 behind = p < 0.5 ? a : b;
        colour = mix(behind, vec3(0.0), bar);
    }
    FragColor = vec4(colour, 1.0);
}
