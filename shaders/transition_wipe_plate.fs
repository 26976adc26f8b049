#version 330 core
#include "transition_common.glsl"
// Plate wipe: a soft edge sweeping from clip A to clip B, or the two curtain variants.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_planeA;
uniform sampler2D u_planeB;
uniform float u_progress;
uniform vec2 u_direction; // screen space, y up
uniform float u_softness;
uniform int u_curtainMode;

void main()
{
    vec2 uv = TexCoord;
    float p = clamp(u_progress, 0.0, 1.0);
    vec2 d = vec2(u_direction.x, -u_direction.y);
    float t = dot(uv, max(d, 0.0)) + dot(1.0 - uv, max(-d, 0.0));
    float boundary = mix(-u_softness, 1.0 + u_softness, p);
    float factor = 1.0 - smoothstep(boundary - u_softness, boundary + u_softness, t);
    float depth = 0.5 - abs(p - 0.5);
    bool curtain = (u_curtainMode == 1 || u_curtainMode == 2) && depth >= 0.02;
    // A plate that does not show at this fragment is not sampled.
    bool needA = curtain ? p < 0.5 : factor < 1.0;
    bool needB = curtain ? p >= 0.5 : factor > 0.0;
    vec4 a = needA ? kx_plate(u_planeA, uv) : vec4(0.0);
    vec4 b = needB ? kx_plate(u_planeB, uv) : vec4(0.0);
    vec4 colour = mix(a, b, factor);
    if (curtain) {
        float axis = u_curtainMode == 1 ? uv.y : uv.x;
        float edge = min(axis, 1.0 - axis);
        float bar = 1.0 - smoothstep(depth, depth + 0.04, edge);
        vec4 behind = p < 0.5 ? a : b;
        colour = mix(behind, vec4(0.0, 0.0, 0.0, behind.a), bar);
    }
    FragColor = colour;
}
