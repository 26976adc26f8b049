#include "ui/editor/resource/media/viewmodel/MediaPanelViewModel.h"

#include "ui/editor/resource/LibrarySessionPort.h"
#include "ui/editor/resource/media/viewmodel/MediaPanelGate.h"
#include "utils/Paths.h"
#include "utils/i18n/I18nManager.h"

#include <QDesktopServices>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace kx::media {

namespace {

std::string utf8(const QString& s)
{
    return s.toStdString();
}

QString qtext(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string asciiLower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

QString trKey(const char* key, const char* english)
{
    return I18nManager::instance().tr(QString::fromLatin1(key), QString::fromLatin1(english));
}

fs::path defaultThumbsDir()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        return {};
    return toFsPath(cache + QStringLiteral("/kx/library/media/thumbs"));
}

} // namespace

fs::path customLibraryRoot()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (location.isEmpty())
        return {};
    return toFsPath(location + QStringLiteral("/custom/library/media"));
}

MediaPanelViewModel::MediaPanelViewModel(EditorSession* session, QObject* parent)
    : MediaPanelViewModel(makeLibrarySessionPort(session), {}, parent)
{
}

MediaPanelViewModel::MediaPanelViewModel(
    std::unique_ptr<LibrarySessionPort> session, MediaPanelOptions options, QObject* parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_options(std::move(options))
    , m_navModel(new MediaNavModel(this))
    , m_gridModel(new MediaGridModel(this))
    , m_libraryRoot(customLibraryRoot())
    , m_thumbsDir(defaultThumbsDir())
    , m_store(m_libraryRoot, m_libraryRoot)
    , m_gate(std::make_shared<ResultGate>(this))
{
    if (!m_options.builtinLookup)
        m_options.builtinLookup = [](const QString& folder, const QString& file) { return builtinAssetPath(folder, file); };
    construct();
}

void MediaPanelViewModel::construct()
{
    if (!m_thumbsDir.empty()) {
        std::error_code ec;
        fs::create_directories(m_thumbsDir, ec);
    }
    m_thumbPool.setMaxThreadCount(2);
    if (m_session)
        m_store.setMediaSourceCache(m_session->mediaSourceCache());
    m_store.load(makeProbeFn());
    ensureBuiltinColorBlocks();
    ensureDefaultLibrary();
    restoreSelectedNode();
    rebuildNav();
    rebuildList();
}

MediaPanelViewModel::~MediaPanelViewModel()
{
    // Queued covers never start; running ones finish against their own copies. Their completion
    // calls and those of imports still running are dropped with this object.
    m_thumbPool.clear();
    m_thumbPool.waitForDone();
    m_gate->close();
}

// ---- Navigation and list ----

const MediaFolder* MediaPanelViewModel::currentFolder() const
{
    return m_store.findFolder(m_currentNodeId);
}

bool MediaPanelViewModel::readOnlyActive() const
{
    const MediaFolder* folder = currentFolder();
    return folder && folder->readOnly;
}

QString MediaPanelViewModel::emptyText() const
{
    const MediaFolder* folder = currentFolder();
    if (favoriteActive() || !folder || !folder->builtin)
        return trKey("media.empty.import_hint", "Import Stock");
    return trKey("media.empty.default", "No media here");
}

QString MediaPanelViewModel::folderTitle(const MediaFolder& folder) const
{
    if (folder.readOnly)
        return trKey("media.nav.default", "Default");
    return qtext(folder.displayName);
}

const MediaAsset* MediaPanelViewModel::findAsset(const std::string& uniqueId) const
{
    for (const MediaFolder& folder : m_store.folders()) {
        for (const MediaAsset& asset : folder.assets) {
            if (asset.uniqueId == uniqueId)
                return &asset;
        }
    }
    return nullptr;
}

void MediaPanelViewModel::restoreSelectedNode()
{
    QSettings settings;
    m_currentNodeId = utf8(settings.value(QString::fromLatin1(kLastNodeKey), QString::fromLatin1(kFavoriteFolderId)).toString());
    if (m_currentNodeId == kFavoriteFolderId)
        return;
    const MediaFolder* folder = m_store.findFolder(m_currentNodeId);
    if (!folder || (folder->builtin && !folder->readOnly))
        m_currentNodeId = kFavoriteFolderId;
}

void MediaPanelViewModel::persistSelectedNode()
{
    QSettings settings;
    settings.setValue(QString::fromLatin1(kLastNodeKey), qtext(m_currentNodeId));
}

void MediaPanelViewModel::rebuildNav()
{
    std::vector<MediaNavRow> rows;
    rows.reserve(m_store.folders().size() + 1);
    rows.push_back({ kFavoriteFolderId, utf8(trKey("media.nav.favorite", "Favorite")), "favorite-inactive.svg",
        MediaNavModel::FavoriteKind, m_currentNodeId == kFavoriteFolderId });
    for (const MediaFolder& folder : m_store.folders()) {
        if (folder.builtin && !folder.readOnly)
            continue; // the hidden folder of favourite copies
        rows.push_back({ folder.folderId, utf8(folderTitle(folder)),
            folder.readOnly ? "default-inactive.svg" : "folder-inactive.svg",
            folder.readOnly ? MediaNavModel::DefaultKind : MediaNavModel::CustomKind,
            folder.folderId == m_currentNodeId });
    }
    m_navModel->setRows(std::move(rows));
}

void MediaPanelViewModel::rebuildList()
{
    spdlog::trace("[{}] enter node={}", "rebuildList", m_currentNodeId);
    // Filtering and ordering work on pointers into the source; each listed record is copied once.
    std::vector<MediaAsset> favorites;
    std::vector<const MediaAsset*> picked;
    if (m_currentNodeId == kFavoriteFolderId) {
        favorites = m_store.favoriteAssets();
        for (const MediaAsset& a : favorites)
            picked.push_back(&a);
    } else if (const MediaFolder* folder = m_store.findFolder(m_currentNodeId)) {
        picked.reserve(folder->assets.size());
        for (const MediaAsset& a : folder->assets)
            picked.push_back(&a);
    }
    if (m_typeFilter != 0) {
        const MediaType keep = m_typeFilter == 1 ? MediaType::Photo : MediaType::Video;
        std::erase_if(picked, [&](const MediaAsset* a) { return a->type != keep; });
    }
    if (!m_searchText.empty()) {
        const std::string needle = asciiLower(m_searchText);
        std::erase_if(picked, [&](const MediaAsset* a) {
            return asciiLower(a->displayName).find(needle) == std::string::npos;
        });
    }
    if (m_sortAscending) {
        std::stable_sort(picked.begin(), picked.end(),
            [](const MediaAsset* a, const MediaAsset* b) { return a->addedAtMs < b->addedAtMs; });
    } else {
        std::stable_sort(picked.begin(), picked.end(),
            [](const MediaAsset* a, const MediaAsset* b) { return a->addedAtMs > b->addedAtMs; });
    }
    std::vector<MediaAsset> list;
    list.reserve(picked.size());
    for (const MediaAsset* a : picked)
        list.push_back(*a);
    const int generation = ++m_thumbGeneration;
    for (const MediaAsset& asset : list) {
        if (!asset.thumbPath.empty() || m_pendingThumbs.contains(asset.uniqueId))
            continue;
        m_pendingThumbs.insert(asset.uniqueId);
        scheduleThumb(generation, asset.uniqueId, asset.filePath, asset.type);
    }
    const std::size_t count = list.size();
    m_gridModel->setAssets(std::move(list));
    m_anchorIndex = -1;
    spdlog::trace("[{}] exit node={} assetCount={}", "rebuildList", m_currentNodeId, count);
    emit listChanged();
}

void MediaPanelViewModel::selectNode(const QString& nodeId)
{
    spdlog::trace("[{}] enter nodeId={}", "selectNode", utf8(nodeId));
    m_currentNodeId = utf8(nodeId);
    m_searchText.clear();
    persistSelectedNode();
    rebuildNav();
    rebuildList();
    emit selectionChanged();
    spdlog::trace("[{}] exit nodeId={}", "selectNode", m_currentNodeId);
}

void MediaPanelViewModel::setSearchText(const QString& text)
{
    std::string value = utf8(text);
    if (value == m_searchText)
        return;
    m_searchText = std::move(value);
    rebuildList();
}

void MediaPanelViewModel::setTypeFilter(int filter)
{
    if (filter == m_typeFilter)
        return;
    m_typeFilter = filter;
    emit typeFilterChanged();
    rebuildList();
}

void MediaPanelViewModel::toggleSortDirection()
{
    m_sortAscending = !m_sortAscending;
    emit sortAscendingChanged();
    rebuildList();
}

// ---- Selection ----

void MediaPanelViewModel::selectRow(const QString& uniqueId)
{
    spdlog::trace("[{}] enter uniqueId={}", "selectRow", utf8(uniqueId));
    m_gridModel->setSelectedId(uniqueId);
}

void MediaPanelViewModel::handleTileClicked(int index, const QString& uniqueId, int modifiers)
{
    spdlog::trace("[{}] enter index={} uniqueId={} modifiers={}", "handleTileClicked", index, utf8(uniqueId), modifiers);
    const QStringList current = m_gridModel->multiSelection();
    if (modifiers & Qt::ShiftModifier) {
        const int anchor = m_anchorIndex < 0 ? index : m_anchorIndex;
        const int lo = std::min(index, anchor);
        const int hi = std::max(index, anchor);
        QStringList range;
        for (int i = lo; i <= hi; ++i) {
            const QString id = m_gridModel->uniqueIdAt(i);
            if (!id.isEmpty())
                range.push_back(id);
        }
        QStringList next;
        for (const QString& id : current) {
            if (range.contains(id))
                next.push_back(id);
        }
        for (const QString& id : range) {
            if (!next.contains(id))
                next.push_back(id);
        }
        m_gridModel->setMultiSelection(next);
        selectRow(uniqueId);
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        QStringList next = current;
        if (next.isEmpty() && m_anchorIndex >= 0 && m_anchorIndex != index) {
            const QString anchorId = m_gridModel->uniqueIdAt(m_anchorIndex);
            if (!anchorId.isEmpty())
                next.push_back(anchorId);
        }
        const qsizetype at = next.indexOf(uniqueId);
        const bool removed = at >= 0;
        if (removed)
            next.removeAt(at);
        else
            next.push_back(uniqueId);
        m_gridModel->setMultiSelection(next);
        m_anchorIndex = index;
        if (removed)
            selectRow(next.isEmpty() ? QString() : next.constLast());
        else
            selectRow(uniqueId);
        return;
    }
    if (!(current.size() == 1 && current.constFirst() == uniqueId))
        m_gridModel->setMultiSelection({});
    m_anchorIndex = index;
    selectRow(uniqueId);
}

void MediaPanelViewModel::setMultiSelection(const QStringList& orderedIds)
{
    m_gridModel->setMultiSelection(orderedIds);
}

void MediaPanelViewModel::clearMultiSelection()
{
    m_gridModel->setMultiSelection({});
    m_anchorIndex = -1;
}

// ---- Libraries ----

bool MediaPanelViewModel::libraryNameExists(const QString& name) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (trimmed.compare(trKey("media.nav.favorite", "Favorite"), Qt::CaseInsensitive) == 0)
        return true;
    return std::any_of(m_store.folders().begin(), m_store.folders().end(), [&](const MediaFolder& folder) {
        return trimmed.compare(folderTitle(folder), Qt::CaseInsensitive) == 0;
    });
}

