// Replacing the media behind one slice in place (whole, or from the playhead on), keeping its place
// and its look.
#include "session/ClipEditController.h"

#include "core/thumbnails/MediaPathRules.h"
#include "editor/CommandStack.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/page/GapSlices.h"
#include "project/project/Project.h"
#include "reverse/ReverseManager.h"
#include "session/BodyFxEvictions.h"
#include "session/EditorSession.h"
#include "session/ImportController.h"
#include "session/PlaybackController.h"
#include "session/detail/MediaFileFacts.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kx {
namespace {

bool coverCropsOnReplace(std::int32_t maskKind)
{
    return (maskKind >= 1 && maskKind <= 24) || maskKind == 5001 || maskKind == 20001;
}

int quarterTurns(int steps)
{
    return ((steps % 4) + 4) % 4;
}

// One side of a replace: what the slice shows and where its source window lies.
struct ReplaceSide {
    VideoSliceSourceRecord mediaInfo;
    std::int64_t beginUs = 0;
    std::int64_t endUs = 0;
    std::int64_t displayUs = 0;
    std::int32_t rotation = 0;
    bool isGap = false;
    CropRectF crop;
    ReverseInfo reverseInfo;
    std::optional<VoiceChangeParams> voiceChange;
};

// What both actions of one replace share.
struct ReplaceRecord {
    std::string uuid;
    QString pageId;
    std::string trackUuid;
    std::int64_t startUs = 0;
    std::int64_t rippleDeltaUs = 0;
    bool isMainTrack = false;
    bool rippleOnShrink = false;
    bool cropApplied = false;
    ReplaceSide before;
    ReplaceSide after;
};

void dumpMainTrack(const EditorSession& session, const char* tag)
{
    const PageState& page = session.project()->currentState();
    if (page.videoTracks.empty()) {
        spdlog::info("rfcs [{}]: main track empty", tag);
        return;
    }
    const auto& items = page.videoTracks.front().items;
    for (std::size_t i = 0; i < items.size(); ++i)
        spdlog::info("rfcs [{}]: slot[{}] uuid={:.8} start={}us dur={}us", tag, i, items[i].uuid, items[i].startTimeUs,
            items[i].displayDurationUs);
}

} // namespace

QString ClipEditController::effectivePreviewSourcePath(const std::string& uuid, const QString& path) const
{
    const CompositionFrame frame = m_session->composeFrameAtMs(m_session->playheadMs());
    for (const CompositionLayer& layer : frame.layers)
        if (layer.uuid == uuid && !layer.sourcePath.empty())
            return QString::fromStdString(layer.sourcePath);
    return path;
}

void ClipEditController::enqueueReverseIfNeeded(const std::string& uuid)
{
    reverse::ReverseManager* manager = m_session->reverseManager();
    if (!manager || !manager->isRunning())
        return;
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice || !slice->isReverse || slice->mediaInfo.type != media_type::Video || slice->mediaInfo.imagePath.empty())
        return;
    const std::string& path = slice->mediaInfo.imagePath;
    if (const auto entry = manager->lookupByOriginalPath(path)) {
        const auto st = entry->status;
        if (st == reverse::ReverseStatus::Queued || st == reverse::ReverseStatus::Running
            || st == reverse::ReverseStatus::Ready)
            return;
    }
    manager->enqueue(path);
}

bool ClipEditController::replaceClip(
    const QString& clipUuid, const QString& assetPath, qlonglong sourceInUs, qlonglong sourceLenUs)
{
    return replaceClipImpl(clipUuid.toStdString(), assetPath, true, true, sourceInUs, sourceLenUs);
}

