#version 330 core
// Gamma, contrast, saturation and per-channel gains on straight colour.
in vec2 TexCoord;
out vec4 FragColor;

#include "fx_v2_source.glsl"

uniform float u_gamma;
uniform float u_contrast;
uniform float u_saturation;
uniform vec3 u_gain;

void main()
{
    vec4 c = src(vec2(TexCoord.x, 1.0 - TexCoord.y));
    if (c.a <= 0.0) {
        FragColor = c;
        return;
    }
    vec3 rgb = c.rgb / c.a;
    rgb = pow(rgb, vec3(1.0 / u_gamma));
    float luma = dot(vec3(0.2125, 0.7154, 0.0721), rgb);
    rgb = mix(vec3(0.5), mix(vec3(luma), rgb, u_saturation), u_contrast);
    rgb *= u_gain;
    FragColor = vec4(rgb * c.a, c.a);
}
