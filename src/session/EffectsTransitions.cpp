// Transitions of the main track: the cross at each junction (held by the slice to its right), the
// head and the tail transition of the page, with the length rules applied before the command.

#include "session/EffectsController.h"

#include "editor/CommandStack.h"
#include "editor/commands/TransitionCommands.h"
#include "project/catalog/MatteCatalog.h"
#include "project/catalog/TransitionCatalog.h"
#include "project/model/Model.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/EffectsClamps.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace kx {

namespace {

constexpr std::int64_t kMinCrossUs = kTransitionMinIntervalUs;
constexpr std::int64_t kStepUs = 100000;

// Index of the slice on the main track, or -1.
int mainTrackIndex(const VideoTrack* track, const std::string& uuid)
{
    if (!track || uuid.empty())
        return -1;
    for (std::size_t i = 0; i < track->items.size(); ++i)
        if (track->items[i].uuid == uuid)
            return static_cast<int>(i);
    return -1;
}

// The junction length of a requested interval: at least 0.2 s, at most the cap, on the 0.1 s grid
// (halves up) unless the cap itself is off the grid.
std::int64_t fitJunctionInterval(std::int64_t requestedUs, std::int64_t capUs)
{
    const std::int64_t h = requestedUs > capUs ? capUs : std::max(requestedUs, kMinCrossUs);
    const std::int64_t rounded = h > 0 ? (h + kStepUs / 2) / kStepUs * kStepUs : 0;
    return rounded > capUs ? capUs : std::max(rounded, kMinCrossUs);
}

} // namespace

bool EffectsController::setSliceTransition(const QString& uuidQ, int type, qint64 intervalUs)
{
    if (type == toInt(TransitionType::MatteLegacy) || type == toInt(TransitionType::Matte)) {
        spdlog::warn("setSliceTransition: script type {} without a script uuid -> None", type);
        type = toInt(TransitionType::None);
    }
    return setSliceTransitionImpl(uuidQ.toStdString(), type, intervalUs, std::string(), 0);
}

bool EffectsController::setSliceMatteTransition(const QString& uuidQ, const QString& scriptUuid, qint64 intervalUs)
{
    const transition_matte::Entry* script = findMatteScript(scriptUuid, "setSliceMatteTransition");
    if (!script)
        return false;
    return setSliceTransitionImpl(
        uuidQ.toStdString(), toInt(TransitionType::Matte), intervalUs, script->uuid, script->maxLengthUs);
}

bool EffectsController::setSliceTransitionImpl(
    const std::string& uuid, int type, std::int64_t intervalUs, const std::string& scriptUuid, std::int64_t scriptCapUs)
{
    if (!m_session->hasProject()) {
        spdlog::warn("setSliceTransition: no project");
        return false;
    }
    const VideoTrack* track = mainTrack();
    const int index = mainTrackIndex(track, uuid);
    if (index < 0) {
        spdlog::warn("setSliceTransition: uuid '{}' not on main track", uuid);
        return false;
    }
    if (index == 0) {
        spdlog::warn("setSliceTransition: slice[0] cannot host a transition (uuid={})", uuid);
        return false;
    }
    const VideoSlice& left = track->items[static_cast<std::size_t>(index - 1)];
    const VideoSlice& right = track->items[static_cast<std::size_t>(index)];
    if (left.lockedInEditor || right.lockedInEditor) {
        spdlog::warn("setSliceTransition: junction ({}, {}) contains locked clip", left.uuid, right.uuid);
        return false;
    }
    if (transitionFamilyOf(type) == TransitionFamily::None && type != toInt(TransitionType::None)) {
        spdlog::warn("setSliceTransition: unknown wire value {} -> None", type);
        type = toInt(TransitionType::None);
    }
    std::int64_t interval = 0;
    if (type != toInt(TransitionType::None)) {
        std::int64_t cap = maxTransitionIntervalUs(type, left.displayDurationUs, right.displayDurationUs);
        if (scriptCapUs > 0)
            cap = std::max(std::min(scriptCapUs, cap), kMinCrossUs);
        interval = fitJunctionInterval(intervalUs, cap);
    }
    const std::string script = type == toInt(TransitionType::Matte) ? scriptUuid : std::string();
    return pushSliceTransitionCommand(uuid, type, interval, script);
}

