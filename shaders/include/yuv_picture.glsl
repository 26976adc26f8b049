// Shared by the YUV picture programs, after color_transfer.glsl: the inputs from the picture
// vertex stage, the source colour uniforms and the decode of one raw (Y, U, V) sample.

in vec2 TexCoord;
in vec2 OrientedUv;
in vec2 PictureUv;
out vec4 FragColor;

uniform float u_opacity;
uniform int u_srcTransfer;
uniform int u_srcPrimaries;
uniform int u_srcRange;
uniform float u_masteringPeakNits;

// True outside the placed picture (the fragment is discarded).
bool kx_outsidePicture()
{
    return OrientedUv.x < 0.0 || OrientedUv.x > 1.0 || OrientedUv.y < 0.0 || OrientedUv.y > 1.0;
}

// Premultiplied output colour of a raw sample: decoded by the source primaries and range, tone
// mapped from the source transfer, times the opacity.
vec4 kx_pictureColour(vec3 raw)
{
    vec3 rgb = kx_yuvToRgbBySrcPrimaries(raw, u_srcPrimaries, u_srcRange != 0);
    rgb = kx_applyHdrToneMap(rgb, u_srcTransfer, 0.01, u_masteringPeakNits);
    return vec4(rgb * u_opacity, u_opacity);
}
