#pragma once

// Keyframe editing of the selected item (video or photo slice, music item, text item): insert and
// delete at the playhead, drag a keyframe marker, and the easing of a keyframe with a live curve
// preview that is committed as one step or cancelled.
// Owned by the editing session (a QObject child); GUI thread only.

#include "project/model/Keyframe.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <string>

namespace kx {

class EditorSession;
struct KeyframeBase;

class KeyframeController : public QObject {
    Q_OBJECT

public:
    explicit KeyframeController(EditorSession* session, QObject* parent = nullptr);
    ~KeyframeController() override;

    EditorSession* session() const { return m_session; }

    Q_INVOKABLE bool hasKeyframeAtPlayhead(const QString& uuid) const;
    Q_INVOKABLE double snapToleranceMs() const;
    Q_INVOKABLE bool keyframeCurveEnabled(const QString& uuid) const;
    Q_INVOKABLE QVariantList keyframeTimesForClip(const QString& uuid) const;
    Q_INVOKABLE int currentKeyframeInterpolateType(const QString& uuid) const;
    Q_INVOKABLE double nextKeyframeAbsMsAfterDelete(const QString& uuid) const;
    Q_INVOKABLE bool insertKeyframeAtPlayhead(const QString& uuid);
    Q_INVOKABLE bool deleteKeyframeAtPlayhead(const QString& uuid);
    Q_INVOKABLE bool setKeyframeInterpolateType(const QString& uuid, int keyframeIndex, int interpolateTypeRaw);
    Q_INVOKABLE bool beginKeyframeDrag(const QString& uuid, double startTimeMs);
    Q_INVOKABLE double previewKeyframeDragTimeMs(const QString& uuid, double candidateTimeMs) const;
    Q_INVOKABLE bool endKeyframeDrag(const QString& uuid, double finalTimeMs);
    Q_INVOKABLE bool beginKeyframeCurvePreview(const QString& uuid);
    Q_INVOKABLE bool previewKeyframeInterpolateType(const QString& uuid, int interpolateTypeRaw);
    Q_INVOKABLE bool previewKeyframeCurve(const QString& uuid, int interpolateTypeRaw, const QString& curvePointsJson);
    Q_INVOKABLE bool commitKeyframeCurvePreview(const QString& uuid);
    Q_INVOKABLE bool cancelKeyframeCurvePreview(const QString& uuid);
    Q_INVOKABLE QVariantMap keyframeCurvePreviewRange(const QString& uuid) const;
    Q_INVOKABLE QString currentKeyframeCurvePointsJson(const QString& uuid) const;

private:
    std::int64_t toleranceUs() const;
    const KeyframeContext* contextOf(const std::string& uuid) const;
    bool isLocked(const QString& uuid) const;
    std::int64_t localPlayheadUs(const std::string& uuid) const;
    bool insideItem(const std::string& uuid, std::int64_t localUs) const;
    // The keyframe ending the segment under the playhead (the previewed one while a preview of
    // the item runs); nothing when none resolves.
    std::optional<std::size_t> curveKeyframeAt(const std::string& uuid, bool previewRule) const;
    // The dragged keyframe's time clamped between its neighbours (tolerance apart) and the item.
    std::optional<std::int64_t> clampedDragTimeUs(const std::string& uuid, int index, double candidateMs) const;
    bool previewActiveFor(const QString& uuid) const { return m_previewSnapshot && m_previewUuid == uuid; }
    void endPreview();

    EditorSession* m_session = nullptr;
    QString m_previewUuid;
    std::optional<KeyframeContext> m_previewSnapshot;
    int m_previewKeyframeIndex = -1;
    bool m_previewWritten = false;
    std::string m_dragUuid;
    int m_dragKeyframeIndex = -1;
};

} // namespace kx
