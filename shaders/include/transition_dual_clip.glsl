// Planes and orientation of clips A and B of a two-clip transition program.
// Include transition_common.glsl first.

uniform sampler2D tex_aY;
uniform sampler2D tex_aU;
uniform sampler2D tex_aV;
uniform sampler2D tex_bY;
uniform sampler2D tex_bU;
uniform sampler2D tex_bV;
uniform int u_aFlipX;
uniform int u_aFlipY;
uniform int u_bFlipX;
uniform int u_bFlipY;
uniform float u_aRotRad;
uniform float u_bRotRad;

vec2 kx_orientA(vec2 p)
{
    return kx_orient(p, u_aRotRad, u_aFlipX, u_aFlipY);
}

vec2 kx_orientB(vec2 p)
{
    return kx_orient(p, u_bRotRad, u_bFlipX, u_bFlipY);
}

// Samples at already oriented points.
vec3 kx_clipA(vec2 q) { return kx_planesOrBlack(tex_aY, tex_aU, tex_aV, q); }
vec3 kx_clipB(vec2 q) { return kx_planesOrBlack(tex_bY, tex_bU, tex_bV, q); }
vec3 kx_clipAClamped(vec2 q) { return kx_planesClamped(tex_aY, tex_aU, tex_aV, q); }
vec3 kx_clipBClamped(vec2 q) { return kx_planesClamped(tex_bY, tex_bU, tex_bV, q); }
