// Transform, quarter turn, flip and mirror of a video or photo slice.

#include "session/EffectsController.h"

#include "editor/CommandStack.h"
#include "editor/commands/SliceLookCommands.h"
#include "editor/commands/SliceTimingCommands.h"
#include "project/composition/CompositionLayer.h"
#include "project/model/Model.h"
#include "project/project/Project.h"
#include "render/geometry/LayerGeometry.h"
#include "reverse/ReverseManager.h"
#include "session/EditorSession.h"
#include "session/EffectsKeyframeWriter.h"
#include "render/geometry/SliceLayerTransform.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace kx {

namespace {

bool allFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

namespace {

constexpr double kPi = 3.141592653589793;

bool isShapeMask(std::int32_t type)
{
    return (type >= 1 && type <= 24) || type == 5001 || type == 20001;
}


// What the mask-follow step needs of a slice to place it on the canvas.
struct CanvasPlacement {
    int canvasW = 1920;
    int canvasH = 1080;
    int sourceW = 0;
    int sourceH = 0;
    std::int32_t scaleMode = 0;
    CropRectF crop;

    LayerRect rectFor(const SliceTransform& t) const
    {
        const LayerTransform lt = toLayerTransform(t);
        const LayerRect base = computeSliceCanvasRect(canvasW, canvasH, sourceW, sourceH, scaleMode, crop, lt);
        return layerTransformToCanvasQuad(LayerRect { 0, 0, canvasW, canvasH }, base, lt);
    }
};

// The values a transform edit owns, in the keyframe: which of them the operation changes.
enum TransformPart : unsigned { Position = 1, Scale = 2, Rotation = 4, AxisScale = 8 };

// Writes the requested parts into a keyframe; false when it already holds them (rotation compared
// in radians, axis scales as floats).
bool writeTransformIntoKeyframe(Keyframe& k, const SliceTransform& t, unsigned parts)
{
    const double radians = t.rotationDeg * kPi / 180.0;
    const auto sx = static_cast<float>(t.scaleX);
    const auto sy = static_cast<float>(t.scaleY);
    bool same = true;
    if (parts & Position)
        same = same && k.positionX == t.posXNorm && k.positionY == t.posYNorm;
    if (parts & Scale)
        same = same && k.scale == t.scale;
    if (parts & Rotation)
        same = same && k.radians == radians;
    if (parts & AxisScale)
        same = same && k.scaleX == sx && k.scaleY == sy;
    if (same)
        return false;
    if (parts & Position) {
        k.positionX = k.centerX = t.posXNorm;
        k.positionY = k.centerY = t.posYNorm;
    }
    if (parts & Scale)
        k.scale = t.scale;
    if (parts & Rotation)
        k.radians = radians;
    if (parts & AxisScale) {
        k.scaleX = sx;
        k.scaleY = sy;
    }
    return true;
}

} // namespace

bool EffectsController::pushTransformCommand(const std::string& uuid, const SliceTransform& next, bool maskFollows)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    const SubtitleItem* text = slice ? nullptr : m_session->findSubtitleItem(uuid);
    if (!slice && !text)
        return false;
    const SliceTransform& cur = slice ? slice->transform : text->transform;
    if (cur.posXNorm == next.posXNorm && cur.posYNorm == next.posYNorm && cur.scale == next.scale
        && cur.rotationDeg == next.rotationDeg && cur.scaleX == next.scaleX && cur.scaleY == next.scaleY)
        return true;

    // A shape mask keeps its place on the canvas: capture the slice's rectangle before the edit.
    std::optional<CanvasPlacement> placement;
    MaskModel mask;
    LayerRect before;
    if (maskFollows && slice && isShapeMask(slice->mask.type)) {
        CanvasPlacement p;
        const QSize canvas = m_session->projectCanvasSize();
        p.canvasW = canvas.width() < 1 ? 1920 : canvas.width();
        p.canvasH = canvas.height() < 1 ? 1080 : canvas.height();
        p.sourceW = slice->mediaInfo.imageWidth;
        p.sourceH = slice->mediaInfo.imageHeight;
        p.scaleMode = slice->scaleMode;
        p.crop = slice->mCropRectF;
        before = p.rectFor(cur);
        mask = slice->mask;
        placement = p;
    }