void MediaPanelViewModel::createLibrary(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    if (libraryNameExists(trimmed)) {
        emit nameConflict();
        return;
    }
    const std::string folderId = m_store.createFolder(utf8(trimmed));
    if (!folderId.empty())
        selectNode(qtext(folderId));
}

void MediaPanelViewModel::renameFolder(const QString& folderId, const QString& newName)
{
    const QString trimmed = newName.trimmed();
    if (trimmed.isEmpty())
        return;
    const MediaFolder* folder = m_store.findFolder(utf8(folderId));
    const QString currentName = folder && !folder->builtin ? qtext(folder->displayName) : QString();
    if (trimmed == currentName)
        return;
    if (libraryNameExists(trimmed)) {
        emit nameConflict();
        return;
    }
    if (m_store.renameFolder(utf8(folderId), utf8(trimmed)))
        rebuildNav();
}

void MediaPanelViewModel::deleteFolder(const QString& folderId)
{
    const std::string id = utf8(folderId);
    if (!m_store.deleteFolder(id))
        return;
    if (id == m_currentNodeId) {
        m_currentNodeId = kFavoriteFolderId;
        persistSelectedNode();
        emit selectionChanged();
    }
    rebuildNav();
    rebuildList();
}

void MediaPanelViewModel::showFolderInExplorer(const QString& folderId)
{
    const fs::path dir = m_libraryRoot / utf8ToPath(utf8(folderId));
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        spdlog::warn("MediaPanelViewModel::showFolderInExplorer: cannot create dir {}: {}", pathToUtf8(dir), ec.message());
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(toQString(dir)));
}

