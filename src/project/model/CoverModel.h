#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kx {

enum class CoverType : std::int32_t {
    Normal = 0,
    Timeline = 1, // a frame of the timeline
    Photo = 2, // a chosen image
};

// The project's cover (held by the project brief and the page meta).
struct CoverModel {
    CoverType type = CoverType::Normal;
    std::int64_t timestampUs = 0;
    std::map<std::int32_t, std::string> typeFilenameMap; // cover type -> file name
    std::string anchorSliceUuid;
    std::int64_t anchorOffsetUs = 0;

    bool operator==(const CoverModel&) const = default;
};

} // namespace kx
