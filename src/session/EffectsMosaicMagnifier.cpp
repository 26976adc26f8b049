// Mosaic and magnifier slices: their creation at the playhead on an overlay lane, the panels'
// setters (one step per press, drags merged by the press's generation), the baselines a cancel
// writes back, and the getters.

#include "session/EffectsController.h"

#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "editor/commands/SliceShapeCommands.h"
#include "project/model/MediaInfo.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "project/storage/MaskShapeSize.h"
#include "render/photo/PhotoPreviewCache.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/EffectsKeyframeWriter.h"
#include "session/EffectsShapePresets.h"
#include "session/ImportController.h"
#include "session/PinManager.h"
#include "utils/log/Logging.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kx {

namespace {

constexpr std::int64_t kEffectSliceUs = 3'000'000;
constexpr std::int32_t kPlaceholderEdge = 1000;

// The generation of the slice's current press; a slice never pressed counts as press 1.
std::uint64_t generationOf(std::unordered_map<std::string, std::uint64_t>& map, const std::string& uuid)
{
    std::uint64_t& g = map[uuid];
    if (g == 0)
        g = 1;
    return g;
}

std::string borderHex(const MagnifierModel& m)
{
    return m.border ? m.border->hexColor : std::string("(none)");
}

double borderWidth(const MagnifierModel& m)
{
    return m.border ? m.border->width : -1.0;
}

} // namespace

// ---- Creation at the playhead ----

QString EffectsController::addMosaicAtPlayhead()
{
    return addEffectSliceAtPlayhead(false);
}

QString EffectsController::addMagnifierAtPlayhead()
{
    return addEffectSliceAtPlayhead(true);
}

