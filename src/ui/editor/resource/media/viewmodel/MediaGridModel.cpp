#include "ui/editor/resource/media/viewmodel/MediaGridModel.h"

#include "utils/Paths.h"

#include <QElapsedTimer>
#include <QUrl>

#include <spdlog/spdlog.h>

namespace kx::media {

namespace {
QString text(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace

MediaGridModel::MediaGridModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

MediaGridModel::~MediaGridModel() = default;

QString MediaGridModel::thumbUrlOf(const MediaAsset& asset)
{
    if (asset.type == MediaType::Video && asset.thumbPath.empty())
        return {}; // a video shows no cover until its thumbnail exists
    const std::filesystem::path& path = asset.thumbPath.empty() ? asset.filePath : asset.thumbPath;
    if (path.empty())
        return {};
    return QUrl::fromLocalFile(toQString(path)).toString();
}

QString MediaGridModel::durationLabelOf(const MediaAsset& asset)
{
    if (asset.type != MediaType::Video)
        return {};
    const std::int64_t s = asset.durationUs / 1'000'000;
    const std::int64_t m = s / 60;
    return QStringLiteral("%1:%2").arg(m).arg(s - 60 * m, 2, 10, QLatin1Char('0'));
}

int MediaGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_assets.size());
}

QVariant MediaGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(m_assets.size()))
        return {};
    const MediaAsset& a = m_assets[static_cast<std::size_t>(index.row())];
    switch (role) {
    case UniqueIdRole:
        return text(a.uniqueId);
    case DisplayNameRole:
        return text(a.displayName);
    case ThumbUrlRole:
        return thumbUrlOf(a);
    case TypeRole:
        return a.type == MediaType::Photo ? 0 : 1;
    case DurationLabelRole:
        return durationLabelOf(a);
    case FavoriteRole:
        return a.favorite;
    case SelectedRole:
        return text(a.uniqueId) == m_selectedId;
    case MultiSelectActiveRole:
        return m_multiSelection.contains(text(a.uniqueId), Qt::CaseSensitive);
    default:
        return {};
    }
}

QHash<int, QByteArray> MediaGridModel::roleNames() const
{
    return { { UniqueIdRole, "uniqueId" }, { DisplayNameRole, "displayName" }, { ThumbUrlRole, "thumbUrl" },
        { TypeRole, "type" }, { DurationLabelRole, "durationLabel" }, { FavoriteRole, "favorite" },
        { SelectedRole, "selected" }, { MultiSelectActiveRole, "multiSelectActive" } };
}

QString MediaGridModel::uniqueIdAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_assets.size()))
        return {};
    return text(m_assets[static_cast<std::size_t>(index)].uniqueId);
}

void MediaGridModel::setAssets(std::vector<MediaAsset> assets)
{
    QElapsedTimer timer;
    timer.start();
    spdlog::trace("[{}] enter count={}", "setAssets", assets.size());
    beginResetModel();
    m_assets = std::move(assets);
    m_multiSelection.clear();
    endResetModel();
    spdlog::trace("[{}] exit elapsedMs={}", "setAssets", timer.elapsed());
}

int MediaGridModel::indexOf(const QString& uniqueId) const
{
    const QByteArray utf8 = uniqueId.toUtf8();
    const std::string_view id(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    for (std::size_t i = 0; i < m_assets.size(); ++i) {
        if (m_assets[i].uniqueId == id)
            return static_cast<int>(i);
    }
    return -1;
}

void MediaGridModel::refreshRow(int row, int role)
{
    if (row < 0)
        return;
    const QModelIndex idx = index(row);
    emit dataChanged(idx, idx, { role });
}

void MediaGridModel::setSelectedId(const QString& uniqueId)
{
    if (uniqueId == m_selectedId)
        return;
    const int oldRow = indexOf(m_selectedId);
    m_selectedId = uniqueId;
    const int newRow = indexOf(m_selectedId);
    refreshRow(oldRow, SelectedRole);
    refreshRow(newRow, SelectedRole);
}

void MediaGridModel::setMultiSelection(const QStringList& ids)
{
    if (ids == m_multiSelection)
        return;
    const QStringList old = m_multiSelection;
    m_multiSelection = ids;
    for (const QString& id : old) {
        if (!ids.contains(id, Qt::CaseSensitive))
            refreshRow(indexOf(id), MultiSelectActiveRole);
    }
    for (const QString& id : ids) {
        if (!old.contains(id, Qt::CaseSensitive))
            refreshRow(indexOf(id), MultiSelectActiveRole);
    }
    emit multiSelectionChanged();
}

void MediaGridModel::setFavorite(const QString& uniqueId, bool favorite)
{
    const int row = indexOf(uniqueId);
    if (row < 0)
        return;
    m_assets[static_cast<std::size_t>(row)].favorite = favorite;
    refreshRow(row, FavoriteRole);
}

void MediaGridModel::setThumbPath(const QString& uniqueId, const std::filesystem::path& thumbPath)
{
    const int row = indexOf(uniqueId);
    if (row < 0)
        return;
    m_assets[static_cast<std::size_t>(row)].thumbPath = thumbPath;
    refreshRow(row, ThumbUrlRole);
}

} // namespace kx::media
