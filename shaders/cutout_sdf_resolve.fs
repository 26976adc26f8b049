#version 330 core
// Distance field resolve: the distance to the nearest seed in canvas pixels, saturated at the
// stroke's reach, negative inside the matte.
out vec4 FragColor;

uniform sampler2D u_field;
uniform sampler2D u_matte;
uniform vec2 u_sdfSize;
uniform vec2 u_matteUvScale;
uniform float u_pxPerTexel;
uniform float u_maxDistPx;

void main()
{
    ivec2 p = ivec2(floor(gl_FragCoord.xy));
    vec2 centre = vec2(p) + 0.5;
    vec2 nearest = texelFetch(u_field, p, 0).xy;
    float d = nearest.x < -1.0e5 ? u_maxDistPx : min(distance(centre, nearest) * u_pxPerTexel, u_maxDistPx);
    bool inside = texture(u_matte, centre / u_sdfSize * u_matteUvScale).r >= 0.5;
    FragColor = vec4(inside ? -d : d, 0.0, 0.0, 0.0);
}
