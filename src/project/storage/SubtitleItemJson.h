#pragma once

#include "project/model/SubtitleItem.h"

#include <nlohmann/json.hpp>

namespace kx {

// Repairs on read: an end not after the start becomes start + 1 ms (warning), a fill colour of 0
// becomes opaque black, the legacy background padding 8.64 becomes 0.6, the volume is clamped
// to 0..10; a text-to-speech record is made from localTaskID for typed text.
void from_json(const nlohmann::json& j, SubtitleItem& s);
void to_json(nlohmann::json& j, const SubtitleItem& s);

void from_json(const nlohmann::json& j, SubtitleAnimationModel& a);
void to_json(nlohmann::json& j, const SubtitleAnimationModel& a);

void from_json(const nlohmann::json& j, WordTiming& w);
void to_json(nlohmann::json& j, const WordTiming& w);

} // namespace kx
