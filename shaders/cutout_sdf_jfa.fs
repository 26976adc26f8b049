#version 330 core
// One jump-flooding pass: keeps the nearest seed among the texel's own and its eight neighbours
// u_step texels away (exact texel reads; positions are never interpolated).
out vec4 FragColor;

uniform sampler2D u_field;
uniform sampler2D u_matte;
uniform vec2 u_sdfSize;
uniform int u_step;

void main()
{
    ivec2 p = ivec2(floor(gl_FragCoord.xy));
    vec2 centre = vec2(p) + 0.5;
    ivec2 maxTexel = ivec2(u_sdfSize) - 1;
    vec2 best = texelFetch(u_field, p, 0).xy;
    float bestDist = best.x < -1.0e5 ? 1.0e30 : distance(best, centre);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0)
                continue;
            ivec2 q = clamp(p + ivec2(dx, dy) * u_step, ivec2(0), maxTexel);
            vec2 candidate = texelFetch(u_field, q, 0).xy;
            if (candidate.x < -1.0e5)
                continue;
            float d = distance(candidate, centre);
            if (d < bestDist) {
                best = candidate;
                bestDist = d;
            }
        }
    }
    FragColor = vec4(best, 0.0, 0.0);
}
