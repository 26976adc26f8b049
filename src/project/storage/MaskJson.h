#pragma once

#include "project/model/Mask.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace kx {

// The mask's shape and its invert switch are stored folded into one code:
// shapes 1..24 as 2 * type - 1 (+1 inverted), 5001 as 10001 (+1), 20001 as 20001 (+1), else 0.
std::int32_t encodeMaskType(std::int32_t type, bool isForward);
void decodeMaskType(std::int32_t code, std::int32_t& type, bool& isForward);

void from_json(const nlohmann::json& j, MaskModel& m);
void to_json(nlohmann::json& j, const MaskModel& m);

void from_json(const nlohmann::json& j, MaskPath& p);
void to_json(nlohmann::json& j, const MaskPath& p);
void from_json(const nlohmann::json& j, MaskSubpath& s);
void to_json(nlohmann::json& j, const MaskSubpath& s);
void from_json(const nlohmann::json& j, MaskPathPoint& p);
void to_json(nlohmann::json& j, const MaskPathPoint& p);

// One closed subpath with the corners (-0.25, 0.25), (0.25, 0.25), (0.25, -0.25), (-0.25, -0.25).
std::vector<MaskSubpath> defaultCustomShapeSubpaths();
// One closed subpath with the corners (-w, h), (w, h), (w, -h), (-w, -h).
std::vector<MaskSubpath> rectangleCustomShapeSubpaths(double halfWidth, double halfHeight);

} // namespace kx
