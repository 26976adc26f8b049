#pragma once

#include <cstdint>
#include <string>

namespace kx {

// Packed AARRGGBB colours used by the model.
inline constexpr std::uint32_t kOpaqueWhiteArgb = 0xFFFFFFFFu;
inline constexpr std::uint32_t kOpaqueBlackArgb = 0xFF000000u;

// Position, scale and rotation of a slice or text box on the canvas.
struct SliceTransform {
    double posXNorm = 0.5;
    double posYNorm = 0.5;
    double scale = 1.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double rotationDeg = 0.0; // degrees
    double anchorPointX01 = 0.5;
    double anchorPointY01 = 0.5;
    double offsetXBase375 = 0.0; // in units of canvas width / 375
    double offsetYBase375 = 0.0;
    std::int32_t gridPosition = -1; // -1: not on the position grid
    double panningScaleCommitted = 1.0;
    std::int32_t pipBaseRectVersion = 1; // 2 and above place overlays from the cropped source size

    // The free rotation in degrees under the shorter name some callers use.
    double& rotation() { return rotationDeg; }
    double rotation() const { return rotationDeg; }

    bool operator==(const SliceTransform&) const = default;
};

struct CanvasModel {
    double scale = 1.0;
    std::int32_t identityScaleMode = 1001;
    double offsetX = 0.0;
    double offsetY = 0.0;

    bool operator==(const CanvasModel&) const = default;
};

enum class BackgroundType : std::int32_t {
    Solid = 0,
    Gradient = 1,
    Blur = 2,
    Image = 3,
    LiveFrame = 4,
};

constexpr std::int32_t toInt(BackgroundType t)
{
    return static_cast<std::int32_t>(t);
}

// Canvas background behind a slice. `color` is AARRGGBB held in a signed 32-bit integer, the form
// the project file stores.
struct BackgroundModel {
    std::int32_t type = 0;
    std::int32_t color = static_cast<std::int32_t>(kOpaqueBlackArgb);
    std::int32_t blurRadius = 30;
    std::string imagePath;
    std::string gradientId;

    bool operator==(const BackgroundModel&) const = default;
};

// The background value that the background command holds whole.
using BackgroundSnapshot = BackgroundModel;

// Crop window of a slice, as fractions of the source; `angle` straightens in degrees.
struct CropRectF {
    double left = 0.0;
    double top = 0.0;
    double right = 1.0;
    double bottom = 1.0;
    double angle = 0.0;

    bool operator==(const CropRectF&) const = default;
};

enum class BlurType : std::int32_t {
    None = 0,
    Gaussian = 1,
    Horizontal = 2,
    Vertical = 3,
    Radial = 4,
};

// Blur of a slice or keyframe; the centre only matters for the radial blur.
struct BlurState {
    std::int32_t type = 0;
    double radius = 30.0;
    double centerX = 0.5;
    double centerY = 0.5;

    bool operator==(const BlurState&) const = default;
};

// Border of a magnifier lens or of a keyframe. The lens form uses all three fields and starts at
// width kMagnifierBorderWidth; the keyframe form uses colour and width only.
struct BorderModel {
    std::string hexColor = "FFFFFFFF"; // RRGGBBAA
    double width = 0.0;
    std::int32_t drawType = 1;

    bool operator==(const BorderModel&) const = default;
};

inline constexpr double kMagnifierBorderWidth = 40.0;

} // namespace kx
