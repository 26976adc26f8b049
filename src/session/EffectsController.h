#pragma once

// Effects, transitions and caption broadcasts of single items. Every writer changes the project
// only through an undoable command pushed on the session's command stack; the change
// notifications are the session's signals. A session macro defers the caption broadcasts until it
// ends (flush) or is cancelled (discard).
// Owned by the editing session (a QObject child); GUI thread only.

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "project/model/Keyframe.h"
#include "project/model/MagnifierMosaic.h"
#include "project/model/Mask.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {

class EditorSession;
class SessionDenoiseJobs;
class SessionReverseJobs;
struct AiEffectInfo;
struct ChromaState;
struct CutoutState;
struct CutoutStrokeState;
struct AnimatorParameters;
struct MusicItem;
struct FxParameters;
struct Keyframe;
struct KeyframeContext;
struct SliceTransform;
struct SpeedPoint;
class UndoCommand;
struct SubtitleItem;
struct TransitionModel;
struct VideoSlice;
struct VideoTrack;

using SliceSpeedApply = std::function<bool(const std::string&, double)>;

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
    void discardCaptionBroadcasts() { discardPendingCaptionBroadcasts(); }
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
    bool pushSliceFxCommand(
        const std::string& uuid, bool oldHas, const FxParameters& oldFx, bool newHas, const FxParameters& newFx);
    bool pushSliceAiEffectCommand(
        const std::string& uuid, const std::optional<AiEffectInfo>& before, const std::optional<AiEffectInfo>& after);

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

    // The preview's mask centre while an overlay moves (no clamp); comes with the mask writers.
    bool previewSliceMaskCenterUnclamped(const QString& uuid, double x, double y);

    // ---- Live writes (no undo step; the gesture's commit records one from the baseline) ----
    // Writes an item's keyframe context, announces a keyframe move and rebuilds the snapshot.
    bool applyKeyframeContextWrite(const QString& uuid, const KeyframeContext& context, const KeyframeContext* previous);
    // Writes a mask into the item (and into its keyframe at the playhead when it has keyframes;
    // snapToKeyframe inserts one there when none lies within the tolerance).
    bool applyMaskPreviewWrite(const QString& uuid, const MaskModel& mask, bool snapToKeyframe);
    bool previewSliceMaskWrite(const QString& uuid, const MaskModel& mask, bool snapToKeyframe)
    {
        return applyMaskPreviewWrite(uuid, mask, snapToKeyframe);
    }
    // The mask and keyframes of the item as the current gesture found them.
    struct MaskEditBaseline {
        std::optional<MaskModel> mask;
        std::optional<KeyframeContext> keyframes;
        std::uint64_t editToken = 0;
    };
    void captureMaskEditBaseline(const QString& uuid);
    MaskEditBaseline takeMaskEditBaseline(const std::string& uuid);
    MaskEditBaseline finishMaskEditSession(const std::string& uuid) { return takeMaskEditBaseline(uuid); }
    // The mask at the playhead (keyframes evaluated), or nothing without a target.
    std::optional<MaskModel> effectiveMaskAtPlayhead(const std::string& uuid) const;
    // Commits the mask centre the preview's handle left (clamped like the panel's centre).
    Q_INVOKABLE bool setMaskCenter(const QString& uuid, double x, double y);

    // ---- Operations of the effects panels built with their own features ----
    // Declared for the QML surface; until their feature is built each refuses (false, an empty
    // map or list, the neutral number) and changes nothing.
    Q_INVOKABLE bool setSliceCropRect(
        const QString& uuid, double left, double top, double right, double bottom, double angle);
    Q_INVOKABLE bool coverCropSliceToAspect(const QString& uuid, double targetAspect);
    Q_INVOKABLE QVariantMap sliceCropRect(const QString& uuid) const;
    Q_INVOKABLE QVariantMap sliceMediaInfo(const QString& uuid) const;
    Q_INVOKABLE bool toggleSliceScaleMode(const QString& uuid);
    Q_INVOKABLE bool toggleSliceReverse(const QString& uuid);
    Q_INVOKABLE bool setSliceAudioMuted(const QString& uuid, bool muted);
    Q_INVOKABLE bool setSliceVolume(const QString& uuid, double volume);
    Q_INVOKABLE QVariantMap sliceAudio(const QString& uuid) const;
    Q_INVOKABLE bool setSliceSpeed(const QString& uuid, double speed);
    Q_INVOKABLE double sliceSpeed(const QString& uuid) const;
    Q_INVOKABLE qint64 sliceSourceDurationUs(const QString& uuid) const;
    Q_INVOKABLE qint64 sliceDisplayDurationUs(const QString& uuid) const;
    Q_INVOKABLE bool setSliceCurveSpeed(const QString& uuid, int presetType, const QVariantList& points);
    Q_INVOKABLE bool resetSliceCurveSpeed(const QString& uuid);
    Q_INVOKABLE QVariantList sliceCurvePoints(const QString& uuid) const;
    Q_INVOKABLE double speedFromCurveY(double y) const;
    Q_INVOKABLE int sliceCurvePresetType(const QString& uuid) const;
    Q_INVOKABLE bool moveCurvePoint(const QString& uuid, int index, double x, double y);
    Q_INVOKABLE bool addCurvePoint(const QString& uuid, double x);
    Q_INVOKABLE bool removeCurvePoint(const QString& uuid, int index);
    Q_INVOKABLE void beginCurveSpeedDragSession(const QString& uuid);
    Q_INVOKABLE double sliceCurvePlayheadProgress(const QString& uuid) const;
    Q_INVOKABLE qint64 sliceCurveGlobalMsAtProgress(const QString& uuid, double progress) const;
    Q_INVOKABLE int sliceCurvePointIndexAtPlayhead(const QString& uuid) const;
    Q_INVOKABLE int sliceCurveAddDeleteState(const QString& uuid) const;
    Q_INVOKABLE bool sliceCurveDiffersFromPresetDefault(const QString& uuid) const;
    Q_INVOKABLE bool applyOpacityToAllVideoSlices(const QString& anchorUuid, double opacity);
    Q_INVOKABLE bool setSliceDenoise(const QString& uuid, bool enabled, int level);
    Q_INVOKABLE QVariantMap sliceDenoise(const QString& uuid) const;
    Q_INVOKABLE void cancelDenoiseJob(const QString& sourcePath);
    Q_INVOKABLE bool setSliceVoiceEffect(const QString& uuid, int effectId);
    Q_INVOKABLE QVariantMap sliceVoiceEffect(const QString& uuid) const;
    Q_INVOKABLE bool setMusicVoiceEffect(const QString& uuid, int effectId);
    Q_INVOKABLE QVariantMap musicVoiceEffect(const QString& uuid) const;
    Q_INVOKABLE QVariantList voiceEffectCatalog() const;
    Q_INVOKABLE bool applyVoiceEffectToAllInTrack(const QString& uuid, int effectId);
    Q_INVOKABLE bool applyBorderToAllVideoSlices(const QString& anchorUuid, int width, const QColor& color);
    Q_INVOKABLE bool setSliceBackground(const QString& uuid, int type, const QVariantMap& props);
    Q_INVOKABLE QVariantMap sliceBackground(const QString& uuid) const;
    Q_INVOKABLE bool applyBackgroundToAllVideoSlices(int type, const QVariantMap& props);
    Q_INVOKABLE bool applyBlurToAllVideoSlices(int type, double radius);
    Q_INVOKABLE QVariantMap sliceChroma(const QString& uuid) const;
    Q_INVOKABLE bool setChromaColorAndPosition(
        const QString& uuid, const QColor& color, double posXNorm, double posYNorm);
    Q_INVOKABLE bool setChromaIntensity(const QString& uuid, double intensity);
    Q_INVOKABLE bool setChromaSpill(const QString& uuid, double spill);
    Q_INVOKABLE bool resetChroma(const QString& uuid);
    Q_INVOKABLE bool applyBlendingToAllVideoSlices(const QString& anchorUuid, int blendMode, double opacity);
    Q_INVOKABLE bool canCutoutVideo(const QString& uuid) const;
    Q_INVOKABLE QVariantMap sliceCutout(const QString& uuid) const;
    Q_INVOKABLE bool setSliceCutoutEnabled(const QString& uuid, bool enabled);
    Q_INVOKABLE bool setCutoutFeather(const QString& uuid, double feather);
    Q_INVOKABLE bool setCutoutExpand(const QString& uuid, double expand);
    Q_INVOKABLE void cancelCutoutJob(const QString& uuid);
    Q_INVOKABLE QVariantMap sliceCutoutStroke(const QString& uuid) const;
    Q_INVOKABLE bool setCutoutStrokeType(const QString& uuid, int type);
    Q_INVOKABLE bool setCutoutStrokeSize(const QString& uuid, double sizeDraft);
    Q_INVOKABLE bool setCutoutStrokeDistance(const QString& uuid, double distanceDraft);
    Q_INVOKABLE bool setCutoutStrokeColor(const QString& uuid, const QString& rrggbb);
    Q_INVOKABLE bool setCutoutStrokeOpacity(const QString& uuid, double opacityPct);
    Q_INVOKABLE bool sliceIsElementSticker(const QString& uuid) const;
    Q_INVOKABLE QStringList sliceSvgColors(const QString& uuid) const;
    Q_INVOKABLE QVariantMap sliceSvgColorMap(const QString& uuid) const;
    Q_INVOKABLE void beginSvgColorSession(const QString& uuid);
    Q_INVOKABLE void cancelSvgColorSession(const QString& uuid);
    Q_INVOKABLE void previewSliceSvgColorMap(const QString& uuid, const QVariantMap& map);
    Q_INVOKABLE bool setSliceSvgColorMap(const QString& uuid, const QVariantMap& map);
    Q_INVOKABLE int countSvgColorUsage(const QString& hex, const QString& excludeUuid) const;
    Q_INVOKABLE bool applySvgColorValueToAll(const QString& uuid, const QString& baselineHex, const QString& newHex);
    Q_INVOKABLE bool setSliceMask(const QString& uuid, int type, double centerX, double centerY, double rotation,
        double radius, double spread, bool isForward, double areaWidth, double areaHeight, double cornerRadius);
    Q_INVOKABLE bool previewSliceMaskType(const QString& uuid, int type);
    Q_INVOKABLE bool previewSliceMaskCenter(const QString& uuid, double x, double y);
    Q_INVOKABLE bool previewSliceMaskRotation(const QString& uuid, double rotation);
    Q_INVOKABLE bool previewSliceMaskRadius(const QString& uuid, double radius);
    Q_INVOKABLE bool previewSliceMaskSpread(const QString& uuid, double spread);
    Q_INVOKABLE bool previewSliceMaskAreaSize(const QString& uuid, double w, double h);
    Q_INVOKABLE bool previewSliceMaskAreaWidth(const QString& uuid, double w);
    Q_INVOKABLE bool previewSliceMaskAreaHeight(const QString& uuid, double h);
    Q_INVOKABLE bool previewSliceMaskCornerRadius(const QString& uuid, double cornerRadius);
    Q_INVOKABLE bool previewSliceMaskIsForward(const QString& uuid, bool forward);
    Q_INVOKABLE void setMaskPreviewDimmed(const QString& uuid, bool dimmed);
    Q_INVOKABLE void clearMaskPreviewDim();
    Q_INVOKABLE void setMaskFullPreview(const QString& uuid, bool full);
    Q_INVOKABLE void clearMaskFullPreview();
    Q_INVOKABLE bool previewSliceMaskSwitchToCustomShape(const QString& uuid);
    Q_INVOKABLE bool previewSliceMaskPathPoint(const QString& uuid, int index, double x, double y);
    Q_INVOKABLE bool previewSliceMaskPathEdgePoints(
        const QString& uuid, int indexA, int indexB, double ax, double ay, double bx, double by);
    Q_INVOKABLE bool insertMaskPathAnchorAtEdge(const QString& uuid, int edgeIndex);
    Q_INVOKABLE bool removeMaskPathAnchorAt(const QString& uuid, int index);
    Q_INVOKABLE bool revertSliceMaskPreview(const QString& uuid, int type, double centerX, double centerY,
        double rotation, double radius, double spread, bool isForward, double areaWidth, double areaHeight,
        double cornerRadius);
    Q_INVOKABLE QVariantMap sliceMask(const QString& uuid) const;
    Q_INVOKABLE bool setSliceCustomSvgMask(const QString& uuid, const QString& svgContent);
    Q_INVOKABLE bool setSliceFrameSvgInfo(const QString& uuid, const QString& identifier, qint64 createTimeMs,
        int ratioWidth, int ratioHeight, const QString& localSvgPath);
    Q_INVOKABLE QVariantMap frameCoverCrop(const QString& uuid) const;
    Q_INVOKABLE bool setSliceMockupOverlay(
        const QString& uuid, const QString& overlayPath, const QString& underlayPath);
    Q_INVOKABLE bool setSliceAnimation(const QString& uuid, int position, int animationType, double intervalSec);
    Q_INVOKABLE QVariantMap sliceAnimation(const QString& uuid) const;
    Q_INVOKABLE bool applyAnimationToAllVideoSlices(const QString& referenceUuid, int position);
    Q_INVOKABLE bool setSliceMosaic(const QString& uuid, int style, double size, int shape);
    Q_INVOKABLE QVariantMap sliceMosaic(const QString& uuid) const;
    Q_INVOKABLE void beginMosaicEditSession(const QString& uuid);
    Q_INVOKABLE void captureMosaicEditBaseline(const QString& uuid);
    Q_INVOKABLE bool revertSliceMosaicPreview(const QString& uuid);
    // A 3 s mosaic or magnifier slice on an overlay lane at the playhead; its uuid, empty when
    // nothing was inserted.
    Q_INVOKABLE QString addMosaicAtPlayhead();
    Q_INVOKABLE QString addMagnifierAtPlayhead();
    Q_INVOKABLE bool setSliceMagnifier(const QString& uuid, int preset, double zoomScale, const QString& borderHexColor,
        double borderWidth, int borderDrawType);
    Q_INVOKABLE QVariantMap sliceMagnifier(const QString& uuid) const;
    Q_INVOKABLE void beginMagnifierEditSession(const QString& uuid);
    Q_INVOKABLE void captureMagnifierEditBaseline(const QString& uuid);
    Q_INVOKABLE void clearMagnifierEditBaseline(const QString& uuid);
    Q_INVOKABLE bool revertSliceMagnifierPreview(const QString& uuid);
    Q_INVOKABLE bool setSliceFadeIn(const QString& uuid, double seconds);
    Q_INVOKABLE bool setSliceFadeOut(const QString& uuid, double seconds);
    Q_INVOKABLE bool setSliceFade(const QString& uuid, double inSeconds, double outSeconds);
    Q_INVOKABLE QVariantMap sliceFade(const QString& uuid) const;
    Q_INVOKABLE bool applyFadeToAllVideoSlices(const QString& referenceUuid, double inSeconds, double outSeconds);
    Q_INVOKABLE bool applyFadeToAllVideoSlices(double inSeconds, double outSeconds);
    Q_INVOKABLE bool applySpeedToAllVideoSlices(const QString& anchorUuid, double speed);
    Q_INVOKABLE bool applyVolumeToAllVideoSlices(double volume, bool muted);
    Q_INVOKABLE bool applyVolumeAndDenoiseToAllVideoSlices(
        const QString& anchorUuid, double volume, bool muted, bool denoiseEnabled, int denoiseLevel);
    Q_INVOKABLE bool applyDenoiseToAllVideoSlices(bool enabled, int level);
    Q_INVOKABLE bool applyTransitionToAllMainTrackJunctions(int type, qlonglong intervalUs);
    Q_INVOKABLE bool applyMatteToAllMainTrackJunctions(const QString& scriptUuid, qlonglong intervalUs);
    Q_INVOKABLE bool setSliceFxByKey(
        const QString& uuid, const QString& uniqueKey, qint64 durationMs, qint64 startOffsetMs = 0);
    Q_INVOKABLE bool setSliceAiEffect(const QString& uuid, const QString& effectId, const QString& displayName,
        const QString& componentVersion, const QVariantMap& params, double localStart = 0.0, double length = 0.0);
    Q_INVOKABLE bool setSliceAiEffectWindow(const QString& uuid, double localStart, double length);
    Q_INVOKABLE bool clearSliceAiEffect(const QString& uuid);
    Q_INVOKABLE bool setSliceFxLoopLength(const QString& uuid, qint64 loopLengthMs);
    Q_INVOKABLE bool setSliceFxParam(const QString& uuid, const QString& key, double value);
    Q_INVOKABLE bool clearSliceFxParam(const QString& uuid, const QString& key);
    Q_INVOKABLE bool applyFxToAllVideoSlices(
        const QString& referenceUuid, int typeInt, qlonglong durationMs, qlonglong startOffsetMs = 0);
    Q_INVOKABLE bool applyAiEffectToAllVideoSlices(const QString& referenceUuid, const QString& effectId,
        const QString& displayName, const QString& componentVersion, const QVariantMap& params);
    Q_INVOKABLE bool clearAiEffectFromAllVideoSlices(const QString& referenceUuid);
    Q_INVOKABLE int sliceFxType(const QString& uuid) const;
    Q_INVOKABLE qint64 sliceFxDurationMs(const QString& uuid) const;
    Q_INVOKABLE qint64 sliceFxStartOffsetMs(const QString& uuid) const;
    Q_INVOKABLE qint64 sliceFxLoopLengthMs(const QString& uuid) const;
    Q_INVOKABLE bool setSliceZoom(const QString& uuid, int zoomTypeInt);
    Q_INVOKABLE bool applyZoomToAllVideoSlices(const QString& referenceUuid, int zoomTypeInt);
    Q_INVOKABLE int sliceZoomType(const QString& uuid) const;
    Q_INVOKABLE bool setSliceZoomIntensity(const QString& uuid, double intensity);
    Q_INVOKABLE double sliceZoomIntensity(const QString& uuid) const;
    Q_INVOKABLE bool previewZoomIntensity(const QString& uuid, double intensity);
    Q_INVOKABLE bool commitZoomIntensityDrag(const QString& uuid, double fromIntensity, double toIntensity);
    Q_INVOKABLE bool applyTransitionToAllVideoSlices(int typeInt, qlonglong durationMs);
    Q_INVOKABLE bool setMusicVolume(const QString& uuid, double volume);
    Q_INVOKABLE bool setMusicMuted(const QString& uuid, bool muted);
    Q_INVOKABLE QVariantMap musicAudio(const QString& uuid) const;
    Q_INVOKABLE bool setMusicDenoise(const QString& uuid, bool enabled, int level);
    Q_INVOKABLE QVariantMap musicDenoise(const QString& uuid) const;
    Q_INVOKABLE bool setMusicFadeIn(const QString& uuid, double seconds);
    Q_INVOKABLE bool setMusicFadeOut(const QString& uuid, double seconds);
    Q_INVOKABLE bool setMusicFade(const QString& uuid, double inSeconds, double outSeconds);
    Q_INVOKABLE QVariantMap musicFade(const QString& uuid) const;
    Q_INVOKABLE bool applyVolumeToAllMusicItems(double volume);
    Q_INVOKABLE bool applyVolumeAndDenoiseToAllMusicItems(double volume, bool denoiseEnabled, int denoiseLevel);
    Q_INVOKABLE bool applyDenoiseToAllMusicItems(bool enabled, int level);
    Q_INVOKABLE bool applyFadeToAllMusicItems(double inSeconds, double outSeconds);
    Q_INVOKABLE bool setSubtitleContent(const QString& uuid, const QString& content);
    Q_INVOKABLE bool setSubtitleTitleTemplateTexts(const QString& uuid, const QStringList& texts);
    Q_INVOKABLE bool setSubtitleTitleTemplateJson(const QString& uuid, const QString& json, int fieldIndex);
    Q_INVOKABLE bool setSubtitleStyle(const QString& uuid, const QString& fontFamily, const QString& fontStyle,
        double fontPointSize, bool bold, bool italic, bool underline, uint fillColor, uint strokeColor,
        double strokeWidth, bool borderEnabled, bool shadowEnabled, uint shadowColor, int shadowBlur,
        double shadowOffsetX, double shadowOffsetY, bool backgroundEnabled, uint backgroundColor, int backgroundRadius,
        double backgroundPaddingX, double backgroundPaddingY, double backgroundOffsetX, double backgroundOffsetY,
        int alignment, int listStyle, int textCase, int anchorBox, int widthBehavior, double widthNorm,
        int letterSpacing, int lineHeight, bool suppressUndo = false);
    Q_INVOKABLE bool setSubtitlePosition(const QString& uuid, double posXNorm, double posYNorm);
    Q_INVOKABLE bool nudgeSubtitlePosition(const QString& uuid, double posXNorm, double posYNorm);
    Q_INVOKABLE bool setSubtitleGridSnap(const QString& uuid, int gridEnum);
    Q_INVOKABLE QVariantMap subtitleItemStyle(const QString& uuid) const;
    Q_INVOKABLE bool setSubtitleOpacity(const QString& uuid, double opacity);
    Q_INVOKABLE double subtitleOpacity(const QString& uuid) const;
    Q_INVOKABLE bool previewSubtitleOpacity(const QString& uuid, double opacity);
    Q_INVOKABLE bool setSubtitleVolume(const QString& uuid, double volume);
    Q_INVOKABLE double subtitleVolume(const QString& uuid) const;
    Q_INVOKABLE bool applyVolumeToAllTtsSubtitles(double volume);
    Q_INVOKABLE bool setSubtitleBlendMode(const QString& uuid, int blendMode);
    Q_INVOKABLE int subtitleBlendMode(const QString& uuid) const;
    Q_INVOKABLE bool setSubtitleBlendModeAndResetOpacity(const QString& uuid, int blendMode);
    Q_INVOKABLE bool resetTextBlending(const QString& uuid);
    Q_INVOKABLE bool applyBlendingToAllSubtitles(const QString& anchorUuid, int blendMode, double opacity);
    Q_INVOKABLE bool setSubtitleAnimation(const QString& uuid, int position, int animationType, double intervalSec);
    Q_INVOKABLE QVariantMap subtitleAnimation(const QString& uuid) const;
    Q_INVOKABLE bool applyAnimationToAllSubtitles(const QString& referenceUuid, int position);
    Q_INVOKABLE bool setSubtitleWordAnimation(
        const QString& uuid, int animationType, double intervalSec, int wrappedLineCountOverride = 0);
    Q_INVOKABLE QVariantMap subtitleWordAnimation(const QString& uuid) const;
    Q_INVOKABLE bool applySubtitleWordAnimationToAll(const QString& referenceUuid);
    Q_INVOKABLE bool applyCaptionTemplateToSource(const QString& uuid, const QString& templateId);
    Q_INVOKABLE bool applyCaptionTemplateToAll(const QString& templateId);
    Q_INVOKABLE QString captionTemplateIdForApplyAll() const;
    Q_INVOKABLE QString subtitleCaptionTemplateId(const QString& uuid) const;
    Q_INVOKABLE bool applyFontFamilyToAllSubtitles(const QString& sourceUuid, int activeTitleField);
    Q_INVOKABLE bool applyFontSizeToAllSubtitles(const QString& sourceUuid, int activeTitleField);
    Q_INVOKABLE bool applyColorStyleToAllSubtitles(const QString& sourceUuid, int activeTitleField);
    Q_INVOKABLE bool applyFormatStyleToAllSubtitles(const QString& sourceUuid, int activeTitleField);
    Q_INVOKABLE bool applySpacingToAllSubtitles(const QString& sourceUuid, int activeTitleField);
    Q_INVOKABLE bool applyPositionToAllSubtitles(const QString& sourceUuid);

    // ---- Scale mode (the elements panel's write; the toolbar uses the fit/fill toggle) ----
    bool setSliceScaleMode(const QString& uuid, int scaleMode);

    // ---- Fades of slices and music items (live previews of the fade panel) ----
    // Live writes: the values and the playing snapshot change, no step and no dirty flag.
    bool previewSliceFade(const QString& uuid, double inSeconds, double outSeconds);
    bool previewMusicFade(const QString& uuid, double inSeconds, double outSeconds);
    // The music fade write of the fade step (live false) and of the preview (live true).
    bool applyMusicFade(const std::string& uuid, std::int64_t fadeInUs, std::int64_t fadeOutUs, bool live);

    // The session's noise-removal jobs (created on first use; cancelled when the project closes).
    SessionDenoiseJobs* denoiseJobs();
    // Starts the missing denoised audio of every item with noise removal on (run when a project
    // opens); returns how many jobs started.
    int scheduleDenoiseForEnabledClips();
    // The session's reverse bakes (wired to the open project; torn down when it closes).
    SessionReverseJobs* reverseJobs();

