#pragma once

#include "project/model/Effects.h"
#include "project/model/Filter.h"

#include <nlohmann/json.hpp>

namespace kx {

void from_json(const nlohmann::json& j, FilterState& f);
void to_json(nlohmann::json& j, const FilterState& f);

void from_json(const nlohmann::json& j, FilterAdjustments& a);
void to_json(nlohmann::json& j, const FilterAdjustments& a);

void from_json(const nlohmann::json& j, FxParameters& fx);
void to_json(nlohmann::json& j, const FxParameters& fx);

void from_json(const nlohmann::json& j, AnimatorParameters& a);
void to_json(nlohmann::json& j, const AnimatorParameters& a);

} // namespace kx
