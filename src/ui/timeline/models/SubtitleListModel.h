#pragma once

// The items of one subtitle track (text, auto captions, imported SRT cues, title templates,
// text-to-speech captions), one row per item in storage order, with their caption group, their
// bilingual partner and their sub-lanes. An empty track uuid stands for the first subtitle track.
// The model never changes the project. GUI thread only.
//
// The session changes a track before it notifies, so the model announces row counts itself:
// rowCount is the count views were last told, changed inside each begin/end pair; a notification
// that does not fit it becomes a reset.

#include "project/model/Model.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class EditorSession;

class SubtitleListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int subLaneCount READ subLaneCount NOTIFY subLaneCountChanged)

public:
    enum SubtitleRoles {
        IdRole = Qt::UserRole + 1, // 257
        StartMsRole,
        DurationMsRole,
        EndMsRole, // 260
        ContentRole,
        FontFamilyRole,
        FontPointSizeRole,
        BoldRole, // 264
        ItalicRole,
        FillColorRole,
        AlignmentRole,
        SelectedRole, // 268
        LaneIndexRole,
        SubLaneIndexRole,
        ConcurrentCountRole,
        AutoCaptionGeneratedRole, // 272
        CaptionGroupKeyRole,
        IsEditableRole,
        EditableContentRole,
        PlaceholderRole, // 276
        TtsCaptionRole,
        TtsDirtyRole,
        LanguageSourceRole,
        PairedIdRole, // 280
        PairedContentRole,
        TtsHasAudioRole,
        PairedStaleRole, // 283
    };
    Q_ENUM(SubtitleRoles)

    explicit SubtitleListModel(
        EditorSession* session = nullptr, const QString& trackUuid = QString(), QObject* parent = nullptr);
    ~SubtitleListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE int subLaneCount();
    Q_INVOKABLE int rowForTimeMs(qint64 ms) const;
    Q_INVOKABLE int rowForUuid(const QString& uuid) const;

    // The pure parts of the role values, shared with tests.
    static QString displayText(const SubtitleItem& item);
    static QString captionGroupKey(const SubtitleItem& item);
    static bool isEditable(const SubtitleItem& item);
    static bool isTtsDirty(const SubtitleItem& item);

signals:
    void subLaneCountChanged();

private slots:
    void onSubtitleInserted(const QString& pageId, int row, const QString& trackUuid);
    void onSubtitleRemoved(const QString& pageId, int row, const QString& trackUuid);
    void onSubtitleChanged(const QString& pageId, int row, const QString& trackUuid);
    void onSubtitleTrackBatchChanged(const QString& trackUuid);
    void onSelectionChanged();
    void resetAll();

private:
    bool matchesTrack(const QString& trackUuid) const;
    const std::vector<SubtitleItem*>& rows() const;
    int partnerOf(int row) const;
    void rebuildPartners() const;
    void recomputeSubLanes() const;
    void ensureSubLanes() const;
    // Recomputes the sub-lanes and announces a changed count.
    void refreshSubLanes();
    void reportSubLaneChanges(
        const std::vector<std::int32_t>& oldLanes, const std::vector<std::int32_t>& oldConc, int row, bool inserted);
    QVariant roleValue(int row, int role) const;
    // Resets when the rows announced no longer match the track; true when they match.
    bool announcedMatchesLive();

    EditorSession* m_session = nullptr;
    QString m_trackUuid;
    std::string m_trackUuidUtf8;
    QString m_lastSelectedId;
    mutable std::vector<SubtitleItem*> m_rows;
    mutable bool m_rowsStale = true;
    mutable std::vector<std::int32_t> m_partners;
    mutable bool m_partnersStale = true;
    mutable std::vector<std::int32_t> m_subLanes;
    mutable std::vector<std::int32_t> m_concurrent;
    mutable std::int32_t m_subLaneCount = 1;
    mutable bool m_lanesStale = true;
    int m_announcedRows = 0;
    mutable const SubtitleItem* m_cachedData = nullptr;
    mutable std::size_t m_cachedSize = 0;
};

} // namespace kx
