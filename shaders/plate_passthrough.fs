#version 330 core
// A baked plate (rows stored bottom first) drawn upright over the canvas.

in vec2 TexCoord;
out vec4 FragColor;

uniform sampler2D u_plate;

void main()
{
    FragColor = texture(u_plate, vec2(TexCoord.x, 1.0 - TexCoord.y));
}
