// Masks of video slices and text items: live previews of a gesture, its commit as one step from
// the remembered baseline, the revert of an abandoned gesture, anchor edits of custom shapes, the
// custom SVG mask, the preview-only display switches and the panel's getter.

#include "session/EffectsController.h"

#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "editor/commands/SliceShapeCommands.h"
#include "project/composition/CompositionLayer.h"
#include "project/helpers/MaskPathAnchors.h"
#include "project/keyframes/KeyframeEvaluation.h"
#include "project/model/SubtitleItem.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "render/geometry/LayerGeometry.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/EffectsKeyframeWriter.h"
#include "utils/log/Logging.h"

#include <QSize>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kx {

namespace {

constexpr double kCenterMin = -0.5;
constexpr double kCenterMax = 1.5;

// What a mask edit needs of its item: a video slice or, when no slice has the uuid, a text item.
struct MaskTarget {
    const VideoSlice* slice = nullptr;
    const SubtitleItem* text = nullptr;
    MaskModel mask;
    const KeyframeContext* context = nullptr;
    std::int64_t startUs = 0;
    KeyframeBase base;
    bool locked = false;
};

std::optional<MaskTarget> resolveMaskTarget(const EditorSession& session, const std::string& uuid)
{
    if (!session.hasProject() || uuid.empty())
        return std::nullopt;
    MaskTarget t;
    if (const VideoSlice* slice = session.findSlice(uuid)) {
        t.slice = slice;
        t.mask = slice->mask;
        t.context = &slice->keyframeContext;
        t.startUs = slice->startTimeUs;
        t.base.opacity = slice->opacity;
        t.base.transform = slice->transform;
        t.base.blur = slice->blurModel;
        t.base.borderWidth = slice->borderWidth;
        t.base.borderColor = slice->borderColor;
        t.base.mask = slice->mask;
        t.base.filter = slice->filter;
        t.base.type = keyframe_kind::Visual;
        t.base.lengthUs = slice->displayDurationUs;
        t.locked = slice->manualLocked;
        return t;
    }
    if (const SubtitleItem* text = session.findSubtitleItem(uuid)) {
        t.text = text;
        t.mask = text->mask;
        t.context = &text->keyframeContext;
        t.startUs = text->startTimeUs;
        t.base.transform = text->transform;
        t.base.transform.posXNorm = text->posXNorm;
        t.base.transform.posYNorm = text->posYNorm;
        t.base.mask = text->mask;
        t.base.type = keyframe_kind::Text;
        t.base.lengthUs = text->endTimeUs - text->startTimeUs;
        t.base.subtitle = text;
        return t;
    }
    return std::nullopt;
}

bool hasKeyframes(const MaskTarget& t)
{
    return t.context && !t.context->keyframeArray.empty();
}

// Among keyframes with a time of 0 or more, the one nearest to localUs (the first on a tie).
Keyframe* nearestKeyframe(std::vector<Keyframe>& list, std::int64_t localUs)
{
    Keyframe* best = nullptr;
    std::int64_t bestDistance = 0;
    for (Keyframe& k : list) {
        if (k.timeOffsetUs < 0)
            continue;
        const std::int64_t d = std::llabs(k.timeOffsetUs - localUs);
        if (!best || d < bestDistance) {
            best = &k;
            bestDistance = d;
        }
    }
    return best;
}

bool finite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

QVariantList maskPathPointsToVariant(const MaskModel& mask)
{
    QVariantList points;
    if (!mask.maskPath || mask.maskPath->subpaths.empty())
        return points;
    for (const MaskPathPoint& p : mask.maskPath->subpaths.front().points)
        points.append(QVariantMap { { QStringLiteral("x"), p.x }, { QStringLiteral("y"), p.y } });
    return points;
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

} // namespace

// Every keyframe but `skip` takes the mask's type and inversion, and its path when it has none.
void shareMaskShapeAcrossKeyframes(std::vector<Keyframe>& list, const Keyframe* skip, const MaskModel& mask)
{
    for (Keyframe& k : list) {
        if (&k == skip)
            continue;
        k.mask.type = mask.type;
        k.mask.isForward = mask.isForward;
        if (mask.maskPath && !k.mask.maskPath)
            k.mask.maskPath = mask.maskPath;
    }
}

// The mask with the panel's values, clamped; path, SVG text, scales and flips stay.
MaskModel buildMaskFromArgs(const MaskModel& stored, int type, double centerX, double centerY, double rotation,
    double radius, double spread, bool isForward, double areaWidth, double areaHeight, double cornerRadius)
{
    MaskModel m = stored;
    m.type = type;
    m.centerX = std::clamp(centerX, kCenterMin, kCenterMax);
    m.centerY = std::clamp(centerY, kCenterMin, kCenterMax);
    m.rotation = rotation;
    m.radius = std::clamp(radius, 0.0, 2.0);
    m.spread = std::clamp(spread, 0.0, 1.0);
    m.isForward = isForward;
    m.areaWidth = std::clamp(areaWidth, 0.0, 2.0);
    m.areaHeight = std::clamp(areaHeight, 0.0, 2.0);
    m.cornerRadius = std::clamp(cornerRadius, 0.0, 1.0);
    return m;
}

// ---- Live writes ----

bool EffectsController::applyKeyframeContextWrite(
    const QString& uuidQ, const KeyframeContext& context, const KeyframeContext* previous)
{
    if (!m_session->hasProject() || uuidQ.isEmpty())
        return false;
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->project()->setSliceKeyframeContext(uuid, context)) {
        spdlog::warn("applyKeyframeContextWrite: setSliceKeyframeContext failed for uuid={}", uuid);
        return false;
    }
    if (previous && keyframeListDiffers(*previous, context))
        m_session->bumpSliceTopologyRevision();
    m_session->rebuildCompositionSnapshot();
    emitItemChanged(uuid);
    return true;
}

