#include "core/hdr/HdrToneMapping.h"

#include <algorithm>

namespace kx {
namespace {

// The HLG inverse OETF's c = 0.5 - a x ln(4a), worked out once at program start.
const float kHlgC = 0.5f - 0.17883277f * std::log(0.7153311f);

// Filmic (Hable) curve with its usual shoulder and toe constants folded in.
float filmic(float x)
{
    return ((0.15f * x + 0.05f) * x + 0.004f) / ((0.15f * x + 0.5f) * x + 0.06f) - 0.06666666f;
}

void buildTables(PqToneMapTables& t)
{
    for (int i = 0; i < 256; ++i) {
        const float c = static_cast<float>(i) / 255.0f;

        // PQ EOTF (BT.2100 m1, m2, c1, c2, c3), scaled so that 1.0 is 100 cd/m2.
        const float d = std::pow(std::max(c, 0.0f), 0.012683313f);
        const float v = std::pow(std::max(d - 0.8359375f, 0.0f) / (18.8515625f - 18.6875f * d), 6.2773948f);
        t.pqLinear[static_cast<std::size_t>(i)] = 100.0f * v;

        // HLG inverse OETF, scene light in 0..12.
        const float e = c <= 0.5f ? c * c / 3.0f : (std::exp((c - kHlgC) / 0.17883277f) + 0.28466892f) / 12.0f;
        t.hlgLinear[static_cast<std::size_t>(i)] = 12.0f * e;
    }
    const float white = filmic(11.2f); // 0.72512937: 11.2 maps to white
    for (int i = 0; i < 4096; ++i) {
        const float c = static_cast<float>(i) / 4095.0f;
        const float x = 11.2f * c * c;
        const float v = std::clamp(filmic(x) / white, 0.0f, 1.0f);
        t.output[static_cast<std::size_t>(i)]
            = static_cast<std::uint8_t>(std::lroundf(std::pow(v, 0.45454544f) * 255.0f));
        t.hlgGain[static_cast<std::size_t>(i)] = std::pow(24000.0f * c * c, 0.2f) * 0.1f;
    }
}

} // namespace

const PqToneMapTables& pqToneMapTables()
{
    // Function-local static: C++ guarantees one construction, with concurrent first callers waiting.
    static const PqToneMapTables tables = [] {
        PqToneMapTables t;
        buildTables(t);
        return t;
    }();
    return tables;
}

void toneMapHlgRow(std::uint8_t* bytes, std::int64_t pixels, int stride, int offR, int offG, int offB)
{
    if (!bytes || pixels <= 0) {
        return;
    }
    const PqToneMapTables& t = pqToneMapTables();
    for (std::int64_t i = 0; i < pixels; ++i) {
        std::uint8_t* p = bytes + i * stride;
        const float r = t.hlgLinear[p[offR]];
        const float g = t.hlgLinear[p[offG]];
        const float b = t.hlgLinear[p[offB]];
        const float y = (0.2627f * r + 0.678f * g + 0.0593f * b) * 2000.0f; // BT.2020 luma, in cd/m2
        const float s = std::sqrt(std::max(y, 0.0f) / 24000.0f) * 4095.0f;
        const int idx = std::min(static_cast<int>(s), 4094);
        const float f = std::min(1.0f, s - static_cast<float>(idx));
        const float g0 = t.hlgGain[static_cast<std::size_t>(idx)];
        const float gain = g0 + f * (t.hlgGain[static_cast<std::size_t>(idx) + 1] - g0);
        toneMapLinearToBytes(t, r * gain, g * gain, b * gain, p[offR], p[offG], p[offB]);
    }
}

void toneMapHdrRow(std::uint8_t* bytes, std::int64_t pixels, int stride, int offR, int offG, int offB, int transfer)
{
    if (!bytes) {
        return;
    }
    if (transfer == kTransferHlg) {
        toneMapHlgRow(bytes, pixels, stride, offR, offG, offB);
        return;
    }
    if (transfer != kTransferPq) {
        return;
    }
    const PqToneMapTables& t = pqToneMapTables();
    for (std::int64_t i = 0; i < pixels; ++i) {
        std::uint8_t* p = bytes + i * stride;
        toneMapPqPixel(t, p[offR], p[offG], p[offB]);
    }
}

} // namespace kx
