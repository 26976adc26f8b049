#pragma once

#include "project/model/Transition.h"

#include <nlohmann/json.hpp>

namespace kx {

// A value that is not an object reads as a default transition.
void from_json(const nlohmann::json& j, TransitionModel& t);
void to_json(nlohmann::json& j, const TransitionModel& t);

} // namespace kx