bool EffectsController::applyMaskPreviewWrite(const QString& uuidQ, const MaskModel& mask, bool snapToKeyframe)
{
    captureMaskEditBaseline(uuidQ);
    const std::string uuid = uuidQ.toStdString();
    const auto target = resolveMaskTarget(*m_session, uuid);
    if (!target)
        return false;
    Project& project = *m_session->project();
    if (hasKeyframes(*target)) {
        const std::int64_t localUs = m_session->playheadUs() - target->startUs;
        if (target->base.lengthUs > 0 && localUs >= 0 && localUs <= target->base.lengthUs) {
            KeyframeContext copy = *target->context;
            Keyframe* chosen = snapToKeyframe
                ? findOrInsertKeyframeAt(copy, localUs, keyframeToleranceUs(), target->base)
                : nearestKeyframe(copy.keyframeArray, localUs);
            if (chosen) {
                chosen->mask = mask;
                shareMaskShapeAcrossKeyframes(copy.keyframeArray, chosen, mask);
                resetFirstKeyframeCurve(copy.keyframeArray);
                const bool moved = keyframeListDiffers(*target->context, copy);
                if (project.setSliceKeyframeContext(uuid, copy) && moved)
                    m_session->bumpSliceTopologyRevision();
            }
        }
    }
    if (!project.setSliceMask(uuid, mask))
        return false;
    m_session->rebuildCompositionSnapshot();
    notifyMaskChanged(uuid);
    return true;
}

// ---- Baseline ----

void EffectsController::captureMaskEditBaseline(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    if (m_maskBaseline && m_maskBaselineUuid == uuid)
        return;
    const auto target = resolveMaskTarget(*m_session, uuid);
    if (!target)
        return;
    m_maskBaseline = target->mask;
    m_maskBaselineKeyframes.reset();
    if (target->context)
        m_maskBaselineKeyframes = *target->context;
    m_maskBaselineUuid = uuid;
    ++m_maskEditTokens[uuid];
}

EffectsController::MaskEditBaseline EffectsController::takeMaskEditBaseline(const std::string& uuid)
{
    MaskEditBaseline out;
    if (m_maskBaseline && m_maskBaselineUuid == uuid) {
        out.mask = std::move(m_maskBaseline);
        out.keyframes = std::move(m_maskBaselineKeyframes);
        m_maskBaseline.reset();
        m_maskBaselineKeyframes.reset();
        m_maskBaselineUuid.clear();
        out.editToken = m_maskEditTokens[uuid];
        return out;
    }
    out.editToken = ++m_maskEditTokens[uuid];
    return out;
}

