#pragma once
// CPU reference of the colour decode and HDR tone mapping of the YUV picture programs, written
// from the same formulas in single precision.
#include <algorithm>
#include <array>
#include <cmath>

namespace kx::test {

using Rgb = std::array<float, 3>;

inline Rgb decodeYuv(float y, float u, float v, bool bt2020, bool fullRange)
{
    float ly, lu, lv;
    if (fullRange) {
        ly = y;
        lu = u - 0.5f;
        lv = v - 0.5f;
    } else {
        ly = (y - 16.f / 255.f) * (255.f / 219.f);
        lu = (u - 128.f / 255.f) * (255.f / 224.f);
        lv = (v - 128.f / 255.f) * (255.f / 224.f);
    }
    Rgb c = bt2020 ? Rgb { ly + 1.4746f * lv, ly - 0.1646f * lu - 0.5714f * lv, ly + 1.8814f * lu }
                   : Rgb { ly + 1.5748f * lv, ly - 0.1873f * lu - 0.4681f * lv, ly + 1.8556f * lu };
    for (float& x : c)
        x = std::clamp(x, 0.f, 1.f);
    return c;
}

inline float hableCore(float x)
{
    const float A = 0.15f, B = 0.50f, C = 0.10f, D = 0.20f, E = 0.02f, F = 0.30f;
    return (x * (x * A + C * B) + D * E) / (x * (x * A + B) + D * F) - E / F;
}

inline Rgb hableToneMap(const Rgb& c)
{
    const float m[3][3]
        = { { 1.6605f, -0.5876f, -0.0728f }, { -0.1246f, 1.1329f, -0.0083f }, { -0.0182f, -0.1006f, 1.1187f } };
    Rgb out;
    for (int r = 0; r < 3; ++r) {
        const float x = std::max(m[r][0] * c[0] + m[r][1] * c[1] + m[r][2] * c[2], 0.f);
        out[r] = hableCore(x) / hableCore(11.2f);
    }
    return out;
}

inline float pqEotf(float e)
{
    const float m1 = 1305.f / 8192.f, m2 = 2523.f / 32.f, c1 = 107.f / 128.f, c2 = 2413.f / 128.f, c3 = 2392.f / 128.f;
    const float p = std::pow(std::max(e, 0.f), 1.f / m2);
    return std::pow(std::max(p - c1, 0.f) / (c2 - c3 * p), 1.f / m1);
}

inline float hlgInverse(float e)
{
    const float a = 0.17883277f, b = 1.f - 4.f * a, c = 0.5f - a * std::log(4.f * a);
    return e < 0.5f ? e * e / 3.f : (std::exp((e - c) / a) + b) / 12.f;
}

// transfer: 0 SDR, 1 PQ, 2 HLG.
inline Rgb toneMap(const Rgb& rgb, int transfer)
{
    Rgb display;
    if (transfer == 1) {
        display = hableToneMap({ pqEotf(rgb[0]) * 100.f, pqEotf(rgb[1]) * 100.f, pqEotf(rgb[2]) * 100.f });
    } else if (transfer == 2) {
        const Rgb scene { hlgInverse(rgb[0]) * 12.f, hlgInverse(rgb[1]) * 12.f, hlgInverse(rgb[2]) * 12.f };
        const float ys = 2000.f * (0.2627f * scene[0] + 0.6780f * scene[1] + 0.0593f * scene[2]);
        const float gain = std::pow(ys, 0.2f) * 0.1f;
        display = hableToneMap({ scene[0] * gain, scene[1] * gain, scene[2] * gain });
    } else {
        return rgb;
    }
    for (float& x : display)
        x = std::pow(std::clamp(x, 0.f, 1.f), 1.f / 2.2f);
    return display;
}

} // namespace kx::test
