#version 330 core
// Blurred mosaic: the blurred capture inside the optional shape mask.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_blurred;
uniform sampler2D u_maskTex;
uniform vec2 u_texScale;
uniform vec2 u_dstSizePx;
uniform float u_opacity;
uniform int u_useMaskTex;

void main()
{
    vec4 colour = texture(u_blurred, vec2(TexCoord.x, 1.0 - TexCoord.y) * u_texScale);
    float shape = u_useMaskTex == 1 ? texture(u_maskTex, TexCoord).a : 1.0;
    float alpha = shape * u_opacity;
    FragColor = vec4(colour.rgb * alpha, colour.a * alpha);
}
