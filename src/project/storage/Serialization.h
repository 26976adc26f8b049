#pragma once

// The JSON form of the whole project model: every record's kx::from_json / kx::to_json, found by
// nlohmann::json through argument-dependent lookup ("nlohmann::json j = slice;", "j.get_to(slice)").

#include "project/package/AiEffectInfoJson.h"
#include "project/storage/FilterJson.h"
#include "project/storage/KeyframeJson.h"
#include "project/storage/MaskJson.h"
#include "project/storage/MusicItemJson.h"
#include "project/storage/PageStateJson.h"
#include "project/storage/ProjectDocumentsJson.h"
#include "project/storage/SliceMediaJson.h"
#include "project/storage/SubtitleItemJson.h"
#include "project/storage/TransitionJson.h"
#include "project/storage/VideoSliceJson.h"
