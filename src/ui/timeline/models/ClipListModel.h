#pragma once

// The list model through which the timeline's QML sees the video-like slices (video, blank,
// magnifier, mosaic) of one video track, one row per slice. An empty track uuid stands for the
// main track. The rows announced to views are kept as uuids and synchronised with the track by
// diffing: contiguous runs of removed or inserted rows become single notifications, a reorder of
// surviving rows becomes one reset. GUI thread only.

#include "ui/timeline/models/VideoTrackListModel.h"

#include <QtQml/qqmlregistration.h>

namespace kx {

class ClipListModel : public VideoTrackListModel {
    Q_OBJECT
    QML_ELEMENT

public:
    enum Roles {
        IdRole = Qt::UserRole + 1, // 257
        StartMsRole, // 258
        DurationMsRole, // 259
        InMsRole, // 260
        OutMsRole, // 261
        AssetPathRole, // 262
        SpeedRole = Qt::UserRole + 8, // 264
        VolumeRole, // 265
        SelectedRole, // 266
        AudioMutedRole, // 267
        MediaBeginUsRole = Qt::UserRole + 14, // 270
        MediaEndUsRole, // 271
        MediaDurationUsRole, // 272
        MediaFpsRole, // 273
        TrimRole, // 274
        IsReverseRole, // 275
        LaneIndexRole, // 276
        SubLaneIndexRole, // 277
        ConcurrentCountRole, // 278
        FadeInUsRole, // 279
        FadeOutUsRole, // 280
        MediaTypeRole, // 281
        IsBlankRole, // 282
        IsMosaicRole = Qt::UserRole + 30, // 286
        IsMagnifierRole, // 287
        FxLocalStartMsRole = Qt::UserRole + 27, // 283
        FxLengthMsRole, // 284
        HasAudioRole, // 285
        CurveSpeedPresetTypeRole = Qt::UserRole + 32, // 288
        CurveMatchesFactoryDefaultRole, // 289
        CutoutGeneratingRole, // 290
        HasVoiceEffectRole, // 291
        VoiceSwitchIdRole, // 292
        VoiceSwitchNameRole, // 293
    };
    Q_ENUM(Roles)

    explicit ClipListModel(
        EditorSession* session = nullptr, const QString& trackUuid = QString(), QObject* parent = nullptr);
    ~ClipListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The source time shown at `fraction` of the slice's displayed length (not clamped).
    Q_INVOKABLE qint64 sourceUsAtDisplayFraction(const QString& uuid, double fraction) const;

    // Display name of a media type code ("Video", "Photo", "Blank", "Magnifier", "Mosaic", "Other").
    static QString mediaTypeName(std::int32_t type);

private slots:
    void onClipInserted(const QString& pageId, int row, const QString& trackUuid);
    void onClipRemoved(const QString& pageId, int row, const QString& trackUuid);
    void onClipChanged(const QString& pageId, int row, int roleHint, const QString& trackUuid);
    void onCutoutGeneratingChanged(const QString& uuid);

private:
    QVariant roleValue(const VideoSlice& slice, int role) const;
    std::vector<std::string> liveRowUuids() const;
    int rowOfUuid(const QString& uuid) const;
    void syncRows();
    void resetRows();

    std::vector<std::string> m_rowUuids;
};

} // namespace kx
