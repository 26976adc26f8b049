// Transform, quarter turn, flip and mirror of a video or photo slice.

#include "session/EffectsController.h"

#include "editor/CommandStack.h"
#include "editor/commands/SliceLookCommands.h"
#include "editor/commands/SliceTimingCommands.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kx {

namespace {

bool allFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

bool EffectsController::pushTransformCommand(const std::string& uuid, const SliceTransform& next)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    const SliceTransform& cur = slice->transform;
    if (cur.posXNorm == next.posXNorm && cur.posYNorm == next.posYNorm && cur.scale == next.scale
        && cur.rotationDeg == next.rotationDeg && cur.scaleX == next.scaleX && cur.scaleY == next.scaleY)
        return true;
    // The apply step starts from the record captured now, so the fields this edit does not own
    // (anchor, offsets, grid, panning scale) come back as they were.
    auto apply = [this, base = cur](const std::string& id, double x, double y, double scale, double rotation,
                     double scaleX, double scaleY) {
        if (!m_session->hasProject())
            return false;
        SliceTransform t = base;
        t.posXNorm = x;
        t.posYNorm = y;
        t.scale = scale;
        t.rotationDeg = rotation;
        t.scaleX = scaleX;
        t.scaleY = scaleY;
        if (!m_session->project()->setSliceTransform(id, t))
            return false;
        m_session->rebuildCompositionSnapshot();
        notifySliceRow(id, 0);
        return true;
    };
    m_session->commandStack()->push(std::make_unique<SetTransformCommand>(uuid, cur.posXNorm, cur.posYNorm, cur.scale,
        cur.rotationDeg, next.posXNorm, next.posYNorm, next.scale, next.rotationDeg, std::move(apply), cur.scaleX,
        cur.scaleY, next.scaleX, next.scaleY));
    m_session->emitUndoStateChanged();
    return true;
}

bool EffectsController::setSliceTransform(const QString& uuidQ, double posXNorm, double posYNorm, double scale,
    double rotationDeg, double scaleX, double scaleY)
{
    const std::string uuid = uuidQ.toStdString();
    VideoSlice* slice = checkedSlice("setSliceTransform", uuid);
    if (!slice)
        return false;
    if (!allFinite({ posXNorm, posYNorm, scale, rotationDeg, scaleX, scaleY })) {
        spdlog::warn("setSliceTransform: non-finite value (uuid={})", uuid);
        return false;
    }
    if (!slice->keyframeContext.keyframeArray.empty()) {
        // The keyframed write (the transform of the keyframe at the playhead) is not offered yet.
        spdlog::debug("setSliceTransform: keyframed slice uuid={} not written", uuid);
        return false;
    }
    SliceTransform next = slice->transform;
    next.posXNorm = posXNorm;
    next.posYNorm = posYNorm;
    next.scale = scale;
    next.rotationDeg = rotationDeg;
    next.scaleX = scaleX;
    next.scaleY = scaleY;
    return pushTransformCommand(uuid, next);
}

bool EffectsController::setSlicePositionAndScale(
    const QString& uuidQ, double posXNorm, double posYNorm, double scale, double scaleX, double scaleY)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject())
        return false;
    VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice || isSliceLocked(*slice) || !slice->keyframeContext.keyframeArray.empty()
        || !allFinite({ posXNorm, posYNorm, scale, scaleX, scaleY }))
        return false;
    SliceTransform next = slice->transform;
    next.posXNorm = posXNorm;
    next.posYNorm = posYNorm;
    next.scale = scale;
    next.scaleX = scaleX;
    next.scaleY = scaleY;
    return pushTransformCommand(uuid, next);
}

bool EffectsController::setSlicePositionOnly(const QString& uuidQ, double posXNorm, double posYNorm)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject())
        return false;
    VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice || isSliceLocked(*slice) || !slice->keyframeContext.keyframeArray.empty()
        || !allFinite({ posXNorm, posYNorm }))
        return false;
    SliceTransform next = slice->transform;
    next.posXNorm = posXNorm;
    next.posYNorm = posYNorm;
    return pushTransformCommand(uuid, next);
}

