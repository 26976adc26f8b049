// Transition and effect clamps: crosses refitted to their junction after trims and speed changes
// (removed when they no longer fit), effect windows moved and cut with a trimmed slice.

#include "session/EffectsClamps.h"

#include "editor/CommandStack.h"
#include "editor/commands/SliceEffectCommands.h"
#include "project/catalog/FxTransitionNames.h"
#include "project/catalog/MatteCatalog.h"
#include "project/catalog/TransitionCatalog.h"
#include "project/model/Model.h"
#include "project/project/Project.h"
#include "render/compositor/BodyFxPrewarm.h"
#include "render/compositor/LayerEffectPass.h"
#include "render/fx/FxScript.h"
#include "render/fx/FxScriptRegistry.h"
#include "session/BodyFxEvictions.h"
#include "session/EditorSession.h"
#include "session/EffectsController.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kx {

namespace {

constexpr double kMinWindowSec = 0.2;

// Uuids of the slice at index i of the main track and of its right neighbour, leaving out index 0
// and indices past the end.
std::vector<std::string> neighbourhood(const VideoTrack* track, const std::string& uuid)
{
    std::vector<std::string> out;
    if (!track || uuid.empty())
        return out;
    for (std::size_t i = 0; i < track->items.size(); ++i) {
        if (track->items[i].uuid != uuid)
            continue;
        for (std::size_t k = i; k <= i + 1 && k < track->items.size(); ++k)
            if (k >= 1)
                out.push_back(track->items[k].uuid);
        break;
    }
    return out;
}

} // namespace

std::optional<std::pair<double, double>> clampFxWindowForTrim(
    double localStartSec, double lengthSec, std::int64_t headTrimUs, std::int64_t newDisplayDurationUs)
{
    double s = localStartSec - static_cast<double>(headTrimUs) / 1000000.0;
    const double e = std::min(static_cast<double>(newDisplayDurationUs) / 1000000.0, s + lengthSec);
    if (s < 0.0)
        s = 0.0;
    if (!(e - s >= kMinWindowSec))
        return std::nullopt;
    const long long sMs = std::llround(s * 1000.0);
    const long long eMs = std::llround(e * 1000.0);
    return std::make_pair(static_cast<double>(sMs) / 1000.0, static_cast<double>(eMs - sMs) / 1000.0);
}

double clampAnimationInterval(int position, double intervalSec, std::int64_t displayDurationUs)
{
    const double d = static_cast<double>(displayDurationUs) / 1000000.0;
    if (position != 2 && d < 0.2)
        return 0.0;
    const double cap = std::max(d * 0.5, 0.1);
    if (intervalSec > cap)
        return cap;
    if (intervalSec < 0.1)
        return 0.1;
    return intervalSec;
}

const transition_matte::Entry* findMatteScript(const QString& scriptUuid, const char* callerName)
{
    const std::string uuid = scriptUuid.toStdString();
    const transition_matte::Entry* entry = transition_matte::Catalog::instance()->find(uuid);
    if (!entry)
        spdlog::warn("{}: unknown script '{}'", callerName, uuid);
    return entry;
}

void EffectsController::clampCrossAt(const QString& uuidQ)
{
    const int type = sliceTransitionType(uuidQ);
    const std::int64_t current = sliceTransitionIntervalUs(uuidQ);
    std::int64_t thisUs = 0;
    std::int64_t prevUs = 0;
    if (const VideoTrack* track = mainTrack()) {
        const std::string uuid = uuidQ.toStdString();
        for (std::size_t i = 1; i < track->items.size(); ++i)
            if (track->items[i].uuid == uuid) {
                thisUs = track->items[i].displayDurationUs;
                prevUs = track->items[i - 1].displayDurationUs;
                break;
            }
    }
    // The raw junction maximum: below 0.2 s the cross no longer fits and is removed.
    const std::int64_t fit = fitCrossInterval(type, current, prevUs, thisUs);
    if (fit == current)
        return;
    bool ok = false;
    if (fit > 0) {
        const std::int64_t rounded = fit / 100000 * 100000;
        if (type == toInt(TransitionType::MatteLegacy) || type == toInt(TransitionType::Matte)) {
            const QString script = sliceTransitionScriptUuid(uuidQ);
            ok = findMatteScript(script, "setSliceMatteTransition") && setSliceMatteTransition(uuidQ, script, rounded);
        } else {
            ok = setSliceTransition(uuidQ, type, rounded);
        }
    } else {
        ok = setSliceTransition(uuidQ, toInt(TransitionType::None), 0);
    }
    if (!ok)
        spdlog::warn("clampCrossAt: could not fit cross ending at '{}' (type={}, interval={}us, locked neighbour or "
                     "unknown script)",
            uuidQ.toStdString(), type, current);
}

