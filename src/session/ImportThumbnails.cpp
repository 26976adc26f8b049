// Slice and photo thumbnails: the 256 x 256 PNG of a slice in the project's Thumb folder, the
// background bake of photo thumbnails on open, the recoloured re-render of one photo, and the
// import-time kickoff of a video's filmstrip atlas with deduplication by provisional key.

#include "session/ImportController.h"

#include "core/atlas/ThumbnailAtlasRegistry.h"
#include "core/thumbnails/ThumbnailExtractor.h"
#include "project/helpers/ColorStrings.h"
#include "project/project/Project.h"
#include "render/photo/PhotoYuvLoader.h"
#include "session/EditorSession.h"
#include "session/ImportProgressTracker.h"
#include "utils/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <spdlog/spdlog.h>

namespace kx {

namespace {

bool isSvgPath(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QStringLiteral(".svg")) || lower.endsWith(QStringLiteral(".svgz"));
}

QString qPath(const std::filesystem::path& path)
{
    const std::u8string s = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(s.data()), static_cast<qsizetype>(s.size()));
}

QString thumbFileFor(const std::filesystem::path& dir, const std::string& uuid)
{
    QDir().mkpath(qPath(dir));
    return qPath(dir / (uuid + ".png"));
}

// A recoloured SVG fitted into 256 x 256; null when the load is refused.
QImage recolouredThumbnailFit(const std::string& path, const std::string& colorMapJson)
{
    RgbaPremulImage rgba;
    if (!loadPhotoToRgbaPremul(path, &rgba, ImportController::kThumbnailSize, svgColorMapFromJson(colorMapJson))
        || rgba.width <= 0 || rgba.height <= 0
        || rgba.pixels.size() != static_cast<std::size_t>(rgba.width) * static_cast<std::size_t>(rgba.height) * 4u) {
        spdlog::warn("regeneratePhotoThumbnailFit: recoloured load failed for '{}'", stripBaseDirPrefix(path));
        return {};
    }
    const QImage view(
        rgba.pixels.data(), rgba.width, rgba.height, rgba.width * 4, QImage::Format_RGBA8888_Premultiplied);
    return view
        .scaled(ImportController::kThumbnailSize, ImportController::kThumbnailSize, Qt::KeepAspectRatio,
            Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

bool ImportController::writeSliceThumbnail(
    VideoSlice& slice, const QString& sourcePath, int width, int height, const std::filesystem::path& dir, bool fit)
{
    const QImage image = fit ? ThumbnailExtractor::extractImage(sourcePath, width, height)
                             : ThumbnailExtractor::extractImageFit(sourcePath, width, height);
    if (image.isNull()) {
        if (fit)
            spdlog::warn("thumbnail: fit extraction returned null for {}", sourcePath.toStdString());
        else
            spdlog::warn("thumbnail: extraction returned null for {}", sourcePath.toStdString());
        return false;
    }
    if (dir.empty())
        return false;
    const QString file = thumbFileFor(dir, slice.uuid);
    const std::string shown = stripBaseDirPrefix(file.toStdString());
    if (!image.save(file, "PNG")) {
        spdlog::warn("thumbnail: failed to save to {}", shown);
        return false;
    }
    slice.mediaInfo.imagePreviewPath = file.toStdString();
    slice.mediaInfo.imagePreviewFrameCount = 1;
    if (fit)
        spdlog::info("thumbnail (fit, single-decode): saved to {}", shown);
    else
        spdlog::info("thumbnail (single-frame): saved to {}", shown);
    return true;
}

bool ImportController::saveSliceThumbnail(
    VideoSlice& slice, const QString& sourcePath, int width, int height, const std::filesystem::path& dir) const
{
    return writeSliceThumbnail(slice, sourcePath, width, height, dir.empty() ? thumbDir() : dir, false);
}

bool ImportController::saveSliceThumbnailFit(
    VideoSlice& slice, const QString& sourcePath, int width, int height, const std::filesystem::path& dir) const
{
    return writeSliceThumbnail(slice, sourcePath, width, height, dir.empty() ? thumbDir() : dir, true);
}

QString ImportController::bakePhotoThumbnailFor(const QString& sliceUuid, const QString& imagePath)
{
    VideoSlice record;
    record.uuid = sliceUuid.toStdString();
    record.mediaInfo.imagePreviewPath.clear();
    saveSliceThumbnail(record, imagePath, kThumbnailSize, kThumbnailSize);
    return QString::fromStdString(record.mediaInfo.imagePreviewPath);
}

bool ImportController::regeneratePhotoThumbnailFit(const QString& sliceUuid)
{
    const std::string uuid = sliceUuid.toStdString();
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice) {
        spdlog::warn("regeneratePhotoThumbnailFit: slice '{}' not found", uuid);
        return false;
    }
    const std::string path = slice->mediaInfo.imagePath;
    QImage image;
    if (isSvgPath(QString::fromStdString(path)) && !slice->svgColorMap.empty())
        image = recolouredThumbnailFit(path, slice->svgColorMap);
    if (image.isNull())
        image = ThumbnailExtractor::extractImage(QString::fromStdString(path), kThumbnailSize, kThumbnailSize);
    if (image.isNull()) {
        spdlog::warn("regeneratePhotoThumbnailFit: extraction failed for '{}'", path);
        return false;
    }
    const QString file = thumbFileFor(thumbDir(), uuid);
    if (!image.save(file, "PNG")) {
        spdlog::warn("regeneratePhotoThumbnailFit: failed to save to {}", stripBaseDirPrefix(file.toStdString()));
        return false;
    }
    if (const auto track = m_session->findTrackOfSlice(uuid))
        emit m_session->clipChanged(
            m_session->currentPageId(), m_session->rowForClip(uuid), -1, QString::fromStdString(*track));
    return true;
}

void ImportController::schedulePhotoThumbnailBakeOnOpen(std::vector<PhotoThumbBakeJob> entries)
{
    ++m_photoBakeGeneration;
    m_photoBakePending = static_cast<int>(entries.size());
    m_photoBakeApplied = 0;
    m_pendingThumbRefreshTracks.clear();
    if (entries.empty() || !openProject())
        return;
    spdlog::info("schedulePhotoThumbnailBakeOnOpen: baking {} thumbnails in the background", entries.size());
    const std::filesystem::path dir = thumbDir();
    QDir().mkpath(qPath(dir));
    const std::uint64_t generation = m_photoBakeGeneration;
    QPointer<ImportController> guard(this);
    for (PhotoThumbBakeJob& entry : entries) {
        (void)QtConcurrent::run(QThreadPool::globalInstance(), [guard, generation, dir, entry = std::move(entry)] {
            const QString path = QString::fromStdString(entry.imagePath);
            const QImage image = isSvgPath(path)
                ? ThumbnailExtractor::extractImage(path, kThumbnailSize, kThumbnailSize)
                : ThumbnailExtractor::extractImageFit(path, kThumbnailSize, kThumbnailSize);
            QString saved;
            if (image.isNull()) {
                spdlog::warn("thumbnail: extraction returned null for {}", entry.imagePath);
            } else {
                const QString file = qPath(dir / (entry.sliceUuid + ".png"));
                if (image.save(file, "PNG"))
                    saved = file;
                else
                    spdlog::warn("thumbnail: failed to save to {}", stripBaseDirPrefix(file.toStdString()));
            }
            // The guard is only read on the GUI thread, where the controller is destroyed.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, generation, uuid = QString::fromStdString(entry.sliceUuid), saved, recolour = entry.recolour] {
                    if (guard)
                        guard->applyBakedPhotoThumbnail(generation, uuid, saved, recolour);
                },
                Qt::QueuedConnection);
        });
    }
}

