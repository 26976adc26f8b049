// The clip toolbar's fit/fill toggle: switches a video slice between contain and cover, and first
// brings a moved, scaled or turned slice back to its resting placement.

#include "session/EffectsController.h"

#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "editor/commands/SliceTimingCommands.h"
#include "project/model/MediaInfo.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "render/geometry/LayerGeometry.h"
#include "session/EditorSession.h"
#include "session/EffectsKeyframeWriter.h"

#include <QSize>

#include <spdlog/spdlog.h>

#include <cmath>
#include <memory>
#include <optional>

namespace kx {

namespace {

// One side of the toggle: what undo or redo writes back.
struct FitFillState {
    std::int32_t scaleMode = scale_mode::Fill;
    SliceTransform transform;
    std::optional<MaskModel> mask;
    std::optional<KeyframeContext> context;
    bool topology = false;
    LayerRect rect;
};

const char* modeName(std::int32_t mode)
{
    return mode == scale_mode::Fill ? "Cover" : "Contain";
}

LayerTransform layerTransformOf(const SliceTransform& t)
{
    LayerTransform l;
    l.posXNorm = t.posXNorm;
    l.posYNorm = t.posYNorm;
    l.scale = t.scale;
    l.scaleX = t.scaleX;
    l.scaleY = t.scaleY;
    l.rotationDeg = t.rotationDeg;
    l.anchorX = t.anchorPointX01;
    l.anchorY = t.anchorPointY01;
    l.offsetX = t.offsetXBase375;
    l.offsetY = t.offsetYBase375;
    return l;
}

LayerRect canvasRectOf(const QSize& canvas, const VideoSlice& slice, std::int32_t mode, const SliceTransform& transform)
{
    const LayerRect canvasRect { 0, 0, canvas.width(), canvas.height() };
    const LayerTransform lt = layerTransformOf(transform);
    const LayerRect base = computeSliceCanvasRect(canvas.width(), canvas.height(), slice.mediaInfo.imageWidth,
        slice.mediaInfo.imageHeight, mode, slice.mCropRectF, lt);
    return layerTransformToCanvasQuad(canvasRect, base, lt);
}

double normalizedDegrees(double degrees)
{
    double r = std::fmod(degrees, 360.0);
    if (r < 0.0)
        r += 360.0;
    return r;
}

bool isAtRest(const SliceTransform& t)
{
    const double r = normalizedDegrees(t.rotationDeg);
    return t.posXNorm == 0.5 && t.posYNorm == 0.5 && t.scale == 1.0 && std::abs(r - snapRotationTo90(r)) <= 0.01;
}

} // namespace

bool EffectsController::toggleSliceScaleMode(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = checkedSlice("toggleSliceScaleMode", uuid);
    if (!slice)
        return false;
    const std::int32_t oldMode = slice->scaleMode;
    const std::int32_t newMode = oldMode != scale_mode::Fill ? scale_mode::Fill : scale_mode::Fit;
    PageState& page = m_session->project()->currentState();
    int row = -1;
    const VideoTrack* track = EditorSession::findVideoSliceTrack(page, uuid, {}, &row);
    const bool isPip = track && !page.videoTracks.empty() && track != &page.videoTracks.front();
    const bool legacy = isPip && slice->transform.pipBaseRectVersion <= 1;

    QSize canvas = m_session->projectCanvasSize();
    if (canvas.width() < 1)
        canvas.setWidth(1920);
    if (canvas.height() < 1)
        canvas.setHeight(1080);
    const std::int64_t playhead = m_session->playheadUs();
    const SliceTransform current = sliceTransformAt(*slice, playhead);
    const LayerRect beforeRect = canvasRectOf(canvas, *slice, oldMode, current);
    spdlog::info("[FILL-FIT] triggered: slice='{}' {} -> {} isPip={} before=({},{} {}x{}) src={}x{} canvas={}x{}", uuid,
        modeName(oldMode), modeName(newMode), isPip, beforeRect.x, beforeRect.y, beforeRect.w, beforeRect.h,
        slice->mediaInfo.imageWidth, slice->mediaInfo.imageHeight, canvas.width(), canvas.height());

    const bool atRest = isAtRest(current);
    const bool shapeMask = slice->mask.isActive();
    if (isPip && !legacy && atRest && !shapeMask)
        return pushSliceFlagCommand(uuid, static_cast<int>(SliceFlagKind::ScaleMode), oldMode, newMode);

    SliceTransform rest;
    rest.rotationDeg = snapRotationTo90(normalizedDegrees(current.rotationDeg));
    rest.pipBaseRectVersion = isPip ? 2 : 1;

    FitFillState before;
    before.scaleMode = oldMode;
    before.transform = slice->transform;
    before.rect = beforeRect;
    FitFillState after;
    const bool modeAndMaskOnly = isPip && !legacy && atRest && shapeMask;
    const char* tag = isPip ? "pip snap" : "main";
    if (modeAndMaskOnly) {
        after.scaleMode = newMode;
        after.transform = slice->transform;
    } else {
        after.scaleMode = (isPip || atRest) ? newMode : oldMode;
        after.transform = rest;
        KeyframeContext written = slice->keyframeContext;
        if (writeTransformKeyframeAt(page, *slice, playhead, rest, keyframeToleranceUs(), written)) {
            const bool topology = keyframeListDiffers(slice->keyframeContext, written);
            before.context = slice->keyframeContext;
            after.context = std::move(written);
            before.topology = after.topology = topology;
        }
        if (!isPip || !legacy)
            before.topology = after.topology = true;
    }
    if (shapeMask) {
        before.mask = slice->mask;
        after.mask = slice->mask;
    }
    after.rect = canvasRectOf(canvas, *slice, after.scaleMode, after.transform);

    auto applyState
        = [this, uuid, modeAndMaskOnly, tag, logged = !modeAndMaskOnly](const FitFillState& state, bool undoing) {
              if (!m_session->hasProject())
                  return false;
              Project& project = *m_session->project();
              const bool ok = project.setSliceScaleMode(uuid, state.scaleMode);
              if (!modeAndMaskOnly)
                  project.setSliceTransform(uuid, state.transform);
              if (state.mask)
                  project.setSliceMask(uuid, *state.mask);
              if (state.context)
                  project.setSliceKeyframeContext(uuid, *state.context);
              if (state.topology)
                  m_session->bumpSliceTopologyRevision();
              if (logged)
                  spdlog::info("[FILL-FIT] {} ({}): slice='{}' {} {}=({},{} {}x{})", undoing ? "undone" : "applied",
                      tag, uuid, modeName(state.scaleMode), undoing ? "restored" : "after", state.rect.x, state.rect.y,
                      state.rect.w, state.rect.h);
              notifySliceRow(uuid, 0);
              return ok;
          };
    m_session->commandStack()->push(std::make_unique<LambdaCommand>(
        "Fit / Fill", [applyState, after] { return applyState(after, false); },
        [applyState, before] { applyState(before, true); }));
    m_session->emitUndoStateChanged();
    return true;
}

} // namespace kx
