#pragma once

// Effects, transitions and caption broadcasts of single items. Every writer changes the project
// only through an undoable command pushed on the session's command stack; the change
// notifications are the session's signals. A session macro defers the caption broadcasts until it
// ends (flush) or is cancelled (discard).
// Owned by the editing session (a QObject child); GUI thread only.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kx {

class EditorSession;
struct AiEffectInfo;
struct FxParameters;
struct Keyframe;
struct KeyframeContext;
struct SliceTransform;
struct SubtitleItem;
struct TransitionModel;
struct VideoSlice;
struct VideoTrack;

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

    // ---- Transform, quarter turn, flip and mirror (video slices and text items) ----
    // On an item with keyframes the values land in the keyframe at the playhead.
    Q_INVOKABLE bool setSliceTransform(const QString& uuid, double posXNorm, double posYNorm, double scale,
        double rotationDeg, double scaleX, double scaleY);
    Q_INVOKABLE bool setSliceTransform(
        const QString& uuid, double posXNorm, double posYNorm, double scale, double rotationDeg, double scaleX)
    {
        return setSliceTransform(uuid, posXNorm, posYNorm, scale, rotationDeg, scaleX, 1.0);
    }
    Q_INVOKABLE bool setSliceTransform(
        const QString& uuid, double posXNorm, double posYNorm, double scale, double rotationDeg)
    {
        return setSliceTransform(uuid, posXNorm, posYNorm, scale, rotationDeg, 1.0, 1.0);
    }
    Q_INVOKABLE bool setSlicePositionOnly(const QString& uuid, double posXNorm, double posYNorm);
    bool setSlicePositionAndScale(
        const QString& uuid, double posXNorm, double posYNorm, double scale, double scaleX, double scaleY);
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

    // ---- Keyframe context steps ----
    // Records a keyframe context change of an item as one undo step (always pushed).
    bool pushKeyframeCommand(const std::string& uuid, const KeyframeContext& before, const KeyframeContext& after,
        const char* description, bool mergeable, std::uint64_t mergeKey);
    // Moves the keyframes of a slice whose head was trimmed by deltaUs, as one undo step.
    bool shiftKeyframesForTrim(const QString& uuid, std::int64_t deltaUs);
    // The end-trim hook: keyframes past the new end stay as they are; always true.
    bool adjustKeyframesForTrim(const QString& uuid, std::int64_t newDisplayDurationUs);
    bool pushAdjustKeyframesForTrim(const QString& uuid, std::int64_t newDisplayDurationUs)
    {
        return adjustKeyframesForTrim(uuid, newDisplayDurationUs);
    }
    // Match distance of the keyframe at the playhead at the current timeline zoom.
    std::int64_t keyframeToleranceUs() const;

    // ---- Opacity and blend mode of a video or photo slice ----
    Q_INVOKABLE bool setSliceOpacity(const QString& uuid, double opacity);
    Q_INVOKABLE bool previewSliceOpacity(const QString& uuid, double opacity);
    Q_INVOKABLE double sliceOpacity(const QString& uuid) const;
    Q_INVOKABLE bool setSliceBlendMode(const QString& uuid, int blendMode);
    Q_INVOKABLE bool setSliceBlendModeAndResetOpacity(const QString& uuid, int blendMode);
    Q_INVOKABLE bool resetBlending(const QString& uuid);
    Q_INVOKABLE int sliceBlendMode(const QString& uuid) const;

    // ---- Blur and border of a video or photo slice ----
    Q_INVOKABLE bool setSliceBlur(const QString& uuid, int type, double radius);
    Q_INVOKABLE bool setSliceBlur(const QString& uuid, int type, double radius, double centerX, double centerY);
    Q_INVOKABLE QVariantMap sliceBlur(const QString& uuid) const;
    Q_INVOKABLE bool setSliceBorder(const QString& uuid, int width, const QColor& color);
    Q_INVOKABLE QVariantMap sliceBorder(const QString& uuid) const;

    // ---- Transitions of the main track ----
    Q_INVOKABLE bool setSliceTransition(const QString& uuid, int type, qint64 intervalUs);
    Q_INVOKABLE bool setSliceMatteTransition(const QString& uuid, const QString& scriptUuid, qint64 intervalUs);
    Q_INVOKABLE int sliceTransitionType(const QString& uuid) const;
    Q_INVOKABLE QString sliceTransitionScriptUuid(const QString& uuid) const;
    Q_INVOKABLE qint64 sliceTransitionIntervalUs(const QString& uuid) const;
    Q_INVOKABLE qint64 sliceTransitionPrevDurationUs(const QString& rightUuid) const;
    Q_INVOKABLE qint64 sliceTransitionNextDurationUs(const QString& rightUuid) const;
    Q_INVOKABLE bool setHeadTransition(int typeWire, qint64 intervalUs);
    Q_INVOKABLE bool setTailTransition(int typeWire, qint64 intervalUs);
    Q_INVOKABLE bool setTransitionAtIndex(int index, int typeWire, qint64 intervalUs);
    Q_INVOKABLE bool setSliceTransitionLoopLength(const QString& uuid, qint64 loopLengthMs);
    Q_INVOKABLE bool setSliceTransitionIntensity(const QString& uuid, double intensity);
    Q_INVOKABLE qint64 sliceTransitionDurationMs(const QString& uuid) const;
    Q_INVOKABLE qint64 sliceTransitionStartOffsetMs(const QString& uuid) const;
    Q_INVOKABLE qint64 sliceTransitionLoopLengthMs(const QString& uuid) const;
    Q_INVOKABLE double sliceTransitionIntensity(const QString& uuid) const;
    // The junction step every cross edit ends in (also used by the AI transition feature).
    bool pushSliceTransitionCommand(
        const std::string& uuid, int type, std::int64_t intervalUs, const std::string& scriptUuid);

    // ---- Clamps after trims and speed changes ----
    // Fits the cross ending at the slice into its junction (removes it below 0.2 s).
    void clampCrossAt(const QString& uuid);
    // Fits the crosses ending at the slice and at its right neighbour.
    void clampCrossesAround(const QString& uuid);
    void clampAdjacentTransitions(const QString& uuid) { clampCrossesAround(uuid); }
    bool hasCrossAround(const QString& uuid) const;
    bool sliceHasAdjacentTransition(const QString& uuid) const { return hasCrossAround(uuid); }
    // Fits the slice's effect window into its new length after a head trim of headTrimUs.
    Q_INVOKABLE bool clampSliceFxForTrim(const QString& uuid, qlonglong headTrimUs, qlonglong newDisplayDurationUs);
    // The fx and AI effect steps the clamps push.
    bool pushSliceFxCommand(const std::string& uuid, bool oldHas, const FxParameters& oldFx, bool newHas,
        const FxParameters& newFx);
    bool pushSliceAiEffectCommand(const std::string& uuid, const std::optional<AiEffectInfo>& before,
        const std::optional<AiEffectInfo>& after);

    // ---- Change notifications (the apply steps end in them) ----
    // clipChanged (role hint 0) for the video slice, else music item, else text item row.
    void emitItemChanged(const std::string& uuid) const;
    void emitClipChangedFor(const std::string& uuid) const { emitItemChanged(uuid); }
    // clipChanged (role hint -3) for the video slice, else text item row.
    void notifyMaskChanged(const std::string& uuid) const;
    void notifyMaskTargetChanged(const std::string& uuid) const { notifyMaskChanged(uuid); }
    // Transition revision, transitionRevisionChanged, sliceTransitionChanged, then the row (-1).
    void notifySliceTransitionChanged(const std::string& uuid) const;
    void notifySliceFxChanged(const std::string& uuid) const { notifySliceTransitionChanged(uuid); }
    // (family, style) of every text item in track order.
    std::vector<std::pair<std::string, std::string>> subtitleFontFacesInUse() const;


