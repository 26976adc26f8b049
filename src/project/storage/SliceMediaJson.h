#pragma once

// JSON forms of the records a video slice nests: media info, reverse info, transform, canvas,
// background, crop, blur, border, magnifier, mosaic, chroma key, video cutout, cutout stroke,
// photo cutout and frame image. A reader given a value that is not an object finds no keys and
// yields the defaults; project paths are resolved and relativized against the calling thread's
// path base directory.

#include "project/model/Cutout.h"
#include "project/model/FrameSvgInfo.h"
#include "project/model/MagnifierMosaic.h"
#include "project/model/MediaInfo.h"
#include "project/model/SliceLook.h"

#include <nlohmann/json.hpp>

namespace kx {

void from_json(const nlohmann::json& j, VideoSliceSourceRecord& m);
void to_json(nlohmann::json& j, const VideoSliceSourceRecord& m);

// Reading any value marks the record valid.
void from_json(const nlohmann::json& j, ReverseInfo& r);
void to_json(nlohmann::json& j, const ReverseInfo& r);

void from_json(const nlohmann::json& j, SliceTransform& t);
void to_json(nlohmann::json& j, const SliceTransform& t);

void from_json(const nlohmann::json& j, CanvasModel& c);
void to_json(nlohmann::json& j, const CanvasModel& c);

void from_json(const nlohmann::json& j, BackgroundModel& b);
void to_json(nlohmann::json& j, const BackgroundModel& b);

void from_json(const nlohmann::json& j, CropRectF& c);
void to_json(nlohmann::json& j, const CropRectF& c);

void from_json(const nlohmann::json& j, BlurState& b);
void to_json(nlohmann::json& j, const BlurState& b);

// Border of a magnifier lens: hexColor, width (absent 40.0) and drawType (absent 1).
void readMagnifierBorder(const nlohmann::json& j, BorderModel& b);
nlohmann::json magnifierBorderJson(const BorderModel& b);
// Border of a keyframe: hexColor and width (absent 0); drawType is neither read nor written.
void readPlainBorder(const nlohmann::json& j, BorderModel& b);
nlohmann::json plainBorderJson(const BorderModel& b);

void from_json(const nlohmann::json& j, MagnifierModel& m);
void to_json(nlohmann::json& j, const MagnifierModel& m);

void from_json(const nlohmann::json& j, MosaicModel& m);
void to_json(nlohmann::json& j, const MosaicModel& m);

void from_json(const nlohmann::json& j, ChromaState& c);
void to_json(nlohmann::json& j, const ChromaState& c);

void from_json(const nlohmann::json& j, CutoutState& c);
void to_json(nlohmann::json& j, const CutoutState& c);

// Outline codes other than 0, 1, 3, 5..9 read as 0.
void from_json(const nlohmann::json& j, CutoutStrokeState& s);
void to_json(nlohmann::json& j, const CutoutStrokeState& s);

void from_json(const nlohmann::json& j, PhotoCutoutState& p);
void to_json(nlohmann::json& j, const PhotoCutoutState& p);

// Validity is recomputed after every read.
void from_json(const nlohmann::json& j, FrameSvgInfo& f);
void to_json(nlohmann::json& j, const FrameSvgInfo& f);

// Project-relative path conversion of one stored path against the thread's base directory;
// empty paths and an unset base directory pass unchanged.
std::string resolveStoredProjectPath(std::string stored);
std::string storableProjectPath(const std::string& path);

} // namespace kx
