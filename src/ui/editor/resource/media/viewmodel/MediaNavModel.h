#pragma once
// Side navigation of the Media tab: the Favorite view, the Default library and the user's
// libraries, as rows the panel view model hands over whole. GUI thread only.
#include <QAbstractListModel>
#include <QVariantMap>

#include <string>
#include <vector>

namespace kx::media {

struct MediaNavRow {
    std::string nodeId; // "favorite" for the favourites view, else a folder id
    std::string title;
    std::string iconName; // "" hides the icon
    std::int32_t kind = 0; // MediaNavModel::Kind
    bool selected = false;
};

class MediaNavModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Kind { FavoriteKind = 0, DefaultKind = 1, CustomKind = 2 };
    Q_ENUM(Kind)

    enum Role {
        NodeIdRole = Qt::UserRole + 1,
        TitleRole,
        IconNameRole,
        KindRole,
        SelectedRole,
    };

    explicit MediaNavModel(QObject* parent = nullptr);
    ~MediaNavModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(std::vector<MediaNavRow> rows);
    // "nodeId", "title" and "kind" of a row; an empty map outside the rows.
    Q_INVOKABLE QVariantMap rowInfoAt(int index) const;

    const std::vector<MediaNavRow>& rows() const { return m_rows; }

private:
    std::vector<MediaNavRow> m_rows;
};

} // namespace kx::media
