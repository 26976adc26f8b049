#version 330 core
#include "transition_common.glsl"
// Matte transition: a grey mask picture (white shows the masked plate) decides per pixel between
// the two plates; without a usable mask one fallback value covers the whole canvas.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_planeA;
uniform sampler2D u_planeB;
uniform sampler2D u_matte;
uniform float u_progress;
uniform vec2 u_matteScale;
uniform int u_rightInFront;
uniform int u_useFallback;
uniform float u_matteFallback;

void main()
{
    vec2 uv = TexCoord;
    float m = u_useFallback != 0 ? u_matteFallback : texture(u_matte, (uv - 0.5) * u_matteScale + 0.5).r;
    vec4 a = kx_plate(u_planeA, uv);
    vec4 b = kx_plate(u_planeB, uv);
    vec4 masked = u_rightInFront != 0 ? b : a;
    vec4 other = u_rightInFront != 0 ? a : b;
    FragColor = mix(other, masked, m);
}
