// Constant speed, speed curves and reverse of a video slice, and the speed panel's read-outs.

#include "session/EffectsController.h"

#include "editor/CommandStack.h"
#include "editor/commands/SliceSpeedCommands.h"
#include "editor/commands/SliceTimingCommands.h"
#include "project/catalog/SpeedCurveMap.h"
#include "project/catalog/SpeedCurves.h"
#include "project/model/MediaInfo.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/PinManager.h"
#include "session/PlaybackController.h"
#include "session/SessionReverseJobs.h"
#include "session/SliceOverlayMove.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kx {

namespace {

constexpr double kMinSpeed = 0.1;
constexpr double kMaxSpeed = 100.0;
constexpr double kPointSnap = 0.02;
constexpr double kMinAddSpan = 0.05;
constexpr std::size_t kMaxCurvePoints = 20;

// The used source window: endUs - beginUs, or the rest of the source when the window is open.
std::int64_t sourceLengthUs(const VideoSlice& s)
{
    if (s.beginUs < s.endUs)
        return s.endUs - s.beginUs;
    return std::max<std::int64_t>(s.mediaInfo.durationUs - s.beginUs, 0);
}

double playheadProgress(const VideoSlice& s, std::int64_t playheadUs)
{
    const std::int64_t local
        = std::clamp<std::int64_t>(playheadUs - s.startTimeUs, 0, std::max<std::int64_t>(s.displayDurationUs, 0));
    const std::int64_t source = sourceLengthUs(s);
    if (s.hasSpeedCurve() && source > 0) {
        const SpeedCurveMap map = SpeedCurveMap::build(s.speedPoints, source);
        return std::clamp(static_cast<double>(map.sourceOffsetAt(local)) / static_cast<double>(source), 0.0, 1.0);
    }
    if (s.displayDurationUs > 0)
        return static_cast<double>(local) / static_cast<double>(s.displayDurationUs);
    return 0.0;
}

int pointIndexNear(const std::vector<SpeedPoint>& points, double progress)
{
    for (std::size_t i = 0; i < points.size(); ++i)
        if (std::abs(points[i].x - progress) <= kPointSnap)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// ---- Constant speed ----

bool EffectsController::setSliceSpeed(const QString& uuidQ, double speed)
{
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = checkedSlice("setSliceSpeed", uuid);
    if (!slice)
        return false;
    const std::int32_t type = slice->mediaType();
    if (type == media_type::Magnifier || type == media_type::Mosaic) {
        spdlog::warn("setSliceSpeed: slice '{}' is a Mosaic/Magnifier, speed not applicable", uuid);
        return false;
    }
    if (!std::isfinite(speed)) {
        spdlog::warn("setSliceSpeed: non-finite speed (uuid={})", uuid);
        return false;
    }
    const double clamped = std::clamp(speed, kMinSpeed, kMaxSpeed);
    if (clamped != speed)
        spdlog::debug("setSliceSpeed: clamped {} -> {} (uuid={})", speed, clamped, uuid);
    revertAutoPipMove(uuid);
    if (m_session->project()->speedChangeOverflowsMainTrack(uuid, clamped)) {
        spdlog::info("setSliceSpeed: '{}' x{} no longer fits on the main track; moving it to PiP", uuid, clamped);
        if (const auto moved
            = moveToPipThen(uuid, [this, uuid, clamped] { return pushSliceSpeedCommand(uuid, clamped); }))
            return *moved;
    }
    return pushSliceSpeedCommand(uuid, clamped);
}

void EffectsController::finishSpeedWrite(const std::string& uuid, std::int64_t oldStartUs, std::int64_t oldEndUs)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return;
    const std::int64_t playhead = m_session->playheadUs();
    if (playhead >= oldStartUs && playhead <= oldEndUs && playhead >= slice->timelineEndUs()) {
        m_session->setPlayheadUs((slice->startTimeUs + 999) / 1000 * 1000);
        emit m_session->playheadMsChanged();
    }
    emit m_session->projectDurationMsChanged();
    emit m_session->durationMsChanged();
    if (PlaybackController* playback = m_session->playbackController())
        playback->reseekPreviewAt(m_session->playheadMs());
    notifySliceRow(uuid, -1);
}

bool EffectsController::runSpeedWrite(
    const std::string& uuid, bool announceKeyframes, const std::function<bool()>& write)
{
    if (!m_session->hasProject())
        return false;
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    const std::int64_t start = slice->startTimeUs;
    const std::int64_t end = slice->timelineEndUs();
    const bool keyframed = !slice->keyframeContext.keyframeArray.empty();
    // With linked layers, the items anchored to the main track keep their place in its sections:
    // the pins are taken from where the items lie now, before the slice's length changes.
    PageState& page = m_session->project()->currentState();
    const bool linked = m_session->linkLayersEnabled() && m_session->isMainTrackSlice(QString::fromStdString(uuid));
    if (linked)
        PinManager::rebuildAllPins(page);
    if (!write())
        return false;
    m_session->rebuildUuidIndex();
    if (announceKeyframes && keyframed)
        emit m_session->sliceTopologyChanged();
    if (linked) {
        const PinDeleteLists floored = PinManager::onMainRipple(m_session->project()->currentState());
        if (!floored.empty())
            spdlog::info("setSliceSpeed: {} linked item(s) left at the shortest length after the ripple of '{}'",
                floored.size(), uuid);
        m_session->project()->recalculateDuration();
        m_session->rebuildUuidIndex();
        m_session->notifyAllClipsChanged(m_session->currentPageId());
    }
    finishSpeedWrite(uuid, start, end);
    return true;
}

SliceSpeedApply EffectsController::speedApplyFn()
{
    return [this](const std::string& id, double speed) {
        return runSpeedWrite(id, true, [this, &id, speed] { return m_session->project()->setSliceSpeed(id, speed); });
    };
}

bool EffectsController::pushSliceSpeedCommand(const std::string& uuid, double speed)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    if (speed == slice->mSpeed && !slice->hasSpeedCurve())
        return true;
    const bool hasFx = !slice->fxParametersArray.empty() || slice->hasAiEffect();
    const bool hasTransition = sliceHasAdjacentTransition(QString::fromStdString(uuid));
    const std::int64_t source = sourceLengthUs(*slice);
    const std::int64_t newLength
        = source > 0 ? static_cast<std::int64_t>(static_cast<double>(source) / speed) : slice->displayDurationUs;
    const bool ownMacro
        = (hasFx || hasTransition) && !m_session->isInMacro() && !m_session->commandStack()->hasOpenMacro();
    if (ownMacro)
        m_session->beginMacro(QStringLiteral("Set Slice Speed"));

