#pragma once
// Track list of the Audio tab. The owner hands the rows over whole in display order; selection,
// favourite marks and download progress refresh single rows. GUI thread only.
#include "ui/editor/resource/audio/data/AudioLibraryTypes.h"

#include <QAbstractListModel>
#include <QHash>
#include <QString>

#include <vector>

namespace kx::audio {

class AudioListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        UniqueIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        DurationLabelRole,
        KindRole,
        FavoriteRole,
        DownloadedRole,
        DownloadProgressRole,
        SelectedRole,
        CustomRole,
        ArtistRole,
        LicenseRole,
    };

    explicit AudioListModel(QObject* parent = nullptr);
    ~AudioListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the rows; forgets every download percentage and the selected id.
    void setAssets(std::vector<AudioAsset> assets);
    int indexOf(const QString& uniqueId) const;
    void setSelectedId(const QString& uniqueId);
    void setFavorite(const QString& uniqueId, bool favorite);
    void setDownloadProgress(const QString& uniqueId, int percent);
    void clearDownloadProgress(const QString& uniqueId);

    const QString& selectedId() const { return m_selectedId; }
    const std::vector<AudioAsset>& assets() const { return m_assets; }

    // "m:ss" from whole seconds (at least 1 for a known duration); "0:00" when unknown.
    static QString durationLabel(std::int64_t durationUs);
    // A cloud track counts as downloaded once its file exists; every other entry always does.
    static bool isDownloaded(const AudioAsset& asset);

private:
    void refreshRow(int row, const QList<int>& roles);

    std::vector<AudioAsset> m_assets;
    QString m_selectedId;
    QHash<QString, int> m_progress;
};

} // namespace kx::audio
