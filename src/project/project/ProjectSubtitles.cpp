// Items of the subtitle tracks: captions, imported subtitle lines, titles and typed text.
//
// Property writers of text items change the page only when a value differs (a NaN always
// differs), so an edit that sets what is already there is not a change of the project.
#include "project/project/PageLanes.h"
#include "project/project/Project.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// Width a text box gets per unit of widthNorm: the canvas is 375 units wide.
constexpr double kWidthUnitsPerCanvas = 375.0;

struct SubtitleLocation {
    SubtitleTrack* track = nullptr;
    std::size_t row = 0;
};

SubtitleLocation locateSubtitle(PageState& page, std::string_view uuid)
{
    if (uuid.empty()) {
        return {};
    }
    for (SubtitleTrack& track : page.subtitleTracks) {
        for (std::size_t r = 0; r < track.items.size(); ++r) {
            if (track.items[r].uuid == uuid) {
                return { &track, r };
            }
        }
    }
    return {};
}

// A text item spans at least one microsecond and does not start before the timeline.
void clampItemTimes(SubtitleItem& item)
{
    item.startTimeUs = std::max<std::int64_t>(item.startTimeUs, 0);
    if (item.endTimeUs <= item.startTimeUs) {
        item.endTimeUs = item.startTimeUs + 1;
    }
}

// Lowest lane, from 0, on which no item of the track overlaps [startUs, endUs).
std::int32_t lowestFreeLane(const std::vector<SubtitleItem>& items, std::int64_t startUs, std::int64_t endUs)
{
    for (std::int32_t lane = 0;; ++lane) {
        const bool taken = std::any_of(items.begin(), items.end(), [&](const SubtitleItem& other) {
            return other.laneIndex == lane && other.startTimeUs < endUs && startUs < other.endTimeUs;
        });
        if (!taken) {
            return lane;
        }
    }
}

template <typename T> bool assignIfDifferent(T& field, const T& value)
{
    // `!(a == b)` rather than `a != b` spells out that a NaN compares as a change.
    if (!(field == value)) {
        field = value;
        return true;
    }
    return false;
}

} // namespace

SubtitleTrack* Project::subtitleTrackForInsert(std::string_view trackUuid)
{
    if (!trackUuid.empty()) {
        return findSubtitleTrack(trackUuid);
    }
    m_page.ensureDefaultTracks();
    return &m_page.subtitleTracks.front();
}

bool Project::addSubtitleItemToTrack(std::string_view trackUuid, const SubtitleItem& item)
{
    SubtitleTrack* track = subtitleTrackForInsert(trackUuid);
    if (track == nullptr) {
        SPDLOG_WARN("addSubtitleItemToTrack: track uuid '{}' not found", trackUuid);
        return false;
    }
    SubtitleItem copy = item;
    clampItemTimes(copy);
    copy.laneIndex = lowestFreeLane(track->items, copy.startTimeUs, copy.endTimeUs);
    track->items.push_back(std::move(copy));
    recalculateDuration();
    markModified();
    return true;
}

bool Project::insertSubtitleItem(std::string_view trackUuid, const SubtitleItem& item)
{
    SubtitleTrack* track = subtitleTrackForInsert(trackUuid);
    if (track == nullptr) {
        SPDLOG_WARN("insertSubtitleItem: track uuid '{}' not found", trackUuid);
        return false;
    }
    track->items.push_back(item);
    return true;
}

bool Project::addSubtitleItemKeepingLane(std::string_view trackUuid, const SubtitleItem& item)
{
    if (!insertSubtitleItem(trackUuid, item)) {
        return false;
    }
    recalculateDuration();
    markModified();
    return true;
}

bool Project::eraseSubtitleItem(std::string_view uuid)
{
    if (uuid.empty()) {
        return false;
    }
    std::size_t removed = 0;
    for (SubtitleTrack& track : m_page.subtitleTracks) {
        removed += std::erase_if(track.items, [&](const SubtitleItem& s) { return s.uuid == uuid; });
    }
    if (removed == 0) {
        return false;
    }
    markModified();
    return true;
}