    auto curveApply = [this](const std::string& id, std::int32_t preset, const std::vector<SpeedPoint>& points) {
        return runSpeedWrite(id, false, [this, &id, preset, &points] {
            return points.empty() ? m_session->project()->clearSliceCurveSpeed(id)
                                  : m_session->project()->setSliceCurveSpeed(id, preset, points);
        });
    };
    m_session->commandStack()->push(std::make_unique<SetSliceSpeedCommand>(uuid, slice->mSpeed, speed, speedApplyFn(),
        slice->curveSpeedPresetType, slice->speedPoints, std::move(curveApply)));
    if (hasFx)
        clampSliceFxForTrim(QString::fromStdString(uuid), 0, newLength);
    if (hasTransition)
        clampAdjacentTransitions(QString::fromStdString(uuid));
    if (ownMacro)
        m_session->endMacro();
    m_session->emitUndoStateChanged();
    return true;
}

double EffectsController::sliceSpeed(const QString& uuidQ) const
{
    const VideoSlice* slice
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    return slice ? slice->mSpeed : 1.0;
}

qint64 EffectsController::sliceSourceDurationUs(const QString& uuidQ) const
{
    const VideoSlice* slice
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    return slice ? sourceLengthUs(*slice) : 0;
}

qint64 EffectsController::sliceDisplayDurationUs(const QString& uuidQ) const
{
    const VideoSlice* slice
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    return slice ? slice->displayDurationUs : 0;
}

// ---- The automatic move to an overlay lane ----

void EffectsController::revertAutoPipMove(const std::string& uuid)
{
    const CommandStack* stack = m_session->commandStack();
    if (!m_autoPipSliceUuid.empty() && m_autoPipSliceUuid == uuid && stack->undoCount() == m_autoPipStackSize
        && stack->topCommand() == m_autoPipTopCommand && m_session->sliceOnPipTrack(QString::fromStdString(uuid)))
        m_session->undo();
    m_autoPipSliceUuid.clear();
    m_autoPipStackSize = 0;
    m_autoPipTopCommand = nullptr;
}

