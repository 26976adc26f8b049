#pragma once

// The photo slices of one video track (stickers and frames of the elements library included), the
// secondary model beside the clip list model on the same track row. Shares the clip model's lane
// layout, track filter and selection handling. Insertions reset at once; a burst of removals
// collapses into one deferred reset per event-loop turn. GUI thread only.

#include "ui/timeline/models/VideoTrackListModel.h"

#include <QtQml/qqmlregistration.h>

namespace kx {

class PhotoListModel : public VideoTrackListModel {
    Q_OBJECT
    QML_ELEMENT

public:
    enum Roles {
        IdRole = Qt::UserRole + 1, // 257
        StartMsRole, // 258
        DurationMsRole, // 259
        AssetPathRole = Qt::UserRole + 6, // 262
        ThumbPathRole, // 263
        SelectedRole = Qt::UserRole + 10, // 266
        TrimRole = Qt::UserRole + 18, // 274
        LaneIndexRole = Qt::UserRole + 20, // 276
        SubLaneIndexRole, // 277
        ConcurrentCountRole, // 278
        FxLocalStartMsRole = Qt::UserRole + 27, // 283
        FxLengthMsRole, // 284
        ThumbVersionRole, // 285
        IsElementRole = Qt::UserRole + 36, // 292
    };
    Q_ENUM(Roles)

    explicit PhotoListModel(
        EditorSession* session = nullptr, const QString& trackUuid = QString(), QObject* parent = nullptr);
    ~PhotoListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Does the slice come from the elements library?
    static bool isElementSlice(const VideoSlice& slice);

private slots:
    void onClipInserted(const QString& pageId, int row, const QString& trackUuid);
    void onClipRemoved(const QString& pageId, int row, const QString& trackUuid);
    void onClipChanged(const QString& pageId, int row, int roleHint, const QString& trackUuid);
    void resetAll();

private:
    QString thumbPath(const VideoSlice& slice) const;
    void bumpThumbVersions(const QString& trackUuid, int row);

    bool m_removalPending = false;
    std::unordered_map<std::string, std::int32_t> m_thumbVersionByUuid;
};

} // namespace kx
