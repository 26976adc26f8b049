#pragma once

#include <cstdint>
#include <string>

namespace kx {

// Chroma key. `intColor` is RRGGBBAA held in a signed 32-bit integer.
struct ChromaState {
    double positionX = 0.5;
    double positionY = 0.5;
    std::int32_t intColor = 0;
    double intensity = 0.0;
    double spill = 0.0;
    // Run time only, never stored: false in an undo step's state means the slice has no key.
    bool enabled = true;

    bool operator==(const ChromaState&) const = default;
};

// Video cutout: folders of per-frame mask images.
struct CutoutState {
    std::string masksDirectory;
    std::string fallbackMasksDirectory;
    double feather = 0.0;
    double expand = 0.0;
    // Run time only, never stored: false in an undo step's state means the slice has no cutout.
    bool enabled = true;

    bool operator==(const CutoutState&) const = default;
};

// Outline styles of a cutout. 2 (dashed) and 4 (polyline) are not offered and read as None.
enum class CutoutStrokeType : std::int32_t {
    None = 0,
    SingleLayer = 1,
    Solid = 3,
    Offset = 5,
    SolidGlowing = 6,
    SingleLayerGlowing = 7,
    Glowing = 8,
    Shadow = 9,
};

// True for the outline codes a document may hold (0, 1, 3, 5..9).
constexpr bool isValidCutoutStrokeType(std::int32_t t)
{
    return t == 0 || t == 1 || t == 3 || (t >= 5 && t <= 9);
}

// Outline of a video or photo cutout. For the offset style, size and distance are the horizontal
// and vertical offsets.
struct CutoutStrokeState {
    std::int32_t type = 0;
    double size = 0.0;
    double distance = 0.0;
    std::string hexColor = "FFFFFFFF"; // RRGGBBAA

    bool operator==(const CutoutStrokeState&) const = default;
};

struct PhotoCutoutState {
    std::string maskPath;
    std::string imagePath; // the cut-out image
    bool aiApplied = false;

    bool operator==(const PhotoCutoutState&) const = default;
};

} // namespace kx
