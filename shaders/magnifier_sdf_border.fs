#version 330 core
// Magnifier "sdf" border: a stroke of constant width straddling the shape's outline, read from a
// baked signed distance field.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_sdfTex;
uniform float u_sdfNormalizeRangePx;
uniform float u_strokeHalfWidthPx;
uniform float u_sdfShapeScale;
uniform float u_sdfShapeOffset;
uniform vec4 u_borderColor;
uniform float u_opacity;

#include "picture_orientation.glsl"

void main()
{
    vec2 lensUv = kx_orientUv(TexCoord);
    if (lensUv.x < 0.0 || lensUv.x > 1.0 || lensUv.y < 0.0 || lensUv.y > 1.0) {
        FragColor = vec4(0.0);
        return;
    }
    vec2 sdfUv = lensUv * u_sdfShapeScale + u_sdfShapeOffset;
    float distance = (texture(u_sdfTex, sdfUv).r * 2.0 - 1.0) * u_sdfNormalizeRangePx;
    float coverage = 1.0 - smoothstep(u_strokeHalfWidthPx - 2.0, u_strokeHalfWidthPx + 2.0, abs(distance));
    float alpha = coverage * u_borderColor.a * u_opacity;
    FragColor = vec4(u_borderColor.rgb * alpha, alpha);
}