void ImportController::applyBakedPhotoThumbnail(
    std::uint64_t generation, const QString& sliceUuid, const QString& savedPath, bool recolour)
{
    Project* project = openProject();
    if (generation != m_photoBakeGeneration || !project)
        return;
    if (!savedPath.isEmpty()) {
        const std::string uuid = sliceUuid.toStdString();
        for (VideoTrack& t : project->currentState().videoTracks) {
            auto it = std::find_if(t.items.begin(), t.items.end(), [&](const VideoSlice& s) { return s.uuid == uuid; });
            if (it == t.items.end())
                continue;
            it->mediaInfo.imagePreviewPath = savedPath.toStdString();
            it->mediaInfo.imagePreviewFrameCount = 1;
            ++m_photoBakeApplied;
            m_pendingThumbRefreshTracks.insert(t.uuid);
            if (!m_thumbRefreshScheduled) {
                m_thumbRefreshScheduled = true;
                QTimer::singleShot(250, this, [this] {
                    m_thumbRefreshScheduled = false;
                    flushThumbnailRefresh();
                });
            }
            break;
        }
        if (recolour)
            regeneratePhotoThumbnailFit(sliceUuid);
    }
    if (--m_photoBakePending > 0)
        return;
    flushThumbnailRefresh();
    spdlog::info("schedulePhotoThumbnailBakeOnOpen: applied={}", m_photoBakeApplied);
    if (m_photoBakeApplied > 0) {
        emit project->stateChanged();
        if (!project->save(false))
            spdlog::warn("schedulePhotoThumbnailBakeOnOpen: save failed; bake will repeat next open");
    }
}

