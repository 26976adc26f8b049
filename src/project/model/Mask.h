#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx {

// Shape of a mask. 1..24 are the built-in shapes; the values between are named only by number.
enum class MaskType : std::int32_t {
    None = 0,
    Line = 1,
    Mirror = 2,
    Circle = 3,
    Rectangle = 4,
    Heart = 5,
    Star = 6,
    Triangle = 7,
    Triangle2 = 8,
    Pentagon = 9,
    Octagon = 10,
    Octagram = 11,
    Hexagram = 12,
    Flower = 13,
    Cloud = 14,
    Drop = 15,
    Bookmark = 16,
    Vase = 17,
    Arch = 18,
    Flower2 = 19,
    Star12 = 20,
    Burst = 21,
    Star4 = 22,
    Cookie = 23,
    Hourglass = 24,
    CustomSVG = 5001, // legacy placeholder kept for old projects
    CustomShape = 20001, // the anchor path of MaskModel::maskPath
};

constexpr std::int32_t toInt(MaskType t)
{
    return static_cast<std::int32_t>(t);
}

// One anchor of a custom-shape path. Handles are absent for a sharp corner without tangents.
struct MaskPathPoint {
    double x = 0.0;
    double y = 0.0;
    std::optional<double> inHandleX;
    std::optional<double> inHandleY;
    std::optional<double> outHandleX;
    std::optional<double> outHandleY;
    bool corner = true;

    bool operator==(const MaskPathPoint&) const = default;
};

struct MaskSubpath {
    bool closed = true;
    std::vector<MaskPathPoint> points;

    bool operator==(const MaskSubpath&) const = default;
};

struct MaskPath {
    std::vector<MaskSubpath> subpaths;

    bool operator==(const MaskPath&) const = default;
};

// Mask of a slice, a text item or a keyframe. `type` is an int32 so that unknown shape codes of a
// document survive; compare with toInt(MaskType::...).
struct MaskModel {
    std::int32_t type = 0;
    double centerX = 0.5;
    double centerY = 0.5;
    double radius = 0.4;
    double cornerRadius = 0.0;
    double areaWidth = 0.5;
    double areaHeight = 0.5; // the project file spells the key "areaHight"
    double rotation = 0.0; // radians
    double spread = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    bool isForward = false; // true inverts the mask, despite the name
    std::string customSVGContent;
    bool flipHorizontal = false;
    bool flipVertical = false;
    std::optional<MaskPath> maskPath; // present only for CustomShape

    // Run time only, never stored: the mask follows the layer's box but not its rotation
    // (set by wipe animations that bring their own angle).
    bool ignoreLayerRotation = false;

    // A mask cuts the layer only for a known shape.
    bool isActive() const
    {
        return (type >= 1 && type <= 24) || type == toInt(MaskType::CustomSVG) || type == toInt(MaskType::CustomShape);
    }
    // Same value under the other names used for the invert switch.
    bool inverted() const { return isForward; }
    // The area height under the spelling of the project file's key.
    double& areaHight() { return areaHeight; }
    double areaHight() const { return areaHeight; }

    bool operator==(const MaskModel&) const = default;
};

// True when `type` names a mask that cuts the layer (1..24, CustomSVG, CustomShape).
inline bool isActiveMaskType(std::int32_t type)
{
    MaskModel m;
    m.type = type;
    return m.isActive();
}

// The mask a reveal or gradient wipe animation draws with: a line mask through the wipe's centre
// (fractions of the box), turned by its angle, feathered by its gradual width, inverted by its
// direction, and fixed to the box rather than the layer's rotation. A disabled wipe gives no mask.
inline MaskModel motionWipeMask(
    bool enabled, double centerX, double centerY, double angleDeg, double gradualWidth, bool reversed)
{
    MaskModel m;
    if (!enabled) {
        return m;
    }
    m.type = toInt(MaskType::Line);
    m.centerX = centerX;
    m.centerY = centerY;
    m.rotation = angleDeg * 3.14159265358979323846 / 180.0;
    m.spread = gradualWidth;
    m.isForward = reversed;
    m.ignoreLayerRotation = true;
    return m;
}

} // namespace kx
