#pragma once

// The items of one audio track (music, sound effects, recorded voice, other audio), one row per
// item, with fades, beat markers and sub-lanes. An empty track uuid stands for the first audio
// track. Single-row insertions and removals are announced as the session reports them; a
// notification that does not fit the rows views know (a row outside them, or a count that still
// differs afterwards) becomes a reset. GUI thread only.

#include "project/model/Model.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

namespace kx {

class EditorSession;

class MusicListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int subLaneCount READ subLaneCount NOTIFY subLaneCountChanged)

public:
    enum MusicRoles {
        IdRole = Qt::UserRole + 1, // 257
        StartMsRole,
        DurationMsRole,
        AssetPathRole, // 260
        VolumeRole,
        FadeInMsRole,
        FadeOutMsRole,
        NameRole, // 264
        SelectedRole,
        MediaBeginUsRole,
        MediaDurationUsRole,
        LaneIndexRole, // 268
        SubLaneIndexRole,
        ConcurrentCountRole,
        AudioTypeRole,
        BeatsMsRole, // 272
    };
    Q_ENUM(MusicRoles)

    explicit MusicListModel(
        EditorSession* session = nullptr, const QString& trackUuid = QString(), QObject* parent = nullptr);
    ~MusicListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE int subLaneCount();

signals:
    void subLaneCountChanged();

private slots:
    void onMusicInserted(const QString& pageId, int row, const QString& trackUuid);
    void onMusicRemoved(const QString& pageId, int row, const QString& trackUuid);
    void onMusicChanged(const QString& pageId, int row, const QString& trackUuid);
    void onSelectionChanged();
    void onBeatsChanged(const QString& audioPath);

private:
    bool matchesTrack(const QString& trackUuid) const;
    void rebuildLaneLayout();
    void refreshLanes();
    void resetAll();
    // Resets when the rows announced to views no longer match the track; true when they match.
    bool announcedMatchesLive();
    QVariant beatsMs(const MusicItem& item) const;
    // The live items of the track; cached like the video track models' rows.
    const std::vector<MusicItem*>& liveRows() const;

    EditorSession* m_session = nullptr;
    QString m_trackUuid;
    std::vector<std::int32_t> m_subLaneByRow;
    std::vector<std::int32_t> m_concurrentByRow;
    std::int32_t m_subLaneCount = 1;
    bool m_layoutStale = true;
    // Rows as announced to views: the session changes the track before it notifies, so views are
    // told the count they saw, changed inside each begin/end pair.
    int m_announcedRows = 0;

    mutable bool m_rowsStale = true;
    mutable std::vector<MusicItem*> m_rows;
    mutable const AudioTrack* m_cachedTrack = nullptr;
    mutable const MusicItem* m_cachedData = nullptr;
    mutable std::size_t m_cachedSize = 0;
};

} // namespace kx
