// Applying what the import jobs report: the probe gives a placeholder its real length at once; the
// result patches it with the copied asset and its media facts, settles its final length, records
// its undo entry, hands the file to the atlas and the proxy encoder, or removes the placeholder
// again on failure.

#include "session/ImportController.h"

#include "app/config/AppPreferences.h"
#include "core/atlas/ThumbnailAtlasRegistry.h"
#include "core/pictogram/PictogramCache.h"
#include "core/preview/PreviewFrameProvider.h"
#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "project/page/GapHelpers.h"
#include "project/page/GapSlices.h"
#include "project/project/Project.h"
#include "project/storage/ProjectFolders.h"
#include "proxy/ProxyManager.h"
#include "proxy/ProxyPolicy.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/ImportProgressTracker.h"
#include "session/PlaybackController.h"
#include "session/ProxyController.h"
#include "session/detail/MediaFileFacts.h"
#include "utils/DebugSwitches.h"

#include <QDateTime>
#include <QFileInfo>

#include <spdlog/spdlog.h>

namespace kx {

namespace {

std::int64_t creationDateMsOf(const std::string& path)
{
    return session_detail::fileCreationDateMs(path);
}

} // namespace

QObject* ImportController::preferencesObject() const
{
    return m_session ? static_cast<QObject*>(m_session->preferences()) : nullptr;
}

bool ImportController::backupUsedMaterials() const
{
    QObject* prefs = preferencesObject();
    if (!prefs)
        return true;
    const QVariant v = prefs->property("backupUsedMaterials");
    return !v.isValid() || v.toBool();
}

std::filesystem::path ImportController::assetDir() const
{
    const Project* project = openProject();
    return project ? projectAssetDir(project->directory()) : std::filesystem::path();
}

std::filesystem::path ImportController::thumbDir() const
{
    const Project* project = openProject();
    return project ? projectThumbDir(project->directory()) : std::filesystem::path();
}

std::filesystem::path ImportController::atlasDir() const
{
    const std::filesystem::path asset = assetDir();
    return asset.empty() ? asset : asset / "_thumbs";
}

void ImportController::refresh(const std::string& trackUuid, int index, bool tracksChanged)
{
    Project* project = openProject();
    if (!project)
        return;
    project->recalculateDuration();
    emit m_session->clipChanged(m_session->currentPageId(), index, -1, QString::fromStdString(trackUuid));
    if (tracksChanged)
        emit m_session->videoTracksChanged();
    emit m_session->projectDurationMsChanged();
    emit m_session->durationMsChanged();
    project->markModified();
}

// ---- Probe ----

void ImportController::applyImportProbe(const QString& placeholderUuid, const QString& trackUuid, int width, int height,
    std::int64_t durationUs, double fps, bool hasAudio)
{
    PageState* p = page();
    if (!p || placeholderUuid.isEmpty() || durationUs <= 0)
        return;
    const std::string uuid = placeholderUuid.toStdString();
    int index = -1;
    VideoTrack* track = EditorSession::findVideoSliceTrack(*p, uuid, trackUuid.toStdString(), &index);
    if (!track)
        return;
    const bool gapPlaced = m_gapPlacedUuids.count(uuid) != 0;
    if (gapPlaced)
        track->items.reserve(track->items.size() + 4);
    VideoSlice& s = track->items[static_cast<std::size_t>(index)];
    const bool trackIsMain = !p->videoTracks.empty() && track == &p->videoTracks.front();
    const std::int64_t oldUs = s.displayDurationUs;
    s.mediaInfo.imageWidth = width;
    s.mediaInfo.imageHeight = height;
    s.mediaInfo.durationUs = durationUs;
    s.mediaInfo.fps = fps;
    s.mediaInfo.hasAudio = hasAudio;
    s.mediaInfo.isGif = session_detail::isGifPath(QString::fromStdString(s.mediaInfo.imagePath));

    if (gapPlaced) {
        resizeGapPlaceholder(*track, index, oldUs, durationUs);
        refresh(track->uuid, index, true);
        return;
    }
    s.displayDurationUs = durationUs;
    const std::int64_t anchor = oldUs + s.startTimeUs;
    std::int64_t ripple = 0;
    if (m_pipSplitInsertUuids.count(uuid) && !trackIsMain) {
        const auto cap = m_gapCapByUuid.find(uuid);
        const std::int64_t prev = m_pipSplitRippledByUuid.count(uuid) ? m_pipSplitRippledByUuid[uuid] : 0;
        if (cap != m_gapCapByUuid.end()) {
            s.displayDurationUs = std::min(cap->second, durationUs);
            m_pipSplitRippledByUuid[uuid]
                = pipSplitInsertSettle(*track, uuid, s.startTimeUs, s.displayDurationUs, cap->second, prev);
        } else {
            m_pipSplitRippledByUuid[uuid] = pipSplitInsertSettle(*track, uuid, s.startTimeUs, durationUs, 0, prev);
        }
    } else {
        const auto cap = m_gapCapByUuid.find(uuid);
        if (cap != m_gapCapByUuid.end() && cap->second < durationUs) {
            s.displayDurationUs = cap->second;
        } else if (cap == m_gapCapByUuid.end() && !m_rightAlignAnchorByUuid.count(uuid) && !trackIsMain) {
            s.startTimeUs = clampOverlayStartToMainEnd(
                m_session->subTrackExtensionEnabled(), *p, s.startTimeUs, s.displayDurationUs);
        }
        resolvePipSliceLane(track, s);
        // With a cap the track moves by what the slice actually grew; the result later moves only
        // by its final length minus the length left here.
        const std::int64_t delta = s.displayDurationUs - oldUs;
        if (delta != 0 && (!s.lanePinned || trackIsMain)) {
            rippleTrackSlices(track->uuid, anchor, delta);
            linkLayerRipple(trackIsMain, anchor, delta);
            ripple = delta;
        }
    }
    const std::int64_t finalLength = s.displayDurationUs;
    refresh(track->uuid, index, false);
    spdlog::info("applyImportProbe: placeholder {} probed -> {}us ({}x{} @ {}fps), ripple {}us", uuid, finalLength,
        width, height, fps, ripple);
}

// ---- Result ----

void ImportController::applyImportResult(const ImportResult& r)
{
    const std::string uuid = r.placeholderUuid.toStdString();
    Project* project = openProject();
    if (!project) {
        spdlog::warn("applyImportResult: project closed mid-import for placeholder {}", uuid);
        if (m_splitInsertMacroUuids.erase(uuid))
            m_session->endMacro();
        return;
    }
    PageState& p = project->currentState();
    int index = -1;
    VideoTrack* track = EditorSession::findVideoSliceTrack(p, uuid, r.trackUuid.toStdString(), &index);
    if (!track) {
        spdlog::warn("applyImportResult: placeholder {} no longer exists (split before copy finished, or "
                     "user-deleted)",
            uuid);
        if (m_splitInsertMacroUuids.erase(uuid))
            m_session->endMacro();
        patchStaleSourcePaths(r);
        // The job is over either way: the batch and the progress count it.
        if (m_batchVideoUuids.erase(uuid))
            --m_pendingBatchVideos;
        if (ImportProgressTracker* tracker = m_session->importProgressTracker()) {
            if (r.ok)
                tracker->markItemImported(r.placeholderUuid);
            else
                tracker->markItemFailed(r.placeholderUuid);
        }
        return;
    }
    if (!r.ok) {
        removeFailedPlaceholder(r.placeholderUuid, QString::fromStdString(track->uuid), r.fileName,
            QString::fromUtf8(importFailureReason(r.failure)));
        return;
    }

    const bool gapPlaced = m_gapPlacedUuids.count(uuid) != 0;
    if (gapPlaced)
        track->items.reserve(track->items.size() + 4);
    VideoSlice& s = track->items[static_cast<std::size_t>(index)];
    const bool trackIsMain = track == &p.videoTracks.front();
    const std::int64_t oldUs = s.displayDurationUs;
    std::int64_t newUs = r.durationUs < 1 ? kFallbackVideoLengthUs : r.durationUs;

    std::int64_t capUs = 0;
    if (const auto cap = m_gapCapByUuid.find(uuid); cap != m_gapCapByUuid.end()) {
        capUs = cap->second;
        if (capUs < newUs) {
            spdlog::info("applyImportResult: gap-cap clamp {}us -> {}us (placeholder {})", newUs, capUs, uuid);
            newUs = capUs;
        }
        m_gapCapByUuid.erase(cap);
    }
    bool anchored = false;
    if (const auto a = m_rightAlignAnchorByUuid.find(uuid); a != m_rightAlignAnchorByUuid.end()) {
        s.startTimeUs = a->second - newUs;
        spdlog::info(
            "applyImportResult: right-align start={}us (anchor={}us dur={}us)", s.startTimeUs, a->second, newUs);
        m_rightAlignAnchorByUuid.erase(a);
        anchored = true;
    }

    const std::string oldPath = s.mediaInfo.imagePath;
    const std::string assetPath = r.assetPath.toStdString();
    if (PictogramCache* pictograms = m_session->pictogramCache(); pictograms && oldPath != assetPath)
        pictograms->rekey(oldPath, assetPath);
    s.mediaInfo.creationDateMs = creationDateMsOf(oldPath);
    s.mediaInfo.imagePath = assetPath;
    scheduleMediaIdentifier(r.placeholderUuid, r.assetPath);

    s.mediaInfo.durationUs = r.durationUs;
    s.mediaInfo.fps = r.fps;
    s.mediaInfo.hasAudio = r.hasAudio;
    s.mediaInfo.gopUs = r.gopUs;
    s.mediaInfo.videoCodecName = r.videoCodecName;
    s.rotation = r.rotationDeg / 90;
    spdlog::info("ImportController: rotation90Step={} rotationDeg={} coded={}x{} path='{}'", s.rotation, r.rotationDeg,
        r.width, r.height, assetPath);
    const int q = ((s.rotation % 4) + 4) % 4;
    s.mediaInfo.imageWidth = (q == 1 || q == 3) ? r.height : r.width;
    s.mediaInfo.imageHeight = (q == 1 || q == 3) ? r.width : r.height;
    if (r.width > 0 && r.height > 0 && trackIsMain && index == 0)
        m_session->syncCanvasToFirstMainClip();

    // Length.
    VideoSlice* slice = &track->items[static_cast<std::size_t>(index)];
    std::int64_t finalUs = newUs;
    if (gapPlaced) {
        m_gapPlacedUuids.erase(uuid);
        finalUs = resizeGapPlaceholder(*track, index, oldUs, newUs);
        slice = &track->items[static_cast<std::size_t>(index)];
    } else {
        slice->displayDurationUs = newUs;
    }
    const std::int64_t delta = finalUs - oldUs;
    const std::int64_t anchor = oldUs + slice->startTimeUs;
    const std::int64_t startUs = slice->startTimeUs;

    if (m_pipSplitInsertUuids.count(uuid)) {
        if (!trackIsMain) {
            const std::int64_t prev = m_pipSplitRippledByUuid.count(uuid) ? m_pipSplitRippledByUuid[uuid] : 0;
            pipSplitInsertSettle(*track, uuid, slice->startTimeUs, finalUs, capUs, prev);
        }
        m_pipSplitInsertUuids.erase(uuid);
        m_pipSplitRippledByUuid.erase(uuid);
    } else {
        if (capUs == 0 && !anchored && !trackIsMain)
            slice->startTimeUs = clampOverlayStartToMainEnd(
                m_session->subTrackExtensionEnabled(), p, slice->startTimeUs, slice->displayDurationUs);
        resolvePipSliceLane(track, *slice);
        if (!gapPlaced && delta != 0 && (!slice->lanePinned || trackIsMain)) {
            rippleTrackSlices(track->uuid, anchor, delta);
            linkLayerRipple(trackIsMain, anchor, delta);
            const QString selected = m_session->selectedClipId();
            if (!selected.isEmpty()) {
                if (const VideoSlice* sel = m_session->findSlice(selected.toStdString());
                    sel && sel->startTimeUs >= anchor && m_session->playbackController())
                    m_session->playbackController()->seekMs(sel->startTimeUs / 1000);
            }
        }
    }
    refresh(track->uuid, index, false);

    // The preview repaints once the copied file's first frame is decoded (the decode thread calls
    // back; the repaint request is posted to the GUI thread).
    if (PreviewFrameProvider* provider = m_session->previewFrameProvider()) {
        QPointer<EditorSession> guard(m_session);
        provider->setOnFirstFrameForPath(r.assetPath.toStdString(), [guard] {
            QMetaObject::invokeMethod(
                guard.data(),
                [guard] {
                    if (guard)
                        emit guard->playheadMsChanged();
                },
                Qt::QueuedConnection);
        });
    }

    // Undo and batch accounting. The slice record is read again: the ripple may have moved it.
    int row = -1;
    VideoTrack* now = EditorSession::findVideoSliceTrack(p, uuid, track->uuid, &row);
    const bool hdrOutside = r.isHdr && hasContentOutsideBatch(r.placeholderUuid);
    if (m_batchVideoUuids.erase(uuid)) {
        m_batchFinishedVideoUuids.insert(uuid);
        --m_pendingBatchVideos;
        spdlog::info("applyImportResult: batch video {} done, {} remaining", uuid, m_pendingBatchVideos);
    } else if (now && m_splitInsertMacroUuids.erase(uuid)) {
        m_session->registerInsertedClipUndo(
            now->items[static_cast<std::size_t>(row)], now->uuid, row, true, startUs, finalUs, capUs);
        m_session->endMacro();
    } else if (now && gapPlaced && now == &p.videoTracks.front()) {
        std::int64_t shift = 0;
        if (const auto f = m_gapFollowerByUuid.find(uuid); f != m_gapFollowerByUuid.end() && !f->second.first.empty())
            if (const VideoSlice* follower = p.findMainTrackSlice(f->second.first))
                shift = follower->startTimeUs - f->second.second;
        registerGapPlacedUndo(uuid, shift);
    } else if (now) {
        m_session->registerInsertedClipUndo(now->items[static_cast<std::size_t>(row)], now->uuid, row, false, 0, 0, 0);
    }
    m_gapFollowerByUuid.erase(uuid);
    if (now) {
        const VideoSlice& done = now->items[static_cast<std::size_t>(row)];
        spdlog::info("applyImportResult: patched placeholder {} -> {}us (real={}x{} fps={:.2f})", uuid, finalUs,
            done.mediaInfo.imageWidth, done.mediaInfo.imageHeight, done.mediaInfo.fps);
    }

    if (r.isHdr) {
        if (hdrOutside) {
            if (!m_hdrMismatchNoticeShown && !m_suppressHdrMismatchDialog) {
                m_hdrMismatchNoticeShown = true;
                emit hdrColorSpaceMismatch();
            }
        } else if (!m_hdrImportNoticeShown) {
            m_hdrImportNoticeShown = true;
            // The primary display is never reported as HDR-capable on this platform.
            emit hdrImportDetected(false);
        }
    }
    if (ImportProgressTracker* tracker = m_session->importProgressTracker())
        tracker->markItemImported(r.placeholderUuid);

    if (ThumbnailAtlasRegistry* atlas = m_session->atlasRegistry();
        atlas && !r.mediaKey.isEmpty() && !r.assetPath.isEmpty()) {
        if (pendingBuildKeyOf(r.placeholderUuid).isEmpty()) {
            spdlog::info("applyImportResult: Atlas build enqueued (mode=Sparse, no prior kickoff): hash={}, source={}",
                r.mediaKey.toStdString(), assetPath);
            const VideoSlice* done = m_session->project()->findVideoSlice(uuid);
            atlas->ensureBuilt(r.mediaKey, r.assetPath, atlasDir(), ThumbnailAtlasBuilder::Sparse, r.durationUs,
                done ? done->startTimeUs : 0, done ? done->rotation : 0);
        } else {
            rekeyWhenAtlasReady(r, r.mediaKey);
        }
    }
    queueProxyIfNeeded(r, r.placeholderUuid);
}

void ImportController::registerGapPlacedUndo(const std::string& uuid, std::int64_t shiftUs)
{
    Project* project = openProject();
    if (!project)
        return;
    // Redo puts back the main track as it stood right before the undo (the entry is on top of the
    // stack whenever it is undone or redone).
    auto redoState = std::make_shared<std::vector<VideoSlice>>();
    auto pushed = std::make_shared<bool>(false);
    QPointer<EditorSession> session(m_session);
    auto execFn = [session, pushed, redoState]() -> bool {
        if (!*pushed) {
            *pushed = true; // already in place
            return true;
        }
        if (!session || !session->hasProject() || redoState->empty())
            return false;
        Project* p = session->project();
        p->currentState().videoTracks.front().items = *redoState;
        session->rebuildUuidIndex();
        p->recalculateDuration();
        p->markModified();
        emit session->videoTracksChanged();
        return true;
    };
    auto undoFn = [session, redoState, uuid, shiftUs]() {
        if (!session || !session->hasProject())
            return;
        Project* p = session->project();
        PageState& page = p->currentState();
        if (page.videoTracks.empty())
            return;
        auto& items = page.videoTracks.front().items;
        const auto it = std::find_if(items.begin(), items.end(), [&](const VideoSlice& s) { return s.uuid == uuid; });
        if (it == items.end()) {
            spdlog::warn("import undo: slice {} already absent", uuid);
            return;
        }
        *redoState = items;
        const std::int64_t start = it->startTimeUs;
        const std::int64_t length = it->displayDurationUs;
        const std::int64_t shift = std::clamp<std::int64_t>(shiftUs, 0, length);
        const std::int64_t end = start + length;
        if (length - shift > 0)
            *it = makeGapSlice(start, length - shift, p->blankImagePath);
        else
            items.erase(it);
        if (shift > 0)
            page.shiftTrackSlicesFrom(page.videoTracks.front().uuid, end, -shift);
        page.tidyMainTrackGaps();
        if (session->selectedClipId().toStdString() == uuid)
            session->selectClip({}, true);
        session->rebuildUuidIndex();
        p->recalculateDuration();
        p->markModified();
        emit session->videoTracksChanged();
    };
    m_session->commandStack()->push(std::make_unique<LambdaCommand>("Add Clip", execFn, undoFn));
    m_session->emitUndoStateChanged();
}

void ImportController::queueProxyIfNeeded(const ImportResult& r, const QString& sliceUuid)
{
    proxy::ProxyManager* manager = m_session->proxyManager();
    ProxyController* proxies = m_session->proxyController();
    if (!manager || !manager->isRunning() || !proxies)
        return;
    const std::string assetPath = r.assetPath.toStdString();
    if (proxy::needsProxy(r.width, r.height, r.gopUs, r.videoCodecName)
        && proxies->autoProxyAllowed(r.width, r.height, r.gopUs)) {
        const std::string key = manager->enqueue(assetPath, false);
        if (!key.empty())
            spdlog::info("applyImportResult: enqueued proxy for {}x{} gopUs={} codec='{}' '{}' (hash={})", r.width,
                r.height, r.gopUs, r.videoCodecName, assetPath, key);
        QPointer<ImportController> guard(this);
        proxies->registerProxyReadyCallback(assetPath, [guard, sliceUuid](const std::string& proxyPath) {
            if (guard)
                guard->scheduleMediaIdentifier(sliceUuid, QString::fromStdString(proxyPath));
        });
    } else {
        spdlog::debug("applyImportResult: '{}' is {}x{} gopUs={} codec='{}' -- proxy not needed", assetPath, r.width,
            r.height, r.gopUs, r.videoCodecName);
    }
}

bool ImportController::hasProxyReadyCallback(const QString& sourcePath) const
{
    const ProxyController* proxies = m_session ? m_session->proxyController() : nullptr;
    return proxies && proxies->hasProxyReadyCallback(sourcePath.toStdString());
}

void ImportController::removeFailedPlaceholder(
    const QString& placeholderUuid, const QString& trackUuid, const QString& fileName, const QString& reason)
{
    const std::string uuid = placeholderUuid.toStdString();
    Project* project = openProject();
    PageState& p = project->currentState();
    spdlog::warn("applyImportResult: import failed for '{}': {}, removing placeholder", fileName.toStdString(),
        reason.toStdString());
    int index = -1;
    VideoTrack* track = EditorSession::findVideoSliceTrack(p, uuid, trackUuid.toStdString(), &index);
    if (track) {
        const std::string imagePath = track->items[static_cast<std::size_t>(index)].mediaInfo.imagePath;
        m_session->clipEditController()->releaseAtlasIfUnreferenced(imagePath);
        track = EditorSession::findVideoSliceTrack(p, uuid, trackUuid.toStdString(), &index);
    }
    if (track) {
        if (m_gapPlacedUuids.count(uuid)) {
            removeFailedGapPlaceholder(*track, index);
        } else {
            const VideoSlice& s = track->items[static_cast<std::size_t>(index)];
            const std::int64_t d = s.displayDurationUs;
            const std::int64_t start = s.startTimeUs;
            const std::string trackId = track->uuid;
            track->items.erase(track->items.begin() + index);
            rippleTrackSlices(trackId, start, -d);
            project->recalculateDuration();
            emit m_session->clipRemoved(m_session->currentPageId(), index, QString::fromStdString(trackId));
            emit m_session->projectDurationMsChanged();
            emit m_session->durationMsChanged();
            project->markModified();
        }
        m_session->rebuildUuidIndex();
    }
    if (m_batchVideoUuids.erase(uuid))
        --m_pendingBatchVideos;
    if (m_splitInsertMacroUuids.erase(uuid))
        m_session->endMacro();
    clearPendingAssetHash(placeholderUuid);
    for (auto it = m_provisionalBuildMembers.begin(); it != m_provisionalBuildMembers.end(); ++it)
        it.value().removeAll(placeholderUuid);
    m_gapCapByUuid.erase(uuid);
    m_gapChunkByUuid.erase(uuid);
    m_rightAlignAnchorByUuid.erase(uuid);
    m_pipSplitInsertUuids.erase(uuid);
    m_pipSplitRippledByUuid.erase(uuid);
    if (ImportProgressTracker* tracker = m_session->importProgressTracker())
        tracker->markItemFailed(placeholderUuid);
}

void ImportController::patchStaleSourcePaths(const ImportResult& r)
{
    PageState* p = page();
    if (!p || !r.ok || r.sourcePath.isEmpty())
        return;
    const std::string source = r.sourcePath.toStdString();
    const std::string asset = r.assetPath.toStdString();
    int patched = 0;
    const QString pageId = m_session->currentPageId();
    for (VideoTrack& t : p->videoTracks)
        for (std::size_t i = 0; i < t.items.size(); ++i) {
            VideoSlice& s = t.items[i];
            if (s.mediaInfo.type != media_type::Video || s.mediaInfo.imagePath != source)
                continue;
            s.mediaInfo.imagePath = asset;
            ++patched;
            emit m_session->clipChanged(pageId, static_cast<int>(i), -1, QString::fromStdString(t.uuid));
        }
    if (patched > 0) {
        if (PictogramCache* pictograms = m_session->pictogramCache())
            pictograms->rekey(source, asset);
        spdlog::info("applyImportResult: placeholder {} was gone, but patched {} other slice(s) sharing its stale "
                     "source path -> {}",
            r.placeholderUuid.toStdString(), patched, asset);
        openProject()->markModified();
    }
}

// ---- Gap placeholders ----

std::int64_t ImportController::resizeGapPlaceholder(
    VideoTrack& track, int index, std::int64_t oldUs, std::int64_t newUs)
{
    Project* project = openProject();
    PageState& p = project->currentState();
    const MainTrackPolicy policy = project->mainTrackPolicy();
    VideoSlice& s = track.items[static_cast<std::size_t>(index)];
    const std::string uuid = s.uuid;
    const std::int64_t oldEnd = s.startTimeUs + oldUs;
    std::optional<std::int64_t> chunk;
    if (const auto it = m_gapChunkByUuid.find(uuid); it != m_gapChunkByUuid.end()) {
        chunk = it->second;
        m_gapChunkByUuid.erase(it);
    }
    const std::string& blank = project->blankImagePath;
    if (policy == MainTrackPolicy::ProManual || !chunk || newUs >= oldUs) {
        const int gi = findGapStartingAt(track.items, oldEnd);
        const std::int64_t h = gi >= 0 ? track.items[static_cast<std::size_t>(gi)].displayDurationUs : 0;
        if (policy == MainTrackPolicy::ProManual && oldUs < newUs && oldUs + h < newUs) {
            bool clipFollows = false;
            for (const VideoSlice& o : track.items)
                if (o.uuid != uuid && !o.isGap && o.startTimeUs >= oldEnd - kSameTimeToleranceUs)
                    clipFollows = true;
            if (clipFollows)
                newUs = oldUs + h;
        }
        track.items[static_cast<std::size_t>(index)].displayDurationUs = newUs;
        std::int64_t d = newUs - oldUs;
        p.applyMainTrackLengthChange(index, oldEnd, d, policy, blank);
        if (policy != MainTrackPolicy::ProManual) {
            if (d > 0)
                d = std::max<std::int64_t>(0, d - h);
            if (d != 0 && m_session->linkLayersEnabled()) {
                rippleLinkedLayers(oldEnd, d);
                emit m_session->clipChanged(m_session->currentPageId(), -1, -1, QString());
            }
        }
    } else {
        track.items[static_cast<std::size_t>(index)].displayDurationUs = newUs;
        const std::int64_t g = std::min(std::max<std::int64_t>(0, oldUs - *chunk), oldUs - newUs);
        const std::int64_t l = oldUs - g - newUs;
        if (g > 0)
            p.applyMainTrackLengthChange(index, oldEnd, -g, MainTrackPolicy::ProAutoRipple, blank);
        if (l > 0)
            p.applyMainTrackLengthChange(index, oldEnd - g, -l, MainTrackPolicy::ProManual, blank);
        if (g > 0 && m_session->linkLayersEnabled()) {
            rippleLinkedLayers(oldEnd, -g);
            emit m_session->clipChanged(m_session->currentPageId(), -1, -1, QString());
        }
    }
    return newUs;
}

void ImportController::removeFailedGapPlaceholder(VideoTrack& track, int index)
{
    Project* project = openProject();
    PageState& p = project->currentState();
    const std::string uuid = track.items[static_cast<std::size_t>(index)].uuid;
    turnSliceIntoGap(p, uuid, project->blankImagePath);
    p.tidyMainTrackGaps();
    m_gapPlacedUuids.erase(uuid);
    m_gapChunkByUuid.erase(uuid);
    project->recalculateDuration();
    emit m_session->videoTracksChanged();
    emit m_session->projectDurationMsChanged();
    emit m_session->durationMsChanged();
    project->markModified();
}

bool ImportController::hasContentOutsideBatch(const QString& sliceUuid) const
{
    const PageState* p = page();
    if (!p)
        return false;
    const std::string uuid = sliceUuid.toStdString();
    for (const VideoTrack& t : p->videoTracks)
        for (const VideoSlice& s : t.items)
            if (s.uuid != uuid && !m_batchVideoUuids.count(s.uuid) && !m_batchFinishedVideoUuids.count(s.uuid))
                return true;
    return false;
}

// ---- Photos ----

void ImportController::applyPhotoImportResult(const PhotoImportResult& r)
{
    const std::string uuid = r.placeholderUuid.toStdString();
    Project* project = openProject();
    if (!project)
        return;
    PageState& p = project->currentState();
    int index = -1;
    VideoTrack* track = EditorSession::findVideoSliceTrack(p, uuid, r.trackUuid.toStdString(), &index);
    ImportProgressTracker* tracker = m_session->importProgressTracker();
    if (!track) {
        spdlog::warn("applyPhotoImportResult: slice {} no longer exists", uuid);
        if (tracker)
            r.ok ? tracker->markItemImported(r.placeholderUuid) : tracker->markItemFailed(r.placeholderUuid);
        return;
    }
    if (!r.ok) {
        spdlog::warn("applyPhotoImportResult: import failed for slice {}, removing it", uuid);
        const VideoSlice& s = track->items[static_cast<std::size_t>(index)];
        const std::int64_t d = s.displayDurationUs;
        const std::int64_t start = s.startTimeUs;
        const std::string trackId = track->uuid;
        const bool main = track == &p.videoTracks.front();
        if (m_gapPlacedUuids.count(uuid)) {
            removeFailedGapPlaceholder(*track, index);
        } else {
            track->items.erase(track->items.begin() + index);
            if (main)
                rippleTrackSlices(trackId, start, -d);
            project->recalculateDuration();
            emit m_session->clipRemoved(m_session->currentPageId(), index, QString::fromStdString(trackId));
            emit m_session->projectDurationMsChanged();
            emit m_session->durationMsChanged();
            project->markModified();
        }
        m_session->rebuildUuidIndex();
        m_batchPhotoUuids.erase(uuid);
        m_gapCapByUuid.erase(uuid);
        m_gapChunkByUuid.erase(uuid);
        if (tracker)
            tracker->markItemFailed(r.placeholderUuid);
        return;
    }
    VideoSlice& s = track->items[static_cast<std::size_t>(index)];
    s.mediaInfo.imagePath = r.assetPath.toStdString();
    s.mediaInfo.imageWidth = r.width;
    s.mediaInfo.imageHeight = r.height;
    if (!r.thumbnailPath.isEmpty()) {
        s.mediaInfo.imagePreviewPath = r.thumbnailPath.toStdString();
        s.mediaInfo.imagePreviewFrameCount = 1;
    }
    m_gapPlacedUuids.erase(uuid);
    m_gapCapByUuid.erase(uuid);
    m_gapChunkByUuid.erase(uuid);
    scheduleMediaIdentifier(r.placeholderUuid, r.assetPath);
    refresh(track->uuid, index, false);
    if (!r.suppressUndo && !m_batchPhotoUuids.erase(uuid))
        m_session->registerInsertedClipUndo(s, track->uuid, index, false, 0, 0, 0);
    if (tracker) {
        tracker->markItemImported(r.placeholderUuid);
        tracker->markThumbnailReady(r.placeholderUuid);
    }
}

} // namespace kx
