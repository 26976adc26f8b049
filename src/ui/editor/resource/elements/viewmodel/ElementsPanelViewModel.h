#pragma once
// The Elements tab of the resource panel: side navigation (client sections, collapsible groups and
// the service's categories), the discover overview, the element grid, search, favourites, recently
// used and the user's own ("Local") elements; artwork activation and insertion of an element.
//
// GUI thread only. Catalogue requests go to the elements client, whose completions come back as
// queued calls with this object as context (dropped once it is gone). The catalogue is cached on
// disk, so the tab shows the last catalogue, favourites, recent and local elements offline.
#include "service/elements/ElementsRecords.h"
#include "ui/editor/resource/LibrarySessionPort.h"
#include "ui/editor/resource/elements/data/ElementsCache.h"
#include "ui/editor/resource/elements/data/ElementsLocalStore.h"
#include "ui/editor/resource/elements/data/ElementsUsageStore.h"
#include "ui/editor/resource/elements/model/ElementsItemModel.h"
#include "ui/editor/resource/elements/model/ElementsNavModel.h"
#include "ui/editor/resource/elements/model/ElementsSectionModel.h"
#include "ui/editor/resource/elements/viewmodel/ElementsInsertionPort.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace kx {
class EditorSession;
class ElementsClient;
} // namespace kx

namespace kx::elements {

// Seams for tests; every empty member takes the program's own behaviour.
struct ElementsPanelOptions {
    // Creates the catalogue client with the given parent.
    std::function<ElementsClient*(QObject* parent)> makeClient;
    // Wall clock in seconds (cache stamps and ages); milliseconds are derived from it when set.
    std::function<std::int64_t()> nowSecs;
    int searchDebounceMs = 300;
    // First prefetch retry after this many ms, the second after twice as long.
    int retryBaseMs = 1000;
    // Places elements in the project; null: insertion does nothing.
    std::shared_ptr<ElementsInsertionPort> insertion;
};

// The id of the Local grid's import tile.
inline constexpr const char* kLocalImportItemId = "__local_import_action__";

class ElementsPanelViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(kx::elements::ElementsNavModel* navModel READ navModel CONSTANT)
    Q_PROPERTY(kx::elements::ElementsSectionModel* sectionModel READ sectionModel CONSTANT)
    Q_PROPERTY(kx::elements::ElementsItemModel* gridModel READ gridModel CONSTANT)
    Q_PROPERTY(bool overviewActive READ overviewActive NOTIFY viewChanged)
    Q_PROPERTY(bool searchResultsVisible READ searchResultsVisible NOTIFY viewChanged)
    Q_PROPERTY(int searchResultCount READ searchResultCount NOTIFY viewChanged)
    Q_PROPERTY(bool drilldownActive READ drilldownActive NOTIFY viewChanged)
    Q_PROPERTY(QString drilldownTitleKey READ drilldownTitleKey NOTIFY viewChanged)
    Q_PROPERTY(QString drilldownTitleName READ drilldownTitleName NOTIFY viewChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY viewChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY viewChanged)
    Q_PROPERTY(bool canLoadMore READ canLoadMore NOTIFY viewChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY viewChanged)
    Q_PROPERTY(bool sectionsLoadingMore READ sectionsLoadingMore NOTIFY viewChanged)
    Q_PROPERTY(bool importVisible READ importVisible NOTIFY viewChanged)
    Q_PROPERTY(bool searchVisible READ searchVisible NOTIFY viewChanged)

public:
    static constexpr std::int64_t kCatalogueMaxAgeSecs = 86400;
    static constexpr int kRecentLimit = 100;
    static constexpr int kMaxPrefetchInFlight = 8;
    static constexpr int kMaxPrefetchRetries = 2;
    static constexpr int kMockupLongEdge = 512;

    // `session` may be null: session-dependent actions are then skipped.
    explicit ElementsPanelViewModel(EditorSession* session, QObject* parent = nullptr);
    ElementsPanelViewModel(
        std::unique_ptr<LibrarySessionPort> session, ElementsPanelOptions options, QObject* parent = nullptr);
    ~ElementsPanelViewModel() override;

    ElementsNavModel* navModel() const { return m_navModel; }
    ElementsSectionModel* sectionModel() const { return m_sectionModel; }
    ElementsItemModel* gridModel() const { return m_gridModel; }

    bool overviewActive() const;
    bool searchResultsVisible() const;
    int searchResultCount() const { return m_searchTotal; }
    bool drilldownActive() const { return !m_drilldownId.isEmpty(); }
    QString drilldownTitleKey() const;
    QString drilldownTitleName() const;
    bool loading() const;
    bool loadFailed() const;
    bool canLoadMore() const;
    bool loadingMore() const;
    bool sectionsLoadingMore() const { return !m_aggregationPagesInFlight.empty() && !m_aggregationRows.empty(); }
    bool importVisible() const { return m_selectedId == QLatin1String("local"); }
    bool searchVisible() const { return m_selectedId == QLatin1String("search") && m_drilldownId.isEmpty(); }