bool Project::removeSubtitleItem(std::string_view uuid)
{
    if (uuid.empty()) {
        return false;
    }
    std::size_t removed = 0;
    for (SubtitleTrack& track : m_page.subtitleTracks) {
        removed += std::erase_if(track.items, [&](const SubtitleItem& s) { return s.uuid == uuid; });
    }
    if (removed == 0) {
        return false;
    }
    normalizeTrackLanes(m_page);
    recalculateDuration();
    markModified();
    return true;
}

bool Project::restoreSubtitleItemAt(std::string_view trackUuid, const SubtitleItem& item, int row)
{
    SubtitleTrack* track = trackUuid.empty()
        ? (m_page.subtitleTracks.empty() ? nullptr : &m_page.subtitleTracks.front())
        : findSubtitleTrack(trackUuid);
    if (track == nullptr) {
        SPDLOG_WARN("restoreSubtitleItemAt: track uuid '{}' not found", trackUuid);
        return false;
    }
    if (row < 0 || static_cast<std::size_t>(row) > track->items.size()) {
        SPDLOG_WARN("restoreSubtitleItemAt: row {} out of range (size={})", row, track->items.size());
        return false;
    }
    SubtitleItem copy = item;
    clampItemTimes(copy);
    track->items.insert(track->items.begin() + row, std::move(copy));
    recalculateDuration();
    markModified();
    return true;
}

bool Project::splitSubtitleItem(std::string_view uuid, const SubtitleItem& left, const SubtitleItem& right)
{
    const SubtitleLocation at = locateSubtitle(m_page, uuid);
    if (at.track == nullptr) {
        SPDLOG_WARN("splitSubtitleItem: original uuid '{}' not found", uuid);
        return false;
    }
    at.track->items[at.row] = left;
    at.track->items.insert(at.track->items.begin() + static_cast<std::ptrdiff_t>(at.row + 1), right);
    recalculateDuration();
    markModified();
    return true;
}

bool Project::unsplitSubtitleItem(std::string_view leftUuid, std::string_view rightUuid, const SubtitleItem& whole)
{
    if (leftUuid.empty() || rightUuid.empty()) {
        return false;
    }
    const SubtitleLocation at = locateSubtitle(m_page, leftUuid);
    if (at.track == nullptr) {
        SPDLOG_WARN("unsplitSubtitleItem: left uuid '{}' not found", leftUuid);
        return false;
    }
    auto& items = at.track->items;
    if (at.row + 1 >= items.size() || items[at.row + 1].uuid != rightUuid) {
        SPDLOG_WARN("unsplitSubtitleItem: pair ('{}', '{}') not found as adjacent rows", leftUuid, rightUuid);
        return false;
    }
    SubtitleItem copy = whole;
    clampItemTimes(copy);
    items[at.row] = std::move(copy);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(at.row + 1));
    recalculateDuration();
    markModified();
    return true;
}

bool Project::trimSubtitleItem(std::string_view uuid, std::int64_t startUs, std::int64_t endUs)
{
    SubtitleItem* item = findSubtitleItem(uuid);
    if (item == nullptr) {
        return false;
    }
    // A head trim of a spoken caption keeps the speech where it was on the timeline: the audio's
    // offset into the caption shrinks by what the start moved.
    if (endUs == item->endTimeUs && startUs != item->startTimeUs && item->ttsInfo) {
        item->ttsInfo->start -= static_cast<double>(startUs - item->startTimeUs) / 1e6;
    }
    item->startTimeUs = startUs;
    item->endTimeUs = endUs;
    recalculateDuration();
    markModified();
    return true;
}

bool Project::setSubtitleContent(std::string_view uuid, const std::string& text)
{
    return editSubtitleIfChanged(uuid, [&](SubtitleItem& item) {
        if (item.content == text) {
            return false;
        }
        item.content = text;
        item.textArray.clear(); // the per-line texts described the old content
        return true;
    });
}

