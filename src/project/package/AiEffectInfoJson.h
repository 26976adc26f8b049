#pragma once

// JSON form of a slice's applied AI effect (the slice key "aiEffectInfo").

#include "project/model/Effects.h"

#include <nlohmann/json.hpp>

namespace kx {

// Strings and numbers of another type read as empty or 0; numeric "params" go to the map, every
// other member (non-numeric params under "params", unknown top-level keys) is kept in `extra`.
// Never throws for content.
AiEffectInfo aiEffectInfoFromJson(const nlohmann::json& j);

// The inverse: reading the result again gives an equal record.
nlohmann::json aiEffectInfoToJson(const AiEffectInfo& info);

} // namespace kx
