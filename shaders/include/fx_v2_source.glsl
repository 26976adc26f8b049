// Source of an fx v2 kernel. The scratch stores row 0 at the bottom; only its filled part
// (u_texScale) is read.
uniform sampler2D u_src;
uniform vec2 u_texScale;

vec4 src(vec2 p)
{
    return texture(u_src, p * u_texScale);
}
