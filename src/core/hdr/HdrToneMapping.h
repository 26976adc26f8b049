#pragma once
// HDR-to-SDR mapping of 8-bit RGB pixels that still carry PQ (SMPTE ST 2084) or HLG (ARIB STD-B67)
// code values in BT.2020 primaries. FFmpeg's scaler leaves such values untouched when it converts a
// 10-bit frame to RGB; these operations turn them into BT.709 display bytes in place, with lookup
// tables built once per process and a fixed filmic curve. Used for thumbnails, atlas cells and proxy
// frames (never for full-resolution pictures: callers map scaled pixels only).
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kx {

// FFmpeg's transfer characteristic numbers that are mapped (AVCOL_TRC_SMPTE2084, AVCOL_TRC_ARIB_STD_B67).
inline constexpr int kTransferPq = 16;
inline constexpr int kTransferHlg = 18;

struct PqToneMapTables {
    std::array<float, 256> pqLinear {}; // code value -> linear light, 1.0 = 100 cd/m2, 100 = 10000 cd/m2
    std::array<float, 256> hlgLinear {}; // code value -> scene linear light, 0..12
    std::array<std::uint8_t, 4096> output {}; // sqrt(linear / 11.2) x 4095 -> display byte
    std::array<float, 4096> hlgGain {}; // sqrt(Y / 24000) x 4095 -> HLG system gain
};

// The tables, built on the first call from any thread (concurrent first callers wait for the one
// construction) and never changed afterwards.
const PqToneMapTables& pqToneMapTables();

// One linear-light channel value (BT.709 primaries) to its display byte through the output table.
inline std::uint8_t toneMapOutputByte(const PqToneMapTables& t, float linear)
{
    const float v = (linear > 0.0f ? linear : 0.0f) * 0.08928572f; // 1 / 11.2
    const float s = std::sqrt(v) * 4095.0f + 0.5f;
    const int index = s >= 4095.0f ? 4095 : static_cast<int>(s);
    return t.output[static_cast<std::size_t>(index)];
}

// Linear BT.2020 RGB to BT.709 (ITU-R BT.2087 matrix, four decimals) and on to display bytes.
inline void toneMapLinearToBytes(
    const PqToneMapTables& t, float r, float g, float b, std::uint8_t& outR, std::uint8_t& outG, std::uint8_t& outB)
{
    const float r709 = 1.6605f * r - 0.5876f * g - 0.0728f * b;
    const float g709 = -0.1246f * r + 1.1329f * g - 0.0083f * b;
    const float b709 = -0.0182f * r - 0.1006f * g + 1.1187f * b;
    outR = toneMapOutputByte(t, r709);
    outG = toneMapOutputByte(t, g709);
    outB = toneMapOutputByte(t, b709);
}

// The PQ step for one pixel, for callers that run it inside their own pixel loops.
inline void toneMapPqPixel(const PqToneMapTables& t, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b)
{
    toneMapLinearToBytes(t, t.pqLinear[r], t.pqLinear[g], t.pqLinear[b], r, g, b);
}

// In place over `pixels` pixels of `stride` bytes each, R, G and B at the given byte offsets: the PQ
// step for transfer 16, the HLG step for 18, nothing for any other transfer or a null buffer.
// Interleaved RGB24 passes stride 3 and offsets 0, 1, 2; BGRA passes stride 4 and offsets 2, 1, 0.
void toneMapHdrRow(std::uint8_t* bytes, std::int64_t pixels, int stride, int offR, int offG, int offB, int transfer);

// The HLG step (system gain from the BT.2020 luminance, then the PQ step's matrix and output curve).
void toneMapHlgRow(std::uint8_t* bytes, std::int64_t pixels, int stride, int offR, int offG, int offB);

} // namespace kx
