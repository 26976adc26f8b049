// Navigation, overview sections and the grid of the Elements tab: filled from the panel's state.
#include "ui/editor/resource/elements/viewmodel/ElementsPanelViewModel.h"

#include "ui/editor/resource/elements/data/ElementsClientSections.h"
#include "utils/Paths.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace kx::elements {

namespace {

std::string str(const QString& s)
{
    return s.toStdString();
}

bool isAutoFetchedSuffix(const QString& suffix)
{
    const QString s = suffix.toLower();
    return s == QLatin1String("svg") || s == QLatin1String("flowsvg") || s == QLatin1String("flowswitch");
}

bool isFrameMask(const ElementsMaterial& m)
{
    return m.type == QLatin1String("mask") && m.suffix != QLatin1String("flowframe");
}

// Materials of type "mask" are shape masks for the base photo of a frame; they are not listed as
// tiles (the insertion path and the baker still handle them when asked by id).
bool isListed(const ElementsMaterial& m)
{
    return m.type != QLatin1String("mask");
}

bool fileExists(const fs::path& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

} // namespace

void ElementsPanelViewModel::registerMaterials(const std::vector<ElementsMaterial>& materials)
{
    for (const auto& m : materials)
        if (!m.unique_id.isEmpty())
            m_materialsById.insert(m.unique_id, m);
}

std::vector<ElementsCategory> ElementsPanelViewModel::visibleCategories() const
{
    std::vector<ElementsCategory> out;
    for (const auto& c : m_categories)
        if (!c.isMarkHidden && c.display_in_kx)
            out.push_back(c);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.sort_index < b.sort_index; });
    return out;
}

std::vector<ElementsCategory> ElementsPanelViewModel::orderedCategories() const
{
    const auto visible = visibleCategories();
    std::vector<QString> groups;
    for (const auto& c : visible)
        if (std::find(groups.begin(), groups.end(), c.group_type) == groups.end())
            groups.push_back(c.group_type);
    std::vector<ElementsCategory> out;
    for (const auto& g : groups)
        for (const auto& c : visible)
            if (c.group_type == g)
                out.push_back(c);
    return out;
}

bool ElementsPanelViewModel::isKnownSurfaceId(const QString& id) const
{
    if (findClientSection(id))
        return true;
    for (const auto& c : m_categories)
        if (c.unique_id == id)
            return true;
    for (const auto& r : m_aggregationRows)
        if (r.unique_id == id)
            return true;
    return false;
}

void ElementsPanelViewModel::rebuildNav()
{
    std::vector<ElementsNavRow> rows;
    for (const auto& section : clientSections()) {
        ElementsNavRow row;
        row.navId = str(section.id);
        row.titleKey = str(section.titleKey);
        row.identityName = str(section.identityName);
        row.iconName = str(section.iconName);
        row.selected = section.id == m_selectedId;
        rows.push_back(std::move(row));
    }
    const auto ordered = orderedCategories();
    for (std::size_t i = 0; i < ordered.size();) {
        const QString group = ordered[i].group_type;
        ElementsNavRow header;
        header.displayName = str(ordered[i].group_name.isEmpty() ? group : ordered[i].group_name);
        header.iconName = group == QLatin1String("Mask") ? "frames" : "graphics";
        header.kind = NavGroupHeader;
        header.groupKey = str(group);
        header.expanded = !m_collapsedGroups.contains(group);
        rows.push_back(std::move(header));
        for (; i < ordered.size() && ordered[i].group_type == group; ++i) {
            if (m_collapsedGroups.contains(group))
                continue;
            ElementsNavRow row;
            row.navId = str(ordered[i].unique_id);
            row.displayName = str(ordered[i].name);
            row.selected = ordered[i].unique_id == m_selectedId;
            rows.push_back(std::move(row));
        }
    }
    m_navModel->setRows(std::move(rows));
}

void ElementsPanelViewModel::toggleGroup(const QString& groupKey)
{
    if (groupKey.isEmpty())
        return;
    if (!m_collapsedGroups.remove(groupKey))
        m_collapsedGroups.insert(groupKey);
    rebuildNav();
}

