// The user's albums of the audio panel: first-run albums, creation, renaming, deletion, removal of
// entries, and imports into albums (chosen, selected, or routed by duration).
#include "core/audio/AudioFilePlayer.h"
#include "core/thumbnails/MediaPathRules.h"
#include "ui/editor/resource/audio/viewmodel/AudioPanelGate.h"
#include "utils/Paths.h"
#include "utils/i18n/I18nManager.h"

#include <QDesktopServices>
#include <QPointer>
#include <QSettings>
#include <QThreadPool>
#include <QUrl>

#include <spdlog/spdlog.h>


namespace fs = std::filesystem;

namespace kx::audio {

namespace {

QString qtext(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString trKey(const char* key, const char* english)
{
    return I18nManager::instance().tr(QString::fromLatin1(key), QString::fromLatin1(english));
}

std::optional<AudioBranch> albumBranchOf(std::string_view headerId)
{
    if (headerId == "yourmusic")
        return AudioBranch::YourMusic;
    if (headerId == "yoursoundfx")
        return AudioBranch::YourSoundFx;
    return std::nullopt;
}

} // namespace

QString AudioPanelViewModel::audioFileFilter()
{
    return QStringLiteral("Audio Files (*.mp3 *.wav *.aac *.flac *.ogg *.m4a *.caf *.aiff *.aif *.wma *.ac3 *.opus "
                          "*.spx *.wmv *.mp4 *.mov *.m4v *.avi *.mkv *.webm *.flv *.mpg *.mpeg *.f4v *.rmvb *.m2v "
                          "*.vob *.mts *.m2ts *.m2t *.ts *.mxf)");
}

QStringList AudioPanelViewModel::importNameFilters() const
{
    return { audioFileFilter() };
}

void AudioPanelViewModel::ensureDefaultFolders()
{
    QSettings settings;
    if (settings.value(QString::fromLatin1(kDefaultFoldersKey), 0).toInt() != 0)
        return;
    const struct {
        AudioBranch branch;
        const char* key;
        const char* english;
    } defaults[] = {
        { AudioBranch::YourMusic, "audio.folder.default_extracted", "Extracted from Video" },
        { AudioBranch::YourMusic, "audio.folder.default_my_music", "My Music" },
        { AudioBranch::YourSoundFx, "audio.folder.default_extracted", "Extracted from Video" },
        { AudioBranch::YourSoundFx, "audio.folder.default_my_effect", "My Effect" },
    };
    for (const auto& d : defaults) {
        if (m_store.createFolder(d.branch, trKey(d.key, d.english).toStdString()).empty())
            return;
    }
    settings.setValue(QString::fromLatin1(kDefaultFoldersKey), 1);
}

const AudioFolder* AudioPanelViewModel::findFolderByName(
    const QString& name, AudioBranch branch, const std::string& skipId) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return nullptr;
    const auto& albums = branch == AudioBranch::YourSoundFx ? m_store.yourSoundFx() : m_store.yourMusic();
    for (const AudioFolder& album : albums) {
        if (album.folderId == skipId)
            continue;
        if (qtext(album.displayName).compare(trimmed, Qt::CaseInsensitive) == 0)
            return &album;
    }
    return nullptr;
}

std::string AudioPanelViewModel::findOrCreateFolder(AudioBranch branch, const QString& name)
{
    if (const AudioFolder* existing = findFolderByName(name, branch, {}))
        return existing->folderId;
    return m_store.createFolder(branch, name.trimmed().toStdString());
}

void AudioPanelViewModel::createAlbum(const QString& branchNodeId, const QString& name)
{
    const std::string header = branchNodeId.toStdString();
    const std::optional<AudioBranch> branch = albumBranchOf(header);
    if (!branch) {
        spdlog::error("AudioPanelViewModel::createAlbum: '{}' is not a user-album branch", header);
        return;
    }
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    if (findFolderByName(trimmed, *branch, {})) {
        emit nameConflict();
        return;
    }
    std::string id = m_store.createFolder(*branch, trimmed.toStdString());
    if (id.empty())
        return;
    m_expanded[header] = true;
    m_selectedNodeId = std::move(id);
    persistSelectedNode();
    rebuildNav();
    rebuildList();
    emit selectionChanged();
}

void AudioPanelViewModel::createFolderInSelectedBranch(const QString& name)
{
    std::optional<AudioBranch> branch = albumBranchOf(m_selectedNodeId);
    if (!branch) {
        if (const AudioFolder* album = findCustomFolder(m_selectedNodeId))
            branch = album->branch;
    }
    if (!branch) {
        spdlog::error("AudioPanelViewModel::createFolderInSelectedBranch: not a custom branch");
        return;
    }
    m_store.createFolder(*branch, name.toStdString());
    rebuildNav();
}

void AudioPanelViewModel::renameFolder(const QString& folderId, const QString& newName)
{
    const QString trimmed = newName.trimmed();
    if (trimmed.isEmpty())
        return;
    const std::string id = folderId.toStdString();
    const AudioFolder* album = findCustomFolder(id);
    if (!album)
        return;
    if (trimmed == qtext(album->displayName))
        return;
    if (findFolderByName(trimmed, album->branch, id)) {
        emit nameConflict();
        return;
    }
    if (m_store.renameFolder(id, trimmed.toStdString()))
        rebuildNav();
}

void AudioPanelViewModel::deleteFolder(const QString& folderId)
{
    const std::string id = folderId.toStdString();
    if (!m_store.deleteFolder(id))
        return;
    if (id == m_selectedNodeId) {
        m_selectedNodeId = "favorites";
        persistSelectedNode();
        rebuildList();
        emit selectionChanged();
    }
    rebuildNav();
}

void AudioPanelViewModel::removeAsset(const QString& uniqueId)
{
    const std::string id = uniqueId.toStdString();
    const AudioAsset* asset = findAsset(id);
    if (!asset || !asset->removable) {
        spdlog::warn("AudioPanelViewModel::removeAsset: not a removable asset: {}", id);
        return;
    }
    const std::string folderId = asset->folderId; // the store frees the record
    if (!m_store.removeAsset(folderId, id))
        return;
    m_favorites.setFavorite(id, false);
    if (uniqueId == m_playingId) {
        if (m_player)
            m_player->stop();
        m_playingId.clear();
        m_playingName.clear();
        m_listModel->setSelectedId(QString());
        emit playerChanged();
    }
    rebuildList();
}

void AudioPanelViewModel::showFolderInExplorer(const QString& folderId)
{
    const AudioFolder* album = findCustomFolder(folderId.toStdString());
    if (!album)
        return;
    fs::path dir;
    if (!album->assets.empty()) {
        dir = album->assets.front().filePath.parent_path();
    } else {
        dir = m_libraryRoot / (album->branch == AudioBranch::YourSoundFx ? "sfx" : "music")
            / utf8ToPath(album->folderId);
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            spdlog::warn("showFolderInExplorer: cannot create dir {}: {}", pathToUtf8(dir), ec.message());
            return;
        }
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(toQString(dir)));
}