bool Project::setSubtitleWords(std::string_view uuid, const std::vector<WordTiming>& words)
{
    return editSubtitleIfChanged(uuid, [&](SubtitleItem& item) { return assignIfDifferent(item.wordTimings, words); });
}

bool Project::setSubtitleTranslationStale(std::string_view uuid, bool stale)
{
    return editSubtitleIfChanged(
        uuid, [&](SubtitleItem& item) { return assignIfDifferent(item.translationStale, stale); });
}

bool Project::setSubtitlePosition(std::string_view uuid, double posXNorm, double posYNorm)
{
    return editSubtitleIfChanged(uuid, [&](SubtitleItem& item) {
        const bool x = assignIfDifferent(item.posXNorm, posXNorm);
        const bool y = assignIfDifferent(item.posYNorm, posYNorm);
        return x || y;
    });
}

bool Project::setSubtitleGridState(
    std::string_view uuid, double anchorX, double anchorY, double offsetX, double offsetY, std::int32_t gridPosition)
{
    return editSubtitleIfChanged(uuid, [&](SubtitleItem& item) {
        bool changed = assignIfDifferent(item.anchorPointX01, anchorX);
        changed = assignIfDifferent(item.anchorPointY01, anchorY) || changed;
        changed = assignIfDifferent(item.offsetXBase375, offsetX) || changed;
        changed = assignIfDifferent(item.offsetYBase375, offsetY) || changed;
        changed = assignIfDifferent(item.gridPosition, gridPosition) || changed;
        return changed;
    });
}

bool Project::setSubtitleStyleOf(SubtitleItem& item, const SubtitleStyleData& style)
{
    bool changed = false;
    if (!(SubtitleStyleData::fromItem(item) == style)) {
        style.applyTo(item);
        changed = true;
    }
    // A box that wraps at a set width has that width as both its limits.
    if (style.widthBehavior == 1 && style.widthNorm > 0.0) {
        const double width = style.widthNorm * kWidthUnitsPerCanvas;
        changed = assignIfDifferent(item.maxWidth, width) || changed;
        changed = assignIfDifferent(item.minWidth, width) || changed;
    }
    return changed;
}

bool Project::setSubtitleStyle(std::string_view uuid, const SubtitleStyleData& style)
{
    return editSubtitleIfChanged(uuid, [&](SubtitleItem& item) { return setSubtitleStyleOf(item, style); });
}

bool Project::setSubtitleCaptionStyle(std::string_view uuid, const SubtitleItem& source)
{
    SubtitleItem* item = findSubtitleItem(uuid);
    if (item == nullptr) {
        return false;
    }
    SubtitleItem& t = *item;
    t.fontFamily = source.fontFamily;
    t.fontStyle = source.fontStyle;
    t.fontFilePath = source.fontFilePath;
    t.bold = source.bold;
    t.italic = source.italic;
    t.underline = source.underline;
    t.fontPointSize = source.fontPointSize;
    t.textCase = source.textCase;
    t.maxWidth = source.maxWidth;
    t.widthBehavior = source.widthBehavior;
    t.widthNorm = source.widthNorm;
    t.fillColor = source.fillColor;
    t.strokeColor = source.strokeColor;
    t.strokeWidth = source.strokeWidth;
    t.borderEnabled = source.borderEnabled;
    t.shadowColor = source.shadowColor;
    t.shadowEnabled = source.shadowEnabled;
    t.shadowBlur = source.shadowBlur;
    t.shadowOffsetX = source.shadowOffsetX;
    t.shadowOffsetY = source.shadowOffsetY;
    t.backgroundColor = source.backgroundColor;
    t.backgroundEnabled = source.backgroundEnabled;
    t.backgroundRadius = source.backgroundRadius;
    t.backgroundPaddingX = source.backgroundPaddingX;
    t.backgroundPaddingY = source.backgroundPaddingY;
    t.backgroundOffsetX = source.backgroundOffsetX;
    t.backgroundOffsetY = source.backgroundOffsetY;
    t.subtitleAnimation = source.subtitleAnimation;
    t.captionTemplateID = source.captionTemplateID;
    markModified();
    return true;
}

