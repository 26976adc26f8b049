#version 330 core
// Quad of the basic fx picture programs. The quad and its texture coordinate are enlarged three
// times about their centres so that the transformed quad still covers the whole viewport when the
// effect moves the picture's centre away; inside the visible area the mapping is unchanged.
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoord;

uniform mat4 transformMatrix;
uniform mat4 orthographicMatrix;
uniform float hwRatio;

out vec2 TexCoord;

const float kOversize = 3.0;

void main()
{
    vec2 p = aPos * kOversize;
    gl_Position = transformMatrix * vec4(p.x, p.y * hwRatio, 0.0, 1.0) * orthographicMatrix;
    TexCoord = (aTexCoord - 0.5) * kOversize + 0.5;
}