bool EffectsController::pushSliceTransitionCommand(
    const std::string& uuid, int type, std::int64_t intervalUs, const std::string& scriptUuid)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    const TransitionModel& cur = slice->transition;
    const auto newType = static_cast<TransitionType>(type);
    if (cur.type == newType && cur.intervalUs == intervalUs && cur.scriptUUID == scriptUuid)
        return true;
    auto apply = [this](const std::string& id, TransitionType t, std::int64_t interval, std::int64_t, std::int64_t,
                     float, const std::string& script) {
        if (!m_session->hasProject() || !m_session->project()->setSliceTransition(id, t, interval, script))
            return false;
        notifySliceTransitionChanged(id);
        return true;
    };
    m_session->commandStack()->push(std::make_unique<SetSliceTransitionCommand>(uuid, cur.type, cur.intervalUs, 0, 0,
        1.0f, newType, intervalUs, 0, 0, 1.0f, std::move(apply), cur.scriptUUID, scriptUuid));
    m_session->emitUndoStateChanged();
    return true;
}

bool EffectsController::pushSliceTransitionParamsCommand(const std::string& uuid, const TransitionModel& next)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    const TransitionModel& cur = slice->transition;
    auto apply = [this](const std::string& id, TransitionType t, std::int64_t interval, std::int64_t offset,
                     std::int64_t loop, float intensity, const std::string&) {
        if (!m_session->hasProject()
            || !m_session->project()->setSliceTransitionParams(id, t, interval, offset, loop, intensity))
            return false;
        notifySliceRow(id, -1);
        return true;
    };
    m_session->commandStack()->push(std::make_unique<SetSliceTransitionCommand>(uuid, cur.type, cur.intervalUs,
        cur.startOffsetUs, cur.loopLength, cur.intensity, next.type, next.intervalUs, next.startOffsetUs,
        next.loopLength, next.intensity, std::move(apply), cur.scriptUUID, cur.scriptUUID));
    m_session->emitUndoStateChanged();
    return true;
}

bool EffectsController::setSliceTransitionIntensity(const QString& uuidQ, double intensity)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject()) {
        spdlog::warn("setSliceTransitionIntensity: no project");
        return false;
    }
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice) {
        spdlog::warn("setSliceTransitionIntensity: slice uuid '{}' not found", uuid);
        return false;
    }
    if (std::isnan(intensity)) {
        spdlog::warn("setSliceTransitionIntensity: not a number (uuid={})", uuid);
        return false;
    }
    const float value = std::clamp(static_cast<float>(intensity), 0.1f, 3.0f);
    if (slice->transition.intensity == value)
        return true;
    TransitionModel next = slice->transition;
    next.intensity = value;
    return pushSliceTransitionParamsCommand(uuid, next);
}

bool EffectsController::setSliceTransitionLoopLength(const QString& uuidQ, qint64 loopLengthMs)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject()) {
        spdlog::warn("setSliceTransitionLoopLength: no project");
        return false;
    }
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice) {
        spdlog::warn("setSliceTransitionLoopLength: slice uuid '{}' not found", uuid);
        return false;
    }
    // Saturate instead of overflowing on a hostile value from QML.
    const qint64 limitMs = std::numeric_limits<std::int64_t>::max() / 1000;
    const std::int64_t us = std::clamp<qint64>(loopLengthMs, -limitMs, limitMs) * 1000;
    const std::int64_t value = us <= 0 ? 0 : std::clamp<std::int64_t>(us, kMinCrossUs, kTransitionMaxIntervalUs);
    if (slice->transition.loopLength == value)
        return true;
    TransitionModel next = slice->transition;
    next.loopLength = value;
    return pushSliceTransitionParamsCommand(uuid, next);
}

bool EffectsController::setHeadTransition(int typeWire, qint64 intervalUs)
{
    if (!m_session->hasProject()) {
        spdlog::warn("setHeadTransition: no project");
        return false;
    }
    const VideoTrack* track = mainTrack();
    if (!track || track->items.empty()) {
        spdlog::warn("setHeadTransition: main video track has no slices");
        return false;
    }
    const auto [type, interval] = normalizeHeadTailTransition(typeWire, intervalUs);
    if (typeWire != type && typeWire != toInt(TransitionType::None))
        spdlog::warn("setHeadTransition: type {} not in head/tail whitelist -> None", typeWire);
    const TransitionModel& cur = m_session->project()->currentState().headTransition;
    if (toInt(cur.type) == type && cur.intervalUs == interval)
        return true;
    auto apply = [this](std::int32_t t, std::int64_t i) {
        if (!m_session->hasProject())
            return false;
        TransitionModel window;
        window.type = static_cast<TransitionType>(t);
        window.intervalUs = i;
        m_session->project()->setHeadTransition(window);
        m_session->bumpTransitionRevision();
        emit m_session->headTransitionChanged();
        requestRepaint();
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<SetHeadTransitionCommand>(toInt(cur.type), cur.intervalUs, type, interval, std::move(apply)));
    m_session->emitUndoStateChanged();
    spdlog::info("setHeadTransition: type={} interval={}us", type, interval);
    return true;
}

