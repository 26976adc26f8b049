#pragma once

// The editing facade of the program: one object on the GUI thread that owns the project, the
// undo history, the media caches, the background workers and every session controller, keeps the
// uuid index of the current page and publishes the composition snapshot that the preview, audio
// and export threads compose frames from.
//
// Threads: everything runs on the GUI thread except composeFrameAtUs, compositionSnapshot,
// compositionLayersSnapshot, hasAlternatePlayback and effectivePlayheadUs, which other threads
// may call at any time. Each group of state those read is guarded by its own mutex, held only
// while the group is copied or swapped; no two of them are ever held together.

#include "core/audio/AudioSessionPort.h"
#include "core/audio/voicefx/VoiceEffectCatalog.h"
#include "project/composition/CompositionFrame.h"
#include "project/captions/CaptionRecords.h"
#include "project/model/Model.h"
#include "session/AiCutTypes.h"
#include "session/TextStyleSnapshot.h"
#include "session/MaskPreviewToggles.h"
#include "utils/filters/FilterCatalog.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {

class AppPreferences;
class BeatStore;
class ClipEditController;
class CommandStack;
class CoverPlateGpu;
class DebugOptions;
class EffectsController;
class ImportController;
class ImportProgressTracker;
class KeyframeController;
class MediaSourceCache;
class PictogramCache;
class PictogramWorker;
class PhotoPreviewCache;
class PinManager;
class PreviewFrameProvider;
class IRenderCacheManager;
class PlaybackController;
class Project;
class ProxyController;
class PreviewFrameProvider;
class RecordVoiceController;
class TextRasterizer;
class ThumbnailAtlasRegistry;
class TimelineDragController;
class VoiceSwitchController;
namespace proxy {
class ProxyManager;
}
namespace reverse {
class ReverseManager;
}
namespace playback {
class PrerollPlanner;
}

class EditorSession : public AudioSessionPort {
    Q_OBJECT

    // Project and timeline.
    Q_PROPERTY(bool hasProject READ hasProject NOTIFY projectChanged)
    Q_PROPERTY(QString projectTitle READ projectTitle NOTIFY projectChanged)
    Q_PROPERTY(QString currentPageId READ currentPageId NOTIFY currentPageChanged)
    Q_PROPERTY(qint64 playheadMs READ playheadMs NOTIFY playheadMsChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY durationMsChanged)
    Q_PROPERTY(qint64 projectDurationMs READ projectDurationMs NOTIFY projectDurationMsChanged)
    Q_PROPERTY(qint64 mainTrackLeadingOffsetMs READ mainTrackLeadingOffsetMs NOTIFY projectDurationMsChanged)
    Q_PROPERTY(bool projectHasAudio READ projectHasAudio NOTIFY projectDurationMsChanged)
    Q_PROPERTY(QSize projectCanvasSize READ projectCanvasSize NOTIFY projectCanvasSizeChanged)
    Q_PROPERTY(QSize originalProjectCanvasSize READ originalProjectCanvasSize NOTIFY originalProjectCanvasSizeChanged)
    Q_PROPERTY(int projectFrameType READ projectFrameType NOTIFY projectCanvasSizeChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(QString projectDirPath READ projectDirPath NOTIFY projectChanged)
    Q_PROPERTY(bool mainVideoEmbeddedAudioMuted READ mainVideoEmbeddedAudioMuted WRITE setMainVideoEmbeddedAudioMuted
            NOTIFY mainVideoEmbeddedAudioMutedChanged)
    Q_PROPERTY(qulonglong clipLockRevision READ clipLockRevision NOTIFY clipLockChanged)
    Q_PROPERTY(qulonglong sliceTopologyRevision READ sliceTopologyRevision NOTIFY sliceTopologyChanged)
    Q_PROPERTY(qulonglong transitionRevision READ transitionRevision NOTIFY transitionRevisionChanged)

    // Proxies: whether preview reads use them, and the proxy index as the status banner shows it.
    Q_PROPERTY(bool useProxiesEnabled READ useProxiesEnabled WRITE setUseProxiesEnabled NOTIFY
            useProxiesEnabledChanged)
    Q_PROPERTY(int proxyTotalCount READ proxyTotalCount NOTIFY proxyStatusChanged)
    Q_PROPERTY(int proxyReadyCount READ proxyReadyCount NOTIFY proxyStatusChanged)
    Q_PROPERTY(int proxyQueuedCount READ proxyQueuedCount NOTIFY proxyStatusChanged)
    Q_PROPERTY(int proxyFailedCount READ proxyFailedCount NOTIFY proxyStatusChanged)
    Q_PROPERTY(bool proxyInflight READ proxyInflight NOTIFY proxyStatusChanged)
    Q_PROPERTY(QString proxyInflightHash READ proxyInflightHash NOTIFY proxyStatusChanged)
    Q_PROPERTY(int proxyInflightPercent READ proxyInflightPercent NOTIFY proxyStatusChanged)

    // Undo.
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoStateChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY undoStateChanged)
    Q_PROPERTY(bool canJumpToPrevEdit READ canJumpToPrevEdit NOTIFY editNavStateChanged)
    Q_PROPERTY(bool canJumpToNextEdit READ canJumpToNextEdit NOTIFY editNavStateChanged)
    Q_PROPERTY(bool canPasteClip READ canPasteClip NOTIFY clipboardChanged)