private:
    bool pushSliceFadeCommand(const std::string& uuid, std::int64_t fadeInUs, std::int64_t fadeOutUs);
    bool pushMusicFadeCommand(const std::string& uuid, std::int64_t fadeInUs, std::int64_t fadeOutUs);
    bool pushSliceAnimationCommand(const std::string& uuid, int position, const AnimatorParameters& next);
    // The mute flag and volume of a slice as one step (pushed only when either differs).
    bool pushSliceAudioCommand(const std::string& uuid, bool muted, double volume);
    bool pushMusicVolumeCommand(const std::string& uuid, double volume);
    // ---- Zoom of main-track slices ----
    bool setSliceZoomInternal(const QString& uuid, int zoomType, bool rebuildSnapshot);
    bool pushSliceZoomCommand(const std::string& uuid, int zoomType, float intensity, bool rebuildSnapshot);

    // ---- Speed and speed curves ----
    bool pushSliceSpeedCommand(const std::string& uuid, double speed);
    bool setSliceCurveSpeedInternal(const QString& uuid, int presetType, const QVariantList& points, bool mergeable,
        std::uint64_t mergeKey);
    bool pushSliceCurveSpeedCommand(const std::string& uuid, int presetType, const std::vector<SpeedPoint>& points,
        bool mergeable, std::uint64_t mergeKey);
    // Takes back the automatic move of the slice to an overlay lane while it is still the last step.
    void revertAutoPipMove(const std::string& uuid);
    // Moves the main-track slice to an overlay lane, then runs `step`, as one undo step; empty
    // when the move did not happen.
    std::optional<bool> moveToPipThen(const std::string& uuid, const std::function<bool()>& step);
    // What every speed write ends in: playhead kept inside the slice, durations, preview, row.
    void finishSpeedWrite(const std::string& uuid, std::int64_t oldStartUs, std::int64_t oldEndUs);
    // Runs one length write of a slice's speed (`write`) with what surrounds every one: the pins
    // of the linked items before and their ripple after (main-track slices with linked layers),
    // the index, the keyframe notice (announceKeyframes) and finishSpeedWrite. False when the
    // slice is missing or the write refused.
    bool runSpeedWrite(const std::string& uuid, bool announceKeyframes, const std::function<bool()>& write);
    SliceSpeedApply speedApplyFn();

    bool pushSliceDenoiseCommand(const std::string& uuid, bool enabled, int level);
    bool pushMusicDenoiseCommand(const std::string& uuid, bool enabled, int level);

    // The editor's or the user's lock of a music item.
    bool isMusicLocked(const MusicItem& item) const;
    // Announces the row of the music item in its audio track.
    void notifyMusicRow(const std::string& uuid) const;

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

    // fromOpacity: the value the step undoes to, when it is not the slice's current opacity.
    bool pushSliceOpacityCommand(
        const std::string& uuid, double opacity, std::optional<double> fromOpacity = std::nullopt);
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

    // The chroma setters' checks (project, lock, slice), logged under op.
    VideoSlice* chromaSlice(const char* op, const QString& uuid) const;
    // The chroma key step (enabled false removes the key); same-property steps merge.
    bool pushChromaCommand(const std::string& uuid, const ChromaState& next, int typeId, bool mergeable);

    // ---- Video cutout and its stroke ----
    // The cutout setters' checks (project, lock, video slice), logged under op.
    VideoSlice* cutoutSlice(const char* op, const QString& uuid) const;
    // As cutoutSlice, and the cutout must be on.
    VideoSlice* strokeEditableSlice(const QString& uuid, const char* op) const;
    bool pushCutoutCommand(const std::string& uuid, const CutoutState& next, int typeId, bool mergeable);
    bool pushCutoutStrokeCommand(const std::string& uuid, const CutoutStrokeState& next, int typeId, bool mergeable);

    // ---- Masks ----
    bool pushSliceMaskCommand(const std::string& uuid, const MaskModel& next);
    bool pushMaskPathEditCommand(const std::string& uuid, const char* description, const MaskModel& oldMask,
        const KeyframeContext& oldContext, const MaskModel& newMask, const KeyframeContext& newContext);
    // The commit shared by setSliceMask and setMaskCenter (keyframed or plain).
    bool commitMask(const char* op, const std::string& uuid, const MaskModel& next);
    // A preview: the mask (stored, or at the playhead) edited by `edit`, then written live.
    bool previewMaskEdit(const QString& uuid, bool fromStored, bool snap, const std::function<bool(MaskModel&)>& edit);
    // Both anchor edits: the gathered paths edited together, pushed as one step.
    bool editMaskAnchors(const QString& uuid, const char* description,
        const std::function<bool(const std::vector<MaskPath*>&)>& editor);

    // ---- Mosaic and magnifier slices ----
    QString addEffectSliceAtPlayhead(bool magnifier);
    bool pushSliceMosaicCommand(const std::string& uuid, const MosaicModel& next);
    bool pushSliceMagnifierCommand(const std::string& uuid, const MagnifierModel& next);
    std::optional<MosaicModel> m_mosaicBaseline;
    std::string m_mosaicBaselineUuid;
    std::optional<MagnifierModel> m_magnifierBaseline;
    std::string m_magnifierBaselineUuid;
    std::unordered_map<std::string, std::uint64_t> m_mosaicEditTokens;
    std::unordered_map<std::string, std::uint64_t> m_magnifierEditTokens;

    std::optional<MaskModel> m_maskBaseline;
    std::optional<KeyframeContext> m_maskBaselineKeyframes;
    std::string m_maskBaselineUuid;
    std::unordered_map<std::string, std::uint64_t> m_maskEditTokens;

    EditorSession* m_session = nullptr;
    // The opacity a slice had before its live preview began; the committing edit undoes to it.
    std::optional<std::pair<std::string, double>> m_opacityPreviewBaseline;
    // The slice a speed change moved off the main track, with the stack as it was right after.
    std::string m_autoPipSliceUuid;
    std::size_t m_autoPipStackSize = 0;
    const UndoCommand* m_autoPipTopCommand = nullptr;
    SessionDenoiseJobs* m_denoiseJobs = nullptr;
    SessionReverseJobs* m_reverseJobs = nullptr;
    // Key of the current curve point drag: the moves of one drag fold into one step.
    std::uint64_t m_curveDragKey = 0;
    int m_flushCount = 0;
    int m_dropCount = 0;
    bool m_subtitlesChangedQueued = false;
};

} // namespace kx