void ElementsPanelViewModel::onProjectChanged()
{
    m_collapsedGroups = { QStringLiteral("Sticker"), QStringLiteral("Mask") };
    rebuildNav();
}

void ElementsPanelViewModel::selectCategory(const QString& categoryId)
{
    if (categoryId.isEmpty())
        return;
    if (!isKnownSurfaceId(categoryId)) {
        spdlog::warn("elements: ignoring selection of unknown category '{}'", str(categoryId));
        return;
    }
    m_selectedId = categoryId;
    m_searchKeyword.clear();
    m_searchTimer.stop();
    m_drilldownId.clear();
    m_navModel->setSelectedNavId(str(categoryId));
    if (!findClientSection(categoryId))
        ensureCategoryPage(categoryId);
    rebuildGrid();
    emit viewChanged();
}

void ElementsPanelViewModel::openDrilldown(const QString& sectionId)
{
    if (sectionId.isEmpty())
        return;
    if (!isKnownSurfaceId(sectionId)) {
        spdlog::warn("elements: ignoring drilldown into unknown section '{}'", str(sectionId));
        return;
    }
    m_drilldownId = sectionId;
    if (!findClientSection(sectionId))
        ensureCategoryPage(sectionId);
    rebuildGrid();
    emit viewChanged();
}

void ElementsPanelViewModel::closeDrilldown()
{
    if (m_drilldownId.isEmpty())
        return;
    m_drilldownId.clear();
    rebuildGrid();
    emit viewChanged();
}

QString ElementsPanelViewModel::drilldownTitleKey() const
{
    const auto* section = findClientSection(m_drilldownId);
    return section ? section->titleKey : QString();
}

QString ElementsPanelViewModel::drilldownTitleName() const
{
    if (m_drilldownId.isEmpty())
        return {};
    if (const auto* section = findClientSection(m_drilldownId))
        return section->identityName;
    for (const auto& r : m_aggregationRows)
        if (r.unique_id == m_drilldownId)
            return r.name;
    return {};
}

// ---- Sections ----

std::optional<ElementsSectionSpec> ElementsPanelViewModel::buildRecentlySection()
{
    const auto recent = m_usageStore.recent(kRecentLimit);
    registerMaterials(recent);
    ElementsSectionSpec spec;
    spec.sectionId = "recently";
    spec.titleKey = "elements.category.recently";
    spec.identityName = "Recently";
    spec.items = buildItemRows(recent);
    return spec;
}

ElementsSectionSpec ElementsPanelViewModel::buildSectionSpec(const ElementsAggregationRow& row) const
{
    ElementsSectionSpec spec;
    spec.sectionId = str(row.unique_id);
    spec.displayName = str(row.name);
    for (const auto& c : m_categories) {
        if (c.unique_id == row.unique_id) {
            spec.itemCount = c.count;
            break;
        }
    }
    spec.items = buildItemRows(row.materials);
    return spec;
}

void ElementsPanelViewModel::rebuildSections()
{
    std::vector<ElementsSectionSpec> specs;
    if (auto recent = buildRecentlySection(); recent && !recent->items.empty())
        specs.push_back(std::move(*recent));
    for (const auto& c : orderedCategories()) {
        auto it = std::find_if(m_aggregationRows.begin(), m_aggregationRows.end(),
            [&](const auto& r) { return r.unique_id == c.unique_id; });
        if (it == m_aggregationRows.end())
            continue;
        auto spec = buildSectionSpec(*it);
        if (!spec.items.empty())
            specs.push_back(std::move(spec));
    }
    m_sectionModel->setSections(std::move(specs));
}

void ElementsPanelViewModel::appendSectionsForRows(const std::vector<ElementsAggregationRow>& rows)
{
    std::vector<ElementsSectionSpec> specs;
    for (const auto& c : orderedCategories()) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.unique_id == c.unique_id; });
        if (it == rows.end())
            continue;
        auto spec = buildSectionSpec(*it);
        if (!spec.items.empty())
            specs.push_back(std::move(spec));
    }
    if (!specs.empty())
        m_sectionModel->appendSections(std::move(specs));
}