    Q_INVOKABLE void selectCategory(const QString& categoryId);
    Q_INVOKABLE void toggleGroup(const QString& groupKey);
    Q_INVOKABLE void setSearchText(const QString& text);
    Q_INVOKABLE void openDrilldown(const QString& sectionId);
    Q_INVOKABLE void closeDrilldown();
    Q_INVOKABLE void retryLoad();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void loadMoreSections();
    Q_INVOKABLE void activateItem(const QString& itemId);
    Q_INVOKABLE void insertItemAtPlayhead(const QString& itemId);
    Q_INVOKABLE void insertItemToTrackAtTime(const QString& itemId, const QString& trackUuid, qint64 insertionMs);
    Q_INVOKABLE void insertItemAt(const QString& itemId, double xNorm, double yNorm);
    Q_INVOKABLE void ensureThumbnailDownloaded(const QString& itemId);
    Q_INVOKABLE void toggleFavorite(const QString& itemId);
    Q_INVOKABLE QVariantMap elementDetails(const QString& itemId) const;
    Q_INVOKABLE void requestElementDetail(const QString& itemId);
    Q_INVOKABLE void importLocalFiles(const QList<QUrl>& urls);
    Q_INVOKABLE void removeLocalItem(const QString& itemId);
    Q_INVOKABLE void removeLocalItems(const QStringList& itemIds);
    Q_INVOKABLE QStringList importNameFilters() const;
    Q_INVOKABLE void pushDragCursor();
    Q_INVOKABLE void popDragCursor();

    // The library panel container calls this when the Elements tab becomes current.
    void refreshIfNeeded();

    // Session signals (connected in the constructor when a real session exists).
    void onProjectChanged();
    void importCutout(const QString& imagePath);

    // State the tests and the benchmark read.
    QString currentSurface() const;
    QString selectedId() const { return m_selectedId; }
    QString searchKeyword() const { return m_searchKeyword; }
    std::uint64_t searchGeneration() const { return m_searchGeneration; }
    bool searchTimerActive() const { return m_searchTimer.isActive(); }
    const std::vector<ElementsCategory>& categories() const { return m_categories; }
    const std::vector<ElementsAggregationRow>& aggregationRows() const { return m_aggregationRows; }
    int aggregationLoadedThrough() const { return m_aggregationLoadedThrough; }
    const std::vector<ElementsMaterial>& searchResults() const { return m_searchResults; }
    const QSet<QString>& collapsedGroups() const { return m_collapsedGroups; }
    const ElementsMaterial* material(const QString& id) const;
    ElementsCache& cache() { return m_cache; }
    ElementsUsageStore& usageStore() { return m_usageStore; }
    ElementsLocalStore& localStore() { return m_localStore; }
    ElementsClient* client() const { return m_client; }
    // Where a service element's usable file lies, and the file the element can be used from ("").
    std::filesystem::path usableAssetPath(const ElementsMaterial& material) const;
    QString localFileFor(const ElementsMaterial& material) const;
    int prefetchInFlightCount() const { return static_cast<int>(m_prefetchInFlight.size()); }
    int prefetchQueueDepth() const { return static_cast<int>(m_prefetchQueue.size()); }
    int mockupBakesRunning() const { return static_cast<int>(m_mockupBakes.size()); }
    QThreadPool& bakePool() { return m_bakePool; }

signals:
    void viewChanged();
    void elementReady(const QString& itemId, const QString& filePath);
    void elementFailed(const QString& itemId);
    void importRejected();
    void clipInserted(const QString& uuid);
    void elementDetailFetched(const QString& itemId, const QVariantMap& details);

private:
    struct CategoryPageState {
        std::vector<ElementsMaterial> materials;
        int lastPage = 0;
        int total = 0;
    };

    ElementsPanelViewModel(std::unique_ptr<LibrarySessionPort> session, ElementsPanelOptions options,
        EditorSession* editorSession, QObject* parent);
    void construct(EditorSession* session);
    std::int64_t nowSecs() const;
    std::int64_t nowMs() const;

    // Catalogue loading.
    void fetchCategoriesNow();
    void refetchAggregation();
    void fetchAggregationPage(int page, bool replace);
    void onAggregationPage(int page, bool replace, ElementsAggregationPage result, bool ok, qint64 elapsedMs);
    void ensureCategoryPage(const QString& categoryId);
    void fetchCategoryPage(const QString& categoryId, int page);
    void onCategoryPage(const QString& categoryId, int page, ElementsMaterialPage result, bool ok, qint64 elapsedMs);
    void runSearch(int page);
    void onSearchPage(std::uint64_t generation, const QString& keyword, int page, ElementsMaterialPage result, bool ok);
    void setSurfaceFailed(const QString& surface, bool failed);
    QString gridSurface() const;
    bool isPagedSurface() const;
    bool searchPending() const;

