#version 330 core
// Cutout stroke, drawn under the subject: rings and glows from the signed distance field of the
// final matte (positive outside, canvas pixels), or the matte itself shifted (Offset).
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D tex_matte;
uniform sampler2D tex_sdf;
uniform vec2 u_texScale;
uniform vec2 u_sdfUvScale;
uniform vec2 u_offsetUv;
uniform int u_usesSdf;
uniform int u_style;
uniform vec4 u_strokeRgba;
uniform float u_sizePx;
uniform float u_distancePx;
uniform float u_opacity;

const int kStyleSingleLayer = 1;
const int kStyleSolid = 3;
const int kStyleOffset = 5;
const int kStyleSolidGlowing = 6;
const int kStyleSingleLayerGlowing = 7;
const int kStyleGlowing = 8;

void main()
{
    float sd = u_usesSdf == 1 ? texture(tex_sdf, TexCoord / u_texScale * u_sdfUvScale).r : 0.0;
    float size = u_sizePx;
    float dist = u_distancePx;
    float c = 0.0;
    bool white = false;
    if (u_style == kStyleSingleLayer) {
        c = (size > 0.0 && sd < size) ? 1.0 : 0.0;
    } else if (u_style == kStyleSolid) {
        float reach = dist + size;
        if (dist > 0.0 && sd < dist)
            c = 0.0;
        else
            c = sd < reach ? 1.0 : 0.0;
    } else if (u_style == kStyleSolidGlowing) {
        float f = size / 5.0;
        if (f > 0.0) {
            float glowStart = dist - f;
            float whiteStart = glowStart + 2.0 * f;
            float whiteEnd = whiteStart + f;
            float glowEnd = whiteEnd + 2.0 * f;
            if (sd < whiteStart) {
                c = smoothstep(0.0, 1.0, (sd - glowStart) / (whiteStart - glowStart)) * 0.8;
            } else if (sd <= whiteEnd) {
                c = u_strokeRgba.a;
                white = true;
            } else if (sd < glowEnd) {
                c = smoothstep(0.0, 1.0, 1.0 - (sd - whiteEnd) / (glowEnd - whiteEnd)) * 0.8;
            }
        }
    } else if (u_style == kStyleSingleLayerGlowing) {
        float reach = dist + size;
        if (reach > 0.0) {
            float whiteEnd = size / 3.0;
            if (sd < whiteEnd) {
                c = u_strokeRgba.a;
                white = true;
            } else if (sd < reach && reach > whiteEnd) {
                c = smoothstep(0.0, 1.0, 1.0 - (sd - whiteEnd) / (reach - whiteEnd)) * 0.8;
            }
        }
    } else if (u_style == kStyleGlowing) {
        float reach = dist + size;
        if (reach > 0.0) {
            float a0 = smoothstep(0.0, 1.0, 1.0 - clamp(sd / reach, 0.0, 1.0)) * 0.8;
            float a1 = smoothstep(0.0, 1.0, 1.0 - clamp(sd / (reach * 0.5), 0.0, 1.0)) * 0.6;
            a1 = a1 * a1 * a1;
            c = clamp(a0 + a1, 0.0, 1.0);
        }
    } else if (u_style == kStyleOffset) {
        c = clamp(texture(tex_matte, TexCoord - u_offsetUv).r, 0.0, 1.0);
    }
    if (c <= 0.0) {
        FragColor = vec4(0.0);
        return;
    }
    if (white) {
        FragColor = vec4(c) * u_opacity;
        return;
    }
    float pa = u_strokeRgba.a * c;
    FragColor = vec4(u_strokeRgba.rgb * pa, pa) * u_opacity;
}