void ElementsPanelViewModel::refreshUsageSurfaces()
{
    if (auto recent = buildRecentlySection())
        m_sectionModel->upsertSection(std::move(*recent));
    const QString s = gridSurface();
    if (s == QLatin1String("favorites") || s == QLatin1String("recently"))
        rebuildGrid();
    emit viewChanged();
}

// ---- Grid ----

std::vector<ElementsMaterial> ElementsPanelViewModel::surfaceMaterials() const
{
    if (!m_searchKeyword.isEmpty())
        return m_searchResults;
    const QString s = gridSurface();
    if (s == QLatin1String("favorites"))
        return m_usageStore.favorites();
    if (s == QLatin1String("recently"))
        return m_usageStore.recent(kRecentLimit);
    if (s == QLatin1String("local"))
        return m_localStore.items();
    if (s == QLatin1String("search"))
        return {};
    auto it = m_categoryPages.constFind(s);
    return it == m_categoryPages.constEnd() ? std::vector<ElementsMaterial> {} : it->materials;
}

void ElementsPanelViewModel::rebuildGrid()
{
    QElapsedTimer clock;
    clock.start();
    const auto materials = surfaceMaterials();
    registerMaterials(materials);
    auto rows = buildItemRows(materials);
    if (m_selectedId == QLatin1String("local")) {
        ElementsItemRow tile;
        tile.itemId = kLocalImportItemId;
        rows.insert(rows.begin(), std::move(tile));
    }
    spdlog::trace("[{}] grid-rebuilt surface={} items={} buildMs={}", "rebuildGrid", str(currentSurface()), rows.size(),
        clock.elapsed());
    m_gridModel->setItems(std::move(rows));
}

std::vector<ElementsItemRow> ElementsPanelViewModel::buildItemRows(const std::vector<ElementsMaterial>& materials) const
{
    const QSet<QString> favorites = m_usageStore.favoriteIds(materials);
    std::vector<ElementsItemRow> rows;
    rows.reserve(materials.size());
    for (const auto& m : materials) {
        if (!isListed(m))
            continue;
        rows.push_back(buildItemRow(m, favorites.contains(m.unique_id), localFileFor(m)));
    }
    return rows;
}

ElementsItemRow ElementsPanelViewModel::buildItemRow(
    const ElementsMaterial& material, bool favorited, const QString& localFile) const
{
    ElementsItemRow row;
    row.itemId = str(material.unique_id);
    row.identityName = str(material.name.isEmpty() ? material.unique_id : material.name);
    row.thumbnailUrl = str(thumbnailUrlFor(material, localFile));
    row.favorited = favorited;
    row.isMask = isFrameMask(material);
    row.needsDownload = !material.imported && localFile.isEmpty() && !isAutoFetchedSuffix(material.suffix);
    return row;
}

fs::path ElementsPanelViewModel::usableAssetPath(const ElementsMaterial& material) const
{
    ElementsMaterial prepared = material;
    QString suffix = material.suffix.toLower();
    if (suffix == QLatin1String("flowsvg"))
        suffix = QStringLiteral("svg");
    prepared.suffix = suffix;
    return m_cache.assetPath(prepared);
}

QString ElementsPanelViewModel::localFileFor(const ElementsMaterial& material) const
{
    if (material.imported)
        return material.local_path;
    const fs::path asset = usableAssetPath(material);
    if (!material.local_path.isEmpty()) {
        const fs::path local = toFsPath(material.local_path);
        if (fileExists(local) && local.filename() == asset.filename())
            return material.local_path;
    }
    return fileExists(asset) ? toQString(asset) : QString();
}

QString ElementsPanelViewModel::thumbnailUrlFor(const ElementsMaterial& material, const QString& localFile) const
{
    if (material.suffix != QLatin1String("flowframe")) {
        if (!localFile.isEmpty())
            return QUrl::fromLocalFile(localFile).toString();
        if (!material.imported && !material.thumbnail.isEmpty())
            return material.thumbnail;
        return {};
    }
    const fs::path mockup = m_cache.mockupPath(material.unique_id);
    if (fileExists(mockup))
        return QUrl::fromLocalFile(toQString(mockup)).toString();
    return material.thumbnail;
}

} // namespace kx::elements
