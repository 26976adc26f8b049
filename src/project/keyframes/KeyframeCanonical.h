#pragma once

// Canonical (package) JSON form of keyframes: the "keyframeContext" object of the canonical slice,
// text and music records. Readers are lenient: a missing member or one of the wrong JSON type
// takes the field's default.

#include "project/model/Keyframe.h"
#include "project/model/SliceLook.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace kx {

// One canonical keyframe object. Only the members that differ from their defaults are written,
// besides "timeOffsetUs", "type", the twelve transform and opacity numbers, "interpolateType" and
// "filterIntensity"; text style values are left to the text record writer.
nlohmann::json writeKeyframe(const Keyframe& k);

// writeKeyframe of every keyframe with a non-negative time, in list order.
nlohmann::json writeKeyframeArray(const std::vector<Keyframe>& list);

// The canonical "original" object of an item's desktop transform.
nlohmann::json writeKeyframeOriginal(const SliceTransform& transform, double alpha, double volume, std::int32_t type);

// Fills `k` (from a default keyframe) from a canonical object; false, `k` left at the defaults,
// unless the value is an object with a numeric "timeOffsetUs".
bool readKeyframe(const nlohmann::json& json, Keyframe& k);

// The keyframe context of a canonical item record: "original", the keyframe list (from
// "keyframeArray", else an "animatorParameters" array), sorted by time, and "maskSVGInfo".
// Malformed elements are skipped and counted.
KeyframeContext readKeyframeContext(const nlohmann::json& itemJson);

// Summary of a canonical item's "original" object.
struct CanonicalOriginal {
    double positionX = 0.5;
    double positionY = 0.5;
    double centerX = 0.5; // the position when absent
    double centerY = 0.5;
    double scale = 1.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double radians = 0.0;
    double alpha = 1.0;
    double volume = 1.0;
    double anchorPointX = 0.5;
    double anchorPointY = 0.5;
    double offsetX = 0.0;
    double offsetY = 0.0;
    std::int32_t gridPosition = -1;
    double panningScale = 1.0;
    std::int32_t pipBaseRectVersion = 2;
    bool hasOriginal = false;
    bool hasPosition = false;
    bool hasCenter = false;
    bool hasAnchorPointX = false;
    bool hasAnchorPointY = false;

    bool operator==(const CanonicalOriginal&) const = default;
};

CanonicalOriginal readKeyframeOriginal(const nlohmann::json& itemJson);

} // namespace kx