std::optional<MaskModel> EffectsController::effectiveMaskAtPlayhead(const std::string& uuid) const
{
    const auto target = resolveMaskTarget(*m_session, uuid);
    if (!target)
        return std::nullopt;
    if (!hasKeyframes(*target))
        return target->mask;
    CompositionLayer layer;
    layer.mask = target->mask;
    applyKeyframeContextAllAt(*target->context, m_session->playheadUs() - target->startUs, layer);
    return layer.mask;
}

// ---- Previews ----

bool EffectsController::previewMaskEdit(
    const QString& uuidQ, bool fromStored, bool snap, const std::function<bool(MaskModel&)>& edit)
{
    if (!m_session->hasProject())
        return false;
    const std::string uuid = uuidQ.toStdString();
    const auto target = resolveMaskTarget(*m_session, uuid);
    if (!target)
        return false;
    std::optional<MaskModel> mask = fromStored ? target->mask : effectiveMaskAtPlayhead(uuid);
    if (!mask || !edit(*mask))
        return false;
    return applyMaskPreviewWrite(uuidQ, *mask, snap);
}

bool EffectsController::previewSliceMaskType(const QString& uuid, int type)
{
    return previewMaskEdit(uuid, true, false, [type](MaskModel& m) {
        m.type = type;
        return true;
    });
}

bool EffectsController::previewSliceMaskCenter(const QString& uuid, double x, double y)
{
    return previewMaskEdit(uuid, false, true, [x, y](MaskModel& m) {
        if (!finite({ x, y }))
            return false;
        m.centerX = std::clamp(x, kCenterMin, kCenterMax);
        m.centerY = std::clamp(y, kCenterMin, kCenterMax);
        return true;
    });
}

bool EffectsController::previewSliceMaskCenterUnclamped(const QString& uuid, double x, double y)
{
    return previewMaskEdit(uuid, false, true, [x, y](MaskModel& m) {
        if (!finite({ x, y }))
            return false;
        m.centerX = x;
        m.centerY = y;
        return true;
    });
}

bool EffectsController::previewSliceMaskRotation(const QString& uuid, double rotation)
{
    return previewMaskEdit(uuid, false, true, [rotation](MaskModel& m) {
        if (!std::isfinite(rotation))
            return false;
        m.rotation = rotation;
        return true;
    });
}

namespace {

// A preview of one clamped field.
std::function<bool(MaskModel&)> clampedField(double MaskModel::*field, double value, double hi)
{
    return [field, value, hi](MaskModel& m) {
        if (!std::isfinite(value))
            return false;
        m.*field = std::clamp(value, 0.0, hi);
        return true;
    };
}

} // namespace

bool EffectsController::previewSliceMaskRadius(const QString& uuid, double radius)
{
    return previewMaskEdit(uuid, false, true, clampedField(&MaskModel::radius, radius, 2.0));
}

bool EffectsController::previewSliceMaskSpread(const QString& uuid, double spread)
{
    return previewMaskEdit(uuid, false, true, clampedField(&MaskModel::spread, spread, 1.0));
}

bool EffectsController::previewSliceMaskAreaSize(const QString& uuid, double w, double h)
{
    return previewMaskEdit(uuid, false, true, [w, h](MaskModel& m) {
        if (!finite({ w, h }))
            return false;
        m.areaWidth = std::clamp(w, 0.0, 2.0);
        m.areaHeight = std::clamp(h, 0.0, 2.0);
        return true;
    });
}

bool EffectsController::previewSliceMaskAreaWidth(const QString& uuid, double w)
{
    return previewMaskEdit(uuid, false, true, clampedField(&MaskModel::areaWidth, w, 2.0));
}

bool EffectsController::previewSliceMaskAreaHeight(const QString& uuid, double h)
{
    return previewMaskEdit(uuid, false, true, clampedField(&MaskModel::areaHeight, h, 2.0));
}

bool EffectsController::previewSliceMaskCornerRadius(const QString& uuid, double cornerRadius)
{
    return previewMaskEdit(uuid, false, true, clampedField(&MaskModel::cornerRadius, cornerRadius, 1.0));
}

bool EffectsController::previewSliceMaskIsForward(const QString& uuid, bool forward)
{
    return previewMaskEdit(uuid, false, true, [forward](MaskModel& m) {
        m.isForward = forward;
        return true;
    });
}

