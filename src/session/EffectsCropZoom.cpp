// Crop rectangle, source facts, scale mode and the zoom motion of a video slice.

#include "session/EffectsController.h"

#include "editor/CommandStack.h"
#include "editor/commands/SliceEffectCommands.h"
#include "editor/commands/SliceLookCommands.h"
#include "editor/commands/SliceTimingCommands.h"
#include "project/model/MediaInfo.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kx {

namespace {

constexpr double kMinZoomIntensity = 0.1;
constexpr double kMaxZoomIntensity = 3.0;
constexpr int kZoomTypeFirst = toInt(ZoomType::None);
constexpr int kZoomTypeLast = 1006;
// clipChanged role hint of a live zoom preview.
constexpr int kZoomPreviewRole = 1256;

float clampedIntensity(double intensity)
{
    return static_cast<float>(std::clamp(intensity, kMinZoomIntensity, kMaxZoomIntensity));
}

} // namespace

// ---- Crop ----

bool EffectsController::setSliceCropRect(
    const QString& uuidQ, double left, double top, double right, double bottom, double angle)
{
    if (!m_session->hasProject()) {
        spdlog::warn("setSliceCropRect: no project");
        return false;
    }
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice) {
        spdlog::warn("setSliceCropRect: slice uuid '{}' not found", uuid);
        return false;
    }
    // Values are stored as given, but a value that is not a number would poison the renderer.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)
        || !std::isfinite(angle)) {
        spdlog::warn("setSliceCropRect: non-finite value (uuid={})", uuid);
        return false;
    }
    const CropRectF next { left, top, right, bottom, angle };
    if (slice->mCropRectF == next)
        return true;
    auto apply = [this](const std::string& id, const CropRectF& rect) {
        if (!m_session->hasProject() || !m_session->project()->setSliceCropRect(id, rect))
            return false;
        notifySliceRow(id, 0);
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<SetSliceCropRectCommand>(uuid, slice->mCropRectF, next, std::move(apply)));
    m_session->emitUndoStateChanged();
    return true;
}

QVariantMap EffectsController::sliceCropRect(const QString& uuidQ) const
{
    CropRectF rect;
    if (m_session->hasProject() && !uuidQ.isEmpty())
        if (const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString()))
            rect = slice->mCropRectF;
    return { { QStringLiteral("left"), rect.left }, { QStringLiteral("top"), rect.top },
        { QStringLiteral("right"), rect.right }, { QStringLiteral("bottom"), rect.bottom },
        { QStringLiteral("angle"), rect.angle } };
}

QVariantMap EffectsController::sliceMediaInfo(const QString& uuidQ) const
{
    const VideoSlice* slice
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    const int kind = !slice ? 0 : (slice->mediaType() == media_type::Video ? 1 : 2);
    return { { QStringLiteral("kind"), kind },
        { QStringLiteral("path"), slice ? QString::fromStdString(slice->mediaInfo.imagePath) : QString() },
        { QStringLiteral("sourceWidth"), slice ? slice->mediaInfo.imageWidth : 0 },
        { QStringLiteral("sourceHeight"), slice ? slice->mediaInfo.imageHeight : 0 },
        { QStringLiteral("isFlip"), slice ? slice->isFlip : false },
        { QStringLiteral("isMirror"), slice ? slice->isMirror : false } };
}

// ---- Scale mode ----

bool EffectsController::setSliceScaleMode(const QString& uuidQ, int scaleMode)
{
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = checkedSlice("setSliceScaleMode", uuid);
    if (!slice)
        return false;
    return pushSliceFlagCommand(uuid, static_cast<int>(SliceFlagKind::ScaleMode), slice->scaleMode, scaleMode);
}

// ---- Zoom ----

bool EffectsController::setSliceZoom(const QString& uuid, int zoomTypeInt)
{
    return setSliceZoomInternal(uuid, zoomTypeInt, true);
}

bool EffectsController::setSliceZoomInternal(const QString& uuidQ, int zoomType, bool rebuildSnapshot)
{
    if (!m_session->hasProject()) {
        spdlog::warn("setSliceZoom: no project");
        return false;
    }
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice || !m_session->isMainTrackSlice(uuidQ)) {
        spdlog::warn("setSliceZoom: uuid '{}' is not a main-track slice", uuid);
        return false;
    }
    if (slice->lockedInEditor) {
        spdlog::warn("setSliceZoom: clip '{}' is locked", uuid);
        return false;
    }
    if (zoomType < kZoomTypeFirst || zoomType > kZoomTypeLast) {
        spdlog::warn("setSliceZoom: out-of-range zoomType {} (uuid={})", zoomType, uuid);
        return false;
    }
    if (zoomType == slice->mZoomType && slice->zoomIntensity == 1.0f)
        return true;
    return pushSliceZoomCommand(uuid, zoomType, 1.0f, rebuildSnapshot);
}