// ---- Imports ----

void AudioPanelViewModel::importToSelectedFolder(const QStringList& paths)
{
    if (!isBranchNodeId(m_selectedNodeId) && findCustomFolder(m_selectedNodeId)) {
        importPathsToFolder(m_selectedNodeId, paths);
        return;
    }
    spdlog::error("AudioPanelViewModel::importToSelectedFolder: no custom folder selected");
}

void AudioPanelViewModel::importToNode(const QString& nodeId, const QStringList& paths)
{
    const std::string id = nodeId.toStdString();
    if (!paths.isEmpty() && findCustomFolder(id))
        importPathsToFolder(id, paths);
}

void AudioPanelViewModel::importPathsToFolder(const std::string& folderId, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    fs::path mediaDir;
    AudioKind kind = AudioKind::Music;
    if (!m_store.resolveImportTarget(folderId, mediaDir, kind)) {
        spdlog::error("AudioPanelViewModel::importPathsToFolder: folder not found, dropping {} path(s): {}",
            paths.size(), folderId);
        return;
    }
    media::DurationProbe probe = makeProbeFn();
    if (m_session && m_session->hasImportProgress())
        m_session->beginImportBatch(static_cast<int>(paths.size()));
    if (m_pendingImportCount == 0)
        m_importedSinceIdle = false;
    m_pendingImportCount += static_cast<int>(paths.size());
    QStringList videos;
    for (const QString& path : paths) {
        if (isVideoPath(path))
            videos.push_back(path);
    }
    if (!videos.isEmpty())
        emit videoFilesImported(videos);
    QThreadPool::globalInstance()->start(
        [gate = m_gate, folderId, paths, mediaDir, kind, probe = std::move(probe)] {
            for (const QString& path : paths) {
                ImportResult result;
                result.folderId = folderId;
                result.prepared = AudioLibraryStore::prepareImport(mediaDir, kind, toFsPath(path), probe);
                result.sourcePath = path;
                gate->post([result = std::move(result)](AudioPanelViewModel& vm) { vm.applyPreparedImport(result); });
            }
        });
}