private:
    // Project, lock and lookup checks shared by the slice writers; logs under `op` and returns
    // the slice, or null when the edit is refused.
    VideoSlice* checkedSlice(const char* op, const std::string& uuid) const;
    // The clip edit controller's lock, or the user's lock of the slice.
    bool isSliceLocked(const VideoSlice& slice) const;
    // Announces the row of the slice in its video track (then asks the preview to repaint).
    void notifySliceRow(const std::string& uuid, int roleHint = -1) const;
    // As notifySliceRow; a uuid on no video track announces its text item row instead.
    void notifyTextRow(const std::string& uuid, int roleHint) const;
    // Asks the playback controller to repaint the preview once the frame at the playhead decodes.
    void requestRepaint() const;

    // The keyframed branch of a writer: when the item (video slice, else text item) has
    // keyframes, `edit` changes the keyframe at the playhead (returning whether anything changed)
    // and the change is pushed as `description`. Empty when the item has no keyframes (the writer
    // goes on with its plain command); false when the playhead lies outside the item (logged
    // under `op` when logOutside is set).
    std::optional<bool> writeKeyframeAtPlayhead(const char* op, bool logOutside, const std::string& uuid,
        const std::function<bool(Keyframe&)>& edit, const char* description, bool keepSliceVolume = false);

    bool pushSliceOpacityCommand(const std::string& uuid, double opacity);
    bool pushSliceBlendModeCommand(const std::string& uuid, int mode);
    // maskFollows: a shape mask of the slice keeps its place on the canvas.
    bool pushTransformCommand(const std::string& uuid, const SliceTransform& next, bool maskFollows);
    bool pushSliceBlurCommand(const std::string& uuid, int type, double radius, double centerX, double centerY);
    bool pushSliceBorderCommand(const std::string& uuid, int width, std::uint32_t argb);
    bool setSliceTransitionImpl(const std::string& uuid, int type, std::int64_t intervalUs,
        const std::string& scriptUuid, std::int64_t scriptCapUs);
    // Transition record write that keeps type, interval and script (intensity and loop length).
    bool pushSliceTransitionParamsCommand(const std::string& uuid, const TransitionModel& next);
    // The main track (first video track of the current page), or null.
    const VideoTrack* mainTrack() const;

    EditorSession* m_session = nullptr;
    int m_flushCount = 0;
    int m_dropCount = 0;
    bool m_subtitlesChangedQueued = false;
};

} // namespace kx
