#version 330 core
// Full-viewport quad of the fx v2 kernels; TexCoord (0, 0) is the top-left corner.
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoord;

out vec2 TexCoord;

void main()
{
    gl_Position = vec4(aPos, 0.0, 1.0);
    TexCoord = aTexCoord;
}
