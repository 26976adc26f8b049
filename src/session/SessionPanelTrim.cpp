// The trim panels' side of the session: the slice's trim data and the commit of a panel trim,
// with the timeline's limits (start of the timeline, the previous clip on an overlay lane, the
// main track's room to grow to the left).
#include "session/EditorSession.h"
#include "session/detail/TrimIndex.h"

#include "analytics/AnalyticsEvents.h"
#include "editor/CommandStack.h"
#include "editor/commands/SliceTimingCommands.h"
#include "project/model/MediaInfo.h"
#include "project/project/Project.h"
#include "session/EffectsController.h"
#include "session/TimelineDragController.h"

#include <QVariantMap>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>

namespace kx {
namespace {

struct TrimPlan {
    std::int64_t begin = 0;
    std::int64_t display = 0;
    std::optional<std::int64_t> start;
    bool onMain = false;
};

const VideoTrack* trackHolding(const PageState& page, const std::string& uuid)
{
    for (const VideoTrack& t : page.videoTracks)
        for (const VideoSlice& s : t.items)
            if (s.uuid == uuid)
                return &t;
    return nullptr;
}

TrimPlan planTrim(
    const PageState& page, MainTrackPolicy mode, const VideoSlice& s, std::int64_t begin, std::int64_t display)
{
    TrimPlan plan { begin, display, std::nullopt, false };
    if (begin == s.beginUs)
        return plan;
    const std::int64_t shift = begin - s.beginUs;
    std::int64_t start = s.startTimeUs + shift;
    if (const VideoTrack* track = trackHolding(page, s.uuid)) {
        if (track == page.mainTrack()) {
            plan.onMain = true;
            if (shift < 0) {
                std::int64_t room = 0;
                if (mode == MainTrackPolicy::Quick) {
                    room = s.startTimeUs;
                    for (const VideoSlice& o : track->items)
                        room = std::min(room, o.startTimeUs);
                } else {
                    for (const VideoSlice& o : track->items) {
                        if (o.isGap && std::llabs(o.startTimeUs + o.displayDurationUs - s.startTimeUs) <= 1000) {
                            room = o.displayDurationUs;
                            break;
                        }
                    }
                }
                const std::int64_t excess = shift + std::max<std::int64_t>(room, 0);
                if (excess < 0) {
                    if (mode != MainTrackPolicy::ProAutoRipple) {
                        plan.begin -= excess;
                        plan.display += excess;
                    }
                    start -= excess;
                }
            }
        } else {
            bool found = false;
            std::int64_t limit = 0;
            for (const VideoSlice& o : track->items) {
                if (o.uuid == s.uuid || o.laneIndex != s.laneIndex || o.timelineEndUs() > s.startTimeUs)
                    continue;
                limit = found ? std::max(limit, o.timelineEndUs()) : o.timelineEndUs();
                found = true;
            }
            if (found && start < limit) {
                plan.begin += limit - start;
                plan.display -= limit - start;
                start = limit;
            }
        }
    }
    if (start < 0) {
        plan.begin -= start;
        plan.display += start;
        start = 0;
    }
    plan.start = start;
    return plan;
}

} // namespace

QVariantMap EditorSession::sliceTrimInfo(const QString& uuid) const
{
    QVariantMap info;
    if (!hasProject() || uuid.isEmpty())
        return info;
    const VideoSlice* s = findSlice(uuid.toStdString());
    if (!s)
        return info;
    info["assetPath"] = QString::fromStdString(s->mediaInfo.imagePath);
    info["thumbPath"] = QString::fromStdString(s->mediaInfo.imagePreviewPath);
    info["mediaSourceDurationUs"] = qlonglong(s->mediaInfo.durationUs);
    info["beginUs"] = qlonglong(s->beginUs);
    const std::int64_t end = s->endUs > s->beginUs
        ? s->endUs
        : (s->mediaInfo.durationUs > s->beginUs ? s->mediaInfo.durationUs : s->beginUs);
    info["endUs"] = qlonglong(end);
    info["displayDurationUs"] = qlonglong(s->displayDurationUs);
    info["startTimeUs"] = qlonglong(s->startTimeUs);
    info["isPhoto"] = s->mediaType() == media_type::Photo;
    info["mSpeed"] = s->mSpeed;
    QVariantList points;
    for (const SpeedPoint& p : s->speedPoints)
        points.push_back(QVariantMap { { "x", p.x }, { "y", p.y } });
    info["speedPoints"] = points;
    info["isReverse"] = s->isReverse;
    info["rotation90Step"] = s->rotation90Step();

    const PageState& page = m_project->currentState();
    const VideoTrack* track = trackHolding(page, s->uuid);
    if (track && track != page.mainTrack()) {
        std::optional<std::int64_t> limit;
        for (const VideoSlice& o : track->items)
            if (o.uuid != s->uuid && o.laneIndex == s->laneIndex && o.startTimeUs >= s->startTimeUs)
                limit = limit ? std::min(*limit, o.startTimeUs) : o.startTimeUs;
        if (limit)
            *limit -= s->startTimeUs;
        const std::int64_t mainEnd = page.mainTrackEndUs();
        if (m_preferences && !subTrackExtensionEnabled() && s->startTimeUs < mainEnd
            && (!limit || mainEnd - s->startTimeUs < *limit))
            limit = mainEnd - s->startTimeUs;
        if (limit && *limit > 0)
            info["pipMaxDisplayDurationUs"] = qlonglong(*limit);
    }
    return info;
}

bool EditorSession::applySliceTrimPreview(const QString& uuid, std::int64_t beginUs, std::int64_t endUs,
    std::int64_t displayDurationUs, std::optional<std::int64_t> startUs, bool ripple, bool notify)
{
    if (!hasProject())
        return false;
    const std::string id = uuid.toStdString();
    detail::trimSliceKeepingIndex(*this, *m_project, id, beginUs, endUs, displayDurationUs, startUs, ripple);
    if (m_project->mainTrackExtendBlocked())
        emit mainTrackExtendBlocked();
    rebuildCompositionSnapshot();
    if (notify) {
        const VideoTrack* track = trackHolding(m_project->currentState(), id);
        emit clipChanged(currentPageId(), -1, -1, track ? QString::fromStdString(track->uuid) : QString());
        emit projectDurationMsChanged();
    }
    return true;
}

bool EditorSession::commitPanelTrim(
    const QString& uuid, qlonglong newBeginUs, qlonglong newEndUs, qlonglong newDisplayDurationUs)
{
    if (!hasProject())
        return false;
    const std::string id = uuid.toStdString();
    const VideoSlice* s = findSlice(id);
    if (!s) {
        spdlog::warn("commitPanelTrim: slice {} not found", id);
        return false;
    }
    if (newBeginUs == s->beginUs && newEndUs == s->endUs && newDisplayDurationUs == s->displayDurationUs)
        return false;
    const PageState& page = m_project->currentState();
    const TrimPlan plan = planTrim(page, m_project->mainTrackPolicy(), *s, newBeginUs, newDisplayDurationUs);
    const bool fxClamp = !s->fxParametersArray.empty() || s->hasAiEffect();
    const std::int64_t newStart = plan.start.value_or(s->startTimeUs);
    const bool viaDrag = trackHolding(page, id) == page.mainTrack() && linkLayersEnabled();
    bool ownMacro = false;
    if (!isInMacro() && (fxClamp || (viaDrag && newStart == s->startTimeUs))) {
        beginMacro(QStringLiteral("Set Slice Trim"));
        ownMacro = true;
    }
    const std::int64_t oldBegin = s->beginUs;
    const bool startSet = plan.start.has_value();
    const bool onMain = plan.onMain;
    if (viaDrag && m_drag) {
        // Linked layers follow a main-track trim; the drag controller also pushes the deletes.
        m_drag->pushLinkedPanelTrim(id, { s->beginUs, s->endUs, s->displayDurationUs, s->startTimeUs },
            { plan.begin, static_cast<std::int64_t>(newEndUs), plan.display, newStart });
    } else {
        auto memo = std::make_shared<detail::MainTrackTrimMemo>();
        if (onMain)
            memo->recordBefore(page);
        const std::int64_t planBegin = plan.begin;
        const std::int64_t planDisplay = plan.display;
        const std::int64_t planEnd = newEndUs;
        m_commandStack->push(std::make_unique<SetSliceTrimCommand>(id, s->beginUs, s->endUs, s->displayDurationUs,
            s->startTimeUs, plan.begin, newEndUs, plan.display, newStart,
            [this, startSet, onMain, memo, planBegin, planDisplay, planEnd, newStart](const std::string& target,
                std::int64_t begin, std::int64_t end, std::int64_t display, std::int64_t start) {
                if (!hasProject())
                    return false;
                const bool applying
                    = begin == planBegin && end == planEnd && display == planDisplay && start == newStart;
                if (memo->restore(*this, *m_project, applying)) {
                    rebuildCompositionSnapshot();
                    const VideoTrack* track = trackHolding(m_project->currentState(), target);
                    emit clipChanged(currentPageId(), -1, -1, track ? QString::fromStdString(track->uuid) : QString());
                    emit projectDurationMsChanged();
                    return true;
                }
                const bool ok = applySliceTrimPreview(QString::fromStdString(target), begin, end, display,
                    startSet ? std::optional<std::int64_t>(start) : std::nullopt, onMain, true);
                if (applying && !memo->hasAfter())
                    memo->recordAfter(m_project->currentState());
                return ok;
            }));
    }
    if (fxClamp)
        if (EffectsController* fx = effectsController())
            fx->clampSliceFxForTrim(uuid, plan.begin - oldBegin, plan.display);
    if (ownMacro)
        endMacro();
    if (!isInMacro())
        emitUndoStateChanged();
    analytics::logClipTrim("panel");
    return true;
}

} // namespace kx
