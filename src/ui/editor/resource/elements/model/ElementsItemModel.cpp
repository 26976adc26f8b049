#include "ui/editor/resource/elements/model/ElementsItemModel.h"

#include <algorithm>

namespace kx::elements {

namespace {
QString text(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace

ElementsItemModel::ElementsItemModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int ElementsItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ElementsItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const ElementsItemRow& r = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case ItemIdRole:
        return text(r.itemId);
    case IdentityNameRole:
        return text(r.identityName);
    case ThumbnailUrlRole:
        return text(r.thumbnailUrl);
    case FavoritedRole:
        return r.favorited;
    case DownloadingRole:
        return r.downloading;
    case IsMaskRole:
        return r.isMask;
    case NeedsDownloadRole:
        return r.needsDownload;
    case DownloadProgressRole:
        return r.downloadProgress;
    default:
        return {};
    }
}

QHash<int, QByteArray> ElementsItemModel::roleNames() const
{
    return { { ItemIdRole, "itemId" }, { IdentityNameRole, "identityName" }, { ThumbnailUrlRole, "thumbnailUrl" },
        { FavoritedRole, "favorited" }, { DownloadingRole, "downloading" }, { IsMaskRole, "isMask" },
        { NeedsDownloadRole, "needsDownload" }, { DownloadProgressRole, "downloadProgress" } };
}

void ElementsItemModel::setItems(std::vector<ElementsItemRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ElementsItemModel::appendItems(std::vector<ElementsItemRow> rows)
{
    if (rows.empty())
        return;
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    std::move(rows.begin(), rows.end(), std::back_inserter(m_rows));
    endInsertRows();
}

int ElementsItemModel::indexOf(const std::string& itemId) const
{
    const auto it
        = std::find_if(m_rows.begin(), m_rows.end(), [&](const ElementsItemRow& r) { return r.itemId == itemId; });
    return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
}

bool ElementsItemModel::removeItem(const std::string& itemId)
{
    const int row = indexOf(itemId);
    if (row < 0)
        return false;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return true;
}

void ElementsItemModel::removeItems(const std::vector<std::string>& itemIds)
{
    std::vector<int> rows;
    for (const std::string& id : itemIds) {
        const int row = indexOf(id);
        if (row >= 0)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows) {
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
}

template <typename T>
void ElementsItemModel::setField(const std::string& itemId, T ElementsItemRow::*field, const T& value, int role)
{
    const int row = indexOf(itemId);
    if (row < 0)
        return;
    T& current = m_rows[static_cast<std::size_t>(row)].*field;
    if (current == value)
        return;
    current = value;
    const QModelIndex idx = index(row);
    emit dataChanged(idx, idx, { role });
}

void ElementsItemModel::setFavorited(const std::string& itemId, bool value)
{
    setField(itemId, &ElementsItemRow::favorited, value, FavoritedRole);
}

void ElementsItemModel::setDownloading(const std::string& itemId, bool value)
{
    setField(itemId, &ElementsItemRow::downloading, value, DownloadingRole);
}

void ElementsItemModel::setNeedsDownload(const std::string& itemId, bool value)
{
    setField(itemId, &ElementsItemRow::needsDownload, value, NeedsDownloadRole);
}

void ElementsItemModel::setDownloadProgress(const std::string& itemId, int value)
{
    setField(itemId, &ElementsItemRow::downloadProgress, value, DownloadProgressRole);
}

void ElementsItemModel::setThumbnailUrl(const std::string& itemId, const std::string& value)
{
    setField(itemId, &ElementsItemRow::thumbnailUrl, value, ThumbnailUrlRole);
}

} // namespace kx::elements