bool EffectsController::previewSliceMaskSwitchToCustomShape(const QString& uuidQ)
{
    if (!m_session->hasProject())
        return false;
    const std::string uuid = uuidQ.toStdString();
    const auto target = resolveMaskTarget(*m_session, uuid);
    if (!target || target->mask.type == toInt(MaskType::CustomShape))
        return false;
    MaskModel m = target->mask;
    m.type = toInt(MaskType::CustomShape);
    m.isForward = false;
    double a = 0.25;
    double b = 0.25;
    if (target->slice) {
        const QSize size = m_session->projectCanvasSize();
        const int cw = size.width() < 1 ? 1920 : size.width();
        const int ch = size.height() < 1 ? 1080 : size.height();
        const VideoSlice& s = *target->slice;
        const LayerTransform lt = layerTransformOf(s.transform);
        const LayerRect base = computeSliceCanvasRect(
            cw, ch, s.mediaInfo.imageWidth, s.mediaInfo.imageHeight, s.scaleMode, s.mCropRectF, lt);
        const LayerRect r = layerTransformToCanvasQuad(LayerRect { 0, 0, cw, ch }, base, lt);
        const int x0 = std::max(r.x, 0);
        const int vw = std::min(cw, r.x + r.w) - x0;
        const int y0 = std::max(r.y, 0);
        const int vh = std::min(ch, r.y + r.h) - y0;
        if (r.w >= 1 && r.h >= 1 && vw >= 1 && vh >= 1) {
            m.centerX = (0.5 * vw + x0 - r.x) / r.w;
            m.centerY = (0.5 * vh + y0 - r.y) / r.h;
            a = 0.25 * vw / r.w;
            b = 0.25 * vh / r.h;
        }
    }
    MaskSubpath sub;
    sub.closed = true;
    for (const auto& [x, y] : { std::pair { -a, b }, { a, b }, { a, -b }, { -a, -b } }) {
        MaskPathPoint p;
        p.x = x;
        p.y = y;
        p.corner = true;
        sub.points.push_back(p);
    }
    m.maskPath = MaskPath { { sub } };
    return applyMaskPreviewWrite(uuidQ, m, false);
}

bool EffectsController::previewSliceMaskPathPoint(const QString& uuidQ, int index, double x, double y)
{
    const auto target = resolveMaskTarget(*m_session, uuidQ.toStdString());
    if (!target || !target->mask.maskPath || target->mask.maskPath->subpaths.empty())
        return false;
    return previewMaskEdit(uuidQ, false, true, [index, x, y](MaskModel& m) {
        if (!finite({ x, y }) || !m.maskPath || m.maskPath->subpaths.empty())
            return false;
        auto& points = m.maskPath->subpaths.front().points;
        if (index < 0 || static_cast<std::size_t>(index) >= points.size())
            return false;
        points[static_cast<std::size_t>(index)].x = x;
        points[static_cast<std::size_t>(index)].y = y;
        return true;
    });
}

bool EffectsController::previewSliceMaskPathEdgePoints(
    const QString& uuidQ, int indexA, int indexB, double ax, double ay, double bx, double by)
{
    const auto target = resolveMaskTarget(*m_session, uuidQ.toStdString());
    if (!target || !target->mask.maskPath || target->mask.maskPath->subpaths.empty())
        return false;
    if (const ClipEditController* clipEdit = m_session->clipEditController(); clipEdit && clipEdit->isClipLocked(uuidQ))
        return false;
    return previewMaskEdit(uuidQ, false, true, [=](MaskModel& m) {
        if (!finite({ ax, ay, bx, by }) || !m.maskPath || m.maskPath->subpaths.empty())
            return false;
        auto& points = m.maskPath->subpaths.front().points;
        const auto n = static_cast<int>(points.size());
        if (indexA < 0 || indexB < 0 || indexA == indexB || indexA >= n || indexB >= n)
            return false;
        points[static_cast<std::size_t>(indexA)].x = ax;
        points[static_cast<std::size_t>(indexA)].y = ay;
        points[static_cast<std::size_t>(indexB)].x = bx;
        points[static_cast<std::size_t>(indexB)].y = by;
        return true;
    });
}

// ---- Commit and revert ----

