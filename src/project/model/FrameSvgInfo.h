#pragma once

#include <cstdint>
#include <string>

namespace kx {

// Frame image placed around a slice.
struct FrameSvgInfo {
    bool valid = false; // see updateValidity()
    std::int64_t createTimeMs = 0;
    std::string identifier;
    std::string imagePath;
    std::int32_t ratioWidth = 0;
    std::int32_t ratioHeight = 0;
    std::int32_t resourceLibraryType = 3001;

    // A frame image is usable only with an identifier and a positive aspect ratio.
    bool computeValidity() const { return !identifier.empty() && ratioWidth > 0 && ratioHeight > 0; }
    void updateValidity() { valid = computeValidity(); }
    bool isValid() const { return valid; }

    bool operator==(const FrameSvgInfo&) const = default;
};

} // namespace kx
