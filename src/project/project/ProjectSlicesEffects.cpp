// Effects, animations, transitions, frames, colour maps, filters and keyframes of video slices.
#include "project/project/Project.h"
#include "utils/json/JsonFile.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

bool Project::setSliceFx(std::string_view uuid, const FxParameters& fx)
{
    // A slice carries one applied effect at a time; an empty key removes it.
    return editSlice(uuid, nullptr, [&](VideoSlice& s) {
        s.fxParametersArray.clear();
        if (!fx.uniqueKey.empty()) {
            s.fxParametersArray.push_back(fx);
        }
    });
}

bool Project::setSliceAiEffect(std::string_view uuid, const std::optional<AiEffectInfo>& effect)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) { s.aiEffectInfo = effect; });
}

bool Project::setSliceAnimatorParameters(std::string_view uuid, const AnimatorParameters& parameters)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) { s.animatorParameters = parameters; });
}

bool Project::setSliceTransition(
    std::string_view uuid, TransitionType type, std::int64_t intervalUs, const std::string& scriptUuid)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) {
        TransitionModel& t = s.transition;
        t.type = type;
        t.intervalUs = std::max<std::int64_t>(intervalUs, 0);
        t.startOffsetUs = 0;
        // Only a matte transition is driven by a script.
        t.scriptUUID = isMatteTransition(type) ? scriptUuid : std::string {};
    });
}

bool Project::setSliceTransitionParams(std::string_view uuid, TransitionType type, std::int64_t intervalUs,
    std::int64_t startOffsetUs, std::int64_t loopLength, float intensity)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) {
        TransitionModel& t = s.transition;
        t.type = type;
        t.intervalUs = std::max<std::int64_t>(intervalUs, 0);
        t.startOffsetUs = startOffsetUs;
        t.loopLength = std::max<std::int64_t>(loopLength, 0);
        t.intensity = intensity;
        if (!isMatteTransition(type)) {
            t.scriptUUID.clear();
        }
    });
}

bool Project::setSliceFrameSvgInfo(std::string_view uuid, const FrameSvgInfo& info)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) {
        s.frameSVGInfo = info;
        s.frameSVGInfo.updateValidity();
        // A frame image fixes the slice's aspect ratio to its own.
        if (s.frameSVGInfo.isValid() && info.ratioHeight >= 1) {
            s.lockedRatio = static_cast<double>(info.ratioWidth) / static_cast<double>(info.ratioHeight);
            s.representationType = 1;
        } else {
            s.lockedRatio = 0.0;
            s.representationType = 0;
        }
    });
}

bool Project::setSliceSvgColorMap(std::string_view uuid, const std::string& colorMapJson)
{
    if (uuid.empty()) {
        return false;
    }
    VideoSlice* slice = findVideoSlice(uuid);
    if (slice == nullptr) {
        SPDLOG_WARN("setSliceSvgColorMap: uuid not found [{}]", uuid);
        return false;
    }
    // The map is stored as text and read back as a JSON object of colour pairs; anything else
    // would be carried into the project file and fail later.
    if (!colorMapJson.empty()) {
        const nlohmann::json doc = parseJsonOrDiscarded(colorMapJson);
        if (doc.is_discarded() || !doc.is_object()) {
            SPDLOG_WARN("setSliceSvgColorMap: refusing colour map that is not a JSON object [{}]", uuid);
            return false;
        }
    }
    slice->svgColorMap = colorMapJson;
    markModified();
    return true;
}

bool Project::setSliceMockupOverlay(
    std::string_view uuid, const std::string& overlayPath, const std::string& underlayPath)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) {
        s.mockupOverlayPath = overlayPath;
        s.mockupUnderlayPath = underlayPath;
    });
}

bool Project::setSliceFilter(std::string_view uuid, const FilterState& filter)
{
    return editSlice(uuid, "setSliceFilter", [&](VideoSlice& s) { s.filter = filter; });
}

std::optional<FilterState> Project::sliceFilterRecord(std::string_view uuid) const
{
    const VideoSlice* slice = findVideoSlice(uuid);
    return slice != nullptr ? slice->filter : std::nullopt;
}

bool Project::setSliceFilterPreviewDisabled(std::string_view uuid, bool disabled)
{
    VideoSlice* slice = findVideoSlice(uuid);
    if (slice == nullptr) {
        return false;
    }
    slice->filterPreviewDisabled = disabled;
    return true;
}

bool Project::setSliceKeyframeContext(std::string_view uuid, const KeyframeContext& context)
{
    KeyframeContext* target = keyframeContextFor(uuid);
    if (target == nullptr) {
        return false;
    }
    *target = context;
    markModified();
    return true;
}

KeyframeContext* Project::keyframeContextFor(std::string_view uuid)
{
    if (VideoSlice* slice = findVideoSlice(uuid)) {
        return &slice->keyframeContext;
    }
    if (MusicItem* item = findMusicItem(uuid)) {
        return &item->keyframeContext;
    }
    if (SubtitleItem* item = findSubtitleItem(uuid)) {
        return &item->keyframeContext;
    }
    return nullptr;
}

const KeyframeContext* Project::keyframeContextFor(std::string_view uuid) const
{
    return const_cast<Project*>(this)->keyframeContextFor(uuid);
}

} // namespace kx
