#pragma once
// The Media tab of the resource panel: the Favorite view, the read-only Default library and the
// user's libraries in a side navigation; a grid of the selected node's photos and videos with a
// type filter, a search and an oldest/newest order; Shift and Ctrl multi-selection; library
// management, favourites and removal; covers made off the GUI thread; hover and expanded previews;
// imports with progress and insertion at the playhead.
//
// GUI thread only. Background work (covers on the view model's own two-thread pool, imports on the
// application's pool) touches only its own copies and comes back through queued calls that are
// dropped once the view model is gone.
#include "ui/editor/resource/LibrarySessionPort.h"
#include "ui/editor/resource/ResultGate.h"
#include "ui/editor/resource/media/data/MediaLibraryStore.h"
#include "ui/editor/resource/media/viewmodel/MediaGridModel.h"
#include "ui/editor/resource/media/viewmodel/MediaNavModel.h"

#include <QImage>
#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace kx::media {

// "<application-local data>/custom/library/media", or "" when that location is unknown.
std::filesystem::path customLibraryRoot();

// Seams for tests; every empty member takes the program's own behaviour.
struct MediaPanelOptions {
    // Finds an installed built-in asset (folder "Photo" for the colour blocks); "" when missing.
    std::function<QString(const QString& folder, const QString& file)> builtinLookup;
    // Decodes a cover fitted into w x h: the first frame of a video, else the still image. Runs on
    // a pool thread.
    std::function<QImage(const QString& path, bool video, int w, int h)> thumbDecoder;
};

class MediaPanelViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(kx::media::MediaNavModel* navModel READ navModel CONSTANT)
    Q_PROPERTY(kx::media::MediaGridModel* gridModel READ gridModel CONSTANT)
    Q_PROPERTY(QString selectedNodeId READ selectedNodeId NOTIFY selectionChanged)
    Q_PROPERTY(int typeFilter READ typeFilter WRITE setTypeFilter NOTIFY typeFilterChanged)
    Q_PROPERTY(bool sortAscending READ sortAscending NOTIFY sortAscendingChanged)
    Q_PROPERTY(bool importVisible READ importVisible NOTIFY selectionChanged)
    Q_PROPERTY(bool favoriteActive READ favoriteActive NOTIFY selectionChanged)
    Q_PROPERTY(bool readOnlyActive READ readOnlyActive NOTIFY selectionChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY listChanged)

