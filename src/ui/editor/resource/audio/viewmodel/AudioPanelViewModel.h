#pragma once
// The Audio tab of the resource panel: a side navigation of five branches (favourites, the music
// service's packs, the built-in sound effects, the user's music and sound-effect albums), a track
// list for the selected node with a search, a name order and, for favourites, a kind filter; album
// management and imports (copies and probes off the GUI thread); a preview of the picked track in
// the shared single-file player and the hand-off of tracks to the timeline.
//
// GUI thread only. Import workers run on the application's pool and report back through queued
// calls that are dropped once the view model is gone.
#include "ui/editor/resource/LibrarySessionPort.h"
#include "ui/editor/resource/ResultGate.h"
#include "ui/editor/resource/audio/data/AudioLibraryStore.h"
#include "ui/editor/resource/audio/data/FavoritesStore.h"
#include "ui/editor/resource/audio/viewmodel/AudioListModel.h"
#include "ui/editor/resource/audio/viewmodel/AudioNavModel.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kx {
class AudioFilePlayer;
class CloudMusicClient;
class EditorSession;
struct CloudMusicPack;
struct CloudMusicTrack;
} // namespace kx

namespace kx::audio {

// "<application-local data>/custom/library/audio", or "" when that location is unknown.
std::filesystem::path customLibraryRoot();

// Seams for tests; an unset member takes the program's own behaviour.
struct AudioPanelOptions {
    // Folder of the built-in sound-effect catalogue (default: the installed "SoundEffects").
    std::optional<std::filesystem::path> soundEffectsDir;
    // Duration probe for loads and imports (default: a media reader per call).
    media::DurationProbe probe;
    // Builds the music service's client with the given parent (default: the product's client).
    std::function<CloudMusicClient*(QObject* parent)> makeCloudClient;
    // Folder of the music caches (default: "<cache>/kx/library/audio/music").
    std::optional<std::filesystem::path> musicCacheDir;
    // Seconds since the epoch (default: the system clock).
    std::function<std::int64_t()> nowSeconds;
};

// A pack's cached list is used for less than this many seconds.
inline constexpr std::int64_t kMusicListMaxAgeSeconds = 86'399;

class AudioPanelViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(kx::audio::AudioNavModel* navModel READ navModel CONSTANT)
    Q_PROPERTY(kx::audio::AudioListModel* listModel READ listModel CONSTANT)
    Q_PROPERTY(QString selectedNodeId READ selectedNodeId NOTIFY selectionChanged)
    Q_PROPERTY(int favoritesFilter READ favoritesFilter WRITE setFavoritesFilter NOTIFY favoritesFilterChanged)
    Q_PROPERTY(bool sortAscending READ sortAscending NOTIFY sortAscendingChanged)
    Q_PROPERTY(bool importVisible READ importVisible NOTIFY selectionChanged)
    Q_PROPERTY(bool favoritesActive READ favoritesActive NOTIFY selectionChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY listChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playerChanged)
    Q_PROPERTY(QString playingId READ playingId NOTIFY playerChanged)
    Q_PROPERTY(QString playingName READ playingName NOTIFY playerChanged)
    Q_PROPERTY(bool playingFavorite READ playingFavorite NOTIFY playerChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY playerChanged)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionChanged)