    // The apply step starts from the record captured now, so the fields this edit does not own
    // (anchor, offsets, grid, panning scale) come back as they were.
    auto apply = [this, base = cur, placement, mask, before](const std::string& id, double x, double y, double scale,
                     double rotation, double scaleX, double scaleY) {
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
        if (placement) {
            const LayerRect now = placement->rectFor(t);
            MaskModel moved = mask;
            if (before.w > 0 && before.h > 0 && now.w > 0 && now.h > 0) {
                moved.centerX = (static_cast<double>(before.w) * mask.centerX + before.x - now.x) / now.w;
                moved.centerY = (static_cast<double>(before.h) * mask.centerY + before.y - now.y) / now.h;
            }
            m_session->project()->setSliceMask(id, moved);
        }
        m_session->rebuildCompositionSnapshot();
        notifyTextRow(id, 0);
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
    if (!m_session->hasProject()) {
        spdlog::warn("setSliceTransform: no project");
        return false;
    }
    const VideoSlice* slice = m_session->findSlice(uuid);
    const SubtitleItem* text = slice ? nullptr : m_session->findSubtitleItem(uuid);
    if ((slice && isSliceLocked(*slice)) || (text && text->locked)) {
        spdlog::warn("setSliceTransform: clip '{}' is locked", uuid);
        return false;
    }
    if (!slice && !text) {
        spdlog::warn("setSliceTransform: slice uuid '{}' not found", uuid);
        return false;
    }
    if (!allFinite({ posXNorm, posYNorm, scale, rotationDeg, scaleX, scaleY })) {
        spdlog::warn("setSliceTransform: non-finite value (uuid={})", uuid);
        return false;
    }
    SliceTransform next = slice ? slice->transform : text->transform;
    next.posXNorm = posXNorm;
    next.posYNorm = posYNorm;
    next.scale = scale;
    next.rotationDeg = rotationDeg;
    next.scaleX = scaleX;
    next.scaleY = scaleY;
    const auto keyframed = writeKeyframeAtPlayhead(
        "setSliceTransform", true, uuid,
        [&next](Keyframe& k) { return writeTransformIntoKeyframe(k, next, Position | Scale | Rotation | AxisScale); },
        "Set Keyframe Transform");
    if (keyframed)
        return *keyframed;
    return pushTransformCommand(uuid, next, true);
}

// The silent writers of the preview: the same guards without logs.
namespace {

template <typename Item> bool silentlyRefused(const Item* item, bool locked)
{
    return !item || locked;
}

} // namespace

bool EffectsController::setSlicePositionAndScale(
    const QString& uuidQ, double posXNorm, double posYNorm, double scale, double scaleX, double scaleY)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject() || !allFinite({ posXNorm, posYNorm, scale, scaleX, scaleY }))
        return false;
    const VideoSlice* slice = m_session->findSlice(uuid);
    const SubtitleItem* text = slice ? nullptr : m_session->findSubtitleItem(uuid);
    if (slice ? silentlyRefused(slice, isSliceLocked(*slice)) : silentlyRefused(text, text && text->locked))
        return false;
    SliceTransform next = slice ? slice->transform : text->transform;
    next.posXNorm = posXNorm;
    next.posYNorm = posYNorm;
    next.scale = scale;
    next.scaleX = scaleX;
    next.scaleY = scaleY;
    const auto keyframed = writeKeyframeAtPlayhead(
        "setSlicePositionAndScale", false, uuid,
        [&next](Keyframe& k) { return writeTransformIntoKeyframe(k, next, Position | Scale | AxisScale); },
        "Set Keyframe Transform");
    if (keyframed)
        return *keyframed;
    return pushTransformCommand(uuid, next, false);
}

bool EffectsController::setSlicePositionOnly(const QString& uuidQ, double posXNorm, double posYNorm)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject() || !allFinite({ posXNorm, posYNorm }))
        return false;
    const VideoSlice* slice = m_session->findSlice(uuid);
    const SubtitleItem* text = slice ? nullptr : m_session->findSubtitleItem(uuid);
    if (slice ? silentlyRefused(slice, isSliceLocked(*slice)) : silentlyRefused(text, text && text->locked))
        return false;
    SliceTransform next = slice ? slice->transform : text->transform;
    next.posXNorm = posXNorm;
    next.posYNorm = posYNorm;
    const auto keyframed = writeKeyframeAtPlayhead(
        "setSlicePositionOnly", false, uuid,
        [&next](Keyframe& k) { return writeTransformIntoKeyframe(k, next, Position); }, "Set Keyframe Transform");
    if (keyframed)
        return *keyframed;
    return pushTransformCommand(uuid, next, false);
}

