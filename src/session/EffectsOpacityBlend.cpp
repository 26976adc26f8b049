// Opacity and blend mode of a video or photo slice: the look setters' common shape (guards,
// clamp, a push that compares and records one command, an apply step that writes and announces).

#include "session/EffectsController.h"

#include "editor/CommandStack.h"
#include "editor/commands/SliceLookCommands.h"
#include "project/composition/CompositionLayer.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/EffectsKeyframeWriter.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace kx {

namespace {

constexpr int kMaxBlendMode = 15;

// Opens a macro unless the caller already has one; reports whether this call opened it.
bool openMacroIfNeeded(EditorSession& session, const QString& text)
{
    if (session.isInMacro() || session.commandStack()->hasOpenMacro())
        return false;
    session.beginMacro(text);
    return session.isInMacro();
}

} // namespace

bool EffectsController::setSliceOpacity(const QString& uuidQ, double opacity)
{
    const std::string uuid = uuidQ.toStdString();
    VideoSlice* slice = checkedSlice("setSliceOpacity", uuid);
    if (!slice)
        return false;
    if (!std::isfinite(opacity)) {
        spdlog::warn("setSliceOpacity: non-finite opacity (uuid={})", uuid);
        return false;
    }
    const double clamped = std::clamp(opacity, 0.0, 1.0);
    if (clamped != opacity)
        spdlog::debug("setSliceOpacity: clamped {} -> {} (uuid={})", opacity, clamped, uuid);
    const auto keyframed = writeKeyframeAtPlayhead(
        "setSliceOpacity", true, uuid,
        [clamped](Keyframe& k) {
            if (k.alpha == clamped)
                return false;
            k.alpha = clamped;
            return true;
        },
        "Set Keyframe Opacity", true);
    if (keyframed)
        return *keyframed;
    // A live preview wrote the model without a step: the step of the commit starts from the
    // opacity before the preview, so that the whole drag is undone (and recorded at all when the
    // commit repeats the last previewed value).
    std::optional<double> from;
    if (m_opacityPreviewBaseline && m_opacityPreviewBaseline->first == uuid) {
        from = m_opacityPreviewBaseline->second;
        m_opacityPreviewBaseline.reset();
        if (*from == clamped) {
            // Back where the drag began: put the model back without a step.
            if (slice->opacity != clamped && m_session->project()->setSliceOpacity(uuid, clamped))
                notifySliceRow(uuid);
            return true;
        }
    }
    return pushSliceOpacityCommand(uuid, clamped, from);
}

bool EffectsController::previewSliceOpacity(const QString& uuidQ, double opacity)
{
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = m_session->hasProject() ? m_session->findSlice(uuid) : nullptr;
    if (!slice || std::isnan(opacity))
        return false;
    if (!m_opacityPreviewBaseline || m_opacityPreviewBaseline->first != uuid)
        m_opacityPreviewBaseline.emplace(uuid, slice->opacity);
    if (!m_session->project()->setSliceOpacity(uuid, std::clamp(opacity, 0.0, 1.0)))
        return false;
    notifySliceRow(uuid);
    return true;
}

double EffectsController::sliceOpacity(const QString& uuidQ) const
{
    if (!m_session->hasProject() || uuidQ.isEmpty())
        return 1.0;
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    if (!slice)
        return 1.0;
    if (slice->keyframeContext.keyframeArray.empty())
        return slice->opacity;
    return static_cast<double>(sliceLayerAt(*slice, m_session->playheadUs()).opacity);
}

bool EffectsController::setSliceBlendMode(const QString& uuidQ, int blendMode)
{
    const std::string uuid = uuidQ.toStdString();
    VideoSlice* slice = checkedSlice("setSliceBlendMode", uuid);
    if (!slice)
        return false;
    if (blendMode < 0 || blendMode > kMaxBlendMode) {
        spdlog::warn("setSliceBlendMode: out-of-range blendMode {} (uuid={})", blendMode, uuid);
        return false;
    }
    if (static_cast<int>(slice->blendMode) == blendMode)
        return true;
    return pushSliceBlendModeCommand(uuid, blendMode);
}

bool EffectsController::setSliceBlendModeAndResetOpacity(const QString& uuidQ, int blendMode)
{
    const std::string uuid = uuidQ.toStdString();
    VideoSlice* slice = checkedSlice("setSliceBlendModeAndResetOpacity", uuid);
    if (!slice)
        return false;
    if (blendMode < 0 || blendMode > kMaxBlendMode) {
        spdlog::warn("setSliceBlendModeAndResetOpacity: out-of-range blendMode {} (uuid={})", blendMode, uuid);
        return false;
    }
    const bool modeDiffers = static_cast<int>(slice->blendMode) != blendMode;
    const bool opacityDiffers = slice->opacity != 1.0;
    if (!modeDiffers && !opacityDiffers)
        return true;
    const bool opened = openMacroIfNeeded(*m_session, QStringLiteral("Set Blend Mode"));
    if (modeDiffers)
        pushSliceBlendModeCommand(uuid, blendMode);
    if (opacityDiffers)
        pushSliceOpacityCommand(uuid, 1.0);
    if (opened)
        m_session->endMacro();
    m_session->emitUndoStateChanged();
    return true;
}

bool EffectsController::resetBlending(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    VideoSlice* slice = checkedSlice("resetBlending", uuid);
    if (!slice)
        return false;
    const bool modeDiffers = slice->blendMode != BlendMode::Normal;
    const bool opacityDiffers = slice->opacity != 1.0;
    if (!modeDiffers && !opacityDiffers)
        return true;
    const bool opened = openMacroIfNeeded(*m_session, QStringLiteral("Reset Blending"));
    if (modeDiffers)
        pushSliceBlendModeCommand(uuid, 0);
    if (opacityDiffers)
        pushSliceOpacityCommand(uuid, 1.0);
    if (opened)
        m_session->endMacro();
    m_session->emitUndoStateChanged();
    return true;
}

int EffectsController::sliceBlendMode(const QString& uuidQ) const
{
    if (!m_session->hasProject() || uuidQ.isEmpty())
        return 0;
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    return slice ? static_cast<int>(slice->blendMode) : 0;
}

bool EffectsController::pushSliceOpacityCommand(
    const std::string& uuid, double opacity, std::optional<double> fromOpacity)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    const double from = fromOpacity.value_or(slice->opacity);
    if (from == opacity)
        return true;
    auto apply = [this](const std::string& id, double value) {
        if (!m_session->hasProject() || !m_session->project()->setSliceOpacity(id, value))
            return false;
        notifySliceRow(id);
        return true;
    };
    m_session->commandStack()->push(std::make_unique<SetSliceOpacityCommand>(uuid, from, opacity, std::move(apply)));
    m_session->emitUndoStateChanged();
    return true;
}

bool EffectsController::pushSliceBlendModeCommand(const std::string& uuid, int mode)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    const auto newMode = static_cast<BlendMode>(mode);
    if (slice->blendMode == newMode)
        return true;
    auto apply = [this](const std::string& id, BlendMode value) {
        if (!m_session->hasProject() || !m_session->project()->setSliceBlendMode(id, value))
            return false;
        notifySliceRow(id);
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<SetSliceBlendModeCommand>(uuid, slice->blendMode, newMode, std::move(apply)));
    m_session->emitUndoStateChanged();
    return true;
}

} // namespace kx
