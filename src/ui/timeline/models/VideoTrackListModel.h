#pragma once

// What the clip and photo list models of one video track share: the session and track they show,
// the track filter of change notifications, the cached sub-lane layout of the whole track (photos
// and video-like slices together, so both models of a track agree), the selection and trim
// refreshes, and a cache of the track's rows of the model's kind.
//
// Row cache: the rows of the model's kind are kept as pointers into the track and rebuilt when a
// session signal marks them stale, or when the track's item storage moved or changed size (so a
// pointer never outlives the storage it points into). Reading a role therefore costs no pass over
// the track. GUI thread only.

#include "project/model/Model.h"

#include <QAbstractListModel>
#include <QString>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

class EditorSession;

class VideoTrackListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int subLaneCount READ subLaneCount NOTIFY subLaneCountChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

public:
    // Role numbers shared by the clip and photo models.
    enum SharedRoles {
        IdRoleNumber = Qt::UserRole + 1,
        SelectedRoleNumber = Qt::UserRole + 10,
        TrimRoleNumber = Qt::UserRole + 18,
        SubLaneRoleNumber = Qt::UserRole + 21,
        ConcurrentRoleNumber = Qt::UserRole + 22,
    };

    ~VideoTrackListModel() override;

    // Rebuilds the lane layout when stale, then returns the track's sub-lane count.
    Q_INVOKABLE int subLaneCount();
    bool isEmpty() const { return rowCount(QModelIndex()) == 0; }

    EditorSession* session() const { return m_session; }
    const QString& trackUuid() const { return m_trackUuid; }

signals:
    void subLaneCountChanged();
    void isEmptyChanged();

protected:
    VideoTrackListModel(EditorSession* session, QString trackUuid, std::int32_t kind, QObject* parent);

    // Does a notification carrying this track uuid concern the model's track?
    bool matchesTrack(const QString& trackUuid) const;
    // The live rows of the model's kind, in stored order (cached; see above).
    const std::vector<VideoSlice*>& liveRows() const;
    void invalidateRows() { m_rowsStale = true; }
    // The track shown: the video track with the model's uuid, or the first one for an empty uuid.
    VideoTrack* track() const;
    bool isMainTrack(const VideoTrack* t) const;

    void rebuildLaneLayout();
    // Sub-lane (pinned: the stored lane) and concurrent count of a slice.
    int subLaneOf(const VideoSlice& slice);
    int concurrentOf(const VideoSlice& slice);
    // Marks the layout stale, rebuilds it and announces a changed count.
    void refreshLanes();

    bool isSelected(const VideoSlice& slice) const;
    bool isTrimTarget(const VideoSlice& slice) const;
    void refreshAllRows(const QList<int>& roles);

protected slots:
    void onSelectionChanged();
    void onTrimChanged();

protected:
    EditorSession* m_session = nullptr;
    QString m_trackUuid;
    std::string m_trackUuidUtf8;
    std::int32_t m_kind = 0;
    std::unordered_map<std::string, std::int32_t> m_subLaneByUuid;
    std::unordered_map<std::string, std::int32_t> m_concurrentByUuid;
    std::int32_t m_subLaneCount = 1;
    bool m_layoutStale = true;

private:
    mutable bool m_rowsStale = true;
    mutable std::vector<VideoSlice*> m_rows;
    mutable const VideoTrack* m_cachedTrack = nullptr;
    mutable const VideoSlice* m_cachedData = nullptr;
    mutable std::size_t m_cachedSize = 0;
};

} // namespace kx