bool EffectsController::commitMask(const char* op, const std::string& uuid, const MaskModel& next)
{
    const auto target = resolveMaskTarget(*m_session, uuid);
    if (!target)
        return false;
    if (!hasKeyframes(*target))
        return pushSliceMaskCommand(uuid, next);
    const std::int64_t localUs = m_session->playheadUs() - target->startUs;
    if (!isLocalTimeInsideItem(m_session->project()->currentState(), uuid, localUs)) {
        spdlog::debug("{}: playhead outside keyframed slice uuid={} localUs={}", op, uuid, localUs);
        return false;
    }
    KeyframeContext copy = *target->context;
    Keyframe* chosen = nearestKeyframe(copy.keyframeArray, localUs);
    if (!chosen)
        return pushSliceMaskCommand(uuid, next);
    chosen->mask = next;
    shareMaskShapeAcrossKeyframes(copy.keyframeArray, chosen, next);
    resetFirstKeyframeEasing(copy.keyframeArray);
    const MaskEditBaseline baseline = finishMaskEditSession(uuid);
    const KeyframeContext before = baseline.keyframes ? *baseline.keyframes : *target->context;
    return pushKeyframeCommand(uuid, before, copy, "Set Keyframe Mask", true, baseline.editToken);
}

bool EffectsController::setSliceMask(const QString& uuidQ, int type, double centerX, double centerY, double rotation,
    double radius, double spread, bool isForward, double areaWidth, double areaHeight, double cornerRadius)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject()) {
        spdlog::warn("setSliceMask: no project");
        return false;
    }
    const auto target = resolveMaskTarget(*m_session, uuid);
    const ClipEditController* clipEdit = m_session->clipEditController();
    if ((target && target->locked) || (clipEdit && clipEdit->isClipLocked(uuidQ))) {
        spdlog::warn("setSliceMask: clip '{}' is locked", uuid);
        return false;
    }
    if (!target) {
        spdlog::warn("setSliceMask: slice uuid '{}' not found", uuid);
        return false;
    }
    if (!finite({ centerX, centerY, rotation, radius, spread, areaWidth, areaHeight, cornerRadius })) {
        spdlog::warn("setSliceMask: non-finite value (uuid={})", uuid);
        return false;
    }
    operationLogger()->info("EditorSession::setSliceMask: uuid={} type={}", uuid, type);
    const MaskModel next = buildMaskFromArgs(target->mask, type, centerX, centerY, rotation, radius, spread, isForward,
        areaWidth, areaHeight, cornerRadius);
    return commitMask("setSliceMask", uuid, next);
}

bool EffectsController::setMaskCenter(const QString& uuidQ, double x, double y)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject()) {
        spdlog::warn("setMaskCenter: no project");
        return false;
    }
    const auto target = resolveMaskTarget(*m_session, uuid);
    const ClipEditController* clipEdit = m_session->clipEditController();
    if ((target && target->locked) || (clipEdit && clipEdit->isClipLocked(uuidQ))) {
        spdlog::warn("setMaskCenter: clip '{}' is locked", uuid);
        return false;
    }
    if (!target) {
        spdlog::warn("setMaskCenter: slice uuid '{}' not found", uuid);
        return false;
    }
    if (!finite({ x, y })) {
        spdlog::warn("setMaskCenter: non-finite centre (uuid={})", uuid);
        return false;
    }
    MaskModel next = effectiveMaskAtPlayhead(uuid).value_or(target->mask);
    next.centerX = std::clamp(x, kCenterMin, kCenterMax);
    next.centerY = std::clamp(y, kCenterMin, kCenterMax);
    return commitMask("setMaskCenter", uuid, next);
}

bool EffectsController::revertSliceMaskPreview(const QString& uuidQ, int type, double centerX, double centerY,
    double rotation, double radius, double spread, bool isForward, double areaWidth, double areaHeight,
    double cornerRadius)
{
    const std::string uuid = uuidQ.toStdString();
    const auto target = resolveMaskTarget(*m_session, uuid);
    if (!target || !finite({ centerX, centerY, rotation, radius, spread, areaWidth, areaHeight, cornerRadius }))
        return false;
    Project& project = *m_session->project();
    const MaskModel mask = buildMaskFromArgs(target->mask, type, centerX, centerY, rotation, radius, spread, isForward,
        areaWidth, areaHeight, cornerRadius);
    if (hasKeyframes(*target)) {
        const PageState& page = project.currentState();
        const std::int64_t start = itemStartUsByUuid(page, uuid);
        const std::int64_t end = itemEndUsByUuid(page, uuid);
        const std::int64_t localUs = m_session->playheadUs() - target->startUs;
        if (start < end && localUs >= 0 && localUs <= end - start) {
            KeyframeContext copy = *target->context;
            if (Keyframe* chosen = nearestKeyframe(copy.keyframeArray, localUs)) {
                chosen->mask = mask;
                shareMaskShapeAcrossKeyframes(copy.keyframeArray, chosen, mask);
                resetFirstKeyframeEasing(copy.keyframeArray);
                const bool moved = keyframeListDiffers(*target->context, copy);
                if (project.setSliceKeyframeContext(uuid, copy) && moved)
                    m_session->bumpSliceTopologyRevision();
            }
        }
    }
    if (!project.setSliceMask(uuid, mask))
        return false;
    m_session->rebuildCompositionSnapshot();
    notifyMaskTargetChanged(uuid);
    return true;
}

