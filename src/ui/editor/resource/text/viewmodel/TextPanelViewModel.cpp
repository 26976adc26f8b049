#include "ui/editor/resource/text/viewmodel/TextPanelViewModel.h"

#include "utils/Paths.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QSaveFile>
#include <QSettings>
#include <QUrl>

#include <spdlog/spdlog.h>

namespace fs = std::filesystem;

namespace kx::text {

namespace {

std::string asciiLower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string categoryLabelKey(const std::string& name)
{
    return "textpanel.category." + asciiLower(name);
}

// "<cache root>/thumbs/<md5>.png"; "" without a root or an md5.
fs::path thumbnailPathIn(const fs::path& cacheRoot, const std::string& md5)
{
    if (cacheRoot.empty() || md5.empty())
        return {};
    return cacheRoot / "thumbs" / utf8ToPath(md5 + ".png");
}

bool isOnlineId(const std::string& id)
{
    return id.rfind(texttpl::kCategoryIdPrefix, 0) == 0;
}

QString fileUrl(const fs::path& path)
{
    return QUrl::fromLocalFile(toQString(path)).toString();
}

} // namespace

TextPanelViewModel::TextPanelViewModel(EditorSession* session, QObject* parent)
    : TextPanelViewModel(makeLibrarySessionPort(session), {}, parent)
{
}

TextPanelViewModel::TextPanelViewModel(
    std::unique_ptr<LibrarySessionPort> session, TextPanelOptions options, QObject* parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_options(std::move(options))
    , m_navModel(new TitleTemplateNavModel(this))
    , m_gridModel(new TitleTemplateGridModel(this))
    , m_client(m_options.makeClient ? m_options.makeClient(this) : new TextTemplateClient(this))
    , m_builtinRoot(m_options.templateRoot.empty() ? toFsPath(resolveBuiltinAssetPath(QStringLiteral("TitleTemplates")))
                                                   : m_options.templateRoot)
{
    connect(m_client, &TextTemplateClient::thumbnailReady, this,
        [this](const QString& md5) { refreshRow(md5.toStdString()); });
    connect(m_client, &TextTemplateClient::installProgress, this, [this](const QString& md5, int percent) {
        m_downloadProgress[md5.toStdString()] = percent;
        refreshRow(md5.toStdString());
    });
    connect(m_client, &TextTemplateClient::installFinished, this,
        [this](const QString& md5, bool ok) { onInstallFinished(md5.toStdString(), ok); });
    initializeLibrary();
}

TextPanelViewModel::~TextPanelViewModel() = default;

QString TextPanelViewModel::emptyText() const
{
    return m_gridModel->rowCount() == 0 ? QStringLiteral("textpanel.empty") : QString();
}

std::optional<std::string> TextPanelViewModel::pendingInsertionMd5() const
{
    if (!m_pendingInsertion)
        return std::nullopt;
    return m_pendingInsertion->md5;
}

// ---- Categories ----

void TextPanelViewModel::initializeLibrary()
{
    m_categories = m_builtinRoot.empty() ? std::vector<TitleTemplateCategory>() : m_catalogue.load(m_builtinRoot);
    m_builtinCount = m_categories.size();
    loadOnlineCache();
    m_selectedCategoryId = kDefaultCategoryId;
    const std::string saved = QSettings().value(QString::fromLatin1(kLastCategoryKey)).toString().toStdString();
    if (!saved.empty()) {
        if (isKnownCategory(saved))
            m_selectedCategoryId = saved;
        else if (isOnlineId(saved))
            m_pendingOnlineSelection = saved;
    }
    rebuildNav();
    rebuildGrid();
    refreshOnline();
}

bool TextPanelViewModel::isKnownCategory(const std::string& categoryId) const
{
    if (categoryId == kDefaultCategoryId)
        return true;
    return std::any_of(m_categories.begin(), m_categories.end(),
        [&](const TitleTemplateCategory& c) { return c.categoryId == categoryId; });
}

void TextPanelViewModel::loadOnlineCache()
{
    const fs::path root = m_client->cacheRoot();
    if (root.empty())
        return;
    QFile file(toQString(root / "library.json"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    std::optional<texttpl::Library> library = texttpl::libraryFromJson(file.readAll().toStdString());
    if (!library) {
        spdlog::warn("TextPanelViewModel: ignoring unreadable online library cache");
        return;
    }
    applyOnlineLibrary(std::move(*library));
}

void TextPanelViewModel::refreshOnline()
{
    m_client->fetchLibrary(this, builtinCategoryNames(), [this](std::optional<texttpl::Library> fetched) {
        if (!fetched || fetched->categories.empty()) {
            spdlog::warn("TextPanelViewModel: online text templates unavailable, keeping cache");
            return;
        }
        fetched->adoptFailedCategories(m_onlineLibrary);
        const fs::path root = m_client->cacheRoot();
        if (!root.empty()) {
            QSaveFile file(toQString(root / "library.json"));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                file.write(QByteArray::fromStdString(texttpl::libraryToJson(*fetched)));
                if (!file.commit())
                    spdlog::warn("TextPanelViewModel: cannot write online library cache");
            }
        }
        applyOnlineLibrary(std::move(*fetched));
        rebuildNav();
        rebuildGrid();
    });
}

void TextPanelViewModel::applyOnlineLibrary(texttpl::Library library)
{
    const fs::path installRoot = m_client->downloadRoot();
    const fs::path cacheRoot = m_client->cacheRoot();
    m_categories.resize(m_builtinCount);
    m_serverMaterials.clear();
    const std::vector<std::string> builtinNames = builtinCategoryNames();
    std::size_t shown = 0;
    std::size_t templates = 0;
    for (const texttpl::Category& online : library.categories) {
        if (texttpl::mirrorsBundledCategory(online, builtinNames))
            continue;
        TitleTemplateCategory category;
        category.categoryId = texttpl::kCategoryIdPrefix + online.unique_id;
        category.identityName = online.name;
        category.online = true;
        if (const auto it = library.materials.find(online.unique_id); it != library.materials.end()) {
            for (const texttpl::Material& m : it->second) {
                category.items.push_back({ m.md5, m.name, thumbnailPathIn(cacheRoot, m.md5),
                    texttpl::scanInstalledTemplates(installRoot, m.md5), true });
                m_serverMaterials[m.md5] = m;
            }
        }
        if (category.items.empty())
            continue;
        ++shown;
        templates += category.items.size();
        m_categories.push_back(std::move(category));
    }
    spdlog::info("TextPanelViewModel: {} online text categories shown ({} delivered), {} templates", shown,
        library.categories.size(), templates);
    m_onlineLibrary = std::move(library);
    if (!m_pendingOnlineSelection.empty() && isKnownCategory(m_pendingOnlineSelection)) {
        m_selectedCategoryId = m_pendingOnlineSelection;
        m_pendingOnlineSelection.clear();
        emit selectionChanged();
    } else if (isOnlineId(m_selectedCategoryId) && !isKnownCategory(m_selectedCategoryId)) {
        m_selectedCategoryId = kDefaultCategoryId;
        emit selectionChanged();
    }
    fetchThumbnails();
    queuePrefetch();
}

std::vector<std::string> TextPanelViewModel::builtinCategoryNames() const
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < m_builtinCount && i < m_categories.size(); ++i)
        names.push_back(m_categories[i].identityName);
    return names;
}

TitleTemplateCategory* TextPanelViewModel::findCategory(const std::string& categoryId)
{
    for (TitleTemplateCategory& c : m_categories) {
        if (c.categoryId == categoryId)
            return &c;
    }
    return nullptr;
}

TitleTemplateItem* TextPanelViewModel::findTemplate(const std::string& md5)
{
    for (TitleTemplateCategory& c : m_categories) {
        for (TitleTemplateItem& item : c.items) {
            if (item.md5 == md5)
                return &item;
        }
    }
    return nullptr;
}

void TextPanelViewModel::rebuildNav()
{
    std::vector<TitleTemplateNavEntry> entries;
    entries.push_back(
        { kDefaultCategoryId, "Default", categoryLabelKey("Default"), m_selectedCategoryId == kDefaultCategoryId });
    for (const TitleTemplateCategory& c : m_categories) {
        entries.push_back({ c.categoryId, c.identityName, c.online ? std::string() : categoryLabelKey(c.identityName),
            c.categoryId == m_selectedCategoryId });
    }
    m_navModel->setItems(std::move(entries));
}

void TextPanelViewModel::rebuildGrid()
{
    m_rowKeys.clear();
    std::vector<TitleTemplateGridRow> rows;
    if (m_selectedCategoryId == kDefaultCategoryId) {
        const QString root = resolveBuiltinAssetPath(QStringLiteral("DefaultText"));
        for (const DefaultTextPreset& preset : defaultTextPresets()) {
            if (!preset.shown)
                continue;
            TitleTemplateGridRow row;
            row.displayName = QString::fromStdString(preset.labelKey);
            row.styleType = preset.titleType;
            if (!root.isEmpty() && !preset.previewFile.empty())
                row.previewUrl = QUrl::fromLocalFile(root + QLatin1Char('/') + QString::fromStdString(preset.previewFile))
                                     .toString();
            rows.push_back(std::move(row));
            m_rowKeys.push_back({ {}, preset.titleType });
        }
    } else if (const TitleTemplateCategory* category = findCategory(m_selectedCategoryId)) {
        for (const TitleTemplateItem& item : category->items) {
            rows.push_back(buildGridRow(item));
            m_rowKeys.push_back({ item.md5, -1 });
        }
    }
    m_gridModel->setRows(std::move(rows));
    emit gridChanged();
}

TitleTemplateGridRow TextPanelViewModel::buildGridRow(const TitleTemplateItem& item) const
{
    TitleTemplateGridRow row;
    row.md5 = QString::fromStdString(item.md5);
    row.displayName = QString::fromStdString(item.displayName);
    std::error_code ec;
    if (!item.previewPath.empty() && (!item.online || fs::exists(item.previewPath, ec))) {
        row.previewUrl = fileUrl(item.previewPath);
        const QSize size = QImageReader(toQString(item.previewPath)).size();
        if (size.width() > 0 && size.height() > 0)
            row.previewAspect = static_cast<double>(size.width()) / size.height();
    }
    if (item.online && item.templateDir.empty()) {
        row.needsDownload = true;
        row.manualDownload
            = !m_userDownloads.contains(item.md5) && (m_prefetchStopped || m_failedBackground.contains(item.md5));
    }
    row.downloading = m_userDownloads.contains(item.md5);
    if (const auto it = m_downloadProgress.find(item.md5); it != m_downloadProgress.end())
        row.downloadProgress = it->second;
    return row;
}

void TextPanelViewModel::refreshRow(const std::string& md5)
{
    const int row = m_gridModel->rowOf(QString::fromStdString(md5));
    if (row < 0)
        return;
    const TitleTemplateCategory* category = findCategory(m_selectedCategoryId);
    if (!category)
        return;
    for (const TitleTemplateItem& item : category->items) {
        if (item.md5 == md5) {
            m_gridModel->updateRow(row, buildGridRow(item));
            return;
        }
    }
}

void TextPanelViewModel::fetchThumbnails()
{
    const fs::path root = m_client->cacheRoot();
    if (root.empty())
        return;
    std::vector<std::pair<std::string, std::string>> wanted;
    auto collect = [&](const TitleTemplateCategory& category) {
        for (const TitleTemplateItem& item : category.items) {
            std::error_code ec;
            if (fs::exists(item.previewPath, ec))
                continue;
            const auto m = m_serverMaterials.find(item.md5);
            if (m != m_serverMaterials.end() && !m->second.thumbnail.empty())
                wanted.emplace_back(item.md5, m->second.thumbnail);
        }
    };
    const TitleTemplateCategory* selected = nullptr;
    for (const TitleTemplateCategory& c : m_categories) {
        if (c.online && c.categoryId == m_selectedCategoryId)
            selected = &c;
    }
    if (selected)
        collect(*selected);
    for (const TitleTemplateCategory& c : m_categories) {
        if (c.online && &c != selected)
            collect(c);
    }
    m_client->fetchThumbnails(std::move(wanted), root / "thumbs");
}

void TextPanelViewModel::collectPrefetchItems(
    const TitleTemplateCategory& category, std::vector<texttpl::Material>& out) const
{
    for (const TitleTemplateItem& item : category.items) {
        if (!item.online || !item.templateDir.empty() || m_failedBackground.contains(item.md5))
            continue;
        if (const auto m = m_serverMaterials.find(item.md5); m != m_serverMaterials.end())
            out.push_back(m->second);
    }
}

void TextPanelViewModel::queuePrefetch()
{
    if (m_prefetchStopped)
        return;
    std::vector<texttpl::Material> materials;
    const TitleTemplateCategory* selected = nullptr;
    for (const TitleTemplateCategory& c : m_categories) {
        if (c.online && c.categoryId == m_selectedCategoryId)
            selected = &c;
    }
    if (selected)
        collectPrefetchItems(*selected, materials);
    for (const TitleTemplateCategory& c : m_categories) {
        if (c.online && &c != selected)
            collectPrefetchItems(c, materials);
    }
    m_client->prefetch(materials);
}

void TextPanelViewModel::selectCategory(const QString& categoryId)
{
    const std::string id = categoryId.toStdString();
    if (id == m_selectedCategoryId || !isKnownCategory(id))
        return;
    m_selectedCategoryId = id;
    QSettings().setValue(QString::fromLatin1(kLastCategoryKey), categoryId);
    m_navModel->setSelectedCategory(categoryId);
    rebuildGrid();
    if (isOnlineId(id))
        queuePrefetch();
    emit selectionChanged();
}

void TextPanelViewModel::pushDragCursor()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::ClosedHandCursor));
}