void AudioPanelViewModel::applyPreparedImport(const ImportResult& result)
{
    if (result.prepared) {
        if (m_store.commitPreparedImport(result.folderId, *result.prepared))
            m_importedSinceIdle = true;
        if (m_session)
            m_session->markImportItemDone(result.sourcePath);
    } else if (m_session) {
        m_session->markImportItemFailed(result.sourcePath);
    }
    --m_pendingImportCount;
    if (m_pendingImportCount >= 1 || !m_importedSinceIdle)
        return;
    rebuildNav();
    if (result.folderId == m_selectedNodeId)
        rebuildList();
}

void AudioPanelViewModel::importAutoRoutedByDuration(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    ++m_pendingRoutingCount;
    // The probes open every file: they run on the pool, and the routing comes back to the GUI
    // thread with the durations in the dropped order.
    QThreadPool::globalInstance()->start([gate = m_gate, paths, probe = makeProbeFn()] {
        std::vector<std::int64_t> durations;
        durations.reserve(static_cast<std::size_t>(paths.size()));
        for (const QString& path : paths)
            durations.push_back(probe ? probe(toFsPath(path)) : 0);
        gate->post([paths, durations = std::move(durations)](
                       AudioPanelViewModel& vm) { vm.routeByDuration(paths, durations); });
    });
}

void AudioPanelViewModel::routeByDuration(const QStringList& paths, const std::vector<std::int64_t>& durations)
{
    --m_pendingRoutingCount;
    const QString albumName = trKey("audio.folder.new", "New Album");
    QStringList sounds;
    QStringList music;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (isSoundEffectDuration(durations[static_cast<std::size_t>(i)]))
            sounds.push_back(paths[i]);
        else
            music.push_back(paths[i]);
    }
    std::string soundAlbum;
    std::string musicAlbum;
    if (!sounds.isEmpty()) {
        soundAlbum = findOrCreateFolder(AudioBranch::YourSoundFx, albumName);
        if (!soundAlbum.empty())
            importPathsToFolder(soundAlbum, sounds);
    }
    if (!music.isEmpty()) {
        musicAlbum = findOrCreateFolder(AudioBranch::YourMusic, albumName);
        if (!musicAlbum.empty())
            importPathsToFolder(musicAlbum, music);
    }
    if (!soundAlbum.empty() && musicAlbum.empty()) {
        m_expanded["yoursoundfx"] = true;
        m_selectedNodeId = soundAlbum;
        persistSelectedNode();
    } else if (soundAlbum.empty() && !musicAlbum.empty()) {
        m_expanded["yourmusic"] = true;
        m_selectedNodeId = musicAlbum;
        persistSelectedNode();
    } else if (!soundAlbum.empty() && !musicAlbum.empty()) {
        m_expanded["yoursoundfx"] = true;
        m_expanded["yourmusic"] = true;
    }
    rebuildNav();
    rebuildList();
    emit selectionChanged();
}

} // namespace kx::audio
