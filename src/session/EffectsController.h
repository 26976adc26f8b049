#pragma once

// Effects, transitions and caption broadcasts of single items. Every writer changes the project
// only through an undoable command pushed on the session's command stack; the change
// notifications are the session's signals. A session macro defers the caption broadcasts until it
// ends (flush) or is cancelled (discard).
// Owned by the editing session (a QObject child); GUI thread only.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>

#include <string>

namespace kx {

class EditorSession;
struct KeyframeContext;
struct SliceTransform;
struct VideoSlice;

class EffectsController : public QObject {
    Q_OBJECT

public:
    explicit EffectsController(EditorSession* session, QObject* parent = nullptr);
    ~EffectsController() override;

    EditorSession* session() const { return m_session; }
    // The caption changes deferred while a session macro was open are broadcast into it (flush)
    // or dropped (discard). Nothing is deferred yet; the counts show that the session asked.
    void flushPendingCaptionBroadcasts() { ++m_flushCount; }
    void discardPendingCaptionBroadcasts() { ++m_dropCount; }
    void flushDeferredCaptionBroadcasts() { flushPendingCaptionBroadcasts(); }
    void flushCaptionBroadcasts() { flushPendingCaptionBroadcasts(); }
    void dropPendingCaptionBroadcasts() { discardPendingCaptionBroadcasts(); }
    int flushCount() const { return m_flushCount; }
    int dropCount() const { return m_dropCount; }

    // Raises the session's subtitlesChanged once per event-loop turn however often it is asked.
    void scheduleSubtitlesChanged();
    bool subtitlesChangedQueued() const { return m_subtitlesChangedQueued; }

    // Opacity and blend mode of a video or photo slice.
    Q_INVOKABLE bool setSliceOpacity(const QString& uuid, double opacity);
    Q_INVOKABLE bool previewSliceOpacity(const QString& uuid, double opacity);
    Q_INVOKABLE double sliceOpacity(const QString& uuid) const;
    Q_INVOKABLE bool setSliceBlendMode(const QString& uuid, int blendMode);
    Q_INVOKABLE bool setSliceBlendModeAndResetOpacity(const QString& uuid, int blendMode);
    Q_INVOKABLE bool resetBlending(const QString& uuid);
    Q_INVOKABLE int sliceBlendMode(const QString& uuid) const;

    // Transform, quarter turn, flip and mirror of a video or photo slice.
    Q_INVOKABLE bool setSliceTransform(const QString& uuid, double posXNorm, double posYNorm, double scale,
        double rotationDeg, double scaleX = 1.0, double scaleY = 1.0);
    bool setSlicePositionAndScale(
        const QString& uuid, double posXNorm, double posYNorm, double scale, double scaleX, double scaleY);
    Q_INVOKABLE bool setSlicePositionOnly(const QString& uuid, double posXNorm, double posYNorm);
    bool setSliceRotationOnly(const QString& uuid, double rotationDeg);
    // The preview's rotation commit; only the rotation changes.
    bool setSliceRotation(const QString& uuid, double rotationDeg) { return setSliceRotationOnly(uuid, rotationDeg); }
    Q_INVOKABLE QVariantMap sliceTransform(const QString& uuid) const;
    Q_INVOKABLE bool rotateSliceCcw90(const QString& uuid);
    Q_INVOKABLE bool toggleSliceFlip(const QString& uuid);
    Q_INVOKABLE bool toggleSliceMirror(const QString& uuid);
    bool sliceHasKeyframes(const QString& uuid) const;
    // Records one flag change (kind as the flag command's kind) as an undo step.
    bool pushSliceFlagCommand(const std::string& uuid, int kind, int oldValue, int newValue);
    bool setSliceFlag(const std::string& uuid, int kind, int oldValue, int newValue)
    {
        return pushSliceFlagCommand(uuid, kind, oldValue, newValue);
    }

    // Records a keyframe context change of an item as one undo step (always pushed).
    bool pushKeyframeCommand(const std::string& uuid, const KeyframeContext& before, const KeyframeContext& after,
        const char* description, bool mergeable, std::uint64_t mergeKey);
    // Moves the keyframes of a slice whose head was trimmed by deltaUs, as one undo step.
    bool shiftKeyframesForTrim(const QString& uuid, std::int64_t deltaUs);

    // Blur and border of a video or photo slice.
    Q_INVOKABLE bool setSliceBlur(const QString& uuid, int type, double radius);
    Q_INVOKABLE bool setSliceBlur(const QString& uuid, int type, double radius, double centerX, double centerY);
    Q_INVOKABLE QVariantMap sliceBlur(const QString& uuid) const;
    Q_INVOKABLE bool setSliceBorder(const QString& uuid, int width, const QColor& color);
    Q_INVOKABLE QVariantMap sliceBorder(const QString& uuid) const;

private:
    // Project, lock and lookup checks shared by the slice writers; logs under `op` and returns
    // the slice, or null when the edit is refused.
    VideoSlice* checkedSlice(const char* op, const std::string& uuid) const;
    bool isSliceLocked(const VideoSlice& slice) const;
    // Announces the row of the slice in its video track.
    void notifySliceRow(const std::string& uuid, int roleHint = -1) const;

    bool pushSliceOpacityCommand(const std::string& uuid, double opacity);
    bool pushSliceBlendModeCommand(const std::string& uuid, int mode);
    bool pushTransformCommand(const std::string& uuid, const SliceTransform& next);
    bool pushSliceBlurCommand(const std::string& uuid, int type, double radius, double centerX, double centerY);
    bool pushSliceBorderCommand(const std::string& uuid, int width, std::uint32_t argb);

    EditorSession* m_session = nullptr;
    int m_flushCount = 0;
    int m_dropCount = 0;
    bool m_subtitlesChangedQueued = false;
};

} // namespace kx
