#pragma once
// The Media tab's grid: one row per library asset the panel view model lists, plus the single
// selection and the multi-selection (in pick order), refreshed row by row. GUI thread only.
#include "ui/editor/resource/media/data/MediaLibraryTypes.h"

#include <QAbstractListModel>
#include <QStringList>

#include <vector>

namespace kx::media {

class MediaGridModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QStringList multiSelection READ multiSelection NOTIFY multiSelectionChanged)
public:
    enum Role {
        UniqueIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        ThumbUrlRole,
        TypeRole,
        DurationLabelRole,
        FavoriteRole,
        SelectedRole,
        MultiSelectActiveRole,
    };

    explicit MediaGridModel(QObject* parent = nullptr);
    ~MediaGridModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QStringList multiSelection() const { return m_multiSelection; }
    Q_INVOKABLE QString uniqueIdAt(int index) const;

    // Replaces every row (one reset) and empties the multi-selection; the selected id stays.
    void setAssets(std::vector<MediaAsset> assets);
    int indexOf(const QString& uniqueId) const;
    QString selectedId() const { return m_selectedId; }
    void setSelectedId(const QString& uniqueId);
    void setMultiSelection(const QStringList& ids);
    void setFavorite(const QString& uniqueId, bool favorite);
    void setThumbPath(const QString& uniqueId, const std::filesystem::path& thumbPath);

    const std::vector<MediaAsset>& assets() const { return m_assets; }

    // The role values of one record, as the delegates read them.
    static QString thumbUrlOf(const MediaAsset& asset);
    static QString durationLabelOf(const MediaAsset& asset);

signals:
    void multiSelectionChanged();

private:
    void refreshRow(int row, int role);

    std::vector<MediaAsset> m_assets;
    QString m_selectedId;
    QStringList m_multiSelection;
};

} // namespace kx::media
