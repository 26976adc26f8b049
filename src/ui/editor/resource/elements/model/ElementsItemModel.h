#pragma once
// Tiles of the Elements grid, and of one overview section. Plain rows pushed in by the panel view
// model; single-tile changes signal only the role they change. GUI thread only.
#include <QAbstractListModel>

#include <string>
#include <vector>

namespace kx::elements {

struct ElementsItemRow {
    std::string itemId;
    std::string identityName; // the element's name, its id when the name is empty
    std::string thumbnailUrl;
    bool favorited = false;
    bool downloading = false;
    bool needsDownload = false;
    int downloadProgress = -1; // 0..100 while downloading; -1 before any progress
    bool isMask = false;
};

class ElementsItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        IdentityNameRole,
        ThumbnailUrlRole,
        FavoritedRole,
        DownloadingRole,
        IsMaskRole,
        NeedsDownloadRole,
        DownloadProgressRole,
    };

    explicit ElementsItemModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setItems(std::vector<ElementsItemRow> rows);
    void appendItems(std::vector<ElementsItemRow> rows);
    int indexOf(const std::string& itemId) const;
    bool removeItem(const std::string& itemId);
    // Each found row is removed on its own, highest row first; unknown ids are ignored.
    void removeItems(const std::vector<std::string>& itemIds);

    void setFavorited(const std::string& itemId, bool value);
    void setDownloading(const std::string& itemId, bool value);
    void setNeedsDownload(const std::string& itemId, bool value);
    void setDownloadProgress(const std::string& itemId, int value);
    void setThumbnailUrl(const std::string& itemId, const std::string& value);

    const std::vector<ElementsItemRow>& items() const { return m_rows; }

private:
    template <typename T> void setField(const std::string& itemId, T ElementsItemRow::*field, const T& value, int role);

    std::vector<ElementsItemRow> m_rows;
};

} // namespace kx::elements