bool EffectsController::pushSliceZoomCommand(
    const std::string& uuid, int zoomType, float intensity, bool rebuildSnapshot)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice) {
        spdlog::warn("pushSliceZoomCommand: slice uuid '{}' not found", uuid);
        return false;
    }
    auto apply = [this, rebuildSnapshot](const std::string& id, ZoomType type, float value) {
        if (!m_session->hasProject() || !m_session->project()->setSliceZoom(id, type, value))
            return false;
        if (rebuildSnapshot)
            m_session->rebuildCompositionSnapshot();
        notifySliceRow(id, -1);
        return true;
    };
    m_session->commandStack()->push(std::make_unique<SetSliceZoomCommand>(uuid, static_cast<ZoomType>(slice->mZoomType),
        slice->zoomIntensity, static_cast<ZoomType>(zoomType), intensity, std::move(apply)));
    m_session->emitUndoStateChanged();
    return true;
}

bool EffectsController::setSliceZoomIntensity(const QString& uuidQ, double intensity)
{
    if (!m_session->hasProject()) {
        spdlog::warn("setSliceZoomIntensity: no project");
        return false;
    }
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice) {
        spdlog::warn("setSliceZoomIntensity: slice uuid '{}' not found", uuid);
        return false;
    }
    if (slice->mZoomType == toInt(ZoomType::None))
        return true;
    if (!std::isfinite(intensity)) {
        spdlog::warn("setSliceZoomIntensity: non-finite intensity (uuid={})", uuid);
        return false;
    }
    const float value = clampedIntensity(intensity);
    if (value == slice->zoomIntensity)
        return true;
    return pushSliceZoomCommand(uuid, slice->mZoomType, value, true);
}

bool EffectsController::previewZoomIntensity(const QString& uuidQ, double intensity)
{
    if (!m_session->hasProject() || !std::isfinite(intensity))
        return false;
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice || slice->mZoomType == toInt(ZoomType::None))
        return false;
    if (!m_session->project()->setSliceZoom(uuid, static_cast<ZoomType>(slice->mZoomType), clampedIntensity(intensity)))
        return false;
    notifySliceRow(uuid, kZoomPreviewRole);
    return true;
}

bool EffectsController::commitZoomIntensityDrag(const QString& uuidQ, double fromIntensity, double toIntensity)
{
    if (!m_session->hasProject() || !std::isfinite(fromIntensity) || !std::isfinite(toIntensity))
        return false;
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice || slice->mZoomType == toInt(ZoomType::None))
        return false;
    const float from = clampedIntensity(fromIntensity);
    const float to = clampedIntensity(toIntensity);
    // The model holds the last previewed value; the step starts from the value at drag start.
    if (std::abs(static_cast<double>(to) - static_cast<double>(from)) < 1e-6) {
        if (slice->zoomIntensity != from)
            m_session->project()->setSliceZoom(uuid, static_cast<ZoomType>(slice->mZoomType), from);
        notifySliceRow(uuid, -1);
        return true;
    }
    const ZoomType type = static_cast<ZoomType>(slice->mZoomType);
    auto apply = [this](const std::string& id, ZoomType t, float value) {
        if (!m_session->hasProject() || !m_session->project()->setSliceZoom(id, t, value))
            return false;
        m_session->rebuildCompositionSnapshot();
        notifySliceRow(id, -1);
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<SetSliceZoomCommand>(uuid, type, from, type, to, std::move(apply)));
    m_session->emitUndoStateChanged();
    return true;
}

int EffectsController::sliceZoomType(const QString& uuidQ) const
{
    if (!m_session->hasProject() || uuidQ.isEmpty() || !m_session->isMainTrackSlice(uuidQ))
        return toInt(ZoomType::None);
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    return slice ? slice->mZoomType : toInt(ZoomType::None);
}

double EffectsController::sliceZoomIntensity(const QString& uuidQ) const
{
    const VideoSlice* slice
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    return slice ? static_cast<double>(slice->zoomIntensity) : 1.0;
}

} // namespace kx