QString EffectsController::addEffectSliceAtPlayhead(bool magnifier)
{
    const char* op = magnifier ? "addMagnifierAtPlayhead" : "addMosaicAtPlayhead";
    if (!m_session->hasProject()) {
        spdlog::warn("{}: no project", op);
        return {};
    }
    Project& project = *m_session->project();
    PageState& page = project.currentState();
    std::string trackUuid;
    for (auto it = page.videoTracks.rbegin(); it != page.videoTracks.rend(); ++it)
        if (it->zOrder != 0) {
            trackUuid = it->uuid;
            break;
        }
    if (trackUuid.empty()) {
        if (page.videoTracks.empty()) {
            spdlog::warn("{}: no main track to anchor a PiP track", op);
            return {};
        }
        trackUuid = m_session->insertVideoTrackAdjacent(QString::fromStdString(page.videoTracks.front().uuid), true)
                        .toStdString();
        if (trackUuid.empty()) {
            spdlog::warn("{}: failed to create a PiP track", op);
            return {};
        }
    }
    const std::string placeholder = project.blankImagePath;
    if (placeholder.empty()) {
        spdlog::warn("{}: clear.png placeholder unresolved", op);
        return {};
    }

    VideoSlice slice;
    slice.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    slice.mediaInfo.type = magnifier ? media_type::Magnifier : media_type::Mosaic;
    slice.mediaInfo.imagePath = placeholder;
    slice.mediaInfo.imageWidth = kPlaceholderEdge;
    slice.mediaInfo.imageHeight = kPlaceholderEdge;
    slice.mediaInfo.durationUs = 0;
    slice.beginUs = 0;
    slice.endUs = kEffectSliceUs;
    slice.displayDurationUs = kEffectSliceUs;
    slice.durationUsWithSpeed = kEffectSliceUs;
    slice.scaleMode = 1000;
    slice.transform.posXNorm = 0.5;
    slice.transform.posYNorm = 0.5;
    slice.transform.scale = 2.0;
    if (magnifier) {
        slice.magnifier.uuid = magnifierPresetUuid(0);
        slice.magnifier.maskSVGContent = magnifierPresetMaskSvg(0);
        slice.magnifier.coverSVGContent.clear();
        slice.magnifier.zoomScale = 2.0;
        slice.magnifier.border = BorderModel { "FFFFFFFF", kMagnifierBorderWidth, 1 };
    } else {
        slice.mosaic.type = 1;
        slice.mosaic.size = 20.0;
        slice.mosaic.uuid = mosaicShapeUuid(0);
        slice.mosaic.maskSvgContent = mosaicShapeMaskSvg(0);
        slice.mosaic.width = kPlaceholderEdge;
        slice.mosaic.height = kPlaceholderEdge;
    }

    std::int64_t start = std::max<std::int64_t>(m_session->playheadUs(), 0);
    const std::int64_t mainEnd = page.mainTrackEndUs();
    if (!m_session->subTrackExtensionEnabled() && mainEnd > 0 && mainEnd < start + kEffectSliceUs)
        start = mainEnd > kEffectSliceUs ? mainEnd - kEffectSliceUs : 0;
    slice.startTimeUs = start;
    for (const VideoTrack& t : page.videoTracks)
        if (t.uuid == trackUuid)
            slice.laneIndex = t.findFreeLane(start, start + kEffectSliceUs, {});

    const QString pageId = m_session->currentPageId();
    auto apply = [this, slice, trackUuid, magnifier, op]() {
        if (!m_session->hasProject())
            return false;
        if (ImportController* importer = m_session->importController())
            importer->insertVideoSliceAndNotify(slice, trackUuid, false);
        else
            return false;
        if (!m_session->findSlice(slice.uuid))
            return false;
        m_session->rebuildCompositionSnapshot();
        if (!magnifier)
            PinManager::rebuildAllPins(m_session->project()->currentState());
        m_session->selectInsertedClip(
            QString::fromStdString(slice.uuid), slice.startTimeUs, slice.displayDurationUs);
        if (magnifier) {
            if (PhotoPreviewCache* cache = m_session->photoPreviewCache()) {
                QPointer<EditorSession> guard(m_session);
                cache->request(slice.mediaInfo.imagePath, [guard] {
                    // On the cache's worker: hand the repaint to the GUI thread; a session that is
                    // gone by then gets nothing.
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [guard] {
                            if (guard)
                                emit guard->playheadMsChanged();
                        },
                        Qt::QueuedConnection);
                });
            }
        }
        operationLogger()->info("{}: inserted uuid={} track={} startUs={}", op, slice.uuid, trackUuid, slice.startTimeUs);
        return true;
    };
    auto undo = [this, pageId, trackUuid, uuid = slice.uuid]() {
        if (!m_session->hasProject())
            return;
        Project& p = *m_session->project();
        const int row = rowIndexInTrack(p.currentState(), trackUuid, uuid);
        p.removeVideoSlice(uuid);
        p.recalculateDuration();
        m_session->rebuildCompositionSnapshot();
        if (row >= 0)
            emit m_session->clipRemoved(pageId, row, QString::fromStdString(trackUuid));
        emit m_session->projectDurationMsChanged();
        emit m_session->durationMsChanged();
    };
    const std::size_t before = m_session->commandStack()->undoCount();
    m_session->commandStack()->push(
        std::make_unique<LambdaCommand>(magnifier ? "Add Magnifier" : "Add Mosaic", std::move(apply), std::move(undo)));
    m_session->emitUndoStateChanged();
    if (m_session->commandStack()->undoCount() == before && !m_session->findSlice(slice.uuid))
        return {}; // the insert was refused: no step, no slice
    return QString::fromStdString(slice.uuid);
}

// ---- Mosaic ----

bool EffectsController::setSliceMosaic(const QString& uuidQ, int style, double size, int shape)
{
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = checkedSlice("setSliceMosaic", uuid);
    if (!slice)
        return false;
    if (!std::isfinite(size)) {
        spdlog::warn("setSliceMosaic: size not finite (uuid={})", uuid);
        return false;
    }
    style = std::clamp(style, 1, 5);
    size = std::clamp(size, 0.0, 100.0);
    shape = std::clamp(shape, 0, 3);
    MosaicModel m = slice->mosaic;
    m.type = style;
    m.size = size;
    const std::string svg = windowsMosaicShapeSvg(shape);
    const std::string id = mosaicShapeUuid(shape);
    if (m.maskSvgContent != svg || m.uuid != id) {
        m.uuid = id;
        m.maskSvgContent = svg;
        const auto [w, h] = resolveSvgMaskSize(m);
        m.width = w;
        m.height = h;
    }
    return pushSliceMosaicCommand(uuid, m);
}

