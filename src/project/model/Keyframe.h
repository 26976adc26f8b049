#pragma once

#include "project/model/Filter.h"
#include "project/model/Mask.h"
#include "project/model/SliceLook.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx {

struct CompositionLayer;

// Easing codes of Keyframe::interpolateType.
namespace easing_code {
inline constexpr std::int32_t None = 0;
inline constexpr std::int32_t EaseIn = 1; // shown as curve preset 101
inline constexpr std::int32_t EaseOut = 2; // shown as curve preset 102
inline constexpr std::int32_t EaseInOut = 3; // shown as curve preset 100
inline constexpr std::int32_t Custom = 90000; // curve held in Keyframe::curvePoints
} // namespace easing_code

// Keyframe::type values the keyframe controller creates.
namespace keyframe_kind {
inline constexpr std::int32_t Visual = 0; // video and photo slices
inline constexpr std::int32_t Text = 1;
inline constexpr std::int32_t Audio = 4;
} // namespace keyframe_kind

// One keyframe, also the shape of a context's base state. The easing fields shape the interval
// that ends at this keyframe. Text colours are packed AARRGGBB in signed 32-bit integers (the form
// the project file stores); 0 means the colour is not keyed, -1 in the text switches likewise.
struct Keyframe {
    std::int32_t type = 0;
    double positionX = 0.5;
    double positionY = 0.5;
    double scale = 1.0;
    double radians = 0.0;
    double alpha = 1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    double centerX = 0.5;
    double centerY = 0.5;
    double anchorPointX = 0.5;
    double anchorPointY = 0.5;
    std::int32_t interpolation = 0; // basic easing 0..3 derived from interpolateType, never stored
    std::int32_t interpolateType = 0;
    std::int64_t timeOffsetUs = 0; // from the item's start on the timeline
    BorderModel borderModel; // colour and width only
    MaskModel mask;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    double panningScale = 1.0;
    float volume = 1.0f;
    double frameMaskScaleX = 1.0;
    double frameMaskScaleY = 1.0;
    double sizePercentX = 0.0;
    double sizePercentY = 0.0;
    std::int32_t color = 0;
    std::int32_t strokeColor = 0;
    double strokeWidth = 0.0;
    std::int32_t backgroundColor = 0;
    double backgroundRadius = 0.0;
    std::int32_t shadowColor = 0;
    double shadowRadius = 0.0;
    double shadowOffsetX = 0.0;
    double shadowOffsetY = 0.0;
    double kern = 0.0;
    double lineSpacingScale = 0.0;
    double fontPointSize = 0.0;
    double backgroundPaddingH = 0.0;
    double backgroundPaddingV = 0.0;
    double backgroundOffsetX = 0.0;
    double backgroundOffsetY = 0.0;
    std::int32_t textBold = -1;
    std::int32_t textItalic = -1;
    std::int32_t textUnderline = -1;
    std::int32_t textAlignment = -1;
    std::int32_t textListStyle = -1;
    std::int32_t textCase = -1;
    std::int32_t textAnchorBox = -1;
    std::int32_t textWidthBehavior = -1;
    double textWidthNorm = 0.0;
    BlurState blur;
    std::string curvePoints; // JSON text of the custom curve; empty unless interpolateType is Custom
    std::optional<FilterAdjustments> filterAdjust;
    double filterIntensity = 1.0;

    // The derived basic easing under the name the evaluation code uses.
    std::int32_t easingKind() const { return interpolation; }

    // Applies the easing rule of the document reader after interpolateType or curvePoints were set
    // in code: invalid codes become 0, a custom curve without a valid segment becomes 0, the curve
    // text is kept only for the custom code, and interpolation follows interpolateType.
    // Defined beside the keyframe serializer, which owns the curve parser.
    void normalizeInterpolation();

    bool operator==(const Keyframe&) const = default;
};

// Keyframes of a slice, music item or text item.
struct KeyframeContext {
    Keyframe original; // state outside any keyframe
    std::vector<Keyframe> keyframeArray; // ascending timeOffsetUs
    bool windowsFilterGradeInNodes = false;
    std::string maskSVGInfo; // compact JSON text, empty when none

    // True when the context equals a default one as far as the project file can tell.
    // Defined beside the keyframe serializer, which owns the keyframe writer it compares with.
    bool isEmpty() const;

    // The animated state at local time localTimeUs written into `layer` (keyframes later than
    // limitUs ignored), and the same over the whole list; defined with the keyframe evaluation.
    void applyAt(std::int64_t localTimeUs, std::int64_t limitUs, CompositionLayer& layer) const;
    void applyAllAt(std::int64_t localTimeUs, CompositionLayer& layer) const;

    bool operator==(const KeyframeContext&) const = default;
};

// Name used by several callers for one keyframe.
using KeyframeState = Keyframe;

// A point of the curve space (x in 0..1, y clamped to -0.25..1.25 by the curve editor).
struct CurvePoint {
    double x = 0.0;
    double y = 0.0;

    bool operator==(const CurvePoint&) const = default;
};

// One cubic Bezier segment of a custom easing curve, over the x range [start, start + length].
struct CurveSegment {
    double start = 0.0;
    double length = 0.0;
    CurvePoint fromPoint;
    CurvePoint toPoint;
    CurvePoint controlPoint1;
    CurvePoint controlPoint2;

    bool operator==(const CurveSegment&) const = default;
};

} // namespace kx