void ImportController::flushThumbnailRefresh()
{
    std::unordered_set<std::string> tracks;
    tracks.swap(m_pendingThumbRefreshTracks);
    if (!openProject())
        return;
    for (const std::string& t : tracks)
        emit m_session->clipChanged(m_session->currentPageId(), -1, -1, QString::fromStdString(t));
}

// ---- Atlas kickoff and re-keying ----

void ImportController::applyImportThumbnailKickoff(const QString& sliceUuid, const QString& sourcePath,
    std::int64_t durationUs, std::int64_t timelineStartUs, int rotationSteps)
{
    ThumbnailAtlasRegistry* atlas = m_session->atlasRegistry();
    if (!openProject() || !atlas || sliceUuid.isEmpty() || sourcePath.isEmpty())
        return;
#ifdef _WIN32
    const QString key = QString::fromStdString(provisionalSourceKey(std::filesystem::path(sourcePath.toStdWString())));
#else
    const QString key = QString::fromStdString(provisionalSourceKey(std::filesystem::path(sourcePath.toStdString())));
#endif
    QString buildKey = sliceUuid;
    bool start = true;
    if (!key.isEmpty()) {
        const auto prior = m_provisionalBuildKeys.constFind(key);
        if (prior == m_provisionalBuildKeys.constEnd()) {
            m_provisionalBuildKeys.insert(key, sliceUuid);
        } else if (atlas->stateFor(prior.value()) == ThumbnailAtlasRegistry::Broken) {
            spdlog::info("applyImportThumbnailKickoff: dedup hit but prior build for provisionalKey={} is Broken -- "
                         "retrying under uuid={} source={}",
                key.toStdString(), sliceUuid.toStdString(), sourcePath.toStdString());
            m_provisionalBuildKeys.insert(key, sliceUuid);
        } else {
            buildKey = prior.value();
            start = false;
            spdlog::info("applyImportThumbnailKickoff: dedup hit, uuid={} joins existing build provisionalKey={} "
                         "source={}",
                sliceUuid.toStdString(), key.toStdString(), sourcePath.toStdString());
        }
    }
    m_provisionalBuildMembers[buildKey].append(sliceUuid);
    setPendingAssetHash(sliceUuid, buildKey);
    if (start) {
        spdlog::info("applyImportThumbnailKickoff: Atlas build kicked off from SOURCE path (mode=Sparse): "
                     "provisionalKey={}, source={}, timelineStartUs={}",
            key.toStdString(), sourcePath.toStdString(), timelineStartUs);
        atlas->ensureBuilt(buildKey, sourcePath, atlasDir(), ThumbnailAtlasBuilder::Sparse, durationUs, timelineStartUs,
            rotationSteps);
    }
}