bool EffectsController::pushSliceMosaicCommand(const std::string& uuid, const MosaicModel& next)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    if (slice->mosaic == next)
        return true;
    auto apply = [this](const std::string& id, const MosaicModel& mosaic) {
        if (!m_session->hasProject() || !m_session->project()->setSliceMosaic(id, mosaic))
            return false;
        m_session->rebuildCompositionSnapshot();
        notifySliceRow(id, -1);
        return true;
    };
    m_session->commandStack()->push(std::make_unique<SetSliceMosaicCommand>(
        uuid, slice->mosaic, next, std::move(apply), generationOf(m_mosaicEditTokens, uuid)));
    m_session->emitUndoStateChanged();
    return true;
}

QVariantMap EffectsController::sliceMosaic(const QString& uuidQ) const
{
    QVariantMap map { { QStringLiteral("style"), 1 }, { QStringLiteral("size"), 20.0 }, { QStringLiteral("shape"), 0 },
        { QStringLiteral("hasCustomMask"), false } };
    if (!m_session->hasProject())
        return map;
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    if (!slice)
        return map;
    const int shape = mosaicShapeIndex(slice->mosaic.uuid, slice->mosaic.maskSvgContent);
    map[QStringLiteral("style")] = slice->mosaic.type;
    map[QStringLiteral("size")] = slice->mosaic.size;
    map[QStringLiteral("shape")] = shape < 0 ? 0 : shape;
    map[QStringLiteral("hasCustomMask")] = shape < 0;
    return map;
}

void EffectsController::beginMosaicEditSession(const QString& uuid)
{
    ++m_mosaicEditTokens[uuid.toStdString()];
}

void EffectsController::captureMosaicEditBaseline(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    if (m_mosaicBaseline && m_mosaicBaselineUuid == uuid)
        return;
    const VideoSlice* slice = m_session->hasProject() ? m_session->findSlice(uuid) : nullptr;
    if (!slice)
        return;
    m_mosaicBaseline = slice->mosaic;
    m_mosaicBaselineUuid = uuid;
}

bool EffectsController::revertSliceMosaicPreview(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_mosaicBaseline || m_mosaicBaselineUuid != uuid)
        return false;
    const MosaicModel copy = *m_mosaicBaseline;
    m_mosaicBaseline.reset();
    m_mosaicBaselineUuid.clear();
    return pushSliceMosaicCommand(uuid, copy);
}

// ---- Magnifier ----

bool EffectsController::setSliceMagnifier(const QString& uuidQ, int preset, double zoomScale,
    const QString& borderHexColor, double borderWidthArg, int borderDrawType)
{
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = checkedSlice("setSliceMagnifier", uuid);
    if (!slice)
        return false;
    if (!std::isfinite(zoomScale) || !std::isfinite(borderWidthArg)) {
        spdlog::warn("setSliceMagnifier: value not finite (uuid={})", uuid);
        return false;
    }
    preset = std::clamp(preset, 0, 4);
    zoomScale = std::clamp(zoomScale, 1.0, 5.0);
    const double width = std::clamp(borderWidthArg, 0.0, 200.0);
    const std::string hex = borderHexColor.toStdString();
    MagnifierModel m = slice->magnifier;
    m.zoomScale = zoomScale;
    if (m.uuid != magnifierPresetUuid(preset)) {
        m.uuid = magnifierPresetUuid(preset);
        m.maskSVGContent = magnifierPresetMaskSvg(preset);
        if (preset >= 3) {
            m.border.reset();
            m.coverSVGContent = magnifierPresetCoverSvg(preset);
        } else {
            m.border = BorderModel { hex.empty() ? std::string("FFFFFFFF") : hex, width, preset == 2 ? 0 : 1 };
            m.coverSVGContent.clear();
        }
    } else if (m.border) {
        if (!hex.empty())
            m.border->hexColor = hex;
        m.border->width = width;
        if (borderDrawType == 0 || borderDrawType == 1)
            m.border->drawType = borderDrawType;
    }
    return pushSliceMagnifierCommand(uuid, m);
}

