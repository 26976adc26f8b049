// The import controller's object, its job queue, the cancel token, the video and photo job bodies
// and the hand-back of their messages to the GUI thread.

#include "session/ImportController.h"
#include "session/ImportJobContext.h"

#include "core/media/MediaSourceReader.h"
#include "core/raw/RawImageDecoder.h"
#include "project/assets/ImportAsset.h"
#include "project/project/Project.h"
#include "render/photo/PhotoYuvLoader.h"
#include "session/EditorSession.h"
#include "session/ImportProgressTracker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSvgRenderer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <spdlog/spdlog.h>

#include <limits>
#include <system_error>

namespace kx {

const char* importFailureReason(int failure)
{
    switch (failure) {
    case 0:
        return "none";
    case 1:
        return "probe-open-failed (file unreadable / unsupported container)";
    case 2:
        return "no-video-stream (audio-only or empty container)";
    case 3:
        return "copy-failed (disk full / permissions / sharing-violation)";
    case 4:
        return "project-closed (user closed mid-import)";
    case 5:
        return "cancelled (import-progress dialog Cancel)";
    default:
        return "unknown";
    }
}

namespace {

std::string pathUtf8(const std::filesystem::path& path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::filesystem::path toPath(const QString& s)
{
#ifdef _WIN32
    return std::filesystem::path(s.toStdWString());
#else
    return std::filesystem::path(s.toStdString());
#endif
}

} // namespace

std::string provisionalMediaKey(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    const bool sizeOk = !ec;
    std::error_code tec;
    const auto time = std::filesystem::last_write_time(path, tec);
    std::string key = pathUtf8(path) + "|";
    if (tec)
        return key + "0|" + std::to_string(std::numeric_limits<std::int64_t>::min());
    key += sizeOk ? std::to_string(size) : std::to_string(std::numeric_limits<std::uintmax_t>::max());
    return key + "|" + std::to_string(static_cast<std::int64_t>(time.time_since_epoch().count()));
}

std::string provisionalSourceKey(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return {};
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec)
        return {};
    return pathUtf8(path) + "|" + std::to_string(size) + "|"
        + std::to_string(static_cast<std::int64_t>(time.time_since_epoch().count()));
}

// ---- Object ----

ImportController::ImportController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_cancelToken(std::make_shared<std::atomic<bool>>(false))
    , m_relay(std::make_shared<PostRelay>())
{
    m_relay->target = this;
    // Every open and close starts a new generation: results of jobs built for the previous
    // project are dropped, and the per-project pending values go.
    if (session && session->project()) {
        connect(session->project(), &Project::opened, this, [this] {
            resetForProject();
            backfillMediaIdentifiers();
            schedulePhotoThumbnailBakeOnOpen(photosWithoutPreview());
        });
        connect(session->project(), &Project::closed, this, [this] { resetForProject(); });
    }
}

ImportController::~ImportController()
{
    // Queued jobs that never started are dropped; running ones find the relay empty.
    std::lock_guard lock(m_relay->mutex);
    m_relay->target = nullptr;
}

Project* ImportController::openProject() const
{
    if (!m_session)
        return nullptr;
    Project* project = m_session->project();
    return project && project->isOpen() ? project : nullptr;
}

PageState* ImportController::page() const
{
    Project* project = openProject();
    return project ? &project->currentState() : nullptr;
}

void ImportController::resetForProject()
{
    ++m_projectGeneration;
    // Jobs still running belong to the old project: their results touch nothing and only free
    // their slots; the jobs still waiting are dropped.
    m_queuedImportJobs.clear();
    m_cancelToken->store(true);
    renewCancelToken();
    m_pipSplitInsertUuids.clear();
    m_splitInsertMacroUuids.clear();
    m_pipSplitRippledByUuid.clear();
    m_gapCapByUuid.clear();
    m_gapChunkByUuid.clear();
    m_gapPlacedUuids.clear();
    m_rightAlignAnchorByUuid.clear();
    m_provisionalBuildKeys.clear();
    m_provisionalBuildMembers.clear();
    m_pendingAssetHashes.clear();
    m_placeholderHeroHashes.clear();
    m_pendingThumbRefreshTracks.clear();
    ++m_photoBakeGeneration;
    m_photoBakePending = 0;
    m_photoBakeApplied = 0;
    clearBatchVideoSets();
    m_insertBatchOpen = false;
    m_insertBatchClosesMacro = false;
    multiFileBatchActive = false;
    batchStartsAtGapHead = false;
    replaceFromCursorActive = false;
    insertAtCursorSplitActive = false;
    if (ImportProgressTracker* tracker = m_session ? m_session->importProgressTracker() : nullptr)
        tracker->abandonBatch();
}

void ImportController::clearBatchVideoSets()
{
    m_batchVideoUuids.clear();
    m_batchFinishedVideoUuids.clear();
    m_batchPhotoUuids.clear();
    m_batchGapFillUuids.clear();
    m_pendingBatchVideos = 0;
    m_pendingBatchPhotos = 0;
    m_batchUndoText.clear();
    m_batchBefore = {};
}

std::vector<ImportController::PhotoThumbBakeJob> ImportController::photosWithoutPreview() const
{
    std::vector<PhotoThumbBakeJob> jobs;
    const PageState* p = page();
    if (!p)
        return jobs;
    for (const VideoTrack& t : p->videoTracks)
        for (const VideoSlice& s : t.items) {
            if (s.mediaInfo.type != media_type::Photo || s.mediaInfo.imagePath.empty())
                continue;
            const std::string& preview = s.mediaInfo.imagePreviewPath;
            if (!preview.empty() && QFileInfo::exists(QString::fromStdString(preview)))
                continue;
            const QString lower = QString::fromStdString(s.mediaInfo.imagePath).toLower();
            const bool svg = lower.endsWith(QStringLiteral(".svg")) || lower.endsWith(QStringLiteral(".svgz"));
            jobs.push_back({ s.uuid, s.mediaInfo.imagePath, svg && !s.svgColorMap.empty() });
        }
    return jobs;
}

BatchSnapshot ImportController::captureBatchSnapshot() const
{
    BatchSnapshot snapshot;
    if (const PageState* p = page()) {
        snapshot.valid = true;
        snapshot.tracks = TrackSnapshot(*p);
    }
    return snapshot;
}

// ---- Job queue ----

std::shared_ptr<ImportController::JobContext> ImportController::newJobContext(
    const QString& sliceUuid, const QString& sourcePath, const QString& trackUuid, std::int64_t timelineStartUs) const
{
    auto ctx = std::make_shared<JobContext>();
    ctx->relay = m_relay;
    ctx->cancel = m_cancelToken;
    ctx->generation = m_projectGeneration;
    ctx->sliceUuid = sliceUuid;
    ctx->sourcePath = sourcePath;
    ctx->trackUuid = trackUuid;
    ctx->fileName = QFileInfo(sourcePath).fileName();
    ctx->timelineStartUs = timelineStartUs;
    ctx->destDir = assetDir();
    ctx->thumbDir = thumbDir();
    ctx->backupUsedMaterials = backupUsedMaterials();
    return ctx;
}

void ImportController::enqueueImportJob(ImportJob job)
{
    if (m_runningImportJobs < kMaxConcurrentJobs)
        startJob(std::move(job));
    else
        m_queuedImportJobs.push_back(std::move(job));
}

void ImportController::startJob(ImportJob job)
{
    ++m_runningImportJobs;
    if (m_jobStartHook)
        m_jobStartHook(m_runningImportJobs);
    (void)QtConcurrent::run(QThreadPool::globalInstance(), std::move(job));
}

void ImportController::onImportJobFinished()
{
    if (m_runningImportJobs > 0)
        --m_runningImportJobs;
    if (!m_queuedImportJobs.empty() && m_runningImportJobs < kMaxConcurrentJobs) {
        ImportJob next = std::move(m_queuedImportJobs.front());
        m_queuedImportJobs.pop_front();
        startJob(std::move(next));
    }
}

void ImportController::renewCancelToken()
{
    m_cancelToken = std::make_shared<std::atomic<bool>>(false);
}

void ImportController::cancelCurrentBatch()
{
    spdlog::info("ImportController::cancelCurrentBatch: setting cancel flag");
    m_cancelToken->store(true);
    renewCancelToken();
}

bool ImportController::messageIsCurrent(std::uint64_t generation) const
{
    return generation == m_projectGeneration && openProject() != nullptr;
}

void ImportController::handBackVideoResult(std::uint64_t generation, const ImportResult& r)
{
    if (generation != m_projectGeneration) {
        // Built for a project that has been closed since: its slot was freed at the close.
        spdlog::warn("applyImportResult: project closed mid-import for placeholder {} ({})",
            r.placeholderUuid.toStdString(), importFailureReason(static_cast<int>(ImportFailure::ProjectClosed)));
        onImportJobFinished();
        emit importJobSettled(r.placeholderUuid, false);
        return;
    }
    applyImportResult(r);
    onImportJobFinished();
    emit importJobSettled(r.placeholderUuid, r.ok);
}

void ImportController::handBackPhotoResult(std::uint64_t generation, const PhotoImportResult& r)
{
    if (generation != m_projectGeneration) {
        spdlog::warn("applyPhotoImportResult: project closed mid-import for slice {}", r.placeholderUuid.toStdString());
        onImportJobFinished();
        emit importJobSettled(r.placeholderUuid, false);
        return;
    }
    applyPhotoImportResult(r);
    onImportJobFinished();
    emit importJobSettled(r.placeholderUuid, r.ok);
}

// ---- Job bodies (pool threads) ----

void ImportController::runVideoJob(const std::shared_ptr<JobContext>& ctx)
{
    ImportResult r;
    r.placeholderUuid = ctx->sliceUuid;
    r.trackUuid = ctx->trackUuid;
    r.sourcePath = ctx->sourcePath;
    r.fileName = ctx->fileName;
    const std::string source = ctx->sourcePath.toStdString();
    const std::uint64_t gen = ctx->generation;
    auto postResult = [&ctx, gen](const ImportResult& result) {
        ctx->post([gen, result](ImportController* c) { c->handBackVideoResult(gen, result); });
    };

    {
        MediaSourceReader reader;
        if (reader.open(source) != 0) {
            spdlog::error("addVideoSlice (worker): probe.open failed for '{}'", source);
            r.failure = static_cast<int>(ImportFailure::ProbeOpenFailed);
            postResult(r);
            return;
        }
        const MediaSourceReader::Info info = reader.info();
        r.durationUs = info.durationUs;
        r.hasAudio = info.hasAudio;
        r.width = info.width;
        r.height = info.height;
        r.fps = info.fps;
        r.videoCodecName = info.codecName;
        r.rotationDeg = info.rotationDeg;
        r.isHdr = info.colorTrc == 16 || info.colorTrc == 18;
        if (!info.hasVideo) {
            spdlog::error("addVideoSlice (worker): '{}' has no video stream", source);
            r.failure = static_cast<int>(ImportFailure::NoVideoStream);
            postResult(r);
            return;
        }
        r.gopUs = reader.gopUs();
        reader.close();
    }

    ImportProbe probe { r.placeholderUuid, r.trackUuid, r.width, r.height, r.durationUs, r.fps, r.hasAudio };
    ctx->post([gen, probe](ImportController* c) {
        if (c->messageIsCurrent(gen))
            c->applyImportProbe(probe.placeholderUuid, probe.trackUuid, probe.width, probe.height, probe.durationUs,
                probe.fps, probe.hasAudio);
    });

    if (ctx->cancel->load()) {
        spdlog::info("addVideoSlice (worker): cancelled before atlas kickoff for '{}'", source);
        r.failure = static_cast<int>(ImportFailure::Cancelled);
        postResult(r);
        return;
    }

    const QString uuid = r.placeholderUuid;
    const QString path = r.sourcePath;
    const std::int64_t durationUs = r.durationUs;
    const std::int64_t startUs = ctx->timelineStartUs;
    const int quarterTurns = r.rotationDeg / 90;
    ctx->post([gen, uuid, path, durationUs, startUs, quarterTurns](ImportController* c) {
        if (c->messageIsCurrent(gen))
            c->applyImportThumbnailKickoff(uuid, path, durationUs, startUs, quarterTurns);
    });

    if (ctx->backupUsedMaterials) {
        std::string copy;
        try {
            copy = importAssetTo(toPath(ctx->sourcePath), ctx->destDir);
        } catch (const std::exception& e) {
            spdlog::error("addVideoSlice (worker): importAssetTo threw for '{}': {}", source, e.what());
            copy.clear();
        }
        if (copy.empty()) {
            spdlog::error("addVideoSlice (worker): importAssetTo failed for '{}'", source);
            r.failure = static_cast<int>(ImportFailure::CopyFailed);
            postResult(r);
            return;
        }
        r.assetPath = QString::fromStdString(copy);
        r.mediaKey = QFileInfo(r.assetPath).completeBaseName();
    } else {
        r.assetPath = r.sourcePath;
        r.mediaKey = QString::fromStdString(provisionalMediaKey(toPath(r.sourcePath)));
    }
    r.ok = true;
    postResult(r);
}

namespace {

bool isSvgPath(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QStringLiteral(".svg")) || lower.endsWith(QStringLiteral(".svgz"));
}

// Default size of an SVG picture; invalid when it cannot be rendered.
QSize svgSize(const QString& path)
{
    QByteArray bytes;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    qsizetype skip = 0;
    while (skip < bytes.size()
        && (bytes[skip] == ' ' || bytes[skip] == '\t' || bytes[skip] == '\n' || bytes[skip] == '\r'))
        ++skip;
    bytes.remove(0, skip);
    QSvgRenderer renderer;
    if (bytes.isEmpty() || !renderer.load(bytes))
        renderer.load(path);
    if (!renderer.isValid())
        return {};
    const QSize size = renderer.defaultSize();
    return size.isValid() && !size.isEmpty() ? size : QSize(1080, 1080);
}

bool usable(const QSize& size)
{
    return size.isValid() && !size.isEmpty();
}

// Displayed size of a raster picture, trying the header, a full read, the RAW preview and the
// full decode in turn. `error` receives the reader's error text.
QSize pictureSize(const QString& path, QString* error)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (usable(size) && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    if (!usable(size)) {
        // The read applies the transformation itself, so its size is the displayed one.
        const QImage image = reader.read();
        if (!image.isNull())
            size = image.size();
    }
    *error = reader.errorString();
    const std::string utf8 = path.toStdString();
    if (!usable(size) && isRawImagePath(utf8)) {
        DecodedPhoto raw;
        if (decodeRawImagePreview(utf8, &raw, 0))
            size = QSize(raw.width, raw.height);
    }
    if (!usable(size)) {
        RgbaPremulImage decoded;
        if (loadPhotoToRgbaPremul(utf8, &decoded, 0) && decoded.width > 0 && decoded.height > 0
            && decoded.pixels.size()
                == static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height) * 4u)
            size = QSize(decoded.width, decoded.height);
    }
    return size;
}

} // namespace