bool EffectsController::setSliceRotationOnly(const QString& uuidQ, double rotationDeg)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject())
        return false;
    VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice || isSliceLocked(*slice) || !slice->keyframeContext.keyframeArray.empty() || !std::isfinite(rotationDeg))
        return false;
    const SliceTransform& t = slice->transform;
    return setSliceTransform(uuidQ, t.posXNorm, t.posYNorm, t.scale, rotationDeg, t.scaleX, t.scaleY);
}

QVariantMap EffectsController::sliceTransform(const QString& uuidQ) const
{
    SliceTransform t;
    if (m_session->hasProject() && !uuidQ.isEmpty()) {
        if (const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString()))
            t = slice->transform;
    }
    return { { QStringLiteral("posXNorm"), t.posXNorm }, { QStringLiteral("posYNorm"), t.posYNorm },
        { QStringLiteral("scale"), t.scale }, { QStringLiteral("rotationDeg"), t.rotationDeg },
        { QStringLiteral("scaleX"), t.scaleX }, { QStringLiteral("scaleY"), t.scaleY } };
}

bool EffectsController::rotateSliceCcw90(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    VideoSlice* slice = checkedSlice("rotateSliceCcw90", uuid);
    if (!slice)
        return false;
    const SliceTransform t = slice->transform;
    double rotation = t.rotationDeg - 90.0;
    if (slice->keyframeContext.keyframeArray.empty()) {
        rotation = std::fmod(rotation, 360.0);
        if (rotation < 0.0)
            rotation += 360.0;
    }
    // A quarter turn resets the per-axis scales.
    return setSliceTransform(uuidQ, t.posXNorm, t.posYNorm, t.scale, rotation, 1.0, 1.0);
}

bool EffectsController::toggleSliceFlip(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    VideoSlice* slice = checkedSlice("toggleSliceFlip", uuid);
    if (!slice)
        return false;
    const int old = slice->isFlip ? 1 : 0;
    return pushSliceFlagCommand(uuid, static_cast<int>(SliceFlagKind::Flip), old, 1 - old);
}

bool EffectsController::toggleSliceMirror(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    VideoSlice* slice = checkedSlice("toggleSliceMirror", uuid);
    if (!slice)
        return false;
    const int old = slice->isMirror ? 1 : 0;
    return pushSliceFlagCommand(uuid, static_cast<int>(SliceFlagKind::Mirror), old, 1 - old);
}

bool EffectsController::sliceHasKeyframes(const QString& uuidQ) const
{
    if (!m_session->hasProject())
        return false;
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    return slice && !slice->keyframeContext.keyframeArray.empty();
}

bool EffectsController::pushSliceFlagCommand(const std::string& uuid, int kind, int oldValue, int newValue)
{
    if (oldValue == newValue)
        return true;
    auto apply = [this](const std::string& id, SliceFlagKind k, std::int32_t value) {
        if (!m_session->hasProject())
            return false;
        Project& project = *m_session->project();
        bool ok = false;
        switch (k) {
        case SliceFlagKind::Flip:
            ok = project.setSliceFlip(id, value != 0);
            break;
        case SliceFlagKind::Mirror:
            ok = project.setSliceMirror(id, value != 0);
            break;
        default:
            // Scale mode and reverse are written by their own operations.
            return false;
        }
        if (ok)
            notifySliceRow(id, 0);
        return ok;
    };
    m_session->commandStack()->push(std::make_unique<SetSliceFlagCommand>(
        uuid, static_cast<SliceFlagKind>(kind), oldValue, newValue, std::move(apply)));
    m_session->emitUndoStateChanged();
    return true;
}

} // namespace kx
