// Constant speed, speed curves and reverse playback of video slices.
//
// A speed change gives the slice a new timeline length (source length / speed, or the length the
// curve integrates to); on the main track the rest of the track answers as for a trim (see
// ProjectSlicesTiming.cpp), and in ProManual a growth past the gap behind the slice is refused.
// Overlay slices keep their neighbours where they are.
#include "project/catalog/SpeedCurveMap.h"
#include "project/invariants/MainTrackInvariant.h"
#include "project/project/Project.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace kx {

namespace {

std::int64_t sourceRangeUs(const VideoSlice& s)
{
    return s.sourceEndUs() - s.beginUs;
}

// Keyframe times follow the slice's new length (only when both lengths are known and differ).
void scaleKeyframeTimes(KeyframeContext& context, std::int64_t oldLengthUs, std::int64_t newLengthUs)
{
    if (oldLengthUs <= 0 || newLengthUs <= 0 || oldLengthUs == newLengthUs) {
        return;
    }
    for (Keyframe& k : context.keyframeArray) {
        const __int128 scaled = static_cast<__int128>(k.timeOffsetUs) * newLengthUs / oldLengthUs;
        k.timeOffsetUs = static_cast<std::int64_t>(scaled);
    }
}

} // namespace

bool curvePointsAreFinite(const std::vector<SpeedPoint>& points)
{
    return std::all_of(
        points.begin(), points.end(), [](const SpeedPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// Writes the new length into the slice and lets the main track follow. Returns how many of the
// other main-track slices moved.
int Project::applySpeedLength(std::string_view uuid, std::int64_t newLengthUs)
{
    const auto at = locateVideoSlice(uuid);
    if (!at) {
        return 0;
    }
    auto& items = m_page.videoTracks[at->track].items;
    VideoSlice& slice = items[at->row];
    const std::int64_t oldEndUs = slice.timelineEndUs();
    const std::int64_t deltaUs = newLengthUs - slice.displayDurationUs;
    slice.displayDurationUs = newLengthUs;
    slice.durationUsWithSpeed = newLengthUs;
    if (at->track != 0 || deltaUs == 0) {
        return 0;
    }
    std::map<std::string, std::int64_t> before;
    for (const VideoSlice& s : items) {
        if (s.uuid != uuid) {
            before.emplace(s.uuid, s.startTimeUs);
        }
    }
    rippleMainTrackLength(at->row, oldEndUs, deltaUs);
    int moved = 0;
    for (const VideoSlice& s : m_page.videoTracks[0].items) {
        const auto it = before.find(s.uuid);
        if (it != before.end() && it->second != s.startTimeUs) {
            ++moved;
        }
    }
    return moved;
}

// The constant-speed change without its notice: false when refused (nothing changed then).
bool Project::applyConstantSpeed(std::string_view uuid, double speed)
{
    if (uuid.empty() || !(speed > 0.0)) {
        return false;
    }
    if (!std::isfinite(speed)) {
        // An infinite speed would give a slice of no length and is not a number the step file
        // can hold.
        SPDLOG_WARN("setSliceSpeed: refusing non-finite speed {} for uuid={}", speed, uuid);
        return false;
    }
    VideoSlice* slice = findVideoSlice(uuid);
    if (slice == nullptr) {
        return false;
    }
    const std::int64_t rangeUs = sourceRangeUs(*slice);
    const std::int64_t oldLengthUs = slice->displayDurationUs;
    std::int64_t newLengthUs = oldLengthUs;
    if (rangeUs > 0) {
        const std::optional<std::int64_t> length = lengthAtSpeed(rangeUs, speed);
        if (!length) {
            SPDLOG_WARN(
                "setSliceSpeed: refusing speed {} for uuid={}: the slice would be longer than a day", speed, uuid);
            return false;
        }
        newLengthUs = std::max<std::int64_t>(1, *length);
    }
    const bool onMain = isOnMainTrack(uuid);
    if (onMain && !speedGrowthFits(uuid, newLengthUs)) {
        SPDLOG_INFO("Project::setSliceSpeed blocked: uuid={} speed={} grows the clip past the Gap after it (Pro, "
                    "Auto-Ripple off)",
            uuid, speed);
        return false;
    }
    slice->speedPoints.clear();
    slice->curveSpeedPresetType = 0;
    slice->mSpeed = speed;
    scaleKeyframeTimes(slice->keyframeContext, oldLengthUs, newLengthUs);
    const std::int64_t startUs = slice->startTimeUs;
    const int others = onMain ? static_cast<int>(m_page.videoTracks[0].items.size()) - 1 : 0;
    const int moved = applySpeedLength(uuid, newLengthUs);
    SPDLOG_INFO("Project::setSliceSpeed: uuid={} main={} speed={} start={} dur {}->{} delta={} rippled={}/{}", uuid,
        onMain, speed, startUs, oldLengthUs, newLengthUs, newLengthUs - oldLengthUs, moved, others);
    return true;
}

void Project::finishSpeedEdit(std::string_view uuid, const char* tag)
{
    recalculateDuration();
    markModified();
    if (isOnMainTrack(uuid)) {
        checkMainTrackContiguity(m_page, tag);
    }
}

bool Project::setSliceSpeed(std::string_view uuid, double speed)
{
    if (!applyConstantSpeed(uuid, speed)) {
        return false;
    }
    finishSpeedEdit(uuid, "setSliceSpeed");
    return true;
}

bool Project::setSliceCurveSpeed(std::string_view uuid, std::int32_t presetType, const std::vector<SpeedPoint>& points)
{
    if (uuid.empty() || points.size() < 2) {
        return false;
    }
    VideoSlice* slice = findVideoSlice(uuid);
    if (slice == nullptr || slice->mediaType() == media_type::Mosaic) {
        return false;
    }
    const std::int64_t rangeUs = sourceRangeUs(*slice);
    if (rangeUs <= 0) {
        return false;
    }
    if (!curvePointsAreFinite(points)) {
        // Such a point is written as null and read back as 0: the curve would not survive a save.
        SPDLOG_WARN("setSliceCurveSpeed: refusing curve with a non-finite point for uuid={}", uuid);
        return false;
    }
    const std::int64_t oldLengthUs = slice->displayDurationUs;
    const std::int64_t newLengthUs = std::max<std::int64_t>(1, SpeedCurveMap::build(points, rangeUs).displayLengthUs());
    if (newLengthUs > kMaxSliceDisplayUs) {
        SPDLOG_WARN("setSliceCurveSpeed: refusing curve for uuid={}: the slice would be longer than a day", uuid);
        return false;
    }
    const bool onMain = isOnMainTrack(uuid);
    if (onMain && !speedGrowthFits(uuid, newLengthUs)) {
        SPDLOG_INFO("Project::setSliceCurveSpeed blocked: uuid={} grows the clip past the Gap after it (Pro, "
                    "Auto-Ripple off)",
            uuid);
        return false;
    }
    slice->speedPoints = points;
    slice->curveSpeedPresetType = presetType;
    const std::int64_t startUs = slice->startTimeUs;
    const int others = onMain ? static_cast<int>(m_page.videoTracks[0].items.size()) - 1 : 0;
    const int moved = applySpeedLength(uuid, newLengthUs);
    SPDLOG_INFO("Project::setSliceCurveSpeed: uuid={} main={} preset={} points={} source={} start={} dur {}->{} "
                "delta={} rippled={}/{}",
        uuid, onMain, presetType, points.size(), rangeUs, startUs, oldLengthUs, newLengthUs, newLengthUs - oldLengthUs,
        moved, others);
    finishSpeedEdit(uuid, "setSliceCurveSpeed");
    return true;
}

bool Project::clearSliceCurveSpeed(std::string_view uuid)
{
    VideoSlice* slice = findVideoSlice(uuid);
    if (slice == nullptr) {
        return false;
    }
    // Cleared first so that the constant speed sees a slice without a curve; put back when the
    // speed is refused, so that a refusal changes nothing.
    std::vector<SpeedPoint> points = std::move(slice->speedPoints);
    const std::int32_t preset = slice->curveSpeedPresetType;
    slice->speedPoints.clear();
    slice->curveSpeedPresetType = 0;
    if (!applyConstantSpeed(uuid, 1.0)) {
        slice->speedPoints = std::move(points);
        slice->curveSpeedPresetType = preset;
        return false;
    }
    finishSpeedEdit(uuid, "setSliceSpeed");
    return true;
}

bool Project::restoreSliceFlatSpeed(std::string_view uuid, const SliceFlatSpeedState& state)
{
    if (!applyConstantSpeed(uuid, state.mSpeed)) {
        return false;
    }
    VideoSlice* slice = findVideoSlice(uuid);
    slice->isReverse = state.isReverse;
    slice->audioMuted = state.audioMuted;
    slice->volume = state.volume;
    slice->reverseInfo = state.reverseInfo;
    finishSpeedEdit(uuid, "restoreSliceFlatSpeed");
    return true;
}

bool Project::setSliceFlatSpeed(std::string_view uuid, double speed)
{
    // Any finite value is taken: the undo of a curve writes back whatever the slice held before.
    // A value that is not a finite number could not be saved.
    if (!std::isfinite(speed)) {
        SPDLOG_WARN("setSliceFlatSpeed: refusing non-finite speed {} [{}]", speed, uuid);
        return false;
    }
    return editSlice(uuid, nullptr, [&](VideoSlice& s) { s.mSpeed = speed; });
}

bool Project::setSliceReverse(std::string_view uuid, bool reverse)
{
    VideoSlice* slice = findVideoSlice(uuid);
    SPDLOG_DEBUG("Project::setSliceReverse: uuid='{}' reverse={} ok={}", uuid, reverse, slice != nullptr);
    if (slice == nullptr) {
        return false;
    }
    if (reverse && !slice->isReverse) {
        // Reversed audio is not played: remember the sound settings to give them back later.
        slice->reverseSavedAudioMuted = slice->audioMuted;
        slice->reverseSavedVolume = slice->volume;
        slice->audioMuted = true;
    } else if (!reverse && slice->isReverse) {
        slice->audioMuted = slice->reverseSavedAudioMuted;
        slice->volume = slice->reverseSavedVolume;
        slice->reverseInfo = ReverseInfo {};
    }
    slice->isReverse = reverse;
    markModified();
    return true;
}

} // namespace kx