bool Project::setSubtitleWordAnimation(std::string_view uuid, const SubtitleAnimationModel& animation)
{
    SubtitleItem* item = findSubtitleItem(uuid);
    if (item == nullptr) {
        return false;
    }
    item->subtitleAnimation = animation;
    markModified();
    return true;
}

bool Project::setSubtitleAnimatorParameters(std::string_view uuid, const AnimatorParameters& parameters)
{
    SubtitleItem* item = findSubtitleItem(uuid);
    if (item == nullptr) {
        return false;
    }
    item->animatorParameters = parameters;
    markModified();
    return true;
}

bool Project::setSubtitleBlendMode(std::string_view uuid, std::int32_t mode)
{
    return editSubtitleIfChanged(uuid, [&](SubtitleItem& item) { return assignIfDifferent(item.blendMode, mode); });
}

bool Project::setSubtitleOpacity(std::string_view uuid, double opacity)
{
    if (std::isnan(opacity)) {
        SPDLOG_WARN("setSubtitleOpacity: refusing NaN opacity [{}]", uuid);
        return false;
    }
    return editSubtitleIfChanged(
        uuid, [&](SubtitleItem& item) { return assignIfDifferent(item.opacity, std::clamp(opacity, 0.0, 1.0)); });
}

bool Project::setSubtitleVolume(std::string_view uuid, double volume)
{
    if (std::isnan(volume)) {
        SPDLOG_WARN("setSubtitleVolume: refusing NaN volume [{}]", uuid);
        return false;
    }
    return editSubtitleIfChanged(
        uuid, [&](SubtitleItem& item) { return assignIfDifferent(item.volume, std::clamp(volume, 0.0, 10.0)); });
}

bool Project::setSubtitleTitleTemplateJson(std::string_view uuid, const std::string& json)
{
    return editSubtitleIfChanged(
        uuid, [&](SubtitleItem& item) { return assignIfDifferent(item.titleTemplateJSON, json); });
}

bool Project::setSubtitleTitleTemplateTexts(std::string_view uuid, const std::vector<std::string>& texts)
{
    return editSubtitleIfChanged(
        uuid, [&](SubtitleItem& item) { return assignIfDifferent(item.titleTemplateTexts, texts); });
}

double Project::subtitleOpacity(std::string_view uuid) const
{
    const SubtitleItem* item = findSubtitleItem(uuid);
    return item != nullptr ? item->opacity : 1.0;
}

double Project::subtitleVolume(std::string_view uuid) const
{
    const SubtitleItem* item = findSubtitleItem(uuid);
    return item != nullptr ? item->volume : 1.0;
}

bool Project::setSubtitleItemLane(std::string_view uuid, std::int32_t lane)
{
    return editSubtitleIfChanged(uuid, [&](SubtitleItem& item) {
        const bool l = assignIfDifferent(item.laneIndex, std::max(lane, 0));
        const bool p = assignIfDifferent(item.lanePinned, true);
        return l || p;
    });
}

bool Project::setSubtitleItemLanePinned(std::string_view uuid, bool pinned)
{
    return editSubtitleIfChanged(uuid, [&](SubtitleItem& item) { return assignIfDifferent(item.lanePinned, pinned); });
}

int Project::rewriteSubtitleFonts(const FontResolver& resolver)
{
    if (!resolver) {
        return 0;
    }
    int count = 0;
    for (SubtitleTrack& track : m_page.subtitleTracks) {
        for (SubtitleItem& item : track.items) {
            if (item.fontFamily.empty() || !item.titleTemplateMd5.empty()) {
                continue;
            }
            const auto font = resolver(item);
            if (font && (font->first != item.fontFamily || font->second != item.fontStyle)) {
                item.fontFamily = font->first;
                item.fontStyle = font->second;
                ++count;
            }
        }
    }
    return count;
}

} // namespace kx
