#version 330 core
// Full-viewport quad for the picture programs. u_quadOffsetScale (ox, oy, sx, sy) moves the quad
// onto a sub-pixel rectangle: a corner at p lands on p + (ox, oy) + (sx, sy) * (p + 1) / 2, so
// (0, 0, 0, 0) leaves the quad covering the viewport.
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoord;

uniform vec4 u_quadOffsetScale;

out vec2 TexCoord;

void main()
{
    vec2 p = aPos + u_quadOffsetScale.xy + u_quadOffsetScale.zw * (aPos + 1.0) * 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
    TexCoord = aTexCoord;
}
