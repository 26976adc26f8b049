// Orientation of a lens (magnifier shape, border and cover) inside its destination rectangle:
// rotation about a pivot, then mirror flips. Gives the position in the lens's own unrotated frame.

uniform int u_flipX;
uniform int u_flipY;
uniform float u_rotRad;
uniform vec2 u_dstSize;
uniform vec2 u_unrotSize;
uniform vec2 u_rotPivot01;
uniform vec2 u_anchorPoint01;

vec2 applyOrient(vec2 p)
{
    if (u_rotRad != 0.0) {
        if (u_unrotSize.x > 0.0 && u_unrotSize.y > 0.0) {
            vec2 d = (p - u_rotPivot01) * u_dstSize;
            float s = sin(-u_rotRad);
            float c = cos(-u_rotRad);
            p = vec2(c * d.x - s * d.y, s * d.x + c * d.y) / u_unrotSize + u_anchorPoint01;
        } else {
            vec2 e = p - 0.5;
            float s = sin(u_rotRad);
            float c = cos(u_rotRad);
            p = vec2(c * e.x - s * e.y, s * e.x + c * e.y) + 0.5;
        }
    }
    if (u_flipX != 0)
        p.x = 1.0 - p.x;
    if (u_flipY != 0)
        p.y = 1.0 - p.y;
    return p;
}