// ---- Favourites and removal ----

void MediaPanelViewModel::toggleFavorite(const QString& uniqueId)
{
    const std::string id = utf8(uniqueId);
    const MediaAsset* asset = findAsset(id);
    if (!asset)
        return;
    const bool favorite = !asset->favorite;
    m_store.setFavorite(id, favorite);
    if (favoriteActive())
        rebuildList();
    else
        m_gridModel->setFavorite(uniqueId, favorite);
}

namespace {

// The folder a removal in the given node acts on: in the Favorite view the first folder holding
// the id, else the node's own folder.
std::string removalFolder(const MediaLibraryStore& store, const std::string& node, const std::string& id)
{
    if (node != kFavoriteFolderId)
        return node;
    for (const MediaFolder& folder : store.folders()) {
        for (const MediaAsset& asset : folder.assets) {
            if (asset.uniqueId == id)
                return folder.folderId;
        }
    }
    return {};
}

} // namespace

void MediaPanelViewModel::removeAsset(const QString& uniqueId)
{
    const std::string id = utf8(uniqueId);
    const std::string folder = removalFolder(m_store, m_currentNodeId, id);
    if (folder.empty())
        return;
    if (m_store.removeAsset(folder, id))
        rebuildList();
}

void MediaPanelViewModel::removeAssets(const QStringList& uniqueIds)
{
    int removed = 0;
    for (const QString& uniqueId : uniqueIds) {
        const std::string id = utf8(uniqueId);
        const std::string folder = removalFolder(m_store, m_currentNodeId, id);
        if (!folder.empty() && m_store.removeAsset(folder, id))
            ++removed;
    }
    if (removed == 0)
        return;
    spdlog::info("MediaPanelViewModel::removeAssets: batch-removed {} asset(s)", removed);
    rebuildList();
}

} // namespace kx::media
