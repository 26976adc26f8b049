#pragma once

// Small records that a composition layer carries: its evaluated animation state, its text style,
// the per-word animation runs of a text layer and the frame grid of a baked reversed source.

#include "project/model/SliceLook.h"

#include <cstdint>
#include <string>

namespace kx {

// The evaluated in / out / loop animation of a layer at the composed time. Offsets are
// canvas-normalised with y up; the pivot is in half-extents of the layer rectangle.
struct LayerAnimationState {
    double opacity = 1.0;
    double scale = 1.0;
    double rotationDeg = 0.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    double pivotX = 0.0;
    double pivotY = 0.0;
    double offsetYLayer = 0.0; // extra vertical translation in layer heights
    // Wipe reveal (drawn through a line mask, see motionWipeMask).
    bool wipeEnabled = false;
    double wipeCenterX = 0.5;
    double wipeCenterY = 0.5;
    double wipeAngleDeg = 0.0; // 0 or -90
    double wipeGradualWidth = 0.0;
    bool wipeInvert = false;
    double wipeShiftX = 0.0; // content shift in layer widths
    double wipeShiftY = 0.0; // content shift in layer heights

    bool isIdentity() const { return *this == LayerAnimationState {}; }
    bool operator==(const LayerAnimationState&) const = default;
};

// Text style of a text layer, at the composed time (keyframes may change it).
struct TextLayerStyle {
    std::string fontFamily;
    std::string fontStyle;
    double fontPointSize = 36.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::uint32_t fillColor = kOpaqueWhiteArgb;
    std::uint32_t strokeColor = kOpaqueBlackArgb;
    double strokeWidth = 6.0;
    bool borderEnabled = false;
    bool shadowEnabled = false;
    std::uint32_t shadowColor = kOpaqueBlackArgb;
    std::int32_t shadowBlur = 50;
    double shadowOffsetX = 0.0;
    double shadowOffsetY = 1.2;
    bool backgroundEnabled = false;
    std::uint32_t backgroundColor = kOpaqueBlackArgb;
    std::int32_t backgroundRadius = 0;
    double backgroundPaddingX = 0.6;
    double backgroundPaddingY = 0.6;
    double backgroundOffsetX = 0.0;
    double backgroundOffsetY = 0.0;
    std::int32_t alignment = 1;
    std::int32_t listStyle = 0;
    std::int32_t textCase = 0;
    std::int32_t anchorBox = 1; // 0: posYNorm is the box's top edge, 1 its centre, 2 its bottom edge
    std::int32_t widthBehavior = 0;
    double widthNorm = 0.0; // fraction of the canvas width
    bool hasCaptionTemplate = false;
    std::int32_t letterSpacing = 0;
    std::int32_t lineHeight = 0;
    double posXNorm = 0.5;
    double posYNorm = 0.85;
    double anchorPointX01 = 0.5;
    double anchorPointY01 = 0.5;
    double offsetXBase375 = 0.0;
    double offsetYBase375 = 0.0;
    std::int32_t titleType = 7;
    std::int32_t textType = 0; // the item's text kind

    bool operator==(const TextLayerStyle&) const = default;
};

// Animation state of one word (or line) of a text layer; 64 bytes, copied whole by the text
// rasteriser. `offsetY` is measured in font sizes until the rasteriser converts it to pixels.
struct StyledTextRun {
    std::int64_t begin = 0; // first byte of the run in the layer's text
    std::int64_t end = 0; // one past its last byte
    double opacity = 1.0;
    double scale = 1.0;
    double offsetY = 0.0;
    double reveal = 1.0; // revealed fraction
    bool hasColor = false;
    std::uint32_t color = 0; // AARRGGBB, used when hasColor
    bool centre = false;

    bool operator==(const StyledTextRun&) const = default;
};

// Frame grid of the baked reversed copy a reversed layer was pointed at, and the map from a source
// time of the forward media to the time inside that copy.
struct ReverseTimeMap {
    std::int32_t fps = 0;
    std::int64_t frameDurationUs = 0;
    std::int64_t frameCount = 0;

    bool isEmpty() const { return frameCount <= 0 || fps <= 0; }

    // With a frame count n > 0 and a frame rate f > 0: a negative time gives 0, otherwise frame
    // k = (t f + 500000) / 1000000 (integer division) maps to (n - 1 - min(n - 1, k)) frame
    // durations. Without them the time comes back unchanged.
    std::int64_t map(std::int64_t timeUs) const;

    bool operator==(const ReverseTimeMap&) const = default;
};

} // namespace kx
