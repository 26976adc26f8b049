#pragma once

// The keyframe-curve presets offered by the curve and motion-style editors: 25 named easing
// curves, each a list of cubic Bezier segments.
//
// Catalogue text (built in, or the file named by the environment variable KEY_FRAME_PRESET_PATH):
// a JSON object keyed by the decimal preset id; each value holds "localizable" (language code ->
// name) and "curve" (array of segments with "start" (default 0), "length" (default 1),
// "fromPoint", "toPoint", "controlPoint1", "controlPoint2" ({"x", "y"}, default 0); a segment is
// used only when its length is above 0 and fromPoint.x < toPoint.x).

#include "project/model/Keyframe.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

struct KeyframeCurvePreset {
    std::int32_t curveType = 0; // the keyframe interpolateType the preset stands for
    std::string label;
    std::vector<CurveSegment> segments;
};

// The 25 preset ids in catalogue order, with their built-in English names.
struct KeyframeCurvePresetName {
    std::int32_t id;
    const char* name;
};
const std::array<KeyframeCurvePresetName, 25>& keyframeCurvePresetNames();

// The preset list, loaded once per process on first use (thread-safe). Never fails: a failed load
// leaves it short or empty.
const std::vector<KeyframeCurvePreset>& keyframeCurvePresets();

// The preset with this id, or null.
const KeyframeCurvePreset* keyframeCurvePresetById(std::int32_t id);

// Reads a catalogue text for a system locale name such as "en_US" or "zh_TW" (which picks the
// names): the 25 ids in catalogue order, skipping missing ids and ids without a valid segment.
std::vector<KeyframeCurvePreset> parseKeyframeCurvePresets(std::string_view text, std::string_view localeName);

// The built-in catalogue text. Its curves are generated from fallbackEasing: the smooth ids as
// cubic Hermite segments (exact for the cubic and smoothstep shapes, 48 segments for the damped
// wobbles), the stutter ids as flat steps joined by 0.001-wide rises, id 0 as the straight line.
std::string builtInKeyframeCurvePresetText();

} // namespace kx
