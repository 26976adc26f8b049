// Picture coordinate of the basic fx programs: mirror wrap of the enlarged quad, the clip's own
// rotation for effects drawn over the whole canvas, flips, straighten and crop. Returns false
// when the fragment lies outside a rotated clip.
uniform int u_flipX;
uniform int u_flipY;
uniform float u_rotRad;
uniform vec2 u_dstSize;
uniform vec2 u_unrotSize;
uniform vec2 u_rotPivot01;
uniform vec2 u_anchorPoint01;
uniform vec4 u_srcRect;
uniform float u_cropAngleRad;

float kx_mirrorWrap(float v)
{
    float r = mod(abs(v), 2.0);
    return r > 1.0 ? 2.0 - r : r;
}

bool kx_fxBasicUv(vec2 texCoord, vec2 texDims, out vec2 uv)
{
    uv = vec2(kx_mirrorWrap(texCoord.x), kx_mirrorWrap(texCoord.y));
    if (u_unrotSize.x > 0.0 && u_unrotSize.y > 0.0) {
        vec2 d = (uv - u_rotPivot01) * u_dstSize;
        float s = sin(-u_rotRad);
        float c = cos(-u_rotRad);
        uv = vec2(c * d.x - s * d.y, s * d.x + c * d.y) / u_unrotSize + u_anchorPoint01;
        if (uv.x < -0.001 || uv.x > 1.001 || uv.y < -0.001 || uv.y > 1.001)
            return false;
    }
    if (u_flipX != 0)
        uv.x = 1.0 - uv.x;
    if (u_flipY != 0)
        uv.y = 1.0 - uv.y;
    if (u_cropAngleRad != 0.0) {
        vec2 cropSize = max(u_srcRect.zw - u_srcRect.xy, vec2(1e-6));
        vec2 p = (u_srcRect.xy + cropSize * uv) * texDims;
        vec2 centre = 0.5 * texDims;
        vec2 d = p - centre;
        float s = -sin(u_cropAngleRad);
        float c = cos(u_cropAngleRad);
        vec2 r = centre + vec2(c * d.x - s * d.y, s * d.x + c * d.y);
        uv = (r / texDims - u_srcRect.xy) / cropSize;
    }
    uv = mix(u_srcRect.xy, u_srcRect.zw, uv);
    return true;
}