bool EffectsController::pushSliceMaskCommand(const std::string& uuid, const MaskModel& next)
{
    const auto target = resolveMaskTarget(*m_session, uuid);
    if (!target)
        return false;
    const MaskEditBaseline baseline = finishMaskEditSession(uuid);
    const MaskModel before = baseline.mask ? *baseline.mask : target->mask;
    auto apply = [this](const std::string& id, const MaskModel& mask) {
        if (!m_session->hasProject() || !m_session->project()->setSliceMask(id, mask))
            return false;
        m_session->rebuildCompositionSnapshot();
        notifyMaskTargetChanged(id);
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<SetSliceMaskCommand>(uuid, before, next, std::move(apply), baseline.editToken));
    m_session->emitUndoStateChanged();
    return true;
}

bool EffectsController::pushMaskPathEditCommand(const std::string& uuid, const char* description,
    const MaskModel& oldMask, const KeyframeContext& oldContext, const MaskModel& newMask,
    const KeyframeContext& newContext)
{
    auto writer = [this, uuid](const MaskModel& mask, const KeyframeContext& context) {
        if (!m_session->hasProject() || !m_session->project()->setSliceMask(uuid, mask))
            return false;
        m_session->project()->setSliceKeyframeContext(uuid, context);
        m_session->rebuildCompositionSnapshot();
        notifyMaskTargetChanged(uuid);
        return true;
    };
    m_session->commandStack()->push(std::make_unique<LambdaCommand>(
        description, [writer, newMask, newContext] { return writer(newMask, newContext); },
        [writer, oldMask, oldContext] { writer(oldMask, oldContext); }));
    m_session->emitUndoStateChanged();
    return true;
}

// ---- Anchor edits of the custom shape ----

namespace {

// The mask and keyframe context with every custom path gathered for `editor`: the mask's path
// first, then each keyframe's custom path in keyframe order. Nothing when the mask has no path
// or the editor changed nothing.
std::optional<std::pair<MaskModel, KeyframeContext>> editMaskPathsWithKeyframes(const std::optional<MaskModel>& mask,
    const KeyframeContext& context, const std::function<bool(const std::vector<MaskPath*>&)>& editor)
{
    if (!mask)
        return std::nullopt;
    MaskModel m = *mask;
    KeyframeContext c = context;
    std::vector<MaskPath*> paths;
    paths.push_back(m.maskPath ? &*m.maskPath : nullptr);
    for (Keyframe& k : c.keyframeArray)
        if (k.mask.type == toInt(MaskType::CustomShape) && k.mask.maskPath)
            paths.push_back(&*k.mask.maskPath);
    if (!editor(paths))
        return std::nullopt;
    return std::pair { std::move(m), std::move(c) };
}

} // namespace

bool EffectsController::editMaskAnchors(const QString& uuidQ, const char* description,
    const std::function<bool(const std::vector<MaskPath*>&)>& editor)
{
    if (!m_session->hasProject())
        return false;
    const std::string uuid = uuidQ.toStdString();
    const auto target = resolveMaskTarget(*m_session, uuid);
    const ClipEditController* clipEdit = m_session->clipEditController();
    if (!target || target->locked || (clipEdit && clipEdit->isClipLocked(uuidQ)))
        return false;
    const KeyframeContext context = target->context ? *target->context : KeyframeContext {};
    const auto edited = editMaskPathsWithKeyframes(target->mask, context, editor);
    if (!edited)
        return false;
    return pushMaskPathEditCommand(uuid, description, target->mask, context, edited->first, edited->second);
}

