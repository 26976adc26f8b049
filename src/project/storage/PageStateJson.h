#pragma once

// The step document: one page's whole editing state. The reader scales a canvas below 480 pixels
// on its short side up and merges the legacy "photoTracks" lanes into the video lanes; the writer
// adds the keys of the page's mobile-format object that it does not write itself.

#include "project/model/PageState.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace kx {

void from_json(const nlohmann::json& j, PageState& p);
void to_json(nlohmann::json& j, const PageState& p);

void from_json(const nlohmann::json& j, VideoTrack& t);
void to_json(nlohmann::json& j, const VideoTrack& t);
void from_json(const nlohmann::json& j, AudioTrack& t);
void to_json(nlohmann::json& j, const AudioTrack& t);
void from_json(const nlohmann::json& j, SubtitleTrack& t);
void to_json(nlohmann::json& j, const SubtitleTrack& t);

// Smallest short side of a page canvas in pixels.
inline constexpr std::int32_t kMinCanvasShortSide = 480;

} // namespace kx
