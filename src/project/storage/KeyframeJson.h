#pragma once

#include "project/model/Keyframe.h"

#include <QList>
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace kx {

// Reads into the context handed in; absent keys leave their fields as they were.
void from_json(const nlohmann::json& j, KeyframeContext& c);
void to_json(nlohmann::json& j, const KeyframeContext& c);

// Every scalar field is assigned (from its key or default); nested records only when present.
void from_json(const nlohmann::json& j, Keyframe& k);
void to_json(nlohmann::json& j, const Keyframe& k);

// The valid segments of a custom curve text (a JSON array of segment objects). When `normalized`
// is given and a segment is valid, it receives the text to store: the input unchanged when every
// element was valid, else the compact text of the valid elements alone. Never throws.
QList<CurveSegment> parseCurveSegments(std::string_view text, std::string* normalized = nullptr);

} // namespace kx