QString ImportController::pendingBuildKeyOf(const QString& sliceUuid) const
{
    for (auto it = m_provisionalBuildMembers.constBegin(); it != m_provisionalBuildMembers.constEnd(); ++it)
        if (it.value().contains(sliceUuid))
            return it.key();
    return {};
}

void ImportController::rekeyWhenAtlasReady(const ImportResult& r, const QString& mediaKey)
{
    ThumbnailAtlasRegistry* atlas = m_session->atlasRegistry();
    if (!atlas || mediaKey.isEmpty())
        return;
    const QString k = pendingBuildKeyOf(r.placeholderUuid);
    if (k.isEmpty())
        return;
    if (k == mediaKey || atlas->stateFor(k) == ThumbnailAtlasRegistry::Ready) {
        rekeyProvisionalBuild(k, mediaKey);
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        atlas, &ThumbnailAtlasRegistry::atlasReady, this, [this, atlas, connection, k, mediaKey](const QString& key) {
            if (key != k)
                return;
            disconnect(*connection);
            (void)atlas;
            rekeyProvisionalBuild(k, mediaKey);
        });
}

void ImportController::rekeyProvisionalBuild(const QString& oldKey, const QString& newKey)
{
    ThumbnailAtlasRegistry* atlas = m_session->atlasRegistry();
    if (atlas && oldKey != newKey && atlas->stateFor(oldKey) == ThumbnailAtlasRegistry::Ready)
        atlas->rekey(oldKey, newKey, atlasDir());
    const QStringList members = m_provisionalBuildMembers.take(oldKey);
    ImportProgressTracker* tracker = m_session->importProgressTracker();
    for (const QString& uuid : members) {
        clearPendingAssetHash(uuid);
        if (tracker)
            tracker->markThumbnailReady(uuid);
    }
    for (auto it = m_provisionalBuildKeys.begin(); it != m_provisionalBuildKeys.end();)
        it = it.value() == oldKey ? m_provisionalBuildKeys.erase(it) : std::next(it);
}

QString ImportController::forgetPendingSlice(const QString& sliceUuid)
{
    const QString k = pendingBuildKeyOf(sliceUuid);
    if (k.isEmpty())
        return {};
    QStringList& members = m_provisionalBuildMembers[k];
    members.removeAll(sliceUuid);
    clearPendingAssetHash(sliceUuid);
    if (ImportProgressTracker* tracker = m_session->importProgressTracker())
        tracker->markThumbnailReady(sliceUuid);
    if (!members.isEmpty())
        return {};
    m_provisionalBuildMembers.remove(k);
    for (auto it = m_provisionalBuildKeys.begin(); it != m_provisionalBuildKeys.end();)
        it = it.value() == k ? m_provisionalBuildKeys.erase(it) : std::next(it);
    return k;
}

void ImportController::setPendingAssetHash(const QString& sliceUuid, const QString& key)
{
    m_pendingAssetHashes.insert(sliceUuid, key);
    emit m_session->pendingAssetHashChanged(sliceUuid);
}

void ImportController::clearPendingAssetHash(const QString& sliceUuid)
{
    if (m_pendingAssetHashes.remove(sliceUuid) > 0)
        emit m_session->pendingAssetHashChanged(sliceUuid);
}

QString ImportController::pendingAssetHash(const QString& sliceUuid) const
{
    return m_pendingAssetHashes.value(sliceUuid);
}

} // namespace kx