bool EffectsController::removeMaskPathAnchorAt(const QString& uuid, int index)
{
    if (index < 0)
        return false;
    return editMaskAnchors(uuid, "Delete Mask Anchor", [index](const std::vector<MaskPath*>& paths) {
        return removeMaskPathAnchor(paths, static_cast<std::size_t>(index));
    });
}

bool EffectsController::insertMaskPathAnchorAtEdge(const QString& uuid, int edgeIndex)
{
    if (edgeIndex < 0)
        return false;
    return editMaskAnchors(uuid, "Insert Mask Anchor", [edgeIndex](const std::vector<MaskPath*>& paths) {
        return insertMaskPathAnchor(paths, static_cast<std::size_t>(edgeIndex));
    });
}

// ---- Custom SVG mask ----

bool EffectsController::setSliceCustomSvgMask(const QString& uuidQ, const QString& svgContent)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject()) {
        spdlog::warn("setSliceCustomSvgMask: no project");
        return false;
    }
    const auto target = resolveMaskTarget(*m_session, uuid);
    const ClipEditController* clipEdit = m_session->clipEditController();
    if ((target && target->locked) || (clipEdit && clipEdit->isClipLocked(uuidQ))) {
        spdlog::warn("setSliceCustomSvgMask: clip '{}' is locked", uuid);
        return false;
    }
    if (!target) {
        spdlog::warn("setSliceCustomSvgMask: slice uuid '{}' not found", uuid);
        return false;
    }
    // A document that does not even open as SVG would leave the item cut by nothing the renderer
    // can draw: refuse it before it reaches the project.
    const QString trimmed = svgContent.trimmed();
    if (!trimmed.contains(QStringLiteral("<svg")) || !trimmed.endsWith(QLatin1Char('>'))) {
        spdlog::warn("setSliceCustomSvgMask: content is not an SVG document (uuid={})", uuid);
        return false;
    }
    operationLogger()->info("EditorSession::setSliceCustomSvgMask: uuid={}", uuid);
    MaskModel next = target->mask;
    next.type = toInt(MaskType::CustomSVG);
    next.customSVGContent = svgContent.toStdString();
    return pushSliceMaskCommand(uuid, next);
}

// ---- Preview switches ----

void EffectsController::setMaskFullPreview(const QString& uuid, bool full)
{
    const std::string key = full ? uuid.toStdString() : std::string {};
    if (!m_session->maskPreviewToggles().setFullPreviewUuid(key))
        return;
    spdlog::trace("[{}] uuid={} full={}", "setMaskFullPreview", key, full);
    emit m_session->previewFrameSourceChanged();
}

void EffectsController::clearMaskFullPreview()
{
    setMaskFullPreview({}, false);
}

void EffectsController::setMaskPreviewDimmed(const QString& uuid, bool dimmed)
{
    const std::string key = dimmed ? uuid.toStdString() : std::string {};
    if (!m_session->maskPreviewToggles().setDimmedUuid(key))
        return;
    spdlog::trace("[{}] uuid={} dimmed={}", "setMaskPreviewDimmed", key, dimmed);
    emit m_session->previewFrameSourceChanged();
}

void EffectsController::clearMaskPreviewDim()
{
    setMaskPreviewDimmed({}, false);
}

// ---- Getter ----

QVariantMap EffectsController::sliceMask(const QString& uuidQ) const
{
    MaskModel m;
    QVariantList points;
    if (const auto mask = effectiveMaskAtPlayhead(uuidQ.toStdString())) {
        m = *mask;
        points = maskPathPointsToVariant(m);
    }
    QVariantMap map { { QStringLiteral("type"), m.type }, { QStringLiteral("centerX"), m.centerX },
        { QStringLiteral("centerY"), m.centerY }, { QStringLiteral("rotation"), m.rotation },
        { QStringLiteral("radius"), m.radius }, { QStringLiteral("spread"), m.spread },
        { QStringLiteral("isForward"), m.isForward }, { QStringLiteral("areaWidth"), m.areaWidth },
        { QStringLiteral("areaHeight"), m.areaHeight }, { QStringLiteral("cornerRadius"), m.cornerRadius } };
    if (m_session->hasProject() && effectiveMaskAtPlayhead(uuidQ.toStdString()))
        map.insert(QStringLiteral("maskPathPoints"), points);
    return map;
}

} // namespace kx
