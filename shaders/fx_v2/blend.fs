#version 330 core
// Composites a layer (plate) over the layers below (backdrop) with one of the blend modes; where
// the plate is transparent the backdrop passes through unchanged.
in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_backdrop;
uniform sampler2D u_plate;
uniform int u_blendMode;
uniform vec2 u_texScale;

#include "w3c_blend.glsl"

void main()
{
    vec2 uv = vec2(TexCoord.x, 1.0 - TexCoord.y) * u_texScale;
    vec4 backdrop = texture(u_backdrop, uv);
    vec4 plate = texture(u_plate, uv);
    float ab = backdrop.a;
    float as = plate.a;
    vec3 cb = ab > 0.0001 ? backdrop.rgb / ab : vec3(0.0);
    vec3 cs = as > 0.0001 ? plate.rgb / as : vec3(0.0);
    vec3 b = blendColor(u_blendMode, cb, cs);
    vec3 co = as * (1.0 - ab) * cs + as * ab * b + (1.0 - as) * ab * cb;
    FragColor = vec4(co, as + ab * (1.0 - as));
}