void EffectsController::clampCrossesAround(const QString& uuidQ)
{
    if (!m_session->hasProject())
        return;
    for (const std::string& id : neighbourhood(mainTrack(), uuidQ.toStdString()))
        clampCrossAt(QString::fromStdString(id));
}

bool EffectsController::hasCrossAround(const QString& uuidQ) const
{
    if (!m_session->hasProject())
        return false;
    for (const std::string& id : neighbourhood(mainTrack(), uuidQ.toStdString()))
        if (sliceTransitionType(QString::fromStdString(id)) != toInt(TransitionType::None))
            return true;
    return false;
}

bool EffectsController::clampSliceFxForTrim(const QString& uuidQ, qlonglong headTrimUs, qlonglong newDisplayDurationUs)
{
    if (!m_session->hasProject()) {
        spdlog::warn("clampSliceFxForTrim: no project");
        return false;
    }
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return true;
    if (slice->aiEffectInfo) {
        const AiEffectInfo& effect = *slice->aiEffectInfo;
        if (effect.length <= 0.0)
            return true; // spans the whole slice
        const auto window = clampFxWindowForTrim(effect.localStart, effect.length, headTrimUs, newDisplayDurationUs);
        if (!window || window->first != effect.localStart || window->second != effect.length) {
            std::optional<AiEffectInfo> next;
            if (window) {
                next = effect;
                next->localStart = window->first;
                next->length = window->second;
            }
            pushSliceAiEffectCommand(uuid, slice->aiEffectInfo, next);
            m_session->emitUndoStateChanged();
        }
        return true;
    }
    if (slice->fxParametersArray.empty())
        return true;
    const FxParameters old = slice->fxParametersArray.front();
    const auto window = clampFxWindowForTrim(old.localStart, old.length, headTrimUs, newDisplayDurationUs);
    if (!window)
        return pushSliceFxCommand(uuid, true, old, false, FxParameters {});
    FxParameters clamped = old;
    clamped.localStart = window->first;
    clamped.length = window->second;
    const std::int32_t typeId = transition_matte::typeIdForName(old.uniqueKey);
    if (typeId >= 200 && typeId <= 205) {
        clamped.loopLength = std::min(clamped.length, old.loopLength);
    } else if (typeId >= 210 && typeId <= 237) {
        // Keeps its loop length.
    } else if (FxScriptRegistry::isPlainBundleId(old.uniqueKey)) {
        if (const FxScript* bundle = FxScriptRegistry::instance().find(old.uniqueKey))
            clamped.loopLength = std::min(bundle->loopMaxLength, old.loopLength);
    }
    // A change of the loop length alone is not written.
    if (clamped.localStart == old.localStart && clamped.length == old.length)
        return true;
    return pushSliceFxCommand(uuid, true, old, true, clamped);
}

bool EffectsController::pushSliceFxCommand(
    const std::string& uuid, bool oldHas, const FxParameters& oldFx, bool newHas, const FxParameters& newFx)
{
    auto apply = [this](const std::string& id, bool has, const FxParameters& fx) {
        if (!m_session->hasProject())
            return false;
        FxParameters written = fx;
        if (!has)
            written.uniqueKey.clear();
        if (!m_session->project()->setSliceFx(id, written))
            return false;
        notifySliceTransitionChanged(id);
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<SetSliceFxCommand>(uuid, oldHas, oldFx, newHas, newFx, std::move(apply)));
    m_session->emitUndoStateChanged();
    return true;
}

bool EffectsController::pushSliceAiEffectCommand(
    const std::string& uuid, const std::optional<AiEffectInfo>& before, const std::optional<AiEffectInfo>& after)
{
    auto apply = [this](const std::string& id, const std::optional<AiEffectInfo>& effect) {
        if (!m_session->hasProject() || !m_session->project()->setSliceAiEffect(id, effect))
            return false;
        if (!effect) {
            // The body effect went away: its renderer state for this slice's media can go too.
            if (const VideoSlice* slice = m_session->findSlice(id))
                requestBodyFxEvictionsForSlice(*slice);
        }
        notifySliceTransitionChanged(id);
        return true;
    };
    m_session->commandStack()->push(std::make_unique<SetSliceAiEffectCommand>(uuid, before, after, std::move(apply)));
    m_session->emitUndoStateChanged();
    return true;
}

} // namespace kx