void ImportController::runPhotoJob(const std::shared_ptr<JobContext>& ctx)
{
    PhotoImportResult r;
    r.placeholderUuid = ctx->sliceUuid;
    r.trackUuid = ctx->trackUuid;
    r.suppressUndo = ctx->suppressUndo;
    const std::string fileName = ctx->fileName.toStdString();
    const std::uint64_t gen = ctx->generation;
    auto postResult = [&ctx, gen](const PhotoImportResult& result) {
        ctx->post([gen, result](ImportController* c) { c->handBackPhotoResult(gen, result); });
    };

    if (ctx->cancel->load()) {
        spdlog::info("addPhotoSliceToTrack (worker): cancelled for '{}'", fileName);
        postResult(r);
        return;
    }
    QString assetPath = ctx->sourcePath;
    if (ctx->backupUsedMaterials) {
        const qint64 bytes = QFileInfo::exists(ctx->sourcePath) ? QFileInfo(ctx->sourcePath).size() : -1;
        QElapsedTimer timer;
        timer.start();
        std::string copy;
        try {
            copy = importAssetTo(toPath(ctx->sourcePath), ctx->destDir);
        } catch (const std::exception& e) {
            spdlog::error("addPhotoSliceToTrack (worker): importAssetTo threw for '{}': {}", fileName, e.what());
        }
        spdlog::trace(
            "[PIP-IMPORT] importAsset (hash+copy) file='{}' bytes={} elapsedMs={}", fileName, bytes, timer.elapsed());
        if (copy.empty()) {
            spdlog::warn("[PIP-IMPORT] addPhotoSliceToTrack importAsset failed file='{}'", fileName);
            postResult(r);
            return;
        }
        assetPath = QString::fromStdString(copy);
    }

    QSize size;
    if (isSvgPath(assetPath)) {
        size = svgSize(assetPath);
        if (!size.isValid()) {
            spdlog::warn("[PIP-IMPORT] addPhotoSliceToTrack QSvgRenderer failed path='{}' file='{}'",
                assetPath.toStdString(), fileName);
            postResult(r);
            return;
        }
    } else {
        QString error;
        size = pictureSize(assetPath, &error);
        if (!usable(size)) {
            spdlog::warn("[PIP-IMPORT] addPhotoSliceToTrack image metadata failed path='{}' file='{}' err='{}'",
                assetPath.toStdString(), fileName, error.toStdString());
            postResult(r);
            return;
        }
    }

    VideoSlice temp;
    temp.uuid = ctx->sliceUuid.toStdString();
    temp.mediaInfo.imagePreviewPath.clear();
    if (!ctx->thumbDir.empty() && !ctx->relay->gone()) {
        QElapsedTimer timer;
        timer.start();
        writeSliceThumbnail(temp, assetPath, kThumbnailSize, kThumbnailSize, ctx->thumbDir, ctx->useFitThumbnail);
        spdlog::trace("[PIP-IMPORT] {} thumbnail decode file='{}' elapsedMs={}", ctx->useFitThumbnail ? "fit" : "cover",
            fileName, timer.elapsed());
    }
    r.ok = true;
    r.assetPath = assetPath;
    r.width = size.width();
    r.height = size.height();
    r.thumbnailPath = QString::fromStdString(temp.mediaInfo.imagePreviewPath);
    postResult(r);
}

} // namespace kx
