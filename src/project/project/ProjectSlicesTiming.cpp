// Trims and timing of video slices, and the main-track room rules they share with speed edits.
//
// How the main track answers a slice that changes length (mode = mainTrackEditMode):
//  - the slice's end moves; whatever comes after it on the main track follows by the same amount
//    (Quick), or first gives up (growth) / gains (shrink, ProManual only) the gap right behind the
//    slice and moves by the rest (ProAutoRipple, ProManual) - see PageState::applyMainTrackLengthChange;
//  - in ProManual a slice may not grow past the gap behind it while something real follows that
//    gap: such an edit is refused (trimVideoSlice also raises mainTrackExtendBlocked);
//  - a left-edge trim of a main-track slice with ripple first takes its growth out of the gap that
//    ends at the slice's start; a left-edge shrink leaves a gap there in ProManual and closes up
//    (the slice keeps its start, the rest of the track moves) in the other modes.
#include "project/catalog/SpeedCurveMap.h"
#include "project/invariants/MainTrackInvariant.h"
#include "project/page/GapSlices.h"
#include "project/project/Project.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>

namespace kx {

namespace {

// Index of the first gap slice whose end lies within kSameTimeToleranceUs of timeUs; -1 when none.
int findGapEndingAt(const std::vector<VideoSlice>& slices, std::int64_t timeUs)
{
    for (std::size_t i = 0; i < slices.size(); ++i) {
        if (slices[i].isGap && std::llabs(slices[i].timelineEndUs() - timeUs) <= kSameTimeToleranceUs) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int rowOf(const std::vector<VideoSlice>& slices, std::string_view uuid)
{
    for (std::size_t i = 0; i < slices.size(); ++i) {
        if (slices[i].uuid == uuid) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

std::optional<std::int64_t> lengthAtSpeed(std::int64_t sourceUs, double speed)
{
    const double lengthUs = static_cast<double>(sourceUs) / speed;
    if (!(lengthUs >= 0.0) || lengthUs > static_cast<double>(kMaxSliceDisplayUs)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(lengthUs);
}

// Room rule: only pro mode without auto ripple limits growth, and only while a real (non-gap)
// slice follows; the limit is then the gap starting at the slice's end (0 without one).
std::optional<std::int64_t> Project::mainTrackRoomBehind(std::size_t row) const
{
    const VideoTrack* main = m_page.mainTrack();
    if (mainTrackPolicy() != MainTrackPolicy::ProManual || main == nullptr || row >= main->items.size()) {
        return std::nullopt;
    }
    const auto& items = main->items;
    const std::int64_t endUs = items[row].timelineEndUs();
    const bool followed = std::any_of(items.begin(), items.end(), [&](const VideoSlice& s) {
        return &s != &items[row] && !s.isGap && s.startTimeUs >= endUs - kSameTimeToleranceUs;
    });
    if (!followed) {
        return std::nullopt; // the last real slice may grow freely
    }
    const int gap = findGapStartingAt(items, endUs);
    return gap >= 0 ? items[static_cast<std::size_t>(gap)].displayDurationUs : 0;
}

void Project::rippleMainTrackLength(std::size_t row, std::int64_t anchorUs, std::int64_t deltaUs)
{
    m_page.applyMainTrackLengthChange(static_cast<int>(row), anchorUs, deltaUs, mainTrackPolicy(), blankImagePath);
}

bool Project::speedGrowthFits(std::string_view uuid, std::int64_t newLengthUs) const
{
    const auto at = locateVideoSlice(uuid);
    if (!at || at->track != 0) {
        return true;
    }
    const std::int64_t growthUs = newLengthUs - m_page.videoTracks[0].items[at->row].displayDurationUs;
    const auto room = mainTrackRoomBehind(at->row);
    return growthUs <= 0 || !room || growthUs <= *room;
}

// On the main track the rest of the track follows the trimmed slice's end (see the top of this
// file); a new start is arranged with the track only when `ripple` is set, otherwise it is
// written as given and the caller arranges the track. Other tracks take the values as they are.
bool Project::trimVideoSlice(std::string_view uuid, std::int64_t beginUs, std::int64_t endUs,
    std::int64_t displayDurationUs, std::optional<std::int64_t> startUs, bool ripple)
{
    m_extendBlocked = false;
    const auto at = locateVideoSlice(uuid);
    if (!at) {
        SPDLOG_WARN("trimVideoSlice: uuid '{}' not found", uuid);
        return false;
    }
    auto& items = m_page.videoTracks[at->track].items;
    VideoSlice& slice = items[at->row];
    const bool onMain = at->track == 0;

    // ---- Refusals: nothing changes ----
    if (beginUs < 0 || (startUs && *startUs < 0)) {
        SPDLOG_WARN("trimVideoSlice: refusing negative time (uuid={} beginUs={} startUs={})", uuid, beginUs,
            startUs.value_or(0));
        return false;
    }
    if (displayDurationUs < 1 || displayDurationUs > kMaxSliceDisplayUs) {
        SPDLOG_WARN("trimVideoSlice: refusing displayDurationUs {} (uuid={})", displayDurationUs, uuid);
        return false;
    }
    const std::int64_t mediaUs = slice.mediaInfo.durationUs;
    const bool boundedSource = slice.mediaType() == media_type::Video && mediaUs > 0 && !slice.mediaInfo.isGif;
    if (boundedSource && (beginUs > mediaUs || (endUs > beginUs && endUs > mediaUs))) {
        SPDLOG_WARN("trimVideoSlice: refusing source window [{}, {}) outside the media ({}us, uuid={})", beginUs, endUs,
            mediaUs, uuid);
        return false;
    }
    if (slice.isGap && mainTrackPolicy() == MainTrackPolicy::ProManual) {
        SPDLOG_WARN("trimVideoSlice: refusing to trim gap {} (Pro, Auto-Ripple off)", uuid);
        return false;
    }
    const std::int64_t oldStartUs = slice.startTimeUs;
    const std::int64_t oldEndUs = slice.timelineEndUs();
    std::int64_t shiftUs = 0;
    if (startUs
        && (__builtin_sub_overflow(*startUs, oldStartUs, &shiftUs) || std::llabs(shiftUs) > kMaxSliceDisplayUs)) {
        SPDLOG_WARN(
            "trimVideoSlice: refusing implausible shift from {}us to {}us (uuid={})", oldStartUs, *startUs, uuid);
        return false;
    }

    // ---- Plan the main track's answer ----
    const bool arrangeMain = onMain && (!startUs || ripple);
    std::int64_t newStartUs = startUs.value_or(oldStartUs);
    std::int64_t leftTakeUs = 0; // taken from the gap before the slice
    int leftGap = -1;
    if (arrangeMain && startUs) {
        const std::int64_t leftShiftUs = *startUs - oldStartUs;
        leftGap = findGapEndingAt(items, oldStartUs);
        if (leftShiftUs < 0) {
            leftTakeUs
                = leftGap >= 0 ? std::min(-leftShiftUs, items[static_cast<std::size_t>(leftGap)].displayDurationUs) : 0;
            newStartUs = oldStartUs - leftTakeUs;
        } else if (leftShiftUs > 0 && mainTrackPolicy() != MainTrackPolicy::ProManual) {
            newStartUs = oldStartUs;
        }
    }
    const std::int64_t rightDeltaUs = arrangeMain ? newStartUs + displayDurationUs - oldEndUs : 0;
    if (arrangeMain && rightDeltaUs > 0) {
        const auto room = mainTrackRoomBehind(at->row);
        if (room && rightDeltaUs > *room) {
            m_extendBlocked = true;
            SPDLOG_INFO("Project::trimVideoSlice blocked: uuid={} grow={}us exceeds the Gap next to the clip (Pro, "
                        "Auto-Ripple off)",
                uuid, rightDeltaUs);
            return false;
        }
    }
    if (arrangeMain && rightDeltaUs < 0 && mainTrackPolicy() != MainTrackPolicy::ProManual) {
        for (const VideoSlice& s : items) {
            if (s.startTimeUs > oldStartUs && s.startTimeUs + rightDeltaUs < 0) {
                SPDLOG_WARN("trimVideoSlice: refusing ripple of {}us past time 0 (uuid={})", rightDeltaUs, uuid);
                return false;
            }
        }
    }

    // ---- Apply ----
    const std::string sliceUuid = slice.uuid;
    slice.beginUs = beginUs;
    slice.endUs = endUs;
    slice.displayDurationUs = displayDurationUs;
    slice.durationUsWithSpeed = displayDurationUs;
    slice.startTimeUs = newStartUs;
    if (arrangeMain && startUs) {
        const std::int64_t leftShiftUs = *startUs - oldStartUs;
        if (leftTakeUs > 0) {
            VideoSlice& gap = items[static_cast<std::size_t>(leftGap)];
            if (leftTakeUs >= gap.displayDurationUs) {
                items.erase(items.begin() + leftGap);
            } else {
                setGapLength(gap, gap.displayDurationUs - leftTakeUs);
            }
        } else if (leftShiftUs > 0 && mainTrackPolicy() == MainTrackPolicy::ProManual) {
            if (leftGap >= 0) {
                VideoSlice& gap = items[static_cast<std::size_t>(leftGap)];
                setGapLength(gap, gap.displayDurationUs + leftShiftUs);
            } else {
                const int row = rowOf(items, sliceUuid);
                items.insert(items.begin() + row, makeGapSlice(oldStartUs, leftShiftUs, blankImagePath));
            }
        }
    }
    if (arrangeMain && rightDeltaUs != 0) {
        rippleMainTrackLength(static_cast<std::size_t>(rowOf(items, sliceUuid)), oldEndUs, rightDeltaUs);
    }
    recalculateDuration();
    if (onMain) {
        checkMainTrackContiguity(m_page, "trimVideoSlice");
    }
    markModified();
    return true;
}

bool Project::setSliceStartTime(std::string_view uuid, std::int64_t startUs)
{
    VideoSlice* slice = findVideoSlice(uuid);
    if (slice == nullptr) {
        SPDLOG_WARN("setSliceStartTime: uuid '{}' not found", uuid);
        return false;
    }
    slice->startTimeUs = startUs;
    recalculateDuration();
    markModified();
    return true;
}

bool Project::setSliceDisplayDuration(std::string_view uuid, std::int64_t displayDurationUs)
{
    VideoSlice* slice = findVideoSlice(uuid);
    if (slice == nullptr) {
        SPDLOG_WARN("setSliceDisplayDuration: uuid '{}' not found", uuid);
        return false;
    }
    slice->displayDurationUs = displayDurationUs;
    slice->durationUsWithSpeed = displayDurationUs;
    recalculateDuration();
    markModified();
    return true;
}

bool Project::speedChangeNeedsPip(std::string_view uuid, double speed) const
{
    if (mainTrackPolicy() != MainTrackPolicy::ProManual || !(speed > 0.0)) {
        return false;
    }
    const auto at = locateVideoSlice(uuid);
    if (!at || at->track != 0) {
        return false;
    }
    const VideoSlice& slice = m_page.videoTracks[0].items[at->row];
    const std::int64_t rangeUs = slice.sourceEndUs() - slice.beginUs;
    if (rangeUs <= 0) {
        return false;
    }
    const std::optional<std::int64_t> newLengthUs = lengthAtSpeed(rangeUs, speed);
    if (!newLengthUs) {
        return true; // longer than any slice may be: it cannot stay where it is
    }
    if (*newLengthUs <= slice.displayDurationUs) {
        return false;
    }
    return *newLengthUs > rangeUs || !speedGrowthFits(uuid, *newLengthUs);
}

bool Project::curveOverflowsMainTrack(std::string_view uuid, const std::vector<SpeedPoint>& points) const
{
    if (mainTrackPolicy() != MainTrackPolicy::ProManual || points.size() < 2 || !m_page.hasMainTrack()
        || !curvePointsAreFinite(points)) {
        return false;
    }
    const auto at = locateVideoSlice(uuid);
    if (!at || at->track != 0) {
        return false;
    }
    const VideoSlice& slice = m_page.videoTracks[0].items[at->row];
    const std::int64_t rangeUs = slice.sourceEndUs() - slice.beginUs;
    if (rangeUs <= 0) {
        return false;
    }
    return !speedGrowthFits(uuid, SpeedCurveMap::build(points, rangeUs).displayLengthUs());
}

} // namespace kx
