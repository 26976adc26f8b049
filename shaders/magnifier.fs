#version 330 core
// Magnifier lens: the captured canvas under the lens, enlarged about the lens centre, cut out by
// the shape's mask, optionally over a slightly larger copy of the shape in the border colour.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_backdrop;
uniform sampler2D u_maskTex;
uniform vec2 u_texScale;
uniform float u_zoomScale;
uniform float u_opacity;
uniform int u_useMaskTex;
uniform int u_useZoomBorder;
uniform vec4 u_borderColor;
uniform float u_borderScaleRatio;

#include "picture_orientation.glsl"

void main()
{
    vec2 lensUv = kx_orientUv(TexCoord);
    vec2 uv01 = (TexCoord - 0.5) / u_zoomScale + 0.5;
    vec4 backdrop = texture(u_backdrop, vec2(uv01.x, 1.0 - uv01.y) * u_texScale);
    float shape = u_useMaskTex == 1 ? texture(u_maskTex, lensUv).a : 1.0;
    float a = shape * backdrop.a;
    vec3 rgb = backdrop.rgb;
    float outA = a;
    vec3 outRgb = rgb;
    if (u_useZoomBorder == 1) {
        vec2 borderUv = (lensUv - 0.5) / u_borderScaleRatio + 0.5;
        float borderA = texture(u_maskTex, borderUv).a * u_borderColor.a;
        outA = a + borderA * (1.0 - a);
        outRgb = outA > 0.0 ? (rgb * a + u_borderColor.rgb * borderA * (1.0 - a)) / outA : vec3(0.0);
    }
    float alpha = outA * u_opacity;
    FragColor = vec4(outRgb * alpha, alpha);
}
