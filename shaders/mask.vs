#version 330 core
// Full-viewport quad of the mask composite. TexCoord runs bottom-up over the destination
// rectangle (the mask geometry); ContentTexCoord is the filled part of the scratch.
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoord;

uniform vec2 u_texScale;

out vec2 TexCoord;
out vec2 ContentTexCoord;

void main()
{
    gl_Position = vec4(aPos, 0.0, 1.0);
    TexCoord = vec2(aTexCoord.x, 1.0 - aTexCoord.y);
    ContentTexCoord = TexCoord * u_texScale;
}
