#version 330 core
// Magnifier cover: a decorative straight-alpha image over the lens, turning with it.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_coverTex;
uniform float u_opacity;

#include "picture_orientation.glsl"

void main()
{
    vec4 c = texture(u_coverTex, kx_orientUv(TexCoord));
    float alpha = c.a * u_opacity;
    FragColor = vec4(c.rgb * alpha, alpha);
}
