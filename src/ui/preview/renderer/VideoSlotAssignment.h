#pragma once

// Decoder slots and decode lanes of the preview's video layers, and the decode size of an overlay
// request. Slots and lanes stay with a layer across frames so decoders keep their position.

#include "core/playback/DecodeLanes.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {

// Slice uuid to decoder slot (0 main track, 1 and up overlays).
using VideoSlotMap = std::unordered_map<std::string, std::int64_t>;

// Keeps the slot of every listed uuid that has one at or above the first overlay slot (1 with a
// canvas base, else 0), drops the others, and gives each new listed uuid, in list order, the
// smallest free slot from there on.
void assignOverlaySlots(
    VideoSlotMap& slots, const std::vector<std::pair<std::string, std::string>>& listed, bool hasBase);

// The preview's decode lanes: lanes 0..2, the main-track file kept off lane 0.
inline constexpr int kPreviewHighestDecodeLane = 2;

struct DecodeSize {
    std::int32_t width = 0; // 0 = full size
    std::int32_t height = 0;
    bool operator==(const DecodeSize&) const = default;
};

// Decode size of an overlay request: the 360/540/720/1080 tier the layer's on-canvas height needs
// (canvas height x scale clamped to 0.05..1), when it is below the source height; else full size.
DecodeSize capOverlayDecodeSize(
    std::int32_t canvasHeight, double layerScale, std::int32_t sourceWidth, std::int32_t sourceHeight);

} // namespace kx
