#pragma once

#include "project/model/VideoSlice.h"

#include <nlohmann/json.hpp>

namespace kx {

// Reads a slice object into a slice handed in (normally default-constructed): absent scalar keys
// take their defaults, absent nested records keep what the slice held. The mobile app's blocks are
// carried as opaque blobs; a legacy filter grade is moved into the keyframes.
void from_json(const nlohmann::json& j, VideoSlice& s);
void to_json(nlohmann::json& j, const VideoSlice& s);

void from_json(const nlohmann::json& j, SpeedPoint& p);
void to_json(nlohmann::json& j, const SpeedPoint& p);

} // namespace kx
