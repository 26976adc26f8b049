#version 330 core
// Zoom chain, pass 4: a swirl about the centre measured in pixels, so it stays circular on a
// non-square viewport.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_input;
uniform vec2 u_center;
uniform float u_radius; // pixels
uniform float u_slabbyRadian;
uniform vec2 u_realSize; // pixels

void main()
{
    vec2 p = TexCoord; // picture space, v down; the scratch is read at (u, 1 - v)
    if (abs(u_slabbyRadian) < 0.0001 || u_radius < 0.0001) {
        FragColor = texture(u_input, vec2(p.x, 1.0 - p.y));
        return;
    }
    vec2 o = (p - u_center) * u_realSize;
    float d = length(o);
    if (d < 0.001) {
        FragColor = texture(u_input, vec2(p.x, 1.0 - p.y));
        return;
    }
    float a = atan(o.y, o.x) + u_slabbyRadian * pow(d / u_radius, 1.5);
    vec2 q = u_center + d * vec2(cos(a), sin(a)) / u_realSize;
    q = clamp(q, 0.0, 1.0);
    FragColor = texture(u_input, vec2(q.x, 1.0 - q.y));
}