    // Selection, trim target and hover.
    Q_PROPERTY(QString selectedClipId READ selectedClipId WRITE setSelectedClipId NOTIFY selectedClipIdChanged)
    Q_PROPERTY(QString trimClipId READ trimClipId WRITE setTrimClipId NOTIFY trimClipIdChanged)
    Q_PROPERTY(
        bool previewSelectionFrameVisible READ previewSelectionFrameVisible NOTIFY previewSelectionFrameVisibleChanged)
    Q_PROPERTY(bool trimClipIsPip READ trimClipIsPip NOTIFY trimClipIdChanged)
    Q_PROPERTY(bool trimClipIsMusic READ trimClipIsMusic NOTIFY trimClipIdChanged)
    Q_PROPERTY(bool trimClipIsText READ trimClipIsText NOTIFY trimClipIdChanged)
    Q_PROPERTY(bool maskPanelActive READ maskPanelActive NOTIFY maskPanelActiveChanged)
    Q_PROPERTY(QString maskPanelTargetUuid READ maskPanelTargetUuid NOTIFY maskPanelActiveChanged)
    Q_PROPERTY(bool mediaHoverPreviewActive READ mediaHoverPreviewActive NOTIFY mediaHoverPreviewChanged)
    Q_PROPERTY(bool hasPreviewOverride READ hasPreviewOverride NOTIFY previewFrameSourceChanged)
    Q_PROPERTY(bool previewOverrideIsOnTrimClip READ previewOverrideIsOnTrimClip NOTIFY previewFrameSourceChanged)
    Q_PROPERTY(bool previewOverrideIsMotionSelfPreview READ previewOverrideIsMotionSelfPreview NOTIFY
            previewFrameSourceChanged)
    Q_PROPERTY(QString movingSliceId READ movingSliceId NOTIFY moveSliceStateChanged)
    Q_PROPERTY(QString movingSliceKind READ movingSliceKind NOTIFY moveSliceStateChanged)
    Q_PROPERTY(double movingSliceDxPx READ movingSliceDxPx NOTIFY moveSliceStateChanged)
    Q_PROPERTY(int movingSliceSourceRow READ movingSliceSourceRow NOTIFY moveSliceStateChanged)
    Q_PROPERTY(QString movingSliceTrackUuid READ movingSliceTrackUuid NOTIFY moveSliceStateChanged)
    Q_PROPERTY(double absorbGuideMs READ absorbGuideMs NOTIFY absorbGuideChanged)
    Q_PROPERTY(bool suppressClipMoveAnim READ suppressClipMoveAnim NOTIFY suppressClipMoveAnimChanged)

    // Window state.
    Q_PROPERTY(
        bool hasModalDialogOpen READ hasModalDialogOpen WRITE setHasModalDialogOpen NOTIFY hasModalDialogOpenChanged)
    Q_PROPERTY(bool anyMouseButtonHeld READ anyMouseButtonHeld NOTIFY anyMouseButtonHeldChanged)
    Q_PROPERTY(bool gpuUnsupportedNotice READ gpuUnsupportedNotice NOTIFY gpuUnsupportedNoticeChanged)
    Q_PROPERTY(bool linkLayersEnabled READ linkLayersEnabled WRITE setLinkLayersEnabled NOTIFY linkLayersEnabledChanged)
    Q_PROPERTY(bool subTrackExtensionEnabled READ subTrackExtensionEnabled WRITE setSubTrackExtensionEnabled NOTIFY
            subTrackExtensionEnabledChanged)

    // Voice-over recording state.
    Q_PROPERTY(RecordState recordState READ recordState NOTIFY recordStateChanged)
    Q_PROPERTY(QString recordEditClipId READ recordEditClipId NOTIFY recordStateChanged)
    Q_PROPERTY(bool canStartRecord READ canStartRecord NOTIFY recordStateChanged)
    Q_PROPERTY(int recordCountdownSeconds READ recordCountdownSeconds NOTIFY recordStateChanged)
    Q_PROPERTY(bool recordPanelOpen READ recordPanelOpen NOTIFY recordStateChanged)

    // Controllers (constant for the session's life).
    Q_PROPERTY(QObject* atlasRegistry READ atlasRegistryObject CONSTANT)
    Q_PROPERTY(QObject* proxy READ proxyObject CONSTANT)
    Q_PROPERTY(QObject* exporter READ exporterObject CONSTANT)
    Q_PROPERTY(QObject* importer READ importerObject CONSTANT)
    Q_PROPERTY(QObject* playback READ playbackObject CONSTANT)
    Q_PROPERTY(QObject* drag READ dragObject CONSTANT)
    Q_PROPERTY(QObject* clipEdit READ clipEditObject CONSTANT)
    Q_PROPERTY(QObject* effects READ effectsObject CONSTANT)
    Q_PROPERTY(QObject* keyframes READ keyframesObject CONSTANT)
    Q_PROPERTY(QObject* importProgress READ importProgressObject CONSTANT)
    Q_PROPERTY(QObject* filter READ filterObject CONSTANT)
    Q_PROPERTY(QObject* cutout READ cutoutObject CONSTANT)
    Q_PROPERTY(QObject* recordVoice READ recordVoiceObject CONSTANT)
    Q_PROPERTY(QObject* aiTransition READ aiTransitionObject CONSTANT)
    Q_PROPERTY(QObject* pins READ pinsObject CONSTANT)
    Q_PROPERTY(bool hasPendingAiCut READ hasPendingAiCut NOTIFY pendingAiCutChanged)

public:
    enum RecordState { Idle = 0, Preparing = 1, Recording = 2, Generating = 3 };
    Q_ENUM(RecordState)

    // One entry of the uuid index: where an item sits in the current page.
    struct ItemLocation {
        enum Kind : int { Slice = 0, Music = 1, Subtitle = 2 };
        Kind kind = Slice;
        std::string trackUuid;
        std::size_t itemIndex = 0;
    };

    // Positions of the published layer list split by kind, so that text layers are found by a
    // binary search on their start plus a walk bounded by the running maximum of their ends.
    struct CompositionLayerQueryIndex {
        std::vector<std::int64_t> nonTextLayers;
        std::vector<std::int64_t> textLayers;
        std::vector<std::int64_t> textEndPrefixMax;
    };

    explicit EditorSession(AppPreferences* preferences, QObject* parent = nullptr);
    ~EditorSession() override;

    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // ---- Owned objects (non-owning pointers; null where the object is not built here) ----

