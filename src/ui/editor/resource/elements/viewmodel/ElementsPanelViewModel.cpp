#include "ui/editor/resource/elements/viewmodel/ElementsPanelViewModel.h"

#include "service/ElementsClient.h"
#include "session/EditorSession.h"
#include "ui/editor/resource/elements/data/ElementsClientSections.h"
#include "utils/Paths.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QStandardPaths>

#include <spdlog/spdlog.h>

namespace fs = std::filesystem;

namespace kx::elements {

namespace {

fs::path locationFolder(QStandardPaths::StandardLocation location, const char* tail)
{
    const QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        return {};
    const fs::path folder = toFsPath(base + QString::fromLatin1(tail));
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

std::string str(const QString& s)
{
    return s.toStdString();
}

} // namespace

ElementsPanelViewModel::ElementsPanelViewModel(EditorSession* session, QObject* parent)
    : ElementsPanelViewModel(makeLibrarySessionPort(session),
        ElementsPanelOptions { {}, {}, 300, 1000, makeElementsInsertionPort(session) }, session, parent)
{
}

ElementsPanelViewModel::ElementsPanelViewModel(
    std::unique_ptr<LibrarySessionPort> session, ElementsPanelOptions options, QObject* parent)
    : ElementsPanelViewModel(std::move(session), std::move(options), nullptr, parent)
{
}

ElementsPanelViewModel::ElementsPanelViewModel(std::unique_ptr<LibrarySessionPort> session,
    ElementsPanelOptions options, EditorSession* editorSession, QObject* parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_options(std::move(options))
    , m_navModel(new ElementsNavModel(this))
    , m_sectionModel(new ElementsSectionModel(this))
    , m_gridModel(new ElementsItemModel(this))
    , m_client(m_options.makeClient ? m_options.makeClient(this) : new ElementsClient(this))
    , m_cache(locationFolder(QStandardPaths::CacheLocation, "/kx/library/elements"))
    , m_usageStore(locationFolder(QStandardPaths::AppLocalDataLocation, "/custom/library/elements"))
    , m_localStore(m_usageStore.folder(), m_usageStore.folder().empty() ? fs::path() : m_usageStore.folder() / "files")
{
    construct(editorSession);
}

ElementsPanelViewModel::~ElementsPanelViewModel() = default;

void ElementsPanelViewModel::construct(EditorSession* session)
{
    m_collapsedGroups = { QStringLiteral("Sticker"), QStringLiteral("Mask") };
    if (session)
        connect(session, &EditorSession::projectChanged, this, &ElementsPanelViewModel::onProjectChanged);
    m_usageStore.load();
    if (m_session)
        m_localStore.setMediaSourceCache(m_session->mediaSourceCache());
    m_localStore.load();
    registerMaterials(m_localStore.items());
    if (auto categories = m_cache.loadCategories())
        m_categories = std::move(*categories);
    if (auto rows = m_cache.loadAggregation()) {
        m_aggregationRows = std::move(*rows);
        for (const auto& row : m_aggregationRows)
            registerMaterials(row.materials);
        if (!m_aggregationRows.empty())
            m_aggregationLoadedThrough = 1;
    }
    rebuildNav();
    rebuildSections();
    rebuildGrid();

    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(m_options.searchDebounceMs);
    connect(&m_searchTimer, &QTimer::timeout, this, [this] {
        if (!m_searchKeyword.isEmpty())
            runSearch(1);
    });
    connect(m_client, &ElementsClient::fileDownloadProgress, this, &ElementsPanelViewModel::onFileDownloadProgress);
    connect(m_client, &ElementsClient::auxDownloadFinished, this, &ElementsPanelViewModel::onAuxDownloadFinished);
    connect(m_client, &ElementsClient::fileDownloadFinished, this, &ElementsPanelViewModel::onFileDownloadFinished);
    refreshIfNeeded();
}

std::int64_t ElementsPanelViewModel::nowSecs() const
{
    return m_options.nowSecs ? m_options.nowSecs() : QDateTime::currentSecsSinceEpoch();
}

std::int64_t ElementsPanelViewModel::nowMs() const
{
    return m_options.nowSecs ? m_options.nowSecs() * 1000 : QDateTime::currentMSecsSinceEpoch();
}

const ElementsMaterial* ElementsPanelViewModel::material(const QString& id) const
{
    auto it = m_materialsById.constFind(id);
    return it == m_materialsById.constEnd() ? nullptr : &*it;
}

// ---- Surfaces and derived properties ----

QString ElementsPanelViewModel::currentSurface() const
{
    if (!m_searchKeyword.isEmpty())
        return QStringLiteral("search");
    if (m_selectedId == QLatin1String("search") && m_drilldownId.isEmpty())
        return QStringLiteral("overview");
    if (!m_drilldownId.isEmpty())
        return m_drilldownId;
    return m_selectedId;
}

QString ElementsPanelViewModel::gridSurface() const
{
    return m_drilldownId.isEmpty() ? m_selectedId : m_drilldownId;
}

bool ElementsPanelViewModel::isPagedSurface() const
{
    if (!m_searchKeyword.isEmpty())
        return true;
    const QString s = gridSurface();
    return s != QLatin1String("favorites") && s != QLatin1String("recently") && s != QLatin1String("local")
        && s != QLatin1String("search");
}

bool ElementsPanelViewModel::searchPending() const
{
    return m_searchInFlight != std::pair<std::uint64_t, int> { 0, 0 };
}

bool ElementsPanelViewModel::overviewActive() const
{
    return m_selectedId == QLatin1String("search") && m_searchKeyword.isEmpty() && m_drilldownId.isEmpty();
}

bool ElementsPanelViewModel::loadFailed() const
{
    return !m_failedSurface.isEmpty() && m_failedSurface == currentSurface();
}

bool ElementsPanelViewModel::loading() const
{
    if (loadFailed())
        return false;
    if (!m_searchKeyword.isEmpty())
        return (m_searchTimer.isActive() || searchPending()) && m_searchResults.empty();
    if (overviewActive())
        return !m_aggregationPagesInFlight.empty() && m_aggregationRows.empty();
    const QString s = gridSurface();
    return !findClientSection(s) && m_categoryPagesInFlight.contains(s) && !m_categoryPages.contains(s);
}

bool ElementsPanelViewModel::canLoadMore() const
{
    if (!isPagedSurface())
        return false;
    if (!m_searchKeyword.isEmpty())
        return !searchPending() && static_cast<int>(m_searchResults.size()) < m_searchTotal;
    const QString s = gridSurface();
    auto it = m_categoryPages.constFind(s);
    return !m_categoryPagesInFlight.contains(s) && it != m_categoryPages.constEnd()
        && static_cast<int>(it->materials.size()) < it->total;
}

bool ElementsPanelViewModel::loadingMore() const
{
    if (!m_searchKeyword.isEmpty())
        return searchPending() && !m_searchResults.empty();
    if (!isPagedSurface())
        return false;
    const QString s = gridSurface();
    auto it = m_categoryPages.constFind(s);
    return m_categoryPagesInFlight.contains(s) && it != m_categoryPages.constEnd() && !it->materials.empty();
}

bool ElementsPanelViewModel::searchResultsVisible() const
{
    return !m_searchKeyword.isEmpty() && !loadFailed()
        && !((m_searchTimer.isActive() || searchPending()) && m_searchResults.empty());
}

void ElementsPanelViewModel::setSurfaceFailed(const QString& surface, bool failed)
{
    if (failed) {
        if (m_failedSurface != surface) {
            m_failedSurface = surface;
            emit viewChanged();
        }
    } else if (m_failedSurface == surface) {
        m_failedSurface.clear();
        emit viewChanged();
    }
}

// ---- Refresh, categories and the overview ----

void ElementsPanelViewModel::refreshIfNeeded()
{
    const bool fresh = m_cache.isAggregationFresh(kCatalogueMaxAgeSecs, nowSecs());
    spdlog::info("elements: refresh -- categories always refetch, aggregation {}",
        fresh ? "cache fresh" : "stale/missing, fetching");
    fetchCategoriesNow();
    if (!fresh)
        refetchAggregation();
}

void ElementsPanelViewModel::refetchAggregation()
{
    if (m_aggregationLoadedThrough != 0 || !m_aggregationRows.empty()) {
        fetchAggregationPage(1, true);
    } else {
        fetchAggregationPage(1, false);
        fetchAggregationPage(2, false);
    }
}

void ElementsPanelViewModel::fetchCategoriesNow()
{
    if (m_categoriesInFlight)
        return;
    m_categoriesInFlight = true;
    emit viewChanged();
    QElapsedTimer clock;
    clock.start();
    m_client->fetchCategories(this, [this, clock](std::vector<ElementsCategory> list, bool ok) {
        m_categoriesInFlight = false;
        if (!ok) {
            spdlog::warn("elements: category fetch failed after {}ms", clock.elapsed());
            emit viewChanged();
            return;
        }
        m_categories = std::move(list);
        spdlog::info("elements: categories parsed={} visible={} in {}ms", m_categories.size(),
            visibleCategories().size(), clock.elapsed());
        m_cache.saveCategories(m_categories, nowSecs());
        rebuildNav();
        emit viewChanged();
    });
}

void ElementsPanelViewModel::fetchAggregationPage(int page, bool replace)
{
    if (m_aggregationPagesInFlight.count(page))
        return;
    m_aggregationPagesInFlight.insert(page);
    if (m_failedSurface == QLatin1String("overview")) {
        m_failedSurface.clear();
        emit viewChanged();
    }
    emit viewChanged();
    QElapsedTimer clock;
    clock.start();
    m_client->fetchAggregation(this, page, [this, page, replace, clock](ElementsAggregationPage result, bool ok) {
        onAggregationPage(page, replace, std::move(result), ok, clock.elapsed());
    });
}

void ElementsPanelViewModel::onAggregationPage(
    int page, bool replace, ElementsAggregationPage result, bool ok, qint64 elapsedMs)
{
    m_aggregationPagesInFlight.erase(page);
    if (!ok) {
        spdlog::warn("elements: aggregation page {} fetch failed after {}ms", page, elapsedMs);
        setSurfaceFailed(QStringLiteral("overview"), m_aggregationRows.empty() && overviewActive());
        emit viewChanged();
        return;
    }
    for (const auto& row : result.list)
        registerMaterials(row.materials);
    const bool wasEmpty = m_aggregationRows.empty();
    if (replace) {
        m_aggregationRows.clear();
        m_aggregationLoadedThrough = 0;
        m_pendingAggregationPages.clear();
    }
    m_aggregationTotal = result.count;
    m_pendingAggregationPages[page] = std::move(result.list);
    std::vector<ElementsAggregationRow> appended;
    for (auto it = m_pendingAggregationPages.find(m_aggregationLoadedThrough + 1);
         it != m_pendingAggregationPages.end(); it = m_pendingAggregationPages.find(m_aggregationLoadedThrough + 1)) {
        for (auto& row : it->second) {
            appended.push_back(row);
            m_aggregationRows.push_back(std::move(row));
        }
        ++m_aggregationLoadedThrough;
        m_pendingAggregationPages.erase(it);
    }
    spdlog::info("elements: aggregation page {} landed -> {} rows loaded (through page {}) of {} total in {}ms", page,
        m_aggregationRows.size(), m_aggregationLoadedThrough, m_aggregationTotal, elapsedMs);
    if (page == 1)
        m_cache.saveAggregation(m_aggregationRows, nowSecs());
    if (replace || wasEmpty)
        rebuildSections();
    else if (!appended.empty())
        appendSectionsForRows(appended);
    if (m_failedSurface == QLatin1String("overview")) {
        m_failedSurface.clear();
        emit viewChanged();
    }
    emit viewChanged();
}

void ElementsPanelViewModel::loadMoreSections()
{
    if (m_aggregationLoadedThrough > 0 && m_aggregationTotal > 0
        && static_cast<int>(m_aggregationRows.size()) >= m_aggregationTotal)
        return;
    fetchAggregationPage(m_aggregationLoadedThrough + 1, false);
}

// ---- Category pages ----

void ElementsPanelViewModel::ensureCategoryPage(const QString& categoryId)
{
    if (m_categoryPages.contains(categoryId))
        return;
    QElapsedTimer clock;
    clock.start();
    if (auto page = m_cache.loadCategoryPage(categoryId, kCatalogueMaxAgeSecs, nowSecs())) {
        registerMaterials(page->list);
        const int items = static_cast<int>(page->list.size());
        m_categoryPages.insert(categoryId, CategoryPageState { std::move(page->list), 1, page->count });
        spdlog::trace("[{}] page-from-cache id={} items={} total={} readMs={}", "ensureCategoryPage", str(categoryId),
            items, m_categoryPages.value(categoryId).total, clock.elapsed());
        return;
    }
    spdlog::trace("[{}] page-cache-miss id={} probeMs={}", "ensureCategoryPage", str(categoryId), clock.elapsed());
    fetchCategoryPage(categoryId, 1);
}

void ElementsPanelViewModel::fetchCategoryPage(const QString& categoryId, int page)
{
    if (m_categoryPagesInFlight.contains(categoryId))
        return;
    m_categoryPagesInFlight.insert(categoryId);
    if (m_failedSurface == categoryId) {
        m_failedSurface.clear();
        emit viewChanged();
    }
    emit viewChanged();
    QElapsedTimer clock;
    clock.start();
    m_client->fetchCategoryMaterials(
        this, categoryId, page, [this, categoryId, page, clock](ElementsMaterialPage result, bool ok) {
            onCategoryPage(categoryId, page, std::move(result), ok, clock.elapsed());
        });
}

void ElementsPanelViewModel::onCategoryPage(
    const QString& categoryId, int page, ElementsMaterialPage result, bool ok, qint64 elapsedMs)
{
    m_categoryPagesInFlight.remove(categoryId);
    if (!ok) {
        spdlog::warn("elements: category '{}' page {} fetch failed after {}ms", str(categoryId), page, elapsedMs);
        if (categoryId == gridSurface() && !m_categoryPages.contains(categoryId))
            setSurfaceFailed(categoryId, true);
        emit viewChanged();
        return;
    }
    registerMaterials(result.list);
    spdlog::info("elements: category '{}' page {} -> {} items of {} in {}ms", str(categoryId), page, result.list.size(),
        result.count, elapsedMs);
    if (page == 1)
        m_cache.saveCategoryPage(categoryId, result, nowSecs());
    CategoryPageState& state = m_categoryPages[categoryId];
    state.total = result.count;
    const bool replace = page < 2 || state.lastPage <= 0;
    std::vector<ElementsMaterial> added = result.list;
    if (replace)
        state.materials = std::move(result.list);
    else
        state.materials.insert(state.materials.end(), result.list.begin(), result.list.end());
    state.lastPage = std::max(state.lastPage, page);
    if (m_searchKeyword.isEmpty() && categoryId == gridSurface()) {
        if (replace)
            rebuildGrid();
        else
            m_gridModel->appendItems(buildItemRows(added));
    }
    if (m_failedSurface == categoryId) {
        m_failedSurface.clear();
        emit viewChanged();
    }
    emit viewChanged();
}

void ElementsPanelViewModel::loadMore()
{
    if (!isPagedSurface())
        return;
    if (!m_searchKeyword.isEmpty()) {
        if (searchPending())
            return;
        if (m_searchLoadedPage <= 0 || static_cast<int>(m_searchResults.size()) < m_searchTotal)
            runSearch(m_searchLoadedPage + 1);
        return;
    }
    const QString s = gridSurface();
    if (m_categoryPagesInFlight.contains(s))
        return;
    auto it = m_categoryPages.constFind(s);
    if (it == m_categoryPages.constEnd())
        fetchCategoryPage(s, 1);
    else if (static_cast<int>(it->materials.size()) < it->total)
        fetchCategoryPage(s, it->lastPage + 1);
}

// ---- Search ----

void ElementsPanelViewModel::setSearchText(const QString& text)
{
    const QString keyword = text.trimmed();
    if (keyword == m_searchKeyword)
        return;
    m_searchKeyword = keyword;
    m_drilldownId.clear();
    m_searchResults.clear();
    m_searchLoadedPage = 0;
    m_searchTotal = 0;
    ++m_searchGeneration;
    setSurfaceFailed(QStringLiteral("search"), false);
    if (!m_searchKeyword.isEmpty()) {
        rebuildGrid();
        m_searchTimer.start();
    } else {
        m_searchTimer.stop();
        rebuildGrid();
    }
    emit viewChanged();
}

void ElementsPanelViewModel::runSearch(int page)
{
    if (m_searchKeyword.isEmpty())
        return;
    const std::pair<std::uint64_t, int> request { m_searchGeneration, page };
    if (m_searchInFlight == request)
        return;
    m_searchInFlight = request;
    emit viewChanged();
    const QString keyword = m_searchKeyword;
    const std::uint64_t generation = m_searchGeneration;
    m_client->search(this, keyword, page, [this, generation, keyword, page](ElementsMaterialPage result, bool ok) {
        onSearchPage(generation, keyword, page, std::move(result), ok);
    });
}

void ElementsPanelViewModel::onSearchPage(
    std::uint64_t generation, const QString& keyword, int page, ElementsMaterialPage result, bool ok)
{
    if (m_searchInFlight == std::pair<std::uint64_t, int> { generation, page })
        m_searchInFlight = { 0, 0 };
    if (generation == m_searchGeneration && keyword == m_searchKeyword) {
        if (ok) {
            registerMaterials(result.list);
            m_searchTotal = result.count;
            spdlog::trace("[{}] page-received keyword='{}' pageNum={} materials={} total={}", "onSearchPage",
                str(keyword), page, result.list.size(), result.count);
            const bool replace = page < 2 || m_searchLoadedPage <= 0;
            if (replace) {
                m_searchResults = std::move(result.list);
            } else {
                m_searchResults.insert(m_searchResults.end(), result.list.begin(), result.list.end());
            }
            m_searchLoadedPage = std::max(m_searchLoadedPage, page);
            if (replace)
                rebuildGrid();
            else
                m_gridModel->appendItems(buildItemRows(result.list));
            setSurfaceFailed(QStringLiteral("search"), false);
        } else {
            spdlog::warn("elements: search page {} failed for '{}'", page, str(keyword));
            setSurfaceFailed(QStringLiteral("search"), m_searchResults.empty());
        }
    }
    emit viewChanged();
}

void ElementsPanelViewModel::retryLoad()
{
    if (!m_failedSurface.isEmpty() && m_failedSurface == currentSurface()) {
        m_failedSurface.clear();
        emit viewChanged();
    }
    if (m_categories.empty())
        fetchCategoriesNow();
    if (overviewActive()) {
        if (!m_aggregationRows.empty())
            return;
        if (m_aggregationLoadedThrough != 0) {
            fetchAggregationPage(1, true);
        } else {
            fetchAggregationPage(1, false);
            fetchAggregationPage(2, false);
        }
        return;
    }
    if (isPagedSurface())
        loadMore();
}

} // namespace kx::elements
