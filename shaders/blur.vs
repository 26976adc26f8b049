#version 330 core
// Vertex stage of every per-clip stage program (blur, chroma key, filter, cutout). The shared
// quad gives texture coordinate (0, 0) at the top left of the viewport; flipping V makes a
// scratch rendered bottom-up appear upright, and u_texScale keeps sampling inside the filled
// part of a scratch that is larger than its content.
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoord;

uniform vec2 u_texScale;

out vec2 TexCoord;

void main()
{
    gl_Position = vec4(aPos, 0.0, 1.0);
    TexCoord = vec2(aTexCoord.x, 1.0 - aTexCoord.y) * u_texScale;
}
