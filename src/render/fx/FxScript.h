#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Kind of one effect adjust of an fx script, from its "name" (exact, case-sensitive).
using FxEffectKind = std::int32_t;

namespace fxkind {
inline constexpr FxEffectKind Unknown = 0;
inline constexpr FxEffectKind Transform = 1;
inline constexpr FxEffectKind ColorSeparation = 2;
inline constexpr FxEffectKind ScanLineJitter = 3;
inline constexpr FxEffectKind Noise = 4;
inline constexpr FxEffectKind MonoNoise = 5;
inline constexpr FxEffectKind Split = 6;
inline constexpr FxEffectKind Mask = 7;
inline constexpr FxEffectKind Image = 8;
inline constexpr FxEffectKind Adjustment = 9;
inline constexpr FxEffectKind GaussianBlur = 10;
inline constexpr FxEffectKind Filter = 11;
inline constexpr FxEffectKind FilterAdjust = 12;
inline constexpr FxEffectKind Shake = 13;
inline constexpr FxEffectKind ZoomBlur = 14;
} // namespace fxkind

// One keyframe of a numeric channel. `time` is a fraction of one run of the layer; every
// keyframe is sampled linearly whatever `interpolateType` holds.
struct FxKeyframe {
    float time = 0.f;
    std::int32_t interpolateType = 0;
    float value = 0.f;
};

// A resize range of an image adjust ("resizeX" / "resizeY").
struct FxResizeSpec {
    bool present = false;
    float start = 0.f;
    float end = 1.f;
};

struct FxEffectAdjust {
    std::string id;
    FxEffectKind kind = fxkind::Unknown;
    // Every list holds at least one keyframe, sorted by time (stable).
    std::map<std::string, std::vector<FxKeyframe>> channels;
    std::map<std::string, std::string> textChannels;
    FxResizeSpec resizeX;
    FxResizeSpec resizeY;
};

struct FxScriptLayer {
    float localStart = 0.f;
    float length = 1.f;
    std::int32_t blendMode = 0; // 0..15, handed to the drawing side unchanged
    std::vector<FxEffectAdjust> effectAdjusts;
};

struct FxAdjustReference {
    std::string id;    // id of an effect adjust of the same script
    std::string value; // channel name of that adjust
};

struct FxAdjustParam {
    std::string key;
    double min = 0.0;
    double defaultValue = 1.0;
    double max = 1.0;
    std::vector<FxAdjustReference> referenceAdjusts;
};

// A parsed fx bundle ("data.json"). Lengths are seconds; never changed once parsed.
struct FxScript {
    std::string id;
    std::string bundlePath; // filled by the registry
    std::vector<FxScriptLayer> layers;
    std::vector<FxAdjustParam> params;
    double defaultLength = 3.0;
    double minLength = 0.5;
    double maxLength = 3600.0;
    double loopDefaultLength = 0.0;
    double loopMinLength = 0.0;
    double loopMaxLength = 0.0;
    bool hasEffectAdjusts = false;
};

// The kind named by `name`; 0 when no kind has that exact name.
FxEffectKind fxEffectKindFromName(std::string_view name);

// Parses the text of one "data.json". Empty (with one warning) when the text is not JSON or its
// top level is not an object; never throws for any content.
std::optional<FxScript> parseFxScript(std::string_view text, std::string_view id);

} // namespace kx
