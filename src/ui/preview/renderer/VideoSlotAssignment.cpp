#include "ui/preview/renderer/VideoSlotAssignment.h"

#include <algorithm>
#include <unordered_set>

namespace kx {

void assignOverlaySlots(
    VideoSlotMap& slots, const std::vector<std::pair<std::string, std::string>>& listed, bool hasBase)
{
    const std::int64_t first = hasBase ? 1 : 0;
    std::unordered_set<std::string> listedUuids;
    for (const auto& entry : listed)
        listedUuids.insert(entry.first);
    std::erase_if(slots, [&](const auto& kv) { return !listedUuids.contains(kv.first) || kv.second < first; });

    std::unordered_set<std::int64_t> used;
    for (const auto& kv : slots)
        used.insert(kv.second);
    for (const auto& entry : listed) {
        if (slots.contains(entry.first))
            continue;
        std::int64_t slot = first;
        while (used.contains(slot))
            ++slot;
        slots.emplace(entry.first, slot);
        used.insert(slot);
    }
}

DecodeSize capOverlayDecodeSize(
    std::int32_t canvasHeight, double layerScale, std::int32_t sourceWidth, std::int32_t sourceHeight)
{
    const std::int32_t h = canvasHeight < 1 ? 1080 : canvasHeight;
    const double scale = std::clamp(layerScale, 0.05, 1.0);
    const auto needed = static_cast<std::int32_t>(h * scale);
    std::int32_t tier = 1080;
    for (const std::int32_t t : { 360, 540, 720, 1080 }) {
        if (t >= needed) {
            tier = t;
            break;
        }
    }
    const std::int32_t srcH = sourceHeight > 0 ? sourceHeight : h;
    const std::int32_t srcW = sourceWidth > 0 ? sourceWidth : static_cast<std::int32_t>(std::int64_t { h } * 16 / 9);
    if (tier >= srcH)
        return {};
    return { static_cast<std::int32_t>(std::int64_t { srcW } * tier / srcH), tier };
}

} // namespace kx