public:
    static constexpr const char* kLastNodeKey = "library/audio/lastSelectedNodeId";
    static constexpr const char* kFavoritesFilterKey = "library/audio/favoritesFilter";
    static constexpr const char* kSortAscendingKey = "library/audio/sortAscending";
    static constexpr const char* kDefaultFoldersKey = "library/audio/defaultFoldersInitialized";

    AudioPanelViewModel(EditorSession* session, AudioFilePlayer* player, QObject* parent = nullptr);
    AudioPanelViewModel(std::unique_ptr<LibrarySessionPort> session, AudioFilePlayer* player,
        AudioPanelOptions options, QObject* parent = nullptr);
    ~AudioPanelViewModel() override;

    AudioNavModel* navModel() const { return m_navModel; }
    AudioListModel* listModel() const { return m_listModel; }
    QString selectedNodeId() const { return QString::fromStdString(m_selectedNodeId); }
    int favoritesFilter() const { return m_favoritesFilter; }
    void setFavoritesFilter(int value);
    bool sortAscending() const { return m_sortAscending; }
    bool importVisible() const;
    bool favoritesActive() const { return m_selectedNodeId == "favorites"; }
    QString emptyText() const;
    bool playing() const;
    QString playingId() const { return m_playingId; }
    QString playingName() const { return m_playingName; }
    bool playingFavorite() const;
    qint64 durationMs() const;
    qint64 positionMs() const;

    Q_INVOKABLE void selectNode(const QString& nodeId);
    Q_INVOKABLE void toggleExpand(const QString& nodeId);
    Q_INVOKABLE void setSearchText(const QString& text);
    Q_INVOKABLE void selectRow(const QString& uniqueId);
    Q_INVOKABLE void toggleFavorite(const QString& uniqueId);
    Q_INVOKABLE void toggleSortDirection();
    Q_INVOKABLE void addToTimeline(const QString& uniqueId);
    Q_INVOKABLE QString assetFileUrl(const QString& uniqueId) const;
    Q_INVOKABLE QString coverIconForName(const QString& name) const;
    Q_INVOKABLE void copyToClipboard(const QString& text);
    Q_INVOKABLE QStringList importNameFilters() const;
    Q_INVOKABLE void importToSelectedFolder(const QStringList& paths);
    Q_INVOKABLE void importToNode(const QString& nodeId, const QStringList& paths);
    Q_INVOKABLE void importAutoRoutedByDuration(const QStringList& paths);
    Q_INVOKABLE void createFolderInSelectedBranch(const QString& name);
    Q_INVOKABLE void createAlbum(const QString& branchNodeId, const QString& name);
    Q_INVOKABLE void renameFolder(const QString& folderId, const QString& newName);
    Q_INVOKABLE void deleteFolder(const QString& folderId);
    Q_INVOKABLE void removeAsset(const QString& uniqueId);
    Q_INVOKABLE void showFolderInExplorer(const QString& folderId);
    Q_INVOKABLE void playerPlayPause();
    Q_INVOKABLE void playerSeekMs(qint64 ms);
    Q_INVOKABLE void playerClose();

    // Brings the music service's packs up to date; called whenever the Audio tab is made current.
    void refreshMusicListIfNeeded();

    // State the tests and the benchmark read.
    const AudioLibraryStore& store() const { return m_store; }
    const FavoritesStore& favorites() const { return m_favorites; }
    const std::vector<AudioFolder>& soundEffectFolders() const { return m_soundFxFolders; }
    const std::vector<AudioFolder>& musicPacks() const { return m_musicPacks; }
    int pendingImportCount() const { return m_pendingImportCount; }
    // Drops routed by duration whose probes have not come back yet.
    int pendingRoutingCount() const { return m_pendingRoutingCount; }
    int musicRefreshCount() const { return m_musicRefreshCount; }
    const AudioAsset* findAsset(const std::string& uniqueId) const;
    const AudioFolder* findCustomFolder(const std::string& folderId) const;
    static bool isBranchNodeId(std::string_view nodeId);
    // "<file-name filter> (*.mp3 ...)": the editor's filter for music files.
    static QString audioFileFilter();
    const std::filesystem::path& musicCacheDir() const { return m_musicCacheDir; }
    std::filesystem::path musicListCachePath() const;
    std::filesystem::path musicPackCachePath(const std::string& packId) const;
    CloudMusicClient* cloudClient() const { return m_client; }

public slots:
    void onTrackDownloadProgress(const QString& trackId, int percent);
    void onTrackDownloadFinished(const QString& trackId, bool ok, const QString& error);

signals:
    void selectionChanged();
    void listChanged();
    void favoritesFilterChanged();
    void sortAscendingChanged();
    void playerChanged();
    void positionChanged();
    void textCopied();
    void nameConflict();
    void videoFilesImported(const QStringList& paths);

private:
    struct ImportResult;
    using ResultGate = ::kx::ResultGate<AudioPanelViewModel>;

    void init();
    void restoreSelectedNode();
    void persistSelectedNode();
    void rebuildNav();
    void rebuildList();
    media::DurationProbe makeProbeFn() const;
    void ensureDefaultFolders();
    void importPathsToFolder(const std::string& folderId, const QStringList& paths);
    void applyPreparedImport(const ImportResult& result);
    void routeByDuration(const QStringList& paths, const std::vector<std::int64_t>& durations);
    const AudioFolder* findFolderByName(const QString& name, AudioBranch branch, const std::string& skipId) const;
    std::string findOrCreateFolder(AudioBranch branch, const QString& name);
    bool isExpanded(const std::string& nodeId) const;
    std::int64_t now() const;
    void fetchPackTracks(const std::string& folderId);
    void fetchPackTracksNow(const std::string& folderId, const std::string& packId);
    void applyPackTracks(AudioFolder& folder, const std::vector<CloudMusicTrack>& tracks);
    void onPackList(std::vector<CloudMusicPack> packs, bool ok);
    bool startDownloadIfMissing(const AudioAsset& asset);
    // Music packs, sound-effect folders, your-music albums, your-sound-effects albums.
    std::array<const std::vector<AudioFolder>*, 4> allFolderLists() const;

    std::unique_ptr<LibrarySessionPort> m_session;
    AudioFilePlayer* m_player = nullptr;
    AudioPanelOptions m_options;
    AudioNavModel* m_navModel = nullptr;
    AudioListModel* m_listModel = nullptr;
    std::filesystem::path m_libraryRoot;
    AudioLibraryStore m_store;
    FavoritesStore m_favorites;
    std::filesystem::path m_soundFxDir;
    std::vector<AudioFolder> m_soundFxFolders;
    std::filesystem::path m_musicCacheDir;
    CloudMusicClient* m_client = nullptr;
    std::vector<AudioFolder> m_musicPacks;
    std::unordered_set<std::string> m_packFetches;
    bool m_packListFetchInFlight = false;
    QSet<QString> m_downloads;
    std::shared_ptr<ResultGate> m_gate;
    std::string m_selectedNodeId;
    std::string m_searchText;
    int m_favoritesFilter = 0;
    bool m_sortAscending = true;
    std::unordered_map<std::string, bool> m_expanded;
    QString m_playingId;
    QString m_playingName;
    int m_pendingImportCount = 0;
    bool m_importedSinceIdle = false;
    int m_musicRefreshCount = 0;
    int m_pendingRoutingCount = 0;
};

} // namespace kx::audio