bool EffectsController::setSliceRotationOnly(const QString& uuidQ, double rotationDeg)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject() || !std::isfinite(rotationDeg))
        return false;
    const VideoSlice* slice = m_session->findSlice(uuid);
    const SubtitleItem* text = slice ? nullptr : m_session->findSubtitleItem(uuid);
    if (slice ? silentlyRefused(slice, isSliceLocked(*slice)) : silentlyRefused(text, text && text->locked))
        return false;
    SliceTransform next = slice ? slice->transform : text->transform;
    next.rotationDeg = rotationDeg;
    const auto keyframed = writeKeyframeAtPlayhead(
        "setSliceRotationOnly", false, uuid,
        [&next](Keyframe& k) { return writeTransformIntoKeyframe(k, next, Rotation); }, "Set Keyframe Transform");
    if (keyframed)
        return *keyframed;
    const QVariantMap t = sliceTransform(uuidQ);
    return setSliceTransform(uuidQ, t.value(QStringLiteral("posXNorm"), 0.5).toDouble(),
        t.value(QStringLiteral("posYNorm"), 0.5).toDouble(), t.value(QStringLiteral("scale"), 1.0).toDouble(),
        rotationDeg, t.value(QStringLiteral("scaleX"), 1.0).toDouble(),
        t.value(QStringLiteral("scaleY"), 1.0).toDouble());
}

QVariantMap EffectsController::sliceTransform(const QString& uuidQ) const
{
    SliceTransform t;
    if (m_session->hasProject() && !uuidQ.isEmpty()) {
        const std::string uuid = uuidQ.toStdString();
        if (const VideoSlice* slice = m_session->findSlice(uuid)) {
            t = sliceTransformAt(*slice, m_session->playheadUs());
        } else if (const SubtitleItem* text = m_session->findSubtitleItem(uuid)) {
            t = text->transform;
            t.posXNorm = text->posXNorm;
            t.posYNorm = text->posYNorm;
            if (!text->keyframeContext.keyframeArray.empty()) {
                CompositionLayer layer;
                layer.kind = layer_kind::Text;
                layer.transform = t;
                text->keyframeContext.applyAt(
                    m_session->playheadUs() - text->startTimeUs, text->endTimeUs - text->startTimeUs, layer);
                t = layer.transform;
            }
        }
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
    const SliceTransform t = sliceTransformAt(*slice, m_session->playheadUs());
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
    const std::string uuid = uuidQ.toStdString();
    if (const VideoSlice* slice = m_session->findSlice(uuid))
        return !slice->keyframeContext.keyframeArray.empty();
    const SubtitleItem* text = m_session->findSubtitleItem(uuid);
    return text && !text->keyframeContext.keyframeArray.empty();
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
        case SliceFlagKind::ScaleMode:
            ok = project.setSliceScaleMode(id, value);
            break;
        case SliceFlagKind::Reverse:
            ok = project.setSliceReverse(id, value != 0);
            // Playing a video backwards needs its reversed copy: ask for it once reversed.
            if (ok && value != 0) {
                reverse::ReverseManager* reverser = m_session->reverseManager();
                const VideoSlice* slice = m_session->findSlice(id);
                if (reverser && reverser->isRunning() && slice && slice->mediaType() == media_type::Video
                    && !slice->mediaInfo.imagePath.empty())
                    reverser->enqueue(slice->mediaInfo.imagePath);
            }
            break;
        default:
            return false;
        }
        if (ok)
            notifySliceRow(id, k == SliceFlagKind::Reverse ? -1 : 0);
        return ok;
    };
    m_session->commandStack()->push(std::make_unique<SetSliceFlagCommand>(
        uuid, static_cast<SliceFlagKind>(kind), oldValue, newValue, std::move(apply)));
    m_session->emitUndoStateChanged();
    return true;
}

} // namespace kx