    Project* project() const { return m_project.get(); }
    // The user's preferences (the composition root's object); null in bare test sessions.
    AppPreferences* preferences() const { return m_preferences; }
    BeatStore* beatStore() const { return m_beatStore.get(); }
    MediaSourceCache* mediaSourceCache() const { return m_mediaSourceCache.get(); }
    MediaSourceCache* secondaryMediaSourceCache() const { return nullptr; }
    ThumbnailAtlasRegistry* atlasRegistry() const { return m_atlasRegistry; }
    PictogramCache* pictogramCache() const { return m_pictogramCache.get(); }
    PictogramWorker* pictogramWorker() const { return m_pictogramWorker.get(); }
    proxy::ProxyManager* proxyManager() const { return m_proxyManager.get(); }
    reverse::ReverseManager* reverseManager() const { return m_reverseManager.get(); }
    // Shared with its own decode tasks; the session holds one reference for its whole life.
    PhotoPreviewCache* photoPreviewCache() const { return m_photoPreviewCache.get(); }
    const FilterCatalog& filterCatalog() const { return m_filterCatalog; }
    const VoiceEffectCatalog& voiceEffectCatalog() const { return m_voiceEffectCatalog; }
    CoverPlateGpu* coverPlate() const { return m_coverPlate.get(); }
    CommandStack* commandStack() const { return m_commandStack.get(); }
    // Objects of later subsystems; null until they are built, and every use checks.
    // The render cache is off in this build: the session holds no manager (null).
    IRenderCacheManager* renderCacheManager() const { return nullptr; }
    PreviewFrameProvider* previewFrameProvider() const { return m_previewFrameProvider.get(); }
    QObject* ttsController() const { return nullptr; }
    VoiceSwitchController* voiceSwitchController() const { return m_voiceSwitch; }

    // Raises or clears the unsupported-graphics notice (GUI thread).
    void setGpuUnsupportedNotice(bool on);
    // Sets the named boolean preference when it is not yet set; true when this call set it
    // (GUI thread).
    bool markPreferenceOnce(const char* name);
    ProxyController* proxyController() const { return m_proxy; }
    ImportController* importController() const { return m_importer; }
    PlaybackController* playbackController() const { return m_playback; }
    TimelineDragController* dragController() const { return m_drag; }
    ClipEditController* clipEditController() const { return m_clipEdit; }
    EffectsController* effectsController() const { return m_effects; }
    KeyframeController* keyframeController() const { return m_keyframes; }
    ImportProgressTracker* importProgressTracker() const { return m_importProgress; }
    RecordVoiceController* recordVoiceController() const { return m_recordVoice; }
    PinManager* pinManager() const { return m_pins; }
    // The preview-only mask switches (full preview and dimmed item); read by the render thread.
    MaskPreviewToggles& maskPreviewToggles() const { return m_maskPreviewToggles; }

    // ---- The object itself ----

