// Colour decode of YUV samples and HDR (PQ, HLG) tone mapping to SDR display RGB.
// All functions are pure per-pixel maths in single precision with no uniforms of their own.

const float KX_HLG_A = 0.17883277;
const float KX_HLG_B = 1.0 - 4.0 * KX_HLG_A;
const float KX_HLG_C = 0.5 - KX_HLG_A * log(4.0 * KX_HLG_A);

const float KX_PQ_M1 = 1305.0 / 8192.0;
const float KX_PQ_M2 = 2523.0 / 32.0;
const float KX_PQ_C1 = 107.0 / 128.0;
const float KX_PQ_C2 = 2413.0 / 128.0;
const float KX_PQ_C3 = 2392.0 / 128.0;

const vec3 KX_BT2020_LUMA = vec3(0.2627, 0.6780, 0.0593);

// BT.2020 to BT.709 in linear light. GLSL fills matrices column by column, so the rows of the
// conversion are written here as columns of the literal, transposed back by the constructor.
const mat3 KX_BT2020_TO_BT709 = mat3(
    1.6605, -0.1246, -0.0182,
    -0.5876, 1.1329, -0.1006,
    -0.0728, -0.0083, 1.1187);

vec3 kx_unpackRange(vec3 raw, bool fullRange)
{
    if (fullRange)
        return vec3(raw.x, raw.y - 0.5, raw.z - 0.5);
    return vec3((raw.x - 16.0 / 255.0) * (255.0 / 219.0), (raw.y - 128.0 / 255.0) * (255.0 / 224.0),
        (raw.z - 128.0 / 255.0) * (255.0 / 224.0));
}

vec3 kx_yuvToRgbRangeAware(vec3 raw, bool fullRange)
{
    vec3 c = kx_unpackRange(raw, fullRange);
    vec3 rgb = vec3(c.x + 1.5748 * c.z, c.x - 0.1873 * c.y - 0.4681 * c.z, c.x + 1.8556 * c.y);
    return clamp(rgb, 0.0, 1.0);
}

vec3 kx_yuvToRgb(vec3 raw)
{
    return kx_yuvToRgbRangeAware(raw, false);
}

vec3 kx_yuvToRgbBt2020RangeAware(vec3 raw, bool fullRange)
{
    vec3 c = kx_unpackRange(raw, fullRange);
    vec3 rgb = vec3(c.x + 1.4746 * c.z, c.x - 0.1646 * c.y - 0.5714 * c.z, c.x + 1.8814 * c.y);
    return clamp(rgb, 0.0, 1.0);
}

vec3 kx_yuvToRgbBySrcPrimaries(vec3 raw, int primaries, bool fullRange)
{
    if (primaries == 1)
        return kx_yuvToRgbBt2020RangeAware(raw, fullRange);
    return kx_yuvToRgbRangeAware(raw, fullRange);
}

float kx_hlgInverse(float e)
{
    if (e < 0.5)
        return e * e / 3.0;
    return (exp((e - KX_HLG_C) / KX_HLG_A) + KX_HLG_B) / 12.0;
}

vec3 kx_hlgEotf(vec3 signal)
{
    return vec3(kx_hlgInverse(signal.r), kx_hlgInverse(signal.g), kx_hlgInverse(signal.b));
}

vec3 kx_pqEotf(vec3 signal)
{
    vec3 p = pow(max(signal, vec3(0.0)), vec3(1.0 / KX_PQ_M2));
    return pow(max(p - KX_PQ_C1, vec3(0.0)) / (KX_PQ_C2 - KX_PQ_C3 * p), vec3(1.0 / KX_PQ_M1));
}

float kx_hableCore(float x)
{
    const float A = 0.15;
    const float B = 0.50;
    const float C = 0.10;
    const float D = 0.20;
    const float E = 0.02;
    const float F = 0.30;
    return (x * (x * A + C * B) + D * E) / (x * (x * A + B) + D * F) - E / F;
}

vec3 kx_hableToneMap(vec3 rgb2020)
{
    vec3 x = max(KX_BT2020_TO_BT709 * rgb2020, vec3(0.0));
    return vec3(kx_hableCore(x.r), kx_hableCore(x.g), kx_hableCore(x.b)) / kx_hableCore(11.2);
}

vec3 kx_tonemapHlgToSdr(vec3 signal)
{
    vec3 scene = kx_hlgEotf(signal) * 12.0;
    float ys = 2000.0 * dot(scene, KX_BT2020_LUMA);
    return kx_hableToneMap(scene * pow(ys, 0.2) * 0.1);
}

vec3 kx_tonemapPqToSdr(vec3 signal, float sdrWhite, float masteringPeakNits)
{
    return kx_hableToneMap(kx_pqEotf(signal) * 100.0);
}

vec3 kx_displayGammaEncode(vec3 c)
{
    return pow(clamp(c, 0.0, 1.0), vec3(1.0 / 2.2));
}

vec3 kx_applyHdrToneMap(vec3 rgb, int srcTransfer, float sdrWhite, float masteringPeakNits)
{
    vec3 display;
    if (srcTransfer == 2)
        display = kx_tonemapHlgToSdr(rgb);
    else if (srcTransfer == 1)
        display = kx_tonemapPqToSdr(rgb, sdrWhite, masteringPeakNits);
    else
        return rgb;
    return kx_displayGammaEncode(display);
}
