#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Byte-level helpers for two-layer HEVC streams whose second layer (nuh_layer_id 1) carries an
// alpha channel. FFmpeg's HEVC decoder only decodes the base layer, so the decoder splits the
// configuration record and every packet into two single-layer streams and decodes both.

namespace kx {

// Result of splitting a two-layer hvcC record into two single-layer records.
struct HevcAlphaSplit {
    int nalLengthSize = 4;
    std::vector<std::uint8_t> baseConfig;
    std::vector<std::uint8_t> alphaConfig;
};

// The layer id of an HEVC NAL unit from its two header bytes.
inline int hevcNalLayerId(const std::uint8_t* nal)
{
    return ((nal[0] & 0x01) << 5) | (nal[1] >> 3);
}

// True when `hvcc` is a Main-profile hvcC whose first VPS declares more than one layer.
// A record that is too short, of another version or profile, or whose arrays run past the end
// counts as single-layer.
bool hvccDeclaresMultipleLayers(const std::uint8_t* hvcc, std::size_t size);

// Splits a two-layer hvcC into a base-layer and an alpha-layer record. Nothing when the record
// is malformed, has no arrays or carries no alpha-layer SPS.
std::optional<HevcAlphaSplit> splitHevcAlphaConfig(const std::uint8_t* hvcc, std::size_t size);

// Splits one length-prefixed access unit into its base-layer bytes and its alpha-layer bytes
// (alpha units rewritten to layer id 0, temporal id kept). False when the prefix size is not 1..4,
// the packet is empty, a prefix or unit runs past the end, a unit is shorter than 2 bytes, or the
// base layer gets no unit.
bool splitHevcAlphaPacket(const std::uint8_t* data, std::size_t size, int nalLengthSize,
    std::vector<std::uint8_t>& baseOut, std::vector<std::uint8_t>& alphaOut);

} // namespace kx
