#pragma once

// Keyframe animations and text effects of title templates: data only, times in microseconds.
// What they do over time is in TitleEffects.h.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kx::tpl {

struct TitleKeyframe {
    std::int64_t timeOffsetUs = 0;
    double alpha = 1.0;
    double scale = 1.0;
    double centerX = 0.5; // normalised centre; 0.5 is the laid-out place
    double centerY = 0.5;
    std::int32_t maskType = 0; // 0 none, 1 and 2 linear, 3 radial
    double maskCenterX = 0.5;
    double maskCenterY = 0.5;
    double maskRotation = 0.0;
    double maskSpread = 0.0;
    double maskRadius = 0.0;
};

struct TitleKeyframeAnimation {
    std::vector<TitleKeyframe> inKeyframes; // ascending time
    TitleKeyframe original; // the resting state, time 0
    std::vector<TitleKeyframe> loopKeyframes; // ascending time
    std::int64_t loopLengthUs = 0; // 0: no loop part
};

struct TitleTypingEffect {
    std::int64_t startUs = 0;
    std::int64_t lengthUs = 300000;
};

struct TitleBubblingEffect {
    std::int64_t durationUs = 1000000;
    std::int32_t count = 1;
    double distanceMultiple = 1.0;
};

struct TitleKtvEffect {
    std::uint32_t textColor = 0xFF1304C9u;
    std::uint32_t strokeColor = 0xFFFFFFFFu;
    double strokeWidth = 0.0;
};

template <typename T> using TitleEffectTable = std::unordered_map<std::int32_t, T>;

// The "keyframeAnimation" of a text field or image object; none when it has no keyframes.
std::optional<TitleKeyframeAnimation> parseTitleKeyframeAnimation(const nlohmann::json& object);

// Appends "keyframes" -> "keyframeArray" of `section` to `list` and sorts it by time.
void parseTitleKeyframeList(const nlohmann::json& section, std::vector<TitleKeyframe>& list);

TitleKeyframe parseTitleKeyframe(const nlohmann::json& object);

// The tables of the document root's "effectCenter", by effect id (0 never kept, first id wins).
// parseKtvEffects throws nlohmann::json::exception for a colour string of the wrong kind.
TitleEffectTable<TitleTypingEffect> parseTypingEffects(const nlohmann::json& root);
TitleEffectTable<TitleBubblingEffect> parseBubblingEffects(const nlohmann::json& root);
TitleEffectTable<TitleKtvEffect> parseKtvEffects(const nlohmann::json& root);

} // namespace kx::tpl
