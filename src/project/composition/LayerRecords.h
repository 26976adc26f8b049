#pragma once

// Small records that a composition layer carries: its evaluated animation state, its text style,
// the per-word animation runs of a text layer and the frame grid of a baked reversed source.

#include "project/model/SliceLook.h"

#include <cstdint>
#include <string>
#include <vector>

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
// Where runs overlap, the last one that contains a byte wins.
struct StyledTextRun {
    std::uint64_t byteStart = 0; // first byte of the run in the layer's text
    std::uint64_t byteEnd = 0; // one past its last byte
    double opacity = 1.0; // clamped to 0..1 when used
    double scale = 1.0;
    double offsetY = 0.0; // positive moves down
    double reveal = 1.0; // fraction of the part's width left visible
    bool hasColor = false;
    std::uint32_t color = 0; // AARRGGBB, replaces the fill when hasColor
    bool centre = false; // the part is centred in the text block

    bool operator==(const StyledTextRun&) const = default;
};

// Line-by-line animation of a text block, owned by the caller: `elapsed` runs from 0 to
// `duration` (same unit) and the lines take turns in equal slices.
struct TextLineAnimation {
    bool enabled = false;
    std::int32_t kind = 0;
    std::int64_t elapsed = 0;
    std::int64_t duration = 0;
    std::uint32_t color = 0; // highlight colour (AARRGGBB) of the kinds that use one

    bool operator==(const TextLineAnimation&) const = default;
};

// One state per line of an `n`-line text. Only the fields from `opacity` on are meaningful;
// `offsetY` counts in line heights, upwards. No states when the animation is disabled, `n` is 0
// or the duration is not positive. Every line gets an equal slice of the duration (at least 1);
// the active line is elapsed / slice (at most n - 1). Kinds 4 and 5 mark the active line with
// the animation's colour; every other field keeps its neutral value.
std::vector<StyledTextRun> lineAnimationStates(const TextLineAnimation& animation, int n);

// The active line of a line animation and its progress in 0..1; {-1, 0} when there are no states.
struct ActiveTextLine {
    int line = -1;
    double progress = 0.0;
};
ActiveTextLine activeTextLine(const TextLineAnimation& animation, int n);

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
