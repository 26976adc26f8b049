#version 330 core
// Distance field seeding: texels on either side of the matte's 0.5 edge hold their own centre,
// all others are empty.
out vec4 FragColor;

uniform sampler2D u_field;
uniform sampler2D u_matte;
uniform vec2 u_sdfSize;
uniform vec2 u_matteUvScale;

const float kNoSeed = -1.0e6;

bool inside(vec2 t)
{
    return texture(u_matte, t / u_sdfSize * u_matteUvScale).r >= 0.5;
}

void main()
{
    vec2 centre = floor(gl_FragCoord.xy) + 0.5;
    bool here = inside(centre);
    bool edge = inside(centre + vec2(1.0, 0.0)) != here || inside(centre - vec2(1.0, 0.0)) != here
        || inside(centre + vec2(0.0, 1.0)) != here || inside(centre - vec2(0.0, 1.0)) != here;
    FragColor = edge ? vec4(centre, 0.0, 0.0) : vec4(kNoSeed, kNoSeed, 0.0, 0.0);
}