bool ClipEditController::replaceClipImpl(const std::string& uuid, const QString& assetPath, bool rippleOnShrink,
    bool selectAfter, std::int64_t sourceInUs, std::int64_t sourceLenUs)
{
    if (!m_session->hasProject())
        return false;
    const VideoSlice* found = m_session->findSlice(uuid);
    if (!found) {
        spdlog::warn("replaceClip: uuid '{}' not found", uuid);
        return false;
    }
    const VideoSlice slice = *found;
    if (videoSliceOrTrackLocked(uuid, true)) {
        spdlog::info("replaceClip: '{}' is locked", uuid);
        return false;
    }
    if (!isVideoPath(assetPath) && !isImagePath(assetPath)) {
        spdlog::warn("replaceClip: unsupported asset type '{}'", assetPath.toStdString());
        return false;
    }
    const ReplaceAssetProbe probe = probeReplaceAsset(assetPath);
    if (!probe.ok)
        return false;
    Project* project = m_session->project();
    const PageState& page = project->currentState();
    const std::int64_t a = probe.durationUs;
    const std::int64_t ds = slice.displayDurationUs;
    const std::optional<std::string> track = m_session->findTrackOfSlice(uuid);
    const bool newIsPhoto = probe.mediaInfo.type == media_type::Photo;
    if (rippleOnShrink && project->mainTrackPolicy() == MainTrackPolicy::ProManual && !newIsPhoto && a < ds
        && (sourceLenUs < 1 || a < sourceLenUs) && track && page.isMainTrackUuid(*track)) {
        spdlog::info("replaceClip: '{}' refused: replacement ({}us) is shorter than the clip ({}us) and Auto-Ripple "
                     "is off",
            uuid, a, ds);
        emit m_session->mainTrackReplaceTooShort();
        return false;
    }
    const std::string copied = project->importAsset(utf8ToPath(assetPath.toStdString()));
    if (copied.empty()) {
        spdlog::warn("replaceClip: importAsset failed for '{}'", assetPath.toStdString());
        return false;
    }
    VideoSliceSourceRecord media = probe.mediaInfo;
    media.imagePath = copied;
    media.creationDateMs = session_detail::fileCreationDateMs(copied);

    std::int64_t d = ds;
    std::int64_t b = 0;
    std::int64_t e = 0;
    if (!newIsPhoto) {
        if (sourceLenUs > 0 && a >= sourceLenUs) {
            b = std::clamp<std::int64_t>(sourceInUs, 0, a - sourceLenUs);
            e = b + sourceLenUs;
        } else if (a > 0 && ds > 0) {
            const std::int64_t l = std::min(a, ds);
            d = l;
            if (sourceInUs > 0) {
                b = std::clamp<std::int64_t>(sourceInUs, 0, a - l);
                e = b + l;
            }
        } else {
            spdlog::warn("replaceClipImpl: empty source window for '{}' (assetDurUs={} targetDurUs={}), keeping the "
                         "clip length",
                assetPath.toStdString(), a, ds);
        }
    }

    ReplaceRecord rec;
    rec.uuid = uuid;
    rec.pageId = m_session->currentPageId();
    rec.trackUuid = track.value_or(std::string());
    rec.startUs = slice.startTimeUs;
    rec.rippleDeltaUs = d - ds;
    rec.isMainTrack = track && !page.videoTracks.empty() && *track == page.videoTracks.front().uuid;
    rec.rippleOnShrink = rippleOnShrink;
    rec.before = { slice.mediaInfo, slice.beginUs, slice.endUs, ds, slice.rotation, slice.isGap, slice.mCropRectF,
        slice.reverseInfo, slice.voiceChangeParams };
    rec.after = { media, b, e, d, probe.rotation90Steps, false, slice.mCropRectF, {}, std::nullopt };

    // A masked slice is cover-cropped so that the new media fills the frame the mask was drawn on.
    const VideoSliceSourceRecord& oldMedia = slice.mediaInfo;
    if (coverCropsOnReplace(slice.mask.type) && oldMedia.imageWidth >= 1 && oldMedia.imageHeight >= 1) {
        const CropRectF& c = slice.mCropRectF;
        long w = std::max(1L, std::lround(std::max(c.right - c.left, 0.000001) * oldMedia.imageWidth));
        long h = std::max(1L, std::lround(std::max(c.bottom - c.top, 0.000001) * oldMedia.imageHeight));
        if (quarterTurns(slice.rotation) % 2 == 1)
            std::swap(w, h);
        const double target = static_cast<double>(w) / static_cast<double>(h);
        CropRectF crop;
        if (media.imageWidth >= 1 && media.imageHeight >= 1 && std::isfinite(target) && target > 0.0) {
            const bool odd = quarterTurns(probe.rotation90Steps) % 2 == 1;
            const double m = odd ? static_cast<double>(media.imageHeight) / media.imageWidth
                                 : static_cast<double>(media.imageWidth) / media.imageHeight;
            double u = 1.0;
            double v = 1.0;
            if (target < m)
                u = target / m;
            else
                v = m / target;
            if (odd)
                std::swap(u, v);
            crop.left = (1.0 - u) / 2.0;
            crop.top = (1.0 - v) / 2.0;
            crop.right = crop.left + u;
            crop.bottom = crop.top + v;
        }
        crop.angle = 0.0;
        rec.after.crop = crop;
        rec.cropApplied = true;
        spdlog::info("replaceClipImpl: masked clip uuid={:.8} -- cover-cropping {}x{} to the frame's {}x{} aspect, "
                     "crop=({:.4f},{:.4f},{:.4f},{:.4f})",
            uuid, media.imageWidth, media.imageHeight, w, h, crop.left, crop.top, crop.right, crop.bottom);
    }

    auto prepareAsset = [this](const std::string& sliceUuid, const ReplaceSide& side) -> VideoSliceSourceRecord {
        VideoSliceSourceRecord info = side.mediaInfo;
        ImportController* importer = m_session->importController();
        const QString q = QString::fromStdString(sliceUuid);
        if (info.type == media_type::Photo) {
            if (importer) {
                const QString thumb = importer->bakePhotoThumbnailFor(q, QString::fromStdString(info.imagePath));
                if (!thumb.isEmpty())
                    info.imagePreviewPath = thumb.toStdString();
            }
        } else if (info.type == media_type::Video) {
            if (importer)
                importer->forgetPendingSlice(q);
            emit m_session->pendingAssetHashChanged(q);
            const QString path = QString::fromStdString(info.imagePath);
            m_session->ensureAtlasBuilt(m_session->assetHashFromImagePath(path), path, side.rotation);
        }
        return info;
    };
    auto finish = [this](const ReplaceRecord& r, const std::string& newPath, const std::string& leftPath) {
        releaseAtlasIfUnreferenced(leftPath);
        m_session->rebuildUuidIndex();
        m_session->rebuildCompositionSnapshot();
        emit m_session->clipChanged(r.pageId, m_session->rowForClip(r.uuid), -1, QString::fromStdString(r.trackUuid));
        if (r.before.mediaInfo.type != r.after.mediaInfo.type)
            emit m_session->videoTracksChanged();
        emit m_session->projectDurationMsChanged();
        emit m_session->durationMsChanged();
        if (PlaybackController* playback = m_session->playbackController())
            playback->nudgePreviewOnNextFrame(effectivePreviewSourcePath(r.uuid, QString::fromStdString(newPath)));
    };

    auto redoFn = [this, rec, prepareAsset, finish]() -> bool {
        if (!m_session->hasProject())
            return false;
        Project* p = m_session->project();
        const VideoSliceSourceRecord info = prepareAsset(rec.uuid, rec.after);
        spdlog::info("replaceClipImpl redoFn: uuid={:.8} newDurUs={} sliceStartUs={} rippleOnShrink={} rippleDelta={}",
            rec.uuid, rec.after.displayUs, rec.startUs, rec.rippleOnShrink, rec.rippleDeltaUs);
        if (const VideoSlice* s = m_session->findSlice(rec.uuid); s && s->hasAiEffect())
            requestBodyFxEvictionsForSlice(*s);
        const SliceMediaReplacement media { info, rec.after.beginUs, rec.after.endUs, rec.after.displayUs,
            rec.after.rotation, false };
        if (!p->replaceSliceMedia(rec.uuid, media, std::nullopt))
            return false;
        if (rec.cropApplied)
            p->setSliceCropRect(rec.uuid, rec.after.crop);
        p->setSliceReverseInfo(rec.uuid, ReverseInfo {});
        enqueueReverseIfNeeded(rec.uuid);
        if (rec.rippleOnShrink && rec.isMainTrack && rec.rippleDeltaUs < 0) {
            m_session->shiftTrackSlicesFrom(rec.trackUuid, rec.startUs + rec.after.displayUs, rec.rippleDeltaUs);
            p->recalculateDuration();
        }
        finish(rec, info.imagePath, rec.before.mediaInfo.imagePath);
        return true;
    };
    auto undoFn = [this, rec, prepareAsset, finish]() -> bool {
        if (!m_session->hasProject())
            return false;
        Project* p = m_session->project();
        const VideoSliceSourceRecord info = prepareAsset(rec.uuid, rec.before);
        if (rec.rippleOnShrink && rec.isMainTrack && rec.rippleDeltaUs < 0) {
            m_session->shiftTrackSlicesFrom(
                rec.trackUuid, rec.startUs + rec.before.displayUs + rec.rippleDeltaUs, -rec.rippleDeltaUs);
            p->recalculateDuration();
        }
        spdlog::info("replaceClipImpl undoFn: uuid={:.8} oldDurUs={} sliceStartUs={} rippleOnShrink={} rippleDelta={}",
            rec.uuid, rec.before.displayUs, rec.startUs, rec.rippleOnShrink, rec.rippleDeltaUs);
        if (const VideoSlice* s = m_session->findSlice(rec.uuid); s && s->hasAiEffect())
            requestBodyFxEvictionsForSlice(*s);
        const SliceMediaReplacement media { info, rec.before.beginUs, rec.before.endUs, rec.before.displayUs,
            rec.before.rotation, rec.before.isGap };
        if (!p->replaceSliceMedia(rec.uuid, media, rec.before.voiceChange))
            return false;
        if (rec.cropApplied)
            p->setSliceCropRect(rec.uuid, rec.before.crop);
        p->setSliceReverseInfo(rec.uuid, rec.before.reverseInfo);
        if (!rec.before.reverseInfo.valid)
            enqueueReverseIfNeeded(rec.uuid);
        finish(rec, info.imagePath, rec.after.mediaInfo.imagePath);
        return true;
    };
    m_session->commandStack()->push(std::make_unique<ReplaceSliceCommand>(uuid, redoFn, undoFn));
    const VideoSlice* now = m_session->findSlice(uuid);
    const bool applied = now && now->mediaInfo.imagePath == copied;
    if (selectAfter)
        m_session->setSelectedClipId(QString::fromStdString(uuid));
    m_session->emitUndoStateChanged();
    if (!applied)
        return false;
    spdlog::info("replaceClip: replaced media for uuid='{}' newDurationUs={}", uuid, d);
    return true;
}

