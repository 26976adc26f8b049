#version 330 core
// Zoom chain, pass 2: the red channel taken from a shifted point.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_input;
uniform vec2 u_direction; // texture units, picture space (v down)

void main()
{
    vec2 p = TexCoord;
    vec4 c = texture(u_input, vec2(p.x, 1.0 - p.y));
    vec2 q = clamp(p + u_direction, 0.0, 1.0);
    c.r = texture(u_input, vec2(q.x, 1.0 - q.y)).r;
    FragColor = c;
}
