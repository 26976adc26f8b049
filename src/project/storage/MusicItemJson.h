#pragma once

#include "project/model/MusicItem.h"
#include "project/model/SubtitleItem.h"
#include "project/model/VoiceChange.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace kx {

void from_json(const nlohmann::json& j, MusicItem& m);
void to_json(nlohmann::json& j, const MusicItem& m);

void from_json(const nlohmann::json& j, VoiceChangeParams& v);
void to_json(nlohmann::json& j, const VoiceChangeParams& v);

// Lenient: starts from a default record, takes only values of the right type, never throws for
// content. Payload keys (also those inside "aiResultInfo") go to resultInfo, unknown keys to extras.
void from_json(const nlohmann::json& j, TtsInfo& t);
void to_json(nlohmann::json& j, const TtsInfo& t);

// "params", "modelInfo", "inputFiles" or "disabledEditFeatures".
bool isTtsPayloadKey(std::string_view key);

} // namespace kx