bool ClipEditController::replaceFromCursorSplit(const QString& clipUuid, const QString& assetPath)
{
    if (!m_session->hasProject())
        return false;
    const std::string uuid = clipUuid.toStdString();
    const VideoSlice* found = m_session->findSlice(uuid);
    if (!found) {
        spdlog::warn("replaceFromCursorSplit: uuid '{}' not found", uuid);
        return false;
    }
    if (videoSliceOrTrackLocked(uuid, true)) {
        spdlog::info("replaceFromCursorSplit: '{}' is locked", uuid);
        return false;
    }
    if (found->isGap) {
        ImportController& importer = *m_session->importController();
        const bool old = importer.replaceFromCursorActive;
        importer.replaceFromCursorActive = true;
        bool ok = false;
        try {
            ok = insertAtCursorSplit(clipUuid, assetPath);
        } catch (...) {
            importer.replaceFromCursorActive = old;
            throw;
        }
        importer.replaceFromCursorActive = old;
        return ok;
    }
    const std::int64_t p = m_session->playheadUs();
    const std::int64_t s = found->startTimeUs;
    const std::int64_t e = s + found->displayDurationUs;
    if (p >= e) {
        spdlog::info("replaceFromCursorSplit: playhead {}us past slice end {}us", p, e);
        return false;
    }
    if (p <= s) {
        spdlog::info("replaceFromCursorSplit: playhead at/before start {}us, delegating to replaceClip", s);
        return replaceClipImpl(uuid, assetPath, true, true, 0, 0);
    }
    dumpMainTrack(*m_session, "initial");
    m_session->beginMacro(QStringLiteral("Replace from Cursor"));
    if (!splitSingleSliceAt(uuid, p)) {
        m_session->endMacro();
        spdlog::warn("replaceFromCursorSplit: split failed for '{}'", uuid);
        return false;
    }
    dumpMainTrack(*m_session, "after-split");
    std::string rightUuid;
    for (const VideoTrack* t : m_session->videoTracks()) {
        for (const VideoSlice& sl : t->items)
            if (sl.startTimeUs == p) {
                rightUuid = sl.uuid;
                break;
            }
        if (!rightUuid.empty())
            break;
    }
    if (rightUuid.empty()) {
        m_session->endMacro();
        spdlog::warn("replaceFromCursorSplit: right half not found after split for '{}'", uuid);
        return false;
    }
    const VideoSlice* right = m_session->findSlice(rightUuid);
    if (!right) {
        m_session->endMacro();
        spdlog::warn("replaceFromCursorSplit: right half vanished before replace '{}'", rightUuid);
        return false;
    }
    const VideoSlice c = *right;
    const std::int64_t origRight = c.displayDurationUs;
    const std::string trackUuid = m_session->findTrackOfSlice(rightUuid).value_or(std::string());
    if (!replaceClipImpl(rightUuid, assetPath, false, false, 0, 0)) {
        m_session->endMacro();
        return false;
    }
    dumpMainTrack(*m_session, "after-replace");
    const VideoSlice* replaced = m_session->findSlice(rightUuid);
    const std::int64_t newRight = replaced ? replaced->displayDurationUs : origRight;
    const std::int64_t tail = origRight - newRight;
    spdlog::info("rfcs: origRightDurUs={} newRightDurUs={} tailDurUs={}", origRight, newRight, tail);
    if (tail > 0 && replaced) {
        VideoSlice tailSlice = c;
        tailSlice.uuid = newSliceUuid();
        tailSlice.startTimeUs = replaced->startTimeUs + newRight;
        tailSlice.displayDurationUs = tail;
        tailSlice.durationUsWithSpeed = tail;
        if (c.mediaInfo.type != media_type::Photo) {
            const double speed = c.mSpeed > 0.0 ? c.mSpeed : 1.0;
            tailSlice.beginUs = c.beginUs + static_cast<std::int64_t>(static_cast<double>(newRight) * speed);
        }
        Project* project = m_session->project();
        if (!project->addVideoSliceToTrack(trackUuid, tailSlice)) {
            spdlog::warn("replaceFromCursorSplit: tail insert failed");
        } else {
            const QString pageId = m_session->currentPageId();
            m_session->rebuildUuidIndex();
            const int tailRow = m_session->rowForClip(tailSlice.uuid);
            m_session->rebuildCompositionSnapshot();
            emit m_session->clipInserted(pageId, tailRow, QString::fromStdString(trackUuid));
            emit m_session->projectDurationMsChanged();
            emit m_session->durationMsChanged();
            auto tailRedo = [this, pageId, trackUuid, tailSlice, tailRow]() -> bool {
                if (!m_session->hasProject())
                    return false;
                spdlog::info("rfcs tail-redo: inserting tail uuid={:.8} startUs={} durUs={} at row={}", tailSlice.uuid,
                    tailSlice.startTimeUs, tailSlice.displayDurationUs, tailRow);
                Project* pr = m_session->project();
                if (!pr->restoreVideoSliceAt(trackUuid, tailSlice, tailRow))
                    return false;
                m_session->upsertUuidLocation(tailSlice.uuid, EditorSession::ItemLocation::Slice, trackUuid,
                    static_cast<std::size_t>(std::max(0, tailRow)));
                pr->recalculateDuration();
                m_session->rebuildCompositionSnapshot();
                emit m_session->clipInserted(pageId, tailRow, QString::fromStdString(trackUuid));
                emit m_session->projectDurationMsChanged();
                emit m_session->durationMsChanged();
                return true;
            };
            auto tailUndo = [this, pageId, trackUuid, tailUuid = tailSlice.uuid, tailRow]() -> bool {
                if (!m_session->hasProject())
                    return false;
                spdlog::info("rfcs tail-undo: removing tail uuid={:.8} tailRow={}", tailUuid, tailRow);
                Project* pr = m_session->project();
                pr->removeVideoSlice(tailUuid);
                pr->recalculateDuration();
                m_session->rebuildUuidIndex();
                m_session->rebuildCompositionSnapshot();
                emit m_session->clipRemoved(pageId, tailRow, QString::fromStdString(trackUuid));
                emit m_session->projectDurationMsChanged();
                emit m_session->durationMsChanged();
                return true;
            };
            m_session->commandStack()->push(std::make_unique<AddClipCommand>(tailSlice.uuid, tailRedo, tailUndo));
            dumpMainTrack(*m_session, "after-tail-insert");
            spdlog::info("replaceFromCursorSplit: inserted tail uuid='{}' durUs={} startUs={}", tailSlice.uuid, tail,
                tailSlice.startTimeUs);
        }
    }
    m_session->setSelectedClipId(QString::fromStdString(rightUuid));
    if (PlaybackController* playback = m_session->playbackController())
        playback->seek(p / 1000);
    m_session->endMacro();
    m_session->emitUndoStateChanged();
    return true;
}

} // namespace kx
