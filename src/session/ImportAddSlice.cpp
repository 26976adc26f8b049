// Turning one media file into a slice at once: the video placeholder and the photo slice, their
// start and lane, the insert with the user's fill style, and the queued import job.

#include "session/ImportController.h"
#include "session/ImportJobContext.h"

#include "project/page/GapSlices.h"
#include "project/project/Project.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/detail/MediaFileFacts.h"
#include "utils/Paths.h"

#include <QDateTime>
#include <QFileInfo>

#include <spdlog/spdlog.h>

#include <cmath>

namespace kx {

namespace {

std::int64_t trackEndUs(const PageState& page, const std::string& trackUuid)
{
    const VideoTrack* track = nullptr;
    if (!page.videoTracks.empty() && trackUuid.empty())
        track = &page.videoTracks.front();
    for (const VideoTrack& t : page.videoTracks)
        if (!track && t.uuid == trackUuid)
            track = &t;
    std::int64_t end = 0;
    if (track)
        for (const VideoSlice& s : track->items)
            end = std::max(end, s.startTimeUs + s.displayDurationUs);
    return end;
}

VideoTrack* videoTrackByUuid(PageState& page, const std::string& uuid)
{
    for (VideoTrack& t : page.videoTracks)
        if (t.uuid == uuid)
            return &t;
    return nullptr;
}

std::string shortId(const std::string& uuid)
{
    return uuid.empty() ? std::string("(main)") : uuid.substr(0, 8) + "...";
}

int scaleModeFromText(const QString& text)
{
    return text == QStringLiteral("fit") ? scale_mode::Fit : scale_mode::Fill;
}

std::int64_t fileCreationDateMs(const QString& path)
{
    return session_detail::fileCreationDateMs(path.toStdString());
}

} // namespace

QString ImportController::addVideoSlice(const QString& assetPath, qint64 insertionMs)
{
    return addVideoSliceToTrack(assetPath, QString(), insertionMs, -1);
}

QString ImportController::addVideoSliceToTrack(
    const QString& assetPath, const QString& trackUuid, qint64 insertionMs, int pinnedLane)
{
    Project* project = openProject();
    if (!project) {
        spdlog::error("addVideoSlice: no open project");
        return {};
    }
    PageState& p = project->currentState();
    const std::string track = trackUuid.toStdString();
    const QString fileName = QFileInfo(assetPath).fileName();

    VideoSlice slice;
    slice.uuid = newSliceUuid();
    slice.mediaInfo.type = media_type::Video;
    slice.mediaInfo.imagePath = assetPath.toStdString();
    slice.mediaInfo.originalFileName = fileName.toStdString();
    slice.mediaInfo.imagePreviewPath.clear();
    slice.mediaInfo.imagePreviewFrameCount = 1;
    slice.displayDurationUs = kPlaceholderLengthUs;

    const bool mainTarget = !p.videoTracks.empty() && p.isMainTrackUuid(track);
    if (!mainTarget && p.mDurationMs <= 0) {
        spdlog::warn("addVideoSlice reject: project is empty, cannot add to non-main track (track={})", track);
        return {};
    }
    if (insertionMs < 0) {
        slice.startTimeUs = trackEndUs(p, track);
    } else {
        const std::int64_t t = resolveInsertionUs(track, insertionMs * 1000);
        if (pinnedLane >= 0 && !p.videoTracks.empty() && !mainTarget) {
            slice.startTimeUs = t;
        } else if (!mainTarget) {
            slice.startTimeUs = t;
            if (VideoTrack* vt = videoTrackByUuid(p, track)) {
                slice.laneIndex = vt->findFreeLane(t, t + slice.displayDurationUs);
                slice.lanePinned = true;
                spdlog::info("addVideoSlice auto-stack lane={} startUs={} endUs={} track={}", slice.laneIndex, t,
                    t + slice.displayDurationUs, track);
            }
        } else {
            placeImportSliceAt(slice, t, track);
        }
    }
    if (pinnedLane >= 0) {
        slice.laneIndex = pinnedLane;
        slice.lanePinned = true;
    }

    insertVideoSliceAndNotify(slice, track, true);
    m_session->selectInsertedClip(QString::fromStdString(slice.uuid), slice.startTimeUs, slice.displayDurationUs);

    auto ctx = newJobContext(QString::fromStdString(slice.uuid), assetPath, trackUuid, slice.startTimeUs);
    enqueueImportJob([ctx] { runVideoJob(ctx); });
    return QString::fromStdString(slice.uuid);
}

VideoSlice ImportController::makePhotoSlice(const std::string& utf8Path, const QString& path, const QString& fileName,
    int width, int height, const std::string& trackUuid, bool isAnimated) const
{
    VideoSlice slice;
    slice.uuid = newSliceUuid();
    slice.mediaInfo.type = media_type::Photo;
    slice.mediaInfo.imagePath = utf8Path;
    slice.mediaInfo.originalFileName = fileName.toStdString();
    slice.mediaInfo.creationDateMs = fileCreationDateMs(path);
    slice.mediaInfo.imageWidth = width;
    slice.mediaInfo.imageHeight = height;
    slice.mediaInfo.durationUs = 0;
    slice.mediaInfo.isAnimated = isAnimated;
    const PageState* p = page();
    slice.startTimeUs = p ? trackEndUs(*p, trackUuid) : 0;
    std::int64_t length = 3000000;
    if (QObject* prefs = preferencesObject()) {
        const QVariant seconds = prefs->property("defaultPhotoDurationSec");
        if (seconds.isValid())
            length = std::llround(seconds.toDouble() * 1000000.0);
    }
    slice.displayDurationUs = length;
    return slice;
}

QString ImportController::addPhotoSlice(const QString& assetPath)
{
    return addPhotoSliceToTrack(assetPath, QString());
}

QString ImportController::addPhotoSliceToTrack(const QString& assetPath, const QString& trackUuid, qint64 insertionMs,
    int pinnedLane, bool suppressUndo, bool isAnimated, bool useFitThumbnail)
{
    const QString fileName = QFileInfo(assetPath).fileName();
    const std::string file = fileName.toStdString();
    std::string track = trackUuid.toStdString();
    spdlog::info(
        "[PIP-IMPORT] addPhotoSliceToTrack entry file='{}' track={} insertMs={}", file, shortId(track), insertionMs);
    Project* project = openProject();
    if (!project) {
        spdlog::warn("[PIP-IMPORT] addPhotoSliceToTrack abort: no project file='{}'", file);
        return {};
    }
    PageState& p = project->currentState();
    p.ensureDefaultTracks();
    if (p.videoTracks.empty()) {
        spdlog::error("[PIP-IMPORT] addPhotoSliceToTrack: videoTracks empty after ensureDefaultTracks file='{}'", file);
        return {};
    }
    spdlog::info("[PIP-IMPORT] addPhotoSliceToTrack after ensureDefaultTracks file='{}'", file);
    if (!track.empty() && !videoTrackByUuid(p, track)) {
        spdlog::warn("[PIP-IMPORT] addPhotoSliceToTrack stale track uuid; creating PiP lane want={}... file='{}'",
            track.substr(0, 8), file);
        const QString created = m_session->clipEditController()->addVideoTrack();
        if (created.isEmpty()) {
            spdlog::warn("[PIP-IMPORT] addPhotoSliceToTrack addVideoTrack failed after stale uuid file='{}'", file);
            return {};
        }
        track = created.toStdString();
        spdlog::info("[PIP-IMPORT] addPhotoSliceToTrack new lane uuid={}... file='{}'", track.substr(0, 8), file);
    }

    VideoSlice slice = makePhotoSlice(assetPath.toStdString(), assetPath, fileName, 0, 0, track, isAnimated);
    const bool mainTarget = p.isMainTrackUuid(track);
    if (!mainTarget && p.mDurationMs < 1) {
        spdlog::warn("[PIP-IMPORT] addPhotoSliceToTrack reject: project is empty file='{}'", file);
        return {};
    }
    if (insertionMs >= 0) {
        const std::int64_t t = resolveInsertionUs(track, insertionMs * 1000);
        const bool extension = m_session->subTrackExtensionEnabled();
        if (pinnedLane >= 0 && !mainTarget) {
            slice.startTimeUs = clampOverlayStartToMainEnd(extension, p, t, slice.displayDurationUs);
        } else if (mainTarget) {
            placeImportSliceAt(slice, t, track);
        } else {
            slice.startTimeUs = clampOverlayStartToMainEnd(extension, p, t, slice.displayDurationUs);
            if (VideoTrack* vt = videoTrackByUuid(p, track)) {
                const std::int64_t end = slice.startTimeUs + slice.displayDurationUs;
                slice.laneIndex = vt->findFreeLane(slice.startTimeUs, end);
                slice.lanePinned = true;
                spdlog::info("[PIP-IMPORT] addPhotoSliceToTrack auto-stack lane={} startUs={} endUs={} file='{}'",
                    slice.laneIndex, slice.startTimeUs, end, file);
            }
        }
    }
    if (pinnedLane >= 0) {
        slice.laneIndex = pinnedLane;
        slice.lanePinned = true;
    }
    spdlog::info("[PIP-IMPORT] addPhotoSliceToTrack before insertVideoSliceAndNotify slice={}... track={}... file='{}'",
        slice.uuid.substr(0, 8), track.empty() ? std::string("empty-main") : track.substr(0, 8), file);
    insertVideoSliceAndNotify(slice, track, true);
    m_session->selectInsertedClip(QString::fromStdString(slice.uuid), slice.startTimeUs, slice.displayDurationUs);

    auto ctx = newJobContext(
        QString::fromStdString(slice.uuid), assetPath, QString::fromStdString(track), slice.startTimeUs);
    ctx->isAnimated = isAnimated;
    ctx->useFitThumbnail = useFitThumbnail;
    ctx->suppressUndo = suppressUndo;
    enqueueImportJob([ctx] { runPhotoJob(ctx); });
    return QString::fromStdString(slice.uuid);
}

void ImportController::insertVideoSliceAndNotify(
    const VideoSlice& slice, const std::string& trackUuid, bool applyFillStyle)
{
    Project* project = openProject();
    if (!project) {
        spdlog::warn("insertVideoSliceAndNotify: no open project");
        return;
    }
    PageState& p = project->currentState();
    p.ensureDefaultTracks();
    if (p.videoTracks.empty()) {
        spdlog::error("insertVideoSliceAndNotify: videoTracks empty after ensureDefaultTracks");
        return;
    }
    const bool photo = slice.mediaInfo.type == media_type::Photo;
    std::string resolved = trackUuid.empty() ? p.videoTracks.front().uuid : trackUuid;
    if (!videoTrackByUuid(p, resolved)) {
        spdlog::warn("insertVideoSliceAndNotify: track uuid missing in project (creating PiP lane) want={}... kind={}",
            trackUuid.substr(0, 8), photo ? "photo" : "video");
        const QString created = m_session->clipEditController()->addVideoTrack();
        if (created.isEmpty()) {
            spdlog::error("insertVideoSliceAndNotify: addVideoTrack failed for missing uuid");
            return;
        }
        resolved = created.toStdString();
    }
    if (photo)
        spdlog::info("[PIP-IMPORT] insertVideoSliceAndNotify entry slice={}... reqTrack={} resolvedTrack={}... "
                     "path='{}'",
            slice.uuid.substr(0, 8), trackUuid.empty() ? std::string("empty-main") : trackUuid.substr(0, 8) + "...",
            resolved.substr(0, 8),
            slice.mediaInfo.imagePath.empty()
                ? std::string("-")
                : QFileInfo(QString::fromStdString(slice.mediaInfo.imagePath)).fileName().toStdString());

    VideoSlice copy = slice;
    QObject* prefs = preferencesObject();
    if (applyFillStyle && prefs) {
        const bool overlay = resolved != p.videoTracks.front().uuid;
        const int mediaMode = scaleModeFromText(prefs->property("mediaFillMode").toString());
        const QString pipText = prefs->property("pipFillMode").toString();
        const int mode = !overlay                  ? mediaMode
            : pipText == QStringLiteral("default") ? scale_mode::Overlay
                                                   : scaleModeFromText(pipText);
        const bool applied = mode != scale_mode::Overlay || overlay;
        spdlog::info("[FILL-STYLE] insertVideoSliceAndNotify variant={} effective={} applied={} slice={}... "
                     "track={}...",
            overlay ? "PiP" : "Media", mode, applied, copy.uuid.substr(0, 8), resolved.substr(0, 8));
        if (overlay) {
            const double rotation = copy.transform.rotationDeg;
            copy.transform = SliceTransform {};
            copy.transform.rotationDeg = rotation;
            copy.transform.pipBaseRectVersion = 2;
            copy.transform.gridPosition = -1;
            const int cw = std::max(1, p.renderRatioWidth);
            const int ch = std::max(1, p.renderRatioHeight);
            if (mode == scale_mode::Overlay) {
                copy.scaleMode = scale_mode::Fit;
                copy.transform.scale = 0.8;
                spdlog::info("[FILL-STYLE] pip default fit-scale applied slice={}... (scale={:.3f} src={}x{} "
                             "canvas={}x{} v2)",
                    copy.uuid.substr(0, 8), 0.8, copy.mediaInfo.imageWidth, copy.mediaInfo.imageHeight, cw, ch);
            } else {
                copy.scaleMode = mode;
                copy.transform.scale = 1.0;
                spdlog::info("[FILL-STYLE] pip canvas-fit v2 applied slice={}... canvas={}x{} mode={}",
                    copy.uuid.substr(0, 8), cw, ch, mode == scale_mode::Fill ? "Fill" : "Fit");
            }
        } else {
            copy.scaleMode = mode;
        }
    }

    bool ok = photo ? project->addPhotoSliceToTrack(resolved, copy) : project->addVideoSliceToTrack(resolved, copy);
    if (photo)
        spdlog::info("[PIP-IMPORT] insertVideoSliceAndNotify project insert ok={} slice={}... trackTried={}...", ok,
            copy.uuid.substr(0, 8), resolved.substr(0, 8));
    if (!ok) {
        spdlog::warn("insertVideoSliceAndNotify: track '{}' missing, falling back", resolved);
        if (!photo) {
            project->addVideoSlice(copy);
        } else {
            spdlog::warn("[PIP-IMPORT] insertVideoSliceAndNotify primary insert failed; fallback main slice={}...",
                copy.uuid.substr(0, 8));
            if (!project->addPhotoSliceToTrack("", copy)) {
                spdlog::warn("[PIP-IMPORT] insertVideoSliceAndNotify photo fallback insert failed slice={}...",
                    copy.uuid.substr(0, 8));
                return;
            }
        }
        resolved = p.videoTracks.empty() ? std::string() : p.videoTracks.front().uuid;
    }

    int row = -1;
    VideoTrack* found = EditorSession::findVideoSliceTrack(p, copy.uuid, {}, &row);
    if (!found) {
        if (photo)
            spdlog::warn("[PIP-IMPORT] insertVideoSliceAndNotify slice not in model after insert uuid={} "
                         "hintTrack={}...",
                copy.uuid, resolved.substr(0, 8));
        spdlog::error("insertVideoSliceAndNotify: slice {} not found after insert (hint track '{}') — skipping "
                      "clipInserted",
            copy.uuid, resolved);
        return;
    }
    m_session->upsertUuidLocation(
        copy.uuid, EditorSession::ItemLocation::Slice, found->uuid, static_cast<std::size_t>(row));
    if (photo)
        spdlog::info("[PIP-IMPORT] insertVideoSliceAndNotify scan ok row={} track={}... slice={}...", row,
            found->uuid.substr(0, 8), copy.uuid.substr(0, 8));
    const QString pageId = m_session->currentPageId();
    const QString trackId = QString::fromStdString(found->uuid);
    if (m_session->linkLayersEnabled() && found == &p.videoTracks.front())
        emit m_session->clipChanged(pageId, -1, -1, QString());
    emit m_session->clipInserted(pageId, row, trackId);
    emit m_session->clipChanged(pageId, row, -1, trackId);
    emit m_session->projectDurationMsChanged();
    emit m_session->durationMsChanged();
    spdlog::info("addSlice: added uuid={} path={} track={} kind={}", copy.uuid,
        stripBaseDirPrefix(copy.mediaInfo.imagePath), found->uuid, photo ? "photo" : "video");
}

} // namespace kx