bool EffectsController::pushSliceMagnifierCommand(const std::string& uuid, const MagnifierModel& next)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    const bool equal = slice->magnifier == next;
    spdlog::trace("[MAGBASE] pushSliceMagnifierCommand uuid={} old(borderHex={} borderWidth={} zoomScale={}) "
                  "new(borderHex={} borderWidth={} zoomScale={}) equal={}",
        uuid, borderHex(slice->magnifier), borderWidth(slice->magnifier), slice->magnifier.zoomScale, borderHex(next),
        borderWidth(next), next.zoomScale, equal);
    if (equal)
        return true;
    auto apply = [this](const std::string& id, const MagnifierModel& magnifier) {
        if (!m_session->hasProject() || !m_session->project()->setSliceMagnifier(id, magnifier))
            return false;
        m_session->rebuildCompositionSnapshot();
        notifySliceRow(id, -1);
        return true;
    };
    m_session->commandStack()->push(std::make_unique<SetSliceMagnifierCommand>(
        uuid, slice->magnifier, next, std::move(apply), generationOf(m_magnifierEditTokens, uuid)));
    m_session->emitUndoStateChanged();
    return true;
}

QVariantMap EffectsController::sliceMagnifier(const QString& uuidQ) const
{
    QVariantMap map { { QStringLiteral("preset"), 0 }, { QStringLiteral("zoomScale"), 2.0 },
        { QStringLiteral("hasBorder"), true }, { QStringLiteral("borderHexColor"), QStringLiteral("FFFFFFFF") },
        { QStringLiteral("borderWidth"), 40.0 }, { QStringLiteral("borderDrawType"), 1 } };
    if (!m_session->hasProject())
        return map;
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    if (!slice)
        return map;
    const MagnifierModel& m = slice->magnifier;
    int preset = 0;
    for (int i = 0; i <= 4; ++i)
        if (magnifierPresetUuid(i) == m.uuid || magnifierPresetMaskSvg(i) == m.maskSVGContent) {
            preset = i;
            break;
        }
    map[QStringLiteral("preset")] = preset;
    map[QStringLiteral("zoomScale")] = m.zoomScale;
    map[QStringLiteral("hasBorder")] = m.border.has_value();
    if (m.border) {
        map[QStringLiteral("borderHexColor")] = QString::fromStdString(m.border->hexColor);
        map[QStringLiteral("borderWidth")] = m.border->width;
        map[QStringLiteral("borderDrawType")] = m.border->drawType;
    }
    return map;
}

void EffectsController::beginMagnifierEditSession(const QString& uuid)
{
    ++m_magnifierEditTokens[uuid.toStdString()];
}

void EffectsController::captureMagnifierEditBaseline(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    if (m_magnifierBaseline && m_magnifierBaselineUuid == uuid) {
        spdlog::trace("[MAGBASE] captureMagnifierEditBaseline SKIP (already have baseline for this uuid) uuid={}", uuid);
        return;
    }
    const VideoSlice* slice = m_session->hasProject() ? m_session->findSlice(uuid) : nullptr;
    if (!slice)
        return;
    m_magnifierBaseline = slice->magnifier;
    m_magnifierBaselineUuid = uuid;
    spdlog::trace("[MAGBASE] captureMagnifierEditBaseline CAPTURED uuid={} borderHex={} borderWidth={} zoomScale={}",
        uuid, borderHex(slice->magnifier), borderWidth(slice->magnifier), slice->magnifier.zoomScale);
}

void EffectsController::clearMagnifierEditBaseline(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    const bool matched = m_magnifierBaseline && m_magnifierBaselineUuid == uuid;
    spdlog::trace("[MAGBASE] clearMagnifierEditBaseline uuid={} hadBaseline={} matchedUuid={}", uuid,
        m_magnifierBaseline.has_value(), m_magnifierBaselineUuid == uuid);
    if (matched) {
        m_magnifierBaseline.reset();
        m_magnifierBaselineUuid.clear();
    }
}

bool EffectsController::revertSliceMagnifierPreview(const QString& uuidQ)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_magnifierBaseline || m_magnifierBaselineUuid != uuid) {
        spdlog::trace("[MAGBASE] revertSliceMagnifierPreview NO-OP (no baseline) uuid={}", uuid);
        return false;
    }
    const MagnifierModel copy = *m_magnifierBaseline;
    spdlog::trace("[MAGBASE] revertSliceMagnifierPreview uuid={} restoring borderHex={} borderWidth={} zoomScale={}",
        uuid, borderHex(copy), borderWidth(copy), copy.zoomScale);
    m_magnifierBaseline.reset();
    m_magnifierBaselineUuid.clear();
    return pushSliceMagnifierCommand(uuid, copy);
}

} // namespace kx
