#version 330 core
// Image and mask kernels: an overlay picture placed over the content rectangle (fitted, stretched
// or nine-patch resized), replacing the picture's colour (image) or cutting it out (mask).
in vec2 TexCoord;
out vec4 FragColor;

#include "fx_v2_source.glsl"

uniform sampler2D u_overlay;
uniform int u_mode;
uniform vec2 u_overlayScale;
uniform vec2 u_overlayAnchor;
uniform vec2 u_overlayTranslation;
uniform int u_fitMode;
uniform vec4 u_contentRect;
uniform vec2 u_overlayAspect;
uniform vec4 u_resize;
uniform vec2 u_resizeValid;

float ninePatch(float o, float start, float end, float k)
{
    float head = start * k;
    float tail = (1.0 - end) * k;
    float shrink = min(1.0, 1.0 / max(head + tail, 1e-4));
    float headS = head * shrink;
    float tailS = tail * shrink;
    if (o < headS)
        return headS <= 1e-4 ? -1.0 : (o / headS) * start;
    if (o > 1.0 - tailS)
        return tailS <= 1e-4 ? 2.0 : end + (o - (1.0 - tailS)) / tailS * (1.0 - end);
    return start + (end - start) * (o - headS) / max(1.0 - headS - tailS, 1e-4);
}

void main()
{
    vec2 uv = vec2(TexCoord.x, 1.0 - TexCoord.y);
    vec4 base = src(uv);
    vec2 uvContent = (uv - u_contentRect.xy) / max(u_contentRect.zw, vec2(1e-4));
    vec2 o = u_overlayAnchor + (uvContent - u_overlayTranslation - u_overlayAnchor) / max(u_overlayScale, vec2(1e-4));
    if (u_fitMode == 1 || u_fitMode == 2) {
        vec2 s = vec2(1.0 / max(u_overlayAspect.x, 1e-4), 1.0 / max(u_overlayAspect.y, 1e-4));
        float fitScale = u_fitMode == 1 ? min(s.x, s.y) : max(s.x, s.y);
        vec2 displayed = u_overlayAspect * fitScale;
        o = (o - (1.0 - displayed) / 2.0) / max(displayed, vec2(1e-4));
    }
    if (u_resizeValid.x > 0.5)
        o.x = ninePatch(o.x, u_resize.x, u_resize.y, u_overlayAspect.x);
    if (u_resizeValid.y > 0.5)
        o.y = ninePatch(o.y, u_resize.z, u_resize.w, u_overlayAspect.y);
    vec4 overlay = vec4(0.0);
    if (o.x >= 0.0 && o.x <= 1.0 && o.y >= 0.0 && o.y <= 1.0)
        overlay = texture(u_overlay, vec2(o.x, 1.0 - o.y));
    FragColor = u_mode == 1 ? base * overlay.a : overlay * base.a;
}