bool EffectsController::setTailTransition(int typeWire, qint64 intervalUs)
{
    if (!m_session->hasProject()) {
        spdlog::warn("setTailTransition: no project");
        return false;
    }
    const VideoTrack* track = mainTrack();
    if (!track || track->items.empty()) {
        spdlog::warn("setTailTransition: main video track has no slices");
        return false;
    }
    const auto [type, interval] = normalizeHeadTailTransition(typeWire, intervalUs);
    if (typeWire != type && typeWire != toInt(TransitionType::None))
        spdlog::warn("setTailTransition: type {} not in head/tail whitelist -> None", typeWire);
    const TransitionModel& cur = m_session->project()->currentState().tailTransition;
    if (toInt(cur.type) == type && cur.intervalUs == interval)
        return true;
    auto apply = [this](std::int32_t t, std::int64_t i) {
        if (!m_session->hasProject())
            return false;
        TransitionModel window;
        window.type = static_cast<TransitionType>(t);
        window.intervalUs = i;
        m_session->project()->setTailTransition(window);
        m_session->bumpTransitionRevision();
        emit m_session->tailTransitionChanged();
        requestRepaint();
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<SetTailTransitionCommand>(toInt(cur.type), cur.intervalUs, type, interval, std::move(apply)));
    m_session->emitUndoStateChanged();
    spdlog::info("setTailTransition: type={} interval={}us", type, interval);
    return true;
}

bool EffectsController::setTransitionAtIndex(int index, int typeWire, qint64 intervalUs)
{
    if (!m_session->hasProject()) {
        spdlog::warn("setTransitionAtIndex: no project");
        return false;
    }
    const VideoTrack* track = mainTrack();
    const int n = track ? static_cast<int>(track->items.size()) : 0;
    if (n > 0 && index >= 0 && index <= n) {
        if (index == 0)
            return setHeadTransition(typeWire, intervalUs);
        if (index == n)
            return setTailTransition(typeWire, intervalUs);
        return setSliceTransition(
            QString::fromStdString(track->items[static_cast<std::size_t>(index)].uuid), typeWire, intervalUs);
    }
    spdlog::warn("setTransitionAtIndex: index {} out of range [0,{}]", index, n);
    return false;
}

// ---- Read-outs ----

int EffectsController::sliceTransitionType(const QString& uuidQ) const
{
    if (!m_session->hasProject() || uuidQ.isEmpty())
        return toInt(TransitionType::None);
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    return slice ? toInt(slice->transition.type) : toInt(TransitionType::None);
}

QString EffectsController::sliceTransitionScriptUuid(const QString& uuidQ) const
{
    if (!m_session->hasProject() || uuidQ.isEmpty())
        return {};
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    return slice ? QString::fromStdString(slice->transition.scriptUUID) : QString();
}

qint64 EffectsController::sliceTransitionIntervalUs(const QString& uuidQ) const
{
    if (!m_session->hasProject() || uuidQ.isEmpty())
        return 0;
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    return slice ? slice->transition.intervalUs : 0;
}

qint64 EffectsController::sliceTransitionDurationMs(const QString& uuidQ) const
{
    return sliceTransitionIntervalUs(uuidQ) / 1000;
}

qint64 EffectsController::sliceTransitionStartOffsetMs(const QString& uuidQ) const
{
    if (!m_session->hasProject() || uuidQ.isEmpty())
        return 0;
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    return slice ? slice->transition.startOffsetUs / 1000 : 0;
}

qint64 EffectsController::sliceTransitionLoopLengthMs(const QString& uuidQ) const
{
    if (!m_session->hasProject() || uuidQ.isEmpty())
        return 0;
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    return slice ? slice->transition.loopLength / 1000 : 0;
}

double EffectsController::sliceTransitionIntensity(const QString& uuidQ) const
{
    if (!m_session->hasProject() || uuidQ.isEmpty())
        return 1.0;
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    return slice ? static_cast<double>(slice->transition.intensity) : 1.0;
}

qint64 EffectsController::sliceTransitionPrevDurationUs(const QString& rightUuid) const
{
    const VideoTrack* track = mainTrack();
    const int index = mainTrackIndex(track, rightUuid.toStdString());
    return index >= 1 ? track->items[static_cast<std::size_t>(index - 1)].displayDurationUs : 0;
}

qint64 EffectsController::sliceTransitionNextDurationUs(const QString& rightUuid) const
{
    const VideoTrack* track = mainTrack();
    const int index = mainTrackIndex(track, rightUuid.toStdString());
    return index >= 1 ? track->items[static_cast<std::size_t>(index)].displayDurationUs : 0;
}

} // namespace kx