    // Navigation, sections and grid.
    void registerMaterials(const std::vector<ElementsMaterial>& materials);
    std::vector<ElementsCategory> visibleCategories() const;
    std::vector<ElementsCategory> orderedCategories() const;
    bool isKnownSurfaceId(const QString& id) const;
    void rebuildNav();
    void rebuildSections();
    void appendSectionsForRows(const std::vector<ElementsAggregationRow>& rows);
    void rebuildGrid();
    void refreshUsageSurfaces();
    std::vector<ElementsMaterial> surfaceMaterials() const;
    std::vector<ElementsItemRow> buildItemRows(const std::vector<ElementsMaterial>& materials) const;
    ElementsItemRow buildItemRow(const ElementsMaterial& material, bool favorited, const QString& localFile) const;
    QString thumbnailUrlFor(const ElementsMaterial& material, const QString& localFile) const;
    std::optional<ElementsSectionSpec> buildRecentlySection();
    ElementsSectionSpec buildSectionSpec(const ElementsAggregationRow& row) const;
    void forEachItemModel(const std::function<void(ElementsItemModel*)>& fn);

    // Artwork prefetch and activation.
    void enqueueArtworkPrefetch(const std::vector<ElementsMaterial>& materials);
    void pumpArtworkPrefetch();
    void adoptDecryptedAsset(const QString& id, const std::filesystem::path& path);
    void ensureMockupComposite(const QString& id);
    void onMockupBaked(const QString& id, bool ok);
    void onFileDownloadProgress(const QString& uniqueId, int percent);
    void onFileDownloadFinished(const QString& uniqueId, bool ok, const QString& error);
    void onAuxDownloadFinished(const QString& jobKey, bool ok, const QString& error);
    void finishActivation(const ElementsMaterial& material, const QString& filePath);
    void setDownloadingEverywhere(const QString& id, bool value);
    void setDownloadProgressEverywhere(const QString& id, int value);
    void setNeedsDownloadEverywhere(const QString& id, bool value);
    void setThumbnailUrlEverywhere(const QString& id, const QString& url);
    void insertItemInternal(const QString& itemId, const QString& trackUuid, qint64 atMs, double x, double y);
    void insertClipForElement(
        const QString& itemId, const QString& filePath, const QString& trackUuid, qint64 atMs, double x, double y);
    QString framePlaceholderPath() const;
    void applyFrameShape(const QString& uuid, const QString& itemId, const QString& filePath, bool isMockup);
    void onCutoutImported(const QString& imagePath, std::optional<ElementsMaterial> material);

    std::unique_ptr<LibrarySessionPort> m_session;
    ElementsPanelOptions m_options;
    ElementsNavModel* m_navModel = nullptr;
    ElementsSectionModel* m_sectionModel = nullptr;
    ElementsItemModel* m_gridModel = nullptr;
    ElementsClient* m_client = nullptr;
    ElementsCache m_cache;
    ElementsUsageStore m_usageStore;
    ElementsLocalStore m_localStore;

    std::vector<ElementsCategory> m_categories;
    std::vector<ElementsAggregationRow> m_aggregationRows;
    int m_aggregationLoadedThrough = 0;
    int m_aggregationTotal = 0;
    std::map<int, std::vector<ElementsAggregationRow>> m_pendingAggregationPages;
    std::set<int> m_aggregationPagesInFlight;
    QHash<QString, CategoryPageState> m_categoryPages;
    QSet<QString> m_categoryPagesInFlight;
    bool m_categoriesInFlight = false;
    QString m_searchKeyword;
    std::vector<ElementsMaterial> m_searchResults;
    int m_searchLoadedPage = 0;
    int m_searchTotal = 0;
    std::uint64_t m_searchGeneration = 0;
    std::pair<std::uint64_t, int> m_searchInFlight { 0, 0 };
    QTimer m_searchTimer;
    QHash<QString, ElementsMaterial> m_materialsById;
    QString m_selectedId = QStringLiteral("search");
    QString m_drilldownId;
    QSet<QString> m_collapsedGroups;
    QString m_failedSurface;

    std::deque<QString> m_prefetchQueue;
    QSet<QString> m_prefetchInFlight;
    QSet<QString> m_prefetchSeen;
    QHash<QString, int> m_retryCounts;
    QSet<QString> m_pendingActivations;
    QHash<QString, QString> m_mockupJobs; // aux job key -> element id
    // Embedded images whose download failed: the composite is baked without them rather than
    // asking for them again and again.
    QSet<QString> m_failedEmbeddings;
    QElapsedTimer m_burstTimer;
    int m_burstCompleted = 0;
    // Mockup composites baking on the pool, and activations that announce once their bake ends.
    QSet<QString> m_mockupBakes;
    QSet<QString> m_mockupBakeAgain;
    QHash<QString, QString> m_activationsAfterBake;
    QThreadPool m_bakePool;
    int m_dragCursorDepth = 0;
};

} // namespace kx::elements