public:
    static constexpr int kThumbBox = 240;
    static constexpr const char* kLastNodeKey = "library/media/lastSelectedNodeId";
    static constexpr const char* kDefaultInitializedKey = "library/media/defaultFolderInitialized";

    // `session` may be null: session-dependent actions are then skipped.
    explicit MediaPanelViewModel(EditorSession* session, QObject* parent = nullptr);
    MediaPanelViewModel(std::unique_ptr<LibrarySessionPort> session, MediaPanelOptions options, QObject* parent = nullptr);
    ~MediaPanelViewModel() override;

    MediaNavModel* navModel() const { return m_navModel; }
    MediaGridModel* gridModel() const { return m_gridModel; }
    QString selectedNodeId() const { return QString::fromStdString(m_currentNodeId); }
    int typeFilter() const { return m_typeFilter; }
    void setTypeFilter(int filter);
    bool sortAscending() const { return m_sortAscending; }
    bool importVisible() const { return !readOnlyActive(); }
    bool favoriteActive() const { return m_currentNodeId == kFavoriteFolderId; }
    bool readOnlyActive() const;
    QString emptyText() const;

    Q_INVOKABLE bool libraryNameExists(const QString& name) const;
    Q_INVOKABLE bool isAudioOnlyPath(const QString& path) const;
    Q_INVOKABLE QStringList importNameFilters() const;
    Q_INVOKABLE void selectNode(const QString& nodeId);
    Q_INVOKABLE void setSearchText(const QString& text);
    Q_INVOKABLE void toggleSortDirection();
    Q_INVOKABLE void selectRow(const QString& uniqueId);
    Q_INVOKABLE void handleTileClicked(int index, const QString& uniqueId, int modifiers);
    Q_INVOKABLE void setMultiSelection(const QStringList& orderedIds);
    Q_INVOKABLE void clearMultiSelection();
    Q_INVOKABLE void updateHoverPreview(const QString& uniqueId, double xFrac);
    Q_INVOKABLE void clearHoverPreview();
    Q_INVOKABLE void toggleFavorite(const QString& uniqueId);
    Q_INVOKABLE void addToTimeline(const QString& uniqueId);
    Q_INVOKABLE void removeAsset(const QString& uniqueId);
    Q_INVOKABLE void removeAssets(const QStringList& uniqueIds);
    Q_INVOKABLE void importToSelectedFolder(const QStringList& paths);
    Q_INVOKABLE void importToFolder(const QString& folderId, const QStringList& paths);
    Q_INVOKABLE void importToNode(const QString& nodeId, const QStringList& paths);
    Q_INVOKABLE void createLibrary(const QString& name);
    Q_INVOKABLE void renameFolder(const QString& folderId, const QString& newName);
    Q_INVOKABLE void deleteFolder(const QString& folderId);
    Q_INVOKABLE void showFolderInExplorer(const QString& folderId);
    Q_INVOKABLE QString assetFileUrl(const QString& uniqueId) const;
    Q_INVOKABLE QStringList assetFileUrls(const QStringList& uniqueIds) const;
    Q_INVOKABLE void openExpandPreview(const QString& uniqueId);

    // Imports `paths` into `folderId`; true when a batch was started.
    bool importPathsToFolder(const std::string& folderId, const QStringList& paths, bool favorite, bool progress);
    void importAsFavorites(const QStringList& paths);
    DurationProbe makeProbeFn() const;

    // State the tests and the benchmark read.
    const MediaLibraryStore& store() const { return m_store; }
    const std::filesystem::path& libraryRoot() const { return m_libraryRoot; }
    const std::filesystem::path& thumbsDir() const { return m_thumbsDir; }
    int anchorIndex() const { return m_anchorIndex; }
    int thumbGeneration() const { return m_thumbGeneration; }
    std::size_t pendingThumbCount() const { return m_pendingThumbs.size(); }
    int pendingImportCount() const { return m_pendingImportCount; }
    QThreadPool& thumbnailPool() { return m_thumbPool; }

    // Completion of a cover job, on the GUI thread: the store learns the cover; the grid row too
    // when the job belongs to the current list.
    void onThumbReady(int generation, const std::string& uniqueId, const std::filesystem::path& thumbPath);

public slots:
    // Video files dropped on the audio panel.
    void importVideoFilesFromAudio(const QStringList& paths);

signals:
    void selectionChanged();
    void listChanged();
    void typeFilterChanged();
    void sortAscendingChanged();
    void nameConflict();
    void expandPreviewRequested();

private:
    struct ImportResult;
    using ResultGate = ::kx::ResultGate<MediaPanelViewModel>;

    void construct();
    void ensureBuiltinColorBlocks();
    void ensureDefaultLibrary();
    void restoreSelectedNode();
    void persistSelectedNode();
    void rebuildNav();
    void rebuildList();
    const MediaAsset* findAsset(const std::string& uniqueId) const;
    QString folderTitle(const MediaFolder& folder) const;
    const MediaFolder* currentFolder() const;

    void scheduleThumb(int generation, const std::string& uniqueId, const std::filesystem::path& filePath, MediaType type);
    void onThumbFailed(const std::string& uniqueId);
    void applyPreparedImport(const ImportResult& result);

    std::unique_ptr<LibrarySessionPort> m_session;
    MediaPanelOptions m_options;
    MediaNavModel* m_navModel = nullptr;
    MediaGridModel* m_gridModel = nullptr;
    std::filesystem::path m_libraryRoot;
    std::filesystem::path m_thumbsDir;
    MediaLibraryStore m_store;
    QThreadPool m_thumbPool;
    std::shared_ptr<ResultGate> m_gate;
    int m_thumbGeneration = 0;
    std::set<std::string> m_pendingThumbs;
    std::string m_currentNodeId;
    std::string m_searchText;
    int m_typeFilter = 0;
    bool m_sortAscending = true;
    int m_anchorIndex = -1;
    int m_pendingImportCount = 0;
    bool m_importedSinceIdle = false;
};

} // namespace kx::media
