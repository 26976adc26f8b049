// The in, out and loop animations of a video or photo slice.

#include "session/EffectsClamps.h"
#include "session/EffectsController.h"

#include "editor/CommandStack.h"
#include "editor/commands/SliceEffectCommands.h"
#include "project/model/Effects.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kx {

namespace {

// The length the motion panel starts a freshly picked preset with.
constexpr double kDefaultAnimationSec = 0.6;

bool sameTypesAndIntervals(const AnimatorParameters& a, const AnimatorParameters& b)
{
    for (int i = 0; i < 3; ++i)
        if (a.item(i).type != b.item(i).type || a.item(i).interval != b.item(i).interval)
            return false;
    return true;
}

} // namespace

bool EffectsController::setSliceAnimation(const QString& uuidQ, int position, int animationType, double intervalSec)
{
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = checkedSlice("setSliceAnimation", uuid);
    if (!slice)
        return false;
    if (position < 0 || position > 2) {
        spdlog::warn("setSliceAnimation: invalid position {}", position);
        return false;
    }
    AnimatorParameters next = slice->animatorParameters.value_or(AnimatorParameters {});
    AnimatorItem& item = next.item(position);
    item.type = animationType;
    // A request that is not a positive number (0 from a tab's first preset, NaN) takes the default.
    const double requested = intervalSec > 0.0 && std::isfinite(intervalSec) ? intervalSec : kDefaultAnimationSec;
    item.interval = animationType == 0 ? 0.0 : clampAnimationIntervalSec(position, requested, slice->displayDurationUs);
    return pushSliceAnimationCommand(uuid, position, next);
}

bool EffectsController::pushSliceAnimationCommand(const std::string& uuid, int position, const AnimatorParameters& next)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    const AnimatorParameters before = slice->animatorParameters.value_or(AnimatorParameters {});
    if (sameTypesAndIntervals(before, next))
        return true;
    auto apply = [this](const std::string& id, const AnimatorParameters& parameters) {
        if (!m_session->hasProject() || !m_session->project()->setSliceAnimatorParameters(id, parameters))
            return false;
        notifySliceRow(id, -3);
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<SetSliceAnimationCommand>(uuid, position, before, next, std::move(apply)));
    m_session->emitUndoStateChanged();
    return true;
}

QVariantMap EffectsController::sliceAnimation(const QString& uuidQ) const
{
    const VideoSlice* slice
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    const AnimatorParameters p
        = slice && slice->animatorParameters ? *slice->animatorParameters : AnimatorParameters {};
    const std::int64_t length = slice ? slice->displayDurationUs : 0;
    const std::int64_t start = slice ? slice->startTimeUs : 0;
    const double lengthSec = static_cast<double>(length) / 1e6;
    return { { QStringLiteral("inType"), p.inItem.type }, { QStringLiteral("inIntervalSec"), p.inItem.interval },
        { QStringLiteral("outType"), p.outItem.type }, { QStringLiteral("outIntervalSec"), p.outItem.interval },
        { QStringLiteral("loopType"), p.overallItem.type },
        { QStringLiteral("loopIntervalSec"), p.overallItem.interval },
        { QStringLiteral("maxIntervalSec"), std::max(lengthSec * 0.5, 0.1) },
        { QStringLiteral("belowMinClipLen"), lengthSec < 0.2 }, { QStringLiteral("startMs"), qint64(start / 1000) },
        { QStringLiteral("endMs"), qint64((start + length) / 1000) } };
}

} // namespace kx
