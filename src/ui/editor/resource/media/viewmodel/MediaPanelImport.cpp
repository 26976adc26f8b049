// Imports into the media library and hand-off of library assets to the timeline.
#include "ui/editor/resource/LibrarySessionPort.h"
#include "ui/editor/resource/media/data/DurationProbe.h"
#include "ui/editor/resource/media/data/MediaExtensions.h"
#include "ui/editor/resource/media/viewmodel/MediaPanelGate.h"
#include "utils/Paths.h"

#include <QDateTime>
#include <QThreadPool>
#include <QUrl>

#include <spdlog/spdlog.h>

#include <cctype>

namespace fs = std::filesystem;

namespace kx::media {

namespace {

// The extension of a path's file name as the file-system path rules define it ("" for none),
// lower-cased byte by byte.
std::string fileNameExtension(const QString& path)
{
    const fs::path name = toFsPath(path).filename();
    std::string ext = pathToUtf8(name.extension());
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

bool MediaPanelViewModel::isAudioOnlyPath(const QString& path) const
{
    return isAudioOnlyExtension(fileNameExtension(path));
}

QStringList MediaPanelViewModel::importNameFilters() const
{
    return { QStringLiteral("Video & Image Files (*.mp4 *.mov *.m4v *.avi *.mkv *.webm *.wmv *.flv *.gif *.mpg "
                            "*.mpeg *.f4v *.rmvb *.m2v *.vob *.mts *.m2ts *.m2t *.ts *.mxf *.jpg *.jpeg *.jfif *.png "
                            "*.bmp *.webp *.heic *.heif *.tiff *.tif *.avif *.jxl *.ico *.psd *.cr2 *.cr3 *.arw "
                            "*.nef *.raf *.rw2 *.dng)") };
}

DurationProbe MediaPanelViewModel::makeProbeFn() const
{
    return readerDurationProbe();
}

void MediaPanelViewModel::importToSelectedFolder(const QStringList& paths)
{
    const bool favorite = m_currentNodeId == kFavoriteFolderId;
    importPathsToFolder(favorite ? std::string(kFavoriteFolderId) : m_currentNodeId, paths, favorite, true);
}

void MediaPanelViewModel::importToFolder(const QString& folderId, const QStringList& paths)
{
    importPathsToFolder(folderId.toStdString(), paths, false, true);
}

void MediaPanelViewModel::importToNode(const QString& nodeId, const QStringList& paths)
{
    const std::string node = nodeId.toStdString();
    const bool favorite = node == kFavoriteFolderId;
    importPathsToFolder(node, paths, favorite, true);
}

void MediaPanelViewModel::importAsFavorites(const QStringList& paths)
{
    importPathsToFolder(kFavoriteFolderId, paths, true, true);
}

void MediaPanelViewModel::importVideoFilesFromAudio(const QStringList& paths)
{
    const bool toFavorites = favoriteActive() || readOnlyActive();
    importPathsToFolder(toFavorites ? std::string(kFavoriteFolderId) : m_currentNodeId, paths, toFavorites, false);
}

bool MediaPanelViewModel::importPathsToFolder(
    const std::string& folderId, const QStringList& paths, bool favorite, bool progress)
{
    if (paths.isEmpty())
        return false;
    if (!m_store.findFolder(folderId)) {
        spdlog::error("MediaPanelViewModel::importPathsToFolder: folder not found, dropping {} path(s): {}",
            paths.size(), folderId);
        return false;
    }
    DurationProbe probe = makeProbeFn();
    const std::int64_t baseMs = QDateTime::currentMSecsSinceEpoch();
    const fs::path mediaDir = m_libraryRoot / utf8ToPath(folderId);
    if (progress && m_session && m_session->hasImportProgress())
        m_session->beginImportBatch(static_cast<int>(paths.size()));
    if (m_pendingImportCount == 0)
        m_importedSinceIdle = false;
    m_pendingImportCount += static_cast<int>(paths.size());
    QThreadPool::globalInstance()->start([gate = m_gate, folderId, paths, mediaDir, probe = std::move(probe), baseMs,
                                             favorite, progress] {
        for (qsizetype i = 0; i < paths.size(); ++i) {
            ImportResult result;
            result.folderId = folderId;
            result.prepared = MediaLibraryStore::prepareImport(mediaDir, toFsPath(paths[i]), probe, {});
            result.sourcePath = paths[i];
            result.addedAtMs = baseMs + i;
            result.favorite = favorite;
            result.progress = progress;
            gate->post([result = std::move(result)](MediaPanelViewModel& vm) { vm.applyPreparedImport(result); });
        }
    });
    return true;
}

void MediaPanelViewModel::applyPreparedImport(const ImportResult& result)
{
    const bool report = result.progress && m_session;
    if (result.prepared) {
        if (const std::optional<MediaAsset> committed
            = m_store.commitPreparedImport(result.folderId, *result.prepared, result.addedAtMs)) {
            if (result.favorite)
                m_store.setFavorite(committed->uniqueId, true);
            m_importedSinceIdle = true;
        }
        if (report)
            m_session->markImportItemDone(result.sourcePath);
    } else if (report) {
        m_session->markImportItemFailed(result.sourcePath);
    }
    --m_pendingImportCount;
    if (m_pendingImportCount > 0 || !m_importedSinceIdle)
        return;
    if (result.folderId == m_currentNodeId || (result.favorite && favoriteActive()))
        rebuildList();
}

void MediaPanelViewModel::addToTimeline(const QString& uniqueId)
{
    if (!m_session)
        return;
    const MediaAsset* asset = findAsset(uniqueId.toStdString());
    if (!asset) {
        spdlog::warn("MediaPanelViewModel::addToTimeline: asset not found: {}", uniqueId.toStdString());
        return;
    }
    const qint64 insertionMs = m_session->proInsertionMsAtPlayhead();
    const QString path = toQString(asset->filePath);
    if (asset->type == MediaType::Video)
        m_session->addVideoSlice(path, insertionMs);
    else
        m_session->addPhotoSliceToTrack(path, QString(), insertionMs);
}

QString MediaPanelViewModel::assetFileUrl(const QString& uniqueId) const
{
    const MediaAsset* asset = findAsset(uniqueId.toStdString());
    if (!asset)
        return {};
    return QUrl::fromLocalFile(toQString(asset->filePath)).toString();
}

QStringList MediaPanelViewModel::assetFileUrls(const QStringList& uniqueIds) const
{
    QStringList urls;
    for (const QString& id : uniqueIds) {
        const QString url = assetFileUrl(id);
        if (!url.isEmpty())
            urls.push_back(url);
    }
    return urls;
}

} // namespace kx::media
