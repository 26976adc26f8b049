#include "ui/editor/resource/text/model/TitleTemplateModels.h"

namespace kx::text {

namespace {

QString text(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

template <typename Rows> bool validRow(const QModelIndex& index, const Rows& rows)
{
    return index.isValid() && index.row() >= 0 && index.column() >= 0 && index.row() < static_cast<int>(rows.size());
}

} // namespace

TitleTemplateNavModel::TitleTemplateNavModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

TitleTemplateNavModel::~TitleTemplateNavModel() = default;

int TitleTemplateNavModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant TitleTemplateNavModel::data(const QModelIndex& index, int role) const
{
    if (!validRow(index, m_items))
        return {};
    const TitleTemplateNavEntry& e = m_items[static_cast<std::size_t>(index.row())];
    switch (role) {
    case CategoryIdRole:
        return text(e.categoryId);
    case IdentityNameRole:
        return text(e.identityName);
    case SelectedRole:
        return e.selected;
    case LabelKeyRole:
        return text(e.labelKey);
    default:
        return {};
    }
}

QHash<int, QByteArray> TitleTemplateNavModel::roleNames() const
{
    return { { CategoryIdRole, "categoryId" }, { IdentityNameRole, "identityName" }, { SelectedRole, "selected" },
        { LabelKeyRole, "labelKey" } };
}

void TitleTemplateNavModel::setItems(std::vector<TitleTemplateNavEntry> items)
{
    beginResetModel();
    m_items.swap(items);
    endResetModel();
}

void TitleTemplateNavModel::setSelectedCategory(const QString& categoryId)
{
    const std::string id = categoryId.toStdString();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const bool selected = m_items[i].categoryId == id;
        if (selected == m_items[i].selected)
            continue;
        m_items[i].selected = selected;
        const QModelIndex idx = index(static_cast<int>(i));
        emit dataChanged(idx, idx, { SelectedRole });
    }
}

TitleTemplateGridModel::TitleTemplateGridModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

TitleTemplateGridModel::~TitleTemplateGridModel() = default;

int TitleTemplateGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant TitleTemplateGridModel::data(const QModelIndex& index, int role) const
{
    if (!validRow(index, m_rows))
        return {};
    const TitleTemplateGridRow& r = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Md5Role:
        return r.md5;
    case DisplayNameRole:
        return r.displayName;
    case PreviewUrlRole:
        return r.previewUrl;
    case StyleTypeRole:
        return r.styleType;
    case NeedsDownloadRole:
        return r.needsDownload;
    case DownloadingRole:
        return r.downloading;
    case DownloadProgressRole:
        return r.downloadProgress;
    case ManualDownloadRole:
        return r.manualDownload;
    case PreviewAspectRole:
        return r.previewAspect;
    default:
        return {};
    }
}

QHash<int, QByteArray> TitleTemplateGridModel::roleNames() const
{
    return { { Md5Role, "md5" }, { DisplayNameRole, "displayName" }, { PreviewUrlRole, "previewUrl" },
        { StyleTypeRole, "styleType" }, { NeedsDownloadRole, "needsDownload" }, { DownloadingRole, "downloading" },
        { DownloadProgressRole, "downloadProgress" }, { ManualDownloadRole, "manualDownload" },
        { PreviewAspectRole, "previewAspect" } };
}

void TitleTemplateGridModel::setRows(std::vector<TitleTemplateGridRow> rows)
{
    beginResetModel();
    m_rows.swap(rows);
    endResetModel();
}

int TitleTemplateGridModel::rowOf(const QString& md5) const
{
    if (md5.isEmpty())
        return -1;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].md5 == md5)
            return static_cast<int>(i);
    }
    return -1;
}

void TitleTemplateGridModel::updateRow(int row, TitleTemplateGridRow value)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    m_rows[static_cast<std::size_t>(row)] = std::move(value);
    const QModelIndex idx = index(row);
    emit dataChanged(idx, idx, {});
}

} // namespace kx::text
