#include "ui/editor/resource/audio/viewmodel/AudioListModel.h"

#include <filesystem>
#include <system_error>

namespace kx::audio {

namespace {
QString text(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace

AudioListModel::AudioListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

AudioListModel::~AudioListModel() = default;

QString AudioListModel::durationLabel(std::int64_t durationUs)
{
    if (durationUs <= 0)
        return QStringLiteral("0:00");
    std::int64_t s = durationUs / 1'000'000;
    if (s < 1)
        s = 1;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

bool AudioListModel::isDownloaded(const AudioAsset& asset)
{
    if (asset.downloadUrl.empty())
        return true;
    std::error_code ec;
    const auto status = std::filesystem::status(asset.filePath, ec);
    return !ec && std::filesystem::exists(status);
}

int AudioListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_assets.size());
}

QVariant AudioListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(m_assets.size()))
        return {};
    const AudioAsset& a = m_assets[static_cast<std::size_t>(index.row())];
    switch (role) {
    case UniqueIdRole:
        return text(a.uniqueId);
    case DisplayNameRole:
        return text(a.displayName);
    case DurationLabelRole:
        return durationLabel(a.durationUs);
    case KindRole:
        return static_cast<int>(a.kind);
    case FavoriteRole:
        return a.favorite;
    case DownloadedRole:
        return isDownloaded(a);
    case DownloadProgressRole:
        return m_progress.value(text(a.uniqueId), -1);
    case SelectedRole:
        return !m_selectedId.isEmpty() && text(a.uniqueId) == m_selectedId;
    case CustomRole:
        return a.removable;
    case ArtistRole:
        return text(a.artist);
    case LicenseRole:
        return text(a.license);
    default:
        return {};
    }
}

QHash<int, QByteArray> AudioListModel::roleNames() const
{
    return { { UniqueIdRole, "uniqueId" }, { DisplayNameRole, "displayName" }, { DurationLabelRole, "durationLabel" },
        { KindRole, "kind" }, { FavoriteRole, "favorite" }, { DownloadedRole, "downloaded" },
        { DownloadProgressRole, "downloadProgress" }, { SelectedRole, "selected" }, { CustomRole, "custom" },
        { ArtistRole, "artist" }, { LicenseRole, "license" } };
}

void AudioListModel::setAssets(std::vector<AudioAsset> assets)
{
    m_progress.clear();
    beginResetModel();
    m_assets = std::move(assets);
    m_selectedId.clear();
    endResetModel();
}

int AudioListModel::indexOf(const QString& uniqueId) const
{
    const std::string id = uniqueId.toStdString();
    for (std::size_t i = 0; i < m_assets.size(); ++i) {
        if (m_assets[i].uniqueId == id)
            return static_cast<int>(i);
    }
    return -1;
}

void AudioListModel::refreshRow(int row, const QList<int>& roles)
{
    if (row < 0)
        return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, roles);
}

void AudioListModel::setSelectedId(const QString& uniqueId)
{
    if (uniqueId == m_selectedId)
        return;
    const int oldRow = m_selectedId.isEmpty() ? -1 : indexOf(m_selectedId);
    m_selectedId = uniqueId;
    const int newRow = uniqueId.isEmpty() ? -1 : indexOf(uniqueId);
    refreshRow(oldRow, { SelectedRole });
    refreshRow(newRow, { SelectedRole });
}

void AudioListModel::setFavorite(const QString& uniqueId, bool favorite)
{
    const int row = indexOf(uniqueId);
    if (row < 0)
        return;
    m_assets[static_cast<std::size_t>(row)].favorite = favorite;
    refreshRow(row, { FavoriteRole });
}

void AudioListModel::setDownloadProgress(const QString& uniqueId, int percent)
{
    m_progress.insert(uniqueId, percent);
    refreshRow(indexOf(uniqueId), { DownloadProgressRole });
}

void AudioListModel::clearDownloadProgress(const QString& uniqueId)
{
    m_progress.remove(uniqueId);
    refreshRow(indexOf(uniqueId), { DownloadedRole, DownloadProgressRole });
}

} // namespace kx::audio