void TextPanelViewModel::popDragCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

void TextPanelViewModel::onInstallFinished(const std::string& md5, bool ok)
{
    m_downloadProgress.erase(md5);
    const bool user = m_userDownloads.erase(md5) > 0;
    if (ok) {
        m_failedBackground.erase(md5);
        m_failureStreak = 0;
        if (TitleTemplateItem* item = findTemplate(md5))
            item->templateDir = texttpl::scanInstalledTemplates(m_client->downloadRoot(), md5);
    } else if (!user) {
        m_failedBackground.insert(md5);
        ++m_failureStreak;
        if (m_failureStreak >= 3 && !m_prefetchStopped) {
            spdlog::warn("TextPanelViewModel: {} background downloads failed in a row, stopping text template "
                         "prefetch for this session",
                m_failureStreak);
            m_prefetchStopped = true;
            m_client->cancelBackgroundDownloads();
            if (const TitleTemplateCategory* selected = findCategory(m_selectedCategoryId); selected && selected->online) {
                std::vector<std::string> md5s;
                for (const TitleTemplateItem& item : selected->items)
                    md5s.push_back(item.md5);
                for (const std::string& m : md5s)
                    refreshRow(m);
            }
        }
    }
    refreshRow(md5);
    if (!ok) {
        spdlog::warn("TextPanelViewModel: download of text template '{}' failed ({})", md5, user ? "user" : "background");
        if (m_pendingInsertion && m_pendingInsertion->md5 == md5)
            m_pendingInsertion.reset();
        if (user)
            emit templateDownloadFailed();
        return;
    }
    if (m_pendingInsertion && m_pendingInsertion->md5 == md5) {
        const PendingInsertion pending = *m_pendingInsertion;
        m_pendingInsertion.reset();
        insertTemplateInternal(pending.md5, pending.atPoint, pending.xNorm, pending.yNorm);
    }
}

} // namespace kx::text
