#version 330 core
// Composites a baked plate over a captured backdrop with one of the sixteen blend modes: blend on
// straight colour, then simple alpha compositing, written out premultiplied. Where the plate is
// transparent the backdrop comes out unchanged, so the pass may cover the whole canvas.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_backdrop;
uniform sampler2D u_plate;
uniform int u_blendMode;
uniform vec2 u_backdropTexScale;

#include "w3c_blend.glsl"

void main()
{
    vec2 uv = vec2(TexCoord.x, 1.0 - TexCoord.y);
    vec4 backdrop = texture(u_backdrop, uv * u_backdropTexScale);
    vec4 plate = texture(u_plate, uv);
    float alphaB = backdrop.a;
    float alphaS = plate.a;
    vec3 cb = alphaB > 0.0001 ? backdrop.rgb / alphaB : vec3(0.0);
    vec3 cs = alphaS > 0.0001 ? plate.rgb / alphaS : vec3(0.0);
    vec3 b = blendColor(u_blendMode, cb, cs);
    vec3 colour = alphaS * (1.0 - alphaB) * cs + alphaS * alphaB * b + (1.0 - alphaS) * alphaB * cb;
    FragColor = vec4(colour, alphaS + alphaB * (1.0 - alphaS));
}