std::optional<bool> EffectsController::moveToPipThen(const std::string& uuid, const std::function<bool()>& step)
{
    bool stepResult = false;
    const bool moved = convertSliceToPipImpl(*m_session, uuid, true, [&] {
        stepResult = step();
        return stepResult;
    });
    if (!moved)
        return std::nullopt;
    const CommandStack* stack = m_session->commandStack();
    m_autoPipSliceUuid = uuid;
    m_autoPipStackSize = stack->undoCount();
    m_autoPipTopCommand = stack->topCommand();
    return stepResult;
}

// ---- Speed curves ----

bool EffectsController::setSliceCurveSpeed(const QString& uuid, int presetType, const QVariantList& points)
{
    return setSliceCurveSpeedInternal(uuid, presetType, points, false, 0);
}

bool EffectsController::setSliceCurveSpeedInternal(
    const QString& uuidQ, int presetType, const QVariantList& pointsQ, bool mergeable, std::uint64_t mergeKey)
{
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = checkedSlice("setSliceCurveSpeed", uuid);
    if (!slice)
        return false;
    if (slice->mediaType() == media_type::Mosaic) {
        spdlog::warn("setSliceCurveSpeed: slice '{}' is a Mosaic, curve speed not applicable", uuid);
        return false;
    }
    const std::vector<SpeedPoint> points = speedPointsFromVariantList(pointsQ);
    if (points.size() == 1) {
        spdlog::warn("setSliceCurveSpeed: need 0 (clear) or >=2 points, got {} (uuid={})", points.size(), uuid);
        return false;
    }
    if (!curvePointsAreFinite(points)) {
        spdlog::warn("setSliceCurveSpeed: non-finite curve point (uuid={})", uuid);
        return false;
    }
    revertAutoPipMove(uuid);
    if (m_session->project()->curveOverflowsMainTrack(uuid, points)) {
        spdlog::info("setSliceCurveSpeed: '{}' no longer fits on the main track; moving it to PiP", uuid);
        if (const auto moved = moveToPipThen(uuid, [this, uuid, presetType, points] {
                return pushSliceCurveSpeedCommand(uuid, presetType, points, false, 0);
            }))
            return *moved;
    }
    return pushSliceCurveSpeedCommand(uuid, presetType, points, mergeable, mergeKey);
}

bool EffectsController::pushSliceCurveSpeedCommand(const std::string& uuid, int presetType,
    const std::vector<SpeedPoint>& points, bool mergeable, std::uint64_t mergeKey)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    const SliceFlatSpeedState flat { slice->mSpeed, slice->isReverse, slice->audioMuted, slice->volume,
        slice->reverseInfo };
    auto curveApply = [this](const std::string& id, std::int32_t preset, const std::vector<SpeedPoint>& pts) {
        return runSpeedWrite(id, false, [this, &id, preset, &pts] {
            return pts.empty() ? m_session->project()->clearSliceCurveSpeed(id)
                               : m_session->project()->setSliceCurveSpeed(id, preset, pts);
        });
    };
    auto flatApply = [this](const std::string& id, const SliceFlatSpeedState& state) {
        return runSpeedWrite(
            id, false, [this, &id, &state] { return m_session->project()->restoreSliceFlatSpeed(id, state); });
    };
    auto speedOnly = [this](const std::string& id, double speed) {
        return m_session->hasProject() && m_session->project()->setSliceFlatSpeed(id, speed);
    };
    m_session->commandStack()->push(std::make_unique<SetSliceCurveSpeedCommand>(uuid, slice->curveSpeedPresetType,
        slice->speedPoints, flat, presetType, points, std::move(curveApply), std::move(flatApply), std::move(speedOnly),
        mergeable, mergeKey));
    m_session->emitUndoStateChanged();
    return true;
}

bool EffectsController::resetSliceCurveSpeed(const QString& uuid)
{
    return setSliceCurveSpeedInternal(uuid, 0, {}, false, 0);
}