    void bindDebugOptions(DebugOptions* options);
    void setBackgroundActivityPaused(bool paused);
    bool backgroundActivityPaused() const { return m_backgroundPaused; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    Q_INVOKABLE qint64 clampPlayheadMs(qint64 ms) const;

    // ---- Item index and timeline queries ----

    void upsertUuidLocation(
        const std::string& uuid, ItemLocation::Kind kind, const std::string& trackUuid, std::size_t itemIndex);
    std::size_t uuidIndexSize() const { return m_uuidIndex.size(); }

    VideoSlice* findSlice(const std::string& uuid) const;
    MusicItem* findMusicItem(const std::string& uuid) const;
    SubtitleItem* findSubtitleItem(const std::string& uuid) const;
    int rowForClip(const std::string& uuid) const;
    int rowForMusicItem(const std::string& uuid) const;

    Q_INVOKABLE int kindOfClip(const QString& uuid) const;
    Q_INVOKABLE bool isSoundFxClip(const QString& uuid) const;
    Q_INVOKABLE bool isVoiceClip(const QString& uuid) const;
    Q_INVOKABLE bool isSubtitleAutoCaption(const QString& uuid) const;
    Q_INVOKABLE bool isSubtitleCaptionListMember(const QString& uuid) const;

    std::optional<std::string> findTrackOfSlice(const std::string& uuid) const;
    bool isMainTrackSlice(const QString& uuid) const;
    static VideoTrack* findVideoSliceTrack(
        PageState& page, const std::string& sliceUuid, const std::string& preferredTrackUuid, int* row);
    std::vector<VideoTrack*> videoTracks() const;
    std::vector<AudioTrack*> audioTracks() const;
    std::vector<SubtitleTrack*> subtitleTracks() const;
    std::vector<MusicItem*> musicItemsOnTrack(const std::string& trackUuid) const;
    std::vector<SubtitleItem*> subtitleItemsOnTrack(const std::string& trackUuid) const;
    const std::vector<VideoSlice>& mainTrackSlices() const;
    QStringList allVideoSliceUuids() const;
    QStringList mainTrackNonBlankSliceUuids() const;
    QString mainTrackSliceUuidAtPlayhead() const;
    std::vector<VideoSlice*> videoSlicesOfType(int mediaType) const;
    std::vector<VideoSlice*> videoTrackSlicesOfType(const std::string& trackUuid, int mediaType) const;
    VideoSlice* sliceAtUs(std::int64_t us) const;
    VideoSlice* videoSliceAtUs(std::int64_t us) const;
    VideoSlice* nextVideoSliceAfterUs(std::int64_t us) const;
    std::optional<std::pair<QString, std::int64_t>> sliceSourcePathAndBegin(const QString& uuid) const;

    bool hasProject() const;
    QString currentPageId() const;
    qint64 playheadMs() const { return m_playheadUs.load() / 1000; }
    std::int64_t playheadUs() const { return m_playheadUs.load(); }
    qint64 durationMs() const;
    qint64 projectDurationMs() const { return durationMs(); }
    qint64 mainTrackLeadingOffsetMs() const;
    bool projectHasAudio() const;
    QSize projectCanvasSize() const;
    Q_INVOKABLE qint64 mainTrackEndUs() const;
    Q_INVOKABLE qint64 allTracksEndUs() const;
    Q_INVOKABLE qint64 mainTrackSliceStartAtPlayheadMs() const;
    Q_INVOKABLE qint64 proInsertionMsAtPlayhead() const;
    // Creation date (ms since the epoch) of the media of the main-track slice covering `timeUs`;
    // 0 when none covers it, its media has none, or no project is open.
    qint64 mediaCreationDateMsAt(qint64 timeUs) const;
    Q_INVOKABLE qint64 selectedMainTrackSliceEndMs() const;
    Q_INVOKABLE qint64 sliceStartMsByUuid(const QString& uuid) const;
    Q_INVOKABLE qint64 sliceEndMsByUuid(const QString& uuid) const;
    Q_INVOKABLE QString assetHashFromImagePath(const QString& path) const;
    Q_INVOKABLE QString pendingAssetHash(const QString& sliceUuid) const;
    bool isPlaying() const override { return m_playing.load(); }
    std::int64_t effectivePlayheadMs() const { return effectivePlayheadUs() / 1000; }
    std::int64_t effectivePlayheadUs() const;
    std::int64_t effectiveTrailingFreeMs() const;
    double timelineZoomPxPerMs() const;
    void setTimelineZoomPxPerMs(double pxPerMs);
    void setTrailingFreeMs(std::int64_t ms);
    std::int64_t trailingFreeMs() const { return m_trailingFreeMs; }

    // Writers of the playback side (the playback controller).
    void setPlayheadUs(std::int64_t us);
    void setPlaying(bool playing);
    // Store without announcing; the playback controller emits the signals itself.
    void storePlayheadUs(std::int64_t us) { m_playheadUs.store(us); }
    void storePlaying(bool playing) { m_playing.store(playing); }
    void setPreviewOverrideUs(std::int64_t us);
    std::int64_t previewOverrideUs() const { return m_previewOverrideUs.load(); }
    void setPreviewSoloUuid(const std::string& uuid, std::int64_t frozenUs);
    // The solo slice and its frozen time, read under the preview lock.
    std::pair<std::string, std::int64_t> previewSolo() const
    {
        std::lock_guard lock(m_previewMutex);
        return { m_soloUuid, m_soloFrozenUs };
    }
    void clearPreviewSoloUuid();
    void setPanelTransitionsSuppressed(bool suppressed);
    void startAlternatePlayback(const std::string& path, std::int32_t assetType, std::int64_t durationUs);
    void stopAlternatePlayback();
    void pauseTimelinePlayback() override;

    // ---- Selection, trim target and hover ----

    QString selectedClipId() const { return m_selectedClipId; }
    void setSelectedClipId(const QString& id);
    QString trimClipId() const { return m_trimClipId; }
    void setTrimClipId(const QString& id);
    bool previewSelectionFrameVisible() const { return m_selectionFrameVisible; }
    bool trimClipIsPip() const { return sliceOnPipTrack(m_trimClipId); }
    bool trimClipIsMusic() const;
    bool trimClipIsText() const;
    bool maskPanelActive() const { return m_maskPanelActive; }
    QString maskPanelTargetUuid() const { return m_maskPanelTarget; }
    bool mediaHoverPreviewActive() const { return m_hoverActive; }
    bool hasPreviewOverride() const { return m_previewOverrideUs.load() != -1; }
    bool previewOverrideIsOnTrimClip() const;
    bool previewOverrideIsMotionSelfPreview() const;
    QString movingSliceId() const;
    QString movingSliceKind() const;
    double movingSliceDxPx() const;
    int movingSliceSourceRow() const;
    QString movingSliceTrackUuid() const;
    double absorbGuideMs() const;
    bool suppressClipMoveAnim() const { return m_suppressClipMoveAnim; }
    void setSuppressClipMoveAnim(bool suppress);

    Q_INVOKABLE void setSelectedClipIdFromUserClick(const QString& id);
    Q_INVOKABLE void onEmptyAreaClicked();
    Q_INVOKABLE void clearSelectionFromChrome();
    Q_INVOKABLE bool selectAdjacentSlice(const QString& fromUuid, int rowDelta, int trackDelta, bool musicTrackVisible,
        bool textTrackVisible, bool photoTrackVisible);
    Q_INVOKABLE bool selectTrackEdgeSlice(const QString& fromUuid, bool toEnd);
    Q_INVOKABLE bool sliceOnPipTrack(const QString& sliceUuid) const;
    Q_INVOKABLE QString playingVideoSliceUuid() const;
    Q_INVOKABLE QString videoClipAtPlayhead() const;
    Q_INVOKABLE QStringList mainTrackVideoSliceUuids() const;
    Q_INVOKABLE QStringList stackedPipVideoSliceUuids() const;
    Q_INVOKABLE void setMaskPanelActive(bool active, const QString& targetUuid);
    Q_INVOKABLE void startMediaHoverPreview(const QString& path, int assetType, qint64 atUs);
    Q_INVOKABLE void clearMediaHoverPreview();
    Q_INVOKABLE QString mediaHoverPreviewPath() const { return m_hoverPath; }
    Q_INVOKABLE int mediaHoverPreviewType() const { return m_hoverType; }
    Q_INVOKABLE qint64 mediaHoverPreviewUs() const { return m_hoverUs; }

    void selectClip(const QString& id, bool fromUser);
    void selectInsertedClip(const QString& uuid, std::int64_t startUs, std::int64_t durationUs);
    void selectClipAndSeek(const QString& uuid, std::int64_t ms);
    void rebindSelectionUuid(const QString& oldUuid, const QString& newUuid);
    // Re-announces every overlay, audio and subtitle track of the page as changed (whole tracks).
    void notifyAllClipsChanged(const QString& pageId);
    // With a project open: moves the video, photo and blank slices of a video track ("" the main
    // track) that start at or after atUs by deltaUs; and the linked-layer ripple of the items that
    // follow the main track (PageState::rippleItemsFrom). No signals.
    void shiftTrackSlicesFrom(const std::string& trackUuid, std::int64_t atUs, std::int64_t deltaUs);
    void shiftLinkedLayersFrom(std::int64_t atUs, std::int64_t deltaUs);
    void rippleItemsFrom(std::int64_t fromUs, std::int64_t deltaUs) { shiftLinkedLayersFrom(fromUs, deltaUs); }

    // ---- Text items and SRT import (SessionTextItems) ----

    QString addDefaultTextItemToTrack(const QString& trackUuid);
    QString addStyledTextItemToTrack(const QString& trackUuid, const TextStyleSnapshot& style, qint64 atUs = -1);
    QString addTitleTemplateItemToTrack(const QString& trackUuid, const QString& md5, const QString& content,
        double posXNorm, double posYNorm, qint64 atUs = -1);
    std::optional<std::string> resolveSubtitleTrackId(const QString& trackUuid) const;
    Q_INVOKABLE void removeSubtitleItem(const QString& id);
    Q_INVOKABLE void requestEditText(const QString& uuid);
    QString subtitleTitleTemplateId(const QString& uuid) const;
    QStringList subtitleTitleTemplateTexts(const QString& uuid) const;
    Q_INVOKABLE int importSrtFileToTrack(const QString& filePath, const QString& trackUuid);
    Q_INVOKABLE QString importSrtFileToTrackAsync(const QString& filePath, const QString& trackUuid, int anchorMs);
    Q_INVOKABLE QString importSrtFileToTrackAsync(const QString& filePath, const QString& trackUuid)
    {
        return importSrtFileToTrackAsync(filePath, trackUuid, -1);
    }
    Q_INVOKABLE void cancelSrtImportJob(const QString& jobKey);
    bool commitAutoCaptionSegments(const QList<CaptionSegment>& segments, const std::string& sourceUuid,
        const std::string& sourceMediaIdentifier, bool replaceExisting, const std::string& captionTemplateId);
    bool commitCloudCaptions(const CloudCaptionOutcome& outcome);
    bool setTranslationsStale(const std::vector<std::string>& uuids, bool stale);
    std::string captionPartnerUuid(const std::string& uuid) const;
    std::optional<std::pair<std::string, std::string>> captionTranslationInfo(const std::string& uuid) const;
    std::vector<SubtitleItem> staleTranslationOriginals() const;
    bool deleteCaptionPair(const QString& clipId);
    bool applyCaptionTranslations(const QList<QPair<QString, QString>>& translations, const QStringList& orphans);
    double bilingualSeamInsideCanvas(const SubtitleItem& item, TextRasterizer& measurer) const;
    void notifyPreviewClipSelected(const QString& uuid);

    // ---- Filler words and AI cut (SessionAiCut) ----

    using AiCutPlan = kx::AiCutPlan;
    using AiCutCommitResult = kx::AiCutCommitResult;
    using ManualFillerPause = kx::ManualFillerPause;
    using ManualFillerOutcome = kx::ManualFillerOutcome;
    bool hasPendingAiCut() const;
    void setPendingAiCut(QList<PendingAiCutClip> clips);
    AiCutCommitResult checkAiCutSource(const PendingAiCutClip& clip) const;
    AiCutCommitResult commitFillerCleanup(
        const QSet<QString>& selectedIds, const QList<QList<CloudSegment>>& segments, bool translated);
    int commitOriginalCaptions(const QList<QList<CloudSegment>>& segments, bool translated);
    bool runAiCutPlans(std::vector<AiCutPlan> plans, std::map<std::string, std::vector<std::string>>& pieces);
    std::optional<AiCutPlan> aiCutPlanFor(
        const std::string& clipId, bool audio, const QList<MicroRange>& sourceRanges) const;
    QList<PieceSpan> aiCutPieceSpans(const std::vector<std::string>& pieces, bool audio) const;
    std::vector<ManualFillerPause> manualFillerPauses(const QStringList& captionUuids) const;
    ManualFillerOutcome commitManualFillerRemoval(
        const QHash<QString, QSet<int>>& removals, bool staleMark, const std::vector<ManualFillerPause>& pauses);
    std::vector<std::string> translationPartnerIds(const std::vector<std::string>& uuids) const;

    // ---- Composition snapshot ----

    CompositionFrame composeFrameAtUs(std::int64_t timeUs) override;
    CompositionFrame composeFrameAtMs(std::int64_t timeMs) { return composeFrameAtUs(timeMs * 1000); }
    std::shared_ptr<const std::vector<CompositionLayer>> compositionSnapshot() const override
    {
        return compositionLayersSnapshot();
    }
    std::shared_ptr<const std::vector<CompositionLayer>> compositionLayersSnapshot() const;
    std::shared_ptr<const std::vector<TransitionWindow>> compositionTransitions() const;
    bool hasAlternatePlayback() const override;
    bool applySliceAudioFades(const std::string& uuid, std::int64_t fadeInUs, std::int64_t fadeOutUs, bool live);
    void patchSnapshotAudioFades(
        const std::string& uuid, std::int64_t fadeInUs, std::int64_t fadeOutUs, bool videoLayers);
    // How many compositions the memo answered (for tests and the log).
    std::uint64_t frameMemoHits() const { return m_memoHits.load(); }

    // ---- Undo macros ----

    Q_INVOKABLE void beginMacro(const QString& description);
    Q_INVOKABLE void beginMacroPreservingRedo(const QString& description);
    Q_INVOKABLE void endMacro();
    Q_INVOKABLE void cancelMacro();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    bool canUndo() const;
    bool canRedo() const;
    bool canJumpToPrevEdit() const;
    bool canJumpToNextEdit() const;
    bool canPasteClip() const;
    bool isInMacro() const { return m_macroOpen; }
    void emitUndoStateChanged();
    void markOpenMacroMergeable();
    std::string undoDescription() const;
    std::string redoDescription() const;
    void registerInsertedClipUndo(const VideoSlice& slice, const std::string& trackUuid, int row, bool intoOpenMacro,
        std::int64_t bumpFromUs, std::int64_t bumpDeltaUs, std::int64_t bumpWindowUs);

    // ---- Project state and revisions ----

    QString projectDirPath() const;
    bool mainVideoEmbeddedAudioMuted() const;
    void setMainVideoEmbeddedAudioMuted(bool muted);
    qulonglong clipLockRevision() const { return m_clipLockRevision; }
    qulonglong sliceTopologyRevision() const { return m_sliceTopologyRevision; }
    qulonglong transitionRevision() const { return m_transitionRevision; }
    // Bump the revision, then raise its signal (the controllers call them after their edits).
    void bumpClipLockRevision(const QString& clipId);
    void bumpSliceTopologyRevision();
    void bumpTransitionRevision();
    // Release the playback controller's active pipeline and next-slice preroll (bounded waits).
    void teardownVideoPipeline();
    void teardownPreroll();

    // ---- Window and preference state ----

    bool hasModalDialogOpen() const { return m_modalDialogOpen; }
    void setHasModalDialogOpen(bool open);
    bool anyMouseButtonHeld() const { return m_anyMouseButtonHeld; }
    bool gpuUnsupportedNotice() const { return m_gpuUnsupportedNotice; }
    bool linkLayersEnabled() const;
    void setLinkLayersEnabled(bool enabled);
    bool subTrackExtensionEnabled() const;
    void setSubTrackExtensionEnabled(bool enabled);

    RecordState recordState() const { return m_recordState; }
    QString recordEditClipId() const { return m_recordEditClipId; }
    bool canStartRecord() const { return m_canStartRecord; }
    int recordCountdownSeconds() const { return m_recordCountdownSeconds; }
    bool recordPanelOpen() const { return m_recordPanelOpen; }

    // ---- Operations of the companion objects, offered to QML on the session itself ----
    // Each forwards to the lifecycle, tracks, canvas or transition-query code that implements it.

    // Project lifecycle, title and recovery files.
    QString projectTitle() const;
    Q_INVOKABLE void setProjectTitle(const QString& name);
    Q_INVOKABLE void newProject(const QString& path);
    Q_INVOKABLE void openProject(const QString& path);
    Q_INVOKABLE void saveProject();
    Q_INVOKABLE void closeProject();
    // Cancels the background reverse bake of a source (its slices then play forward again).
    Q_INVOKABLE void cancelReverseJob(const QString& sourcePath);

    // Proxy switch and status (SessionProxyStatus.cpp). The status getters read the proxy
    // manager's snapshot each time (0, false or empty without a manager).
    bool useProxiesEnabled() const;
    void setUseProxiesEnabled(bool enabled);
    int proxyTotalCount() const;
    int proxyReadyCount() const;
    int proxyQueuedCount() const;
    int proxyFailedCount() const;
    bool proxyInflight() const;
    QString proxyInflightHash() const;
    int proxyInflightPercent() const;
    // done / total as a whole percentage (rounded, 0..100; 0 when total is not positive).
    static int proxyPercent(std::int64_t done, std::int64_t total);

    // The apply functions of the undoable audio edits (SessionAudioApplyFns.cpp): each writes the
    // open project directly and announces the item's row; false, with nothing announced, without
    // a project or item. The voice-effect ones also prewarm the mixer's processor for the effect.
    using SliceAudioApplyFn = std::function<bool(const std::string&, bool, double)>;
    using DenoiseApplyFn = std::function<bool(const std::string&, bool, std::int32_t)>;
    using VoiceEffectApplyFn = std::function<bool(const std::string&, std::int32_t)>;
    SliceAudioApplyFn makeSliceAudioApplyFn();
    DenoiseApplyFn makeSliceDenoiseApplyFn();
    DenoiseApplyFn makeMusicDenoiseApplyFn();
    VoiceEffectApplyFn makeSliceVoiceEffectApplyFn();
    VoiceEffectApplyFn makeMusicVoiceEffectApplyFn();
    Q_INVOKABLE QVariantList unfinishedSessions() const;
    Q_INVOKABLE bool discardSnapshot(const QString& uuid);
    Q_INVOKABLE bool recoverSnapshot(const QString& uuid);

    // Track switches and whole-track edits.
    Q_INVOKABLE void toggleMainVideoEmbeddedAudioMuted();
    Q_INVOKABLE void toggleLinkLayersEnabled();
    Q_INVOKABLE bool canConvertToFloatOver(const QString& sliceUuid) const;
    Q_INVOKABLE int reservePipNewLane(const QString& trackUuid, bool aboveTop);
    Q_INVOKABLE QString insertVideoTrackAdjacent(const QString& refTrackUuid, bool insertAbove);
    Q_INVOKABLE QString addAudioTrack();
    Q_INVOKABLE bool removePhotoTrack(const QString& trackUuid);
    Q_INVOKABLE bool removeAudioTrack(const QString& trackUuid);

    // Canvas.
    QSize originalProjectCanvasSize() const;
    int projectFrameType() const;
    Q_INVOKABLE bool setProjectCanvasSize(int width, int height, int frameType);
    Q_INVOKABLE bool setProjectCanvasSize(int width, int height) { return setProjectCanvasSize(width, height, -1); }

    // Transitions of the main track's junctions.
    Q_INVOKABLE QString transitionPanelIconBasename(int typeWire) const;
    Q_INVOKABLE QString transitionPanelIconBasename(int typeWire, int kindWire) const;
    Q_INVOKABLE QString transitionTrackIconBasename(int typeWire) const;
    Q_INVOKABLE QString transitionTrackIconBasename(int typeWire, int kindWire) const;
    Q_INVOKABLE int transitionTypeForFamilyVariant(int family, int variantIndex) const;
    Q_INVOKABLE int transitionSlotCount() const;
    Q_INVOKABLE int transitionTypeAtIndex(int index) const;
    Q_INVOKABLE qint64 transitionIntervalUsAtIndex(int index) const;
    Q_INVOKABLE int headTransitionType() const;
    Q_INVOKABLE qint64 headTransitionIntervalUs() const;
    Q_INVOKABLE int tailTransitionType() const;
    Q_INVOKABLE qint64 tailTransitionIntervalUs() const;

    // ---- Media caches, render-cache tick and warm-up around the playhead ----
    Q_INVOKABLE void requestPictogram(const QString& absPath);
    Q_INVOKABLE QVariantList pictogramLevelBars(
        const QString& absPath, qint64 beginUs, qint64 durUs, int barCount) const;
    Q_INVOKABLE void setPictogramCacheSoftLimitBytes(qint64 bytes);
    Q_INVOKABLE void ensureAtlasBuilt(const QString& assetHash, const QString& assetPath, int rotation90Step);
    Q_INVOKABLE void ensureAtlasBuilt(const QString& assetHash, const QString& assetPath)
    {
        ensureAtlasBuilt(assetHash, assetPath, 0);
    }
    bool renderCacheEnabled() const;
    // Trim panels: the slice's trim data, and a commit of new source window and length as one
    // undo step under the timeline's limits (SessionPanelTrim.cpp).
    Q_INVOKABLE QVariantMap sliceTrimInfo(const QString& uuid) const;
    Q_INVOKABLE bool commitPanelTrim(
        const QString& uuid, qlonglong newBeginUs, qlonglong newEndUs, qlonglong newDisplayDurationUs);
    // Trim audition: while on, playback stays below the end (-1: none). Written by the drag
    // controller's setTrimAuditioning.
    bool trimAuditioning() const { return m_trimAuditioning; }
    qint64 trimAuditionEndUs() const { return m_trimAuditionEndUs; }
    void setTrimAuditionState(bool on, qint64 endUs)
    {
        m_trimAuditioning = on;
        m_trimAuditionEndUs = endUs;
    }
    // A live trim without an undo entry; change signals only with `notify`.
    bool applySliceTrimPreview(const QString& uuid, std::int64_t beginUs, std::int64_t endUs,
        std::int64_t displayDurationUs, std::optional<std::int64_t> startUs, bool ripple, bool notify);
    // After a trim: whether a finished matte of the slice's video cutout covers its new source
    // range. True for a slice without a cutout; false when a new matte is needed.
    bool ensureCutoutMatteForSlice(const QString& uuid);

    // The QML singleton "EditorSession" of the module "KX" (the composition root calls it once).
    static void registerQmlSingleton(EditorSession* session);

public slots:
    void onPostFilterBetaOverrideChanged();
    void rebuildUuidIndex();
    void rebuildCompositionSnapshot();
    void scheduleCompositionRebuild();
    // While held (a count), rebuild requests only mark one pending rebuild; releasing the last
    // hold schedules it. Long batched edits use it so that the preview rebuilds once at their end.
    void holdCompositionRebuilds();
    void releaseCompositionRebuilds();
    void syncCanvasToFirstMainClip();
    void tickRenderCache();
    void enqueueRenderCacheBuild(qint64 chunk, qint64 startUs, qint64 endUs, quint64 pageId);
    void prewarmVoiceFxForPlayhead(const std::vector<CompositionLayer>& layers, qint64 playheadUs);
    void syncVoiceFxPrewarmToPlayhead();

signals:
    void projectChanged();
    void currentPageChanged();
    void playheadMsChanged();
    void durationMsChanged();
    void projectDurationMsChanged();
    void projectCanvasSizeChanged();
    void originalProjectCanvasSizeChanged();
    void linkHudMessage(bool linked);
    void autoSaved(qint64 savedAtMs);
    void undoStateChanged();
    void editNavStateChanged();
    void clipboardChanged();
    void sliceTopologyChanged();
    void selectedClipIdChanged();
    void trimClipIdChanged();
    void previewSelectionFrameVisibleChanged();
    void clipSelectedByUserClick();
    void previewClipSelected(const QString& uuid);
    void maskPanelActiveChanged();
    void mediaHoverPreviewChanged();
    void previewFrameSourceChanged();
    void moveSliceStateChanged();
    void absorbGuideChanged();
    void suppressClipMoveAnimChanged();
    void hasModalDialogOpenChanged();
    void anyMouseButtonHeldChanged();
    void gpuUnsupportedNoticeChanged();
    void linkLayersEnabledChanged();
    void subTrackExtensionEnabledChanged();
    void recordStateChanged();
    void pendingAssetHashChanged(const QString& sliceUuid);
    void compositionSnapshotRebuilt();
    void subtitleTrackBatchChanged(const QString& trackUuid);
    void editTextRequested(const QString& uuid);
    void srtImportJobStarted(const QString& path);
    void srtImportJobProgress(const QString& path, int percent);
    void srtImportJobFinished(const QString& path, bool ok);
    void autoCaptionsCommitted(const QString& trackUuid);
    void pendingAiCutChanged();
    void clipChanged(const QString& pageId, int row, int roleHint, const QString& trackUuid);
    void clipInserted(const QString& pageId, int row, const QString& trackUuid);
    void clipRemoved(const QString& pageId, int row, const QString& trackUuid);
    void musicInserted(const QString& pageId, int row, const QString& trackUuid);
    void musicRemoved(const QString& pageId, int row, const QString& trackUuid);
    void musicChanged(const QString& pageId, int row, const QString& trackUuid);
    // Background media jobs of the session, by source path.
    void reverseJobStarted(const QString& sourcePath);
    void reverseJobProgress(const QString& sourcePath, int percent);
    void reverseJobFinished(const QString& sourcePath, bool ok);
    void denoiseJobStarted(const QString& sourcePath);
    void denoiseJobProgress(const QString& sourcePath, int percent);
    void denoiseJobFinished(const QString& sourcePath, bool ok);
    void musicItemSplit(const QString& originalUuid, const QString& leftUuid, const QString& rightUuid);
    void musicItemUnsplit(const QString& leftUuid, const QString& rightUuid, const QString& restoredUuid);
    void subtitleInserted(const QString& pageId, int row, const QString& trackUuid);
    void subtitleRemoved(const QString& pageId, int row, const QString& trackUuid);
    void subtitleChanged(const QString& pageId, int row, const QString& trackUuid);
    void subtitlesChanged();
    void videoTracksChanged();
    void photoTracksChanged();
    void audioTracksChanged();
    void subtitleTracksChanged();
    void clipLockChanged(const QString& clipId);
    void transitionRevisionChanged();
    void sliceTransitionChanged(const QString& uuid);
    void headTransitionChanged();
    void tailTransitionChanged();
    void mainVideoEmbeddedAudioMutedChanged();
    void extractAudioBlockedBySpeed();
    void mainTrackExtendBlocked();
    void mainTrackReplaceTooShort();
    void subtitleMergeRefused();
    void pictogramReady(const QString& absPath);
    void coldPlaybackWarmupDetected(qint64 ms);
    void coverPreviewReady(const QUrl& url, qint64 timelineMs);
    void proxyStatusChanged();
    void useProxiesEnabledChanged();

private:
    template <typename Item, typename Track>
    Item* lookupIndexed(
        ItemLocation::Kind kind, const std::string& uuid, std::vector<Track>& tracks, int* row = nullptr) const;
    PageState* page() const;
    bool isProMode() const;
    void redirectReversedLayersToBakedAsset(std::vector<CompositionLayer>& layers) const;
    CompositionFrame composeAlternateFrame(std::int64_t t) const;
    void repairTimingAfterHistoryStep(bool playheadWasBeyondMainEnd);
    bool playheadBeyondMainEnd() const;
    void shutdown();
    // Reader capacity, unshared lanes, transition photos and voice effects after a rebuild.
    // Pictograms decode the source's proxy where one exists (worker thread, weak session).
    void installPictogramGenerator();
    void warmUpAfterRebuild(const std::vector<CompositionLayer>& layers, const CompositionFrame& atPlayhead);

    QObject* atlasRegistryObject() const;
    QObject* proxyObject() const;
    QObject* exporterObject() const { return nullptr; }
    QObject* importerObject() const;
    QObject* playbackObject() const;
    QObject* dragObject() const;
    QObject* clipEditObject() const;
    QObject* effectsObject() const;
    QObject* keyframesObject() const;
    QObject* importProgressObject() const;
    QObject* filterObject() const { return nullptr; }
    QObject* cutoutObject() const { return nullptr; }
    QObject* recordVoiceObject() const;
    QObject* aiTransitionObject() const { return nullptr; }
    QObject* pinsObject() const;

    AppPreferences* m_preferences = nullptr;

    // Owned objects, in construction order.
    std::unique_ptr<Project> m_project;
    std::unique_ptr<BeatStore> m_beatStore;
    std::unique_ptr<MediaSourceCache> m_mediaSourceCache;
    std::unique_ptr<PreviewFrameProvider> m_previewFrameProvider;
    ThumbnailAtlasRegistry* m_atlasRegistry = nullptr;
    std::unique_ptr<PictogramCache> m_pictogramCache;
    std::unique_ptr<PictogramWorker> m_pictogramWorker;
    std::unique_ptr<proxy::ProxyManager> m_proxyManager;
    ProxyController* m_proxy = nullptr;
    ImportController* m_importer = nullptr;
    PlaybackController* m_playback = nullptr;
    TimelineDragController* m_drag = nullptr;
    ClipEditController* m_clipEdit = nullptr;
    EffectsController* m_effects = nullptr;
    KeyframeController* m_keyframes = nullptr;
    ImportProgressTracker* m_importProgress = nullptr;
    FilterCatalog m_filterCatalog;
    VoiceEffectCatalog m_voiceEffectCatalog;
    std::unique_ptr<CoverPlateGpu> m_coverPlate;
    RecordVoiceController* m_recordVoice = nullptr;
    PinManager* m_pins = nullptr;
    VoiceSwitchController* m_voiceSwitch = nullptr;
    std::unique_ptr<reverse::ReverseManager> m_reverseManager;
    std::shared_ptr<PhotoPreviewCache> m_photoPreviewCache;
    std::unique_ptr<CommandStack> m_commandStack;

    // Index of the current page.
    std::unordered_map<std::string, ItemLocation> m_uuidIndex;

    // Playback state (written on the GUI thread, read by composition on any thread).
    std::atomic<std::int64_t> m_playheadUs { 0 };
    std::atomic<std::int64_t> m_previewOverrideUs { -1 };
    std::atomic<bool> m_playing { false };
    std::atomic<bool> m_transitionsSuppressed { false };
    std::int64_t m_trailingFreeMs = 0;
    double m_lastZoomPxPerMs = 0.0;

    // Preview lock: the preview solo slice and its frozen time.
    mutable std::mutex m_previewMutex;
    std::string m_soloUuid;
    std::int64_t m_soloFrozenUs = 0;

    // Playback mutex: the alternate playback source.
    struct AlternatePlayback {
        bool active = false;
        std::string path;
        std::int32_t assetType = 1;
        std::int64_t durationUs = 0;
    };
    mutable std::mutex m_playbackMutex;
    AlternatePlayback m_alternate;

    // Snapshot mutex: the three published pieces.
    mutable std::mutex m_snapshotMutex;
    std::shared_ptr<const std::vector<CompositionLayer>> m_layers;
    std::shared_ptr<const CompositionLayerQueryIndex> m_queryIndex;
    std::shared_ptr<const std::vector<TransitionWindow>> m_transitions;
    bool m_rebuildScheduled = false;
    int m_rebuildHolds = 0;
    bool m_rebuildHeldPending = false;

    // Memo mutex: key and result of the last composed frame.
    struct FrameMemoKey {
        std::int64_t timeUs = 0;
        const void* layers = nullptr;
        const void* index = nullptr;
        const void* transitions = nullptr;
        std::string soloUuid;
        std::int64_t frozenUs = 0;
        bool suppressed = false;
        bool operator==(const FrameMemoKey& o) const
        {
            return timeUs == o.timeUs && layers == o.layers && index == o.index && transitions == o.transitions
                && soloUuid == o.soloUuid && frozenUs == o.frozenUs && suppressed == o.suppressed;
        }
    };
    mutable std::mutex m_memoMutex;
    bool m_memoValid = false;
    FrameMemoKey m_memoKey;
    CompositionFrame m_memoFrame;
    std::atomic<std::uint64_t> m_memoHits { 0 };

    // Preroll planner of upcoming overlay video (its own lock; lives as long as the session).
    std::unique_ptr<playback::PrerollPlanner> m_prerollPlanner;

    // Selection.
    QString m_selectedClipId;
    QString m_trimClipId;
    bool m_trimAuditioning = false;
    qint64 m_trimAuditionEndUs = -1;
    bool m_selectionFrameVisible = false;
    bool m_maskPanelActive = false;
    QString m_maskPanelTarget;
    bool m_hoverActive = false;
    QString m_hoverPath;
    int m_hoverType = 0;
    qint64 m_hoverUs = 0;
    bool m_suppressClipMoveAnim = false;

    // Macros and window state.
    bool m_macroOpen = false;
    bool m_backgroundPaused = false;
    bool m_modalDialogOpen = false;
    bool m_anyMouseButtonHeld = false;
    bool m_gpuUnsupportedNotice = false;
    bool m_eventFilterInstalled = false;
    std::uint64_t m_sliceTopologyRevision = 0;
    mutable MaskPreviewToggles m_maskPreviewToggles;
    std::uint64_t m_clipLockRevision = 0;
    std::uint64_t m_transitionRevision = 0;

    RecordState m_recordState = Idle;
    QString m_recordEditClipId;
    bool m_canStartRecord = true;
    int m_recordCountdownSeconds = 3;
    bool m_recordPanelOpen = false;

};

} // namespace kx
