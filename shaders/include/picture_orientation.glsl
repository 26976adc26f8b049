// Placement of a picture inside its viewport, shared by the vertex stages of the picture
// programs (the magnifier programs call kx_orientUv alone, per fragment): layer rotation about a
// pivot, mirror flips, straightening about the texture centre and the source crop. Positions are
// in texture space with y pointing down, u and v in [0, 1].
// Every step is an affine map of the texture coordinate, so the vertex stage evaluates them at the
// corners and the fragment stage receives them interpolated: the same values as evaluating them
// per fragment, at a fraction of the cost on software renderers.

uniform int u_flipX;
uniform int u_flipY;
uniform float u_rotRad;
uniform vec2 u_dstSize;
uniform vec2 u_unrotSize;
uniform vec2 u_rotPivot01;
uniform vec2 u_anchorPoint01;
uniform vec4 u_srcRect;
uniform float u_cropAngleRad;

// Rotation and flips. A point outside [0, 1] on either axis lies outside the picture; the fragment
// stage discards it.
vec2 kx_orientUv(vec2 uv)
{
    if (u_rotRad != 0.0) {
        if (u_unrotSize.x > 0.0 && u_unrotSize.y > 0.0) {
            vec2 d = (uv - u_rotPivot01) * u_dstSize;
            float s = sin(-u_rotRad);
            float c = cos(-u_rotRad);
            uv = vec2(c * d.x - s * d.y, s * d.x + c * d.y) / u_unrotSize + u_anchorPoint01;
        } else {
            vec2 e = uv - 0.5;
            float s = sin(u_rotRad);
            float c = cos(u_rotRad);
            uv = vec2(c * e.x - s * e.y, s * e.x + c * e.y) + 0.5;
        }
    }
    if (u_flipX != 0)
        uv.x = 1.0 - uv.x;
    if (u_flipY != 0)
        uv.y = 1.0 - uv.y;
    return uv;
}

// Straighten (rotation about the texture centre, measured in texels of a texSize texture) and
// then the source crop rectangle (left, top, right, bottom).
vec2 kx_straightenAndCrop(vec2 uv, vec2 texSize)
{
    if (u_cropAngleRad != 0.0) {
        vec2 cropSize = max(u_srcRect.zw - u_srcRect.xy, vec2(1e-6));
        vec2 p = (u_srcRect.xy + cropSize * uv) * texSize;
        vec2 centre = texSize * 0.5;
        vec2 d = p - centre;
        float s = -sin(u_cropAngleRad);
        float c = cos(u_cropAngleRad);
        vec2 r = centre + vec2(c * d.x - s * d.y, s * d.x + c * d.y);
        uv = (r / texSize - u_srcRect.xy) / cropSize;
    }
    return u_srcRect.xy + (u_srcRect.zw - u_srcRect.xy) * uv;
}

// Texture coordinates of a picture corner: OrientedUv for the inside test, PictureUv to sample.
void kx_placePicture(vec2 texCoord, vec2 texSize, out vec2 orientedUv, out vec2 pictureUv)
{
    orientedUv = kx_orientUv(texCoord);
    pictureUv = kx_straightenAndCrop(orientedUv, texSize);
}