bool EffectsController::removeCurvePoint(const QString& uuidQ, int index)
{
    const VideoSlice* slice = m_session->hasProject() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    if (!slice)
        return false;
    const int count = static_cast<int>(slice->speedPoints.size());
    if (index < 1 || index > count - 2)
        return false;
    std::vector<SpeedPoint> points = slice->speedPoints;
    points.erase(points.begin() + index);
    return setSliceCurveSpeedInternal(uuidQ, slice->curveSpeedPresetType, speedPointsToVariantList(points), false, 0);
}

QVariantList EffectsController::sliceCurvePoints(const QString& uuidQ) const
{
    const VideoSlice* slice
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    return slice ? speedPointsToVariantList(slice->speedPoints) : QVariantList {};
}

int EffectsController::sliceCurvePresetType(const QString& uuidQ) const
{
    const VideoSlice* slice
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    return slice ? slice->curveSpeedPresetType : 0;
}

bool EffectsController::sliceCurveDiffersFromPresetDefault(const QString& uuidQ) const
{
    const VideoSlice* slice
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    if (!slice || slice->curveSpeedPresetType == 0)
        return false;
    return !speedCurveMatchesPreset(slice->curveSpeedPresetType, slice->speedPoints);
}

double EffectsController::speedFromCurveY(double y) const
{
    return kx::speedFromCurveY(y);
}

double EffectsController::sliceCurvePlayheadProgress(const QString& uuidQ) const
{
    const VideoSlice* slice
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    return slice ? playheadProgress(*slice, m_session->playheadUs()) : 0.0;
}

qint64 EffectsController::sliceCurveGlobalMsAtProgress(const QString& uuidQ, double progress) const
{
    const VideoSlice* slice
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    if (!slice || !std::isfinite(progress))
        return 0;
    progress = std::clamp(progress, 0.0, 1.0);
    std::int64_t local = 0;
    if (!slice->hasSpeedCurve()) {
        local = static_cast<std::int64_t>(static_cast<double>(slice->displayDurationUs) * progress);
    } else {
        const std::int64_t source = sourceLengthUs(*slice);
        if (source >= 1) {
            const SpeedCurveMap map = SpeedCurveMap::build(slice->speedPoints, source);
            local = map.displayOffsetAt(static_cast<std::int64_t>(static_cast<double>(source) * progress));
        }
    }
    local = std::clamp<std::int64_t>(local, 0, std::max<std::int64_t>(slice->displayDurationUs, 0));
    return (local + slice->startTimeUs) / 1000;
}

int EffectsController::sliceCurvePointIndexAtPlayhead(const QString& uuidQ) const
{
    const VideoSlice* slice
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    if (!slice)
        return -1;
    return pointIndexNear(slice->speedPoints, playheadProgress(*slice, m_session->playheadUs()));
}

int EffectsController::sliceCurveAddDeleteState(const QString& uuidQ) const
{
    const VideoSlice* slice
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    if (!slice || slice->speedPoints.size() < 2)
        return 0;
    const auto& points = slice->speedPoints;
    const double progress = playheadProgress(*slice, m_session->playheadUs());
    const int near = pointIndexNear(points, progress);
    if (near >= 0)
        return near > 0 && near < static_cast<int>(points.size()) - 1 ? 2 : 0;
    if (points.size() >= kMaxCurvePoints)
        return 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        if (progress >= points[i].x && progress <= points[i + 1].x)
            return points[i + 1].x - points[i].x >= kMinAddSpan ? 1 : 0;
    return 0;
}

// ---- Reverse ----

bool EffectsController::toggleSliceReverse(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = checkedSlice("toggleSliceReverse", uuid);
    if (!slice)
        return false;
    if (slice->mediaType() != media_type::Video) {
        spdlog::debug("toggleSliceReverse: refusing non-video slice '{}'", uuid);
        return false;
    }
    const int oldValue = slice->isReverse ? 1 : 0;
    // The reversed copy is baked in the background: make sure the bakes run for this project.
    if (oldValue == 0 && !reverseJobs()->isWired())
        reverseJobs()->wireForOpenProject();
    spdlog::info("toggleSliceReverse: uuid='{}' {} -> {}", uuid, oldValue != 0, oldValue == 0);
    return pushSliceFlagCommand(uuid, static_cast<int>(SliceFlagKind::Reverse), oldValue, 1 - oldValue);
}

} // namespace kx
