#pragma once

// The object through which the QML timeline (rows, slice delegates, ruler, playhead, track headers
// and toolbar) reads the timeline's layout state and asks for changes. It owns no project data:
// it reads the open project through the editing session, writes through the session and its
// controllers (drag, clip edit, effects, playback, proxy) and keeps view state of its own (zoom,
// viewport, expanded track, scrub and occupancy bookkeeping, the per-track list models). The
// arithmetic lives in free functions (TimelineGeometry, TimelineSections, TimelineLanes,
// TimelineOccupancy). The composition root makes one and hands it to QML as `timelineVM`.
// GUI thread only.

#include "session/LaneLayout.h"
#include "ui/timeline/viewmodel/TimelineGeometry.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantAnimation>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class ClipListModel;
class EditorSession;
class MusicListModel;
class PhotoListModel;
class SubtitleListModel;
struct VideoSlice;

class TimelineViewModel : public QObject {
    Q_OBJECT
    Q_CLASSINFO("QML.Element", "auto")
    Q_CLASSINFO("QML.UncreatableReason", "Created by the composition root")

    // Geometry and zoom.
    Q_PROPERTY(double pxPerMs READ pxPerMs NOTIFY scaleChanged)
    Q_PROPERTY(bool zooming READ zooming NOTIFY zoomingChanged)
    Q_PROPERTY(double viewportStartMs READ viewportStartMs WRITE setViewportStartMs NOTIFY viewportChanged)
    Q_PROPERTY(double viewportWidthPx READ viewportWidthPx WRITE setViewportWidthPx NOTIFY viewportChanged)
    Q_PROPERTY(double viewportContentX READ viewportContentX WRITE setViewportContentX NOTIFY viewportChanged)
    Q_PROPERTY(double cullingStartPx READ cullingStartPx NOTIFY cullingWindowChanged)
    Q_PROPERTY(double cullingEndPx READ cullingEndPx NOTIFY cullingWindowChanged)
    Q_PROPERTY(ScrollPolicy scrollPolicy READ scrollPolicy WRITE setScrollPolicy NOTIFY scrollPolicyChanged)
    Q_PROPERTY(qint64 mainTrackLeadingOffsetMs READ mainTrackLeadingOffsetMs NOTIFY mainTrackLeadingOffsetMsChanged)

    // Tracks.
    Q_PROPERTY(int videoTrackCount READ videoTrackCount NOTIFY videoTracksChanged)
    Q_PROPERTY(int photoTrackCount READ photoTrackCount NOTIFY photoTracksChanged)
    Q_PROPERTY(int audioTrackCount READ audioTrackCount NOTIFY audioTracksChanged)
    Q_PROPERTY(int subtitleTrackCount READ subtitleTrackCount NOTIFY subtitleTracksChanged)

    // Playhead occupancy.
    Q_PROPERTY(
        QStringList playheadOccupyingVideoClipIds READ playheadOccupyingVideoClipIds NOTIFY playheadOccupancyChanged)
    Q_PROPERTY(bool playheadOnMainLaneClip READ playheadOnMainLaneClip NOTIFY playheadOccupancyChanged)

    // Drag state (read through from the drag controller). The offsets change on every move step
    // and notify on their own signal, so that a step re-evaluates only the bindings that use them.
    Q_PROPERTY(QString draggingSliceId READ draggingSliceId NOTIFY dragStateChanged)
    Q_PROPERTY(QString draggingKind READ draggingKind NOTIFY dragStateChanged)
    Q_PROPERTY(QString draggingTrackUuid READ draggingTrackUuid NOTIFY dragStateChanged)
    Q_PROPERTY(double draggingDxPx READ draggingDxPx NOTIFY dragOffsetChanged)
    Q_PROPERTY(double draggingDyPx READ draggingDyPx NOTIFY dragOffsetChanged)
    Q_PROPERTY(double draggingStartMs READ draggingStartMs NOTIFY dragStateChanged)
    Q_PROPERTY(double draggingDurationMs READ draggingDurationMs NOTIFY dragStateChanged)
    Q_PROPERTY(int draggingSourceRow READ draggingSourceRow NOTIFY dragStateChanged)
    Q_PROPERTY(int draggingOrigLane READ draggingOrigLane NOTIFY dragStateChanged)
    Q_PROPERTY(double absorbGuideMs READ absorbGuideMs NOTIFY absorbGuideChanged)

    // Change tokens.
    Q_PROPERTY(int mainLaneOrderRevision READ mainLaneOrderRevision NOTIFY mainLaneOrderChanged)
    Q_PROPERTY(quint64 clipRangeRevision READ clipRangeRevision NOTIFY clipRangeRevisionChanged)
    Q_PROPERTY(QStringList generatingClipIds READ generatingClipIds NOTIFY aiTaskRevisionChanged)
    Q_PROPERTY(int aiTaskRevision READ aiTaskRevision NOTIFY aiTaskRevisionChanged)

    // Expanded track, heights and view settings.
    Q_PROPERTY(QString expandedTrackUuid READ expandedTrackUuid NOTIFY expandedTrackUuidChanged)
    Q_PROPERTY(QString expandedGroup READ expandedGroup NOTIFY expandedTrackUuidChanged)
    Q_PROPERTY(bool timelineCollapsed READ timelineCollapsed NOTIFY timelineCollapsedChanged)
    Q_PROPERTY(bool timelineHeightDragging READ timelineHeightDragging WRITE setTimelineHeightDragging NOTIFY
            timelineHeightDraggingChanged)
    Q_PROPERTY(double timelineHeightRatio READ timelineHeightRatio NOTIFY timelineHeightRatioChanged)
    Q_PROPERTY(bool mainTrackOnTop READ mainTrackOnTop WRITE setMainTrackOnTop NOTIFY mainTrackOnTopChanged)
    Q_PROPERTY(
        QString overlayTrackHeight READ overlayTrackHeight WRITE setOverlayTrackHeight NOTIFY overlayTrackHeightChanged)
    Q_PROPERTY(int pipRowHeight READ pipRowHeight NOTIFY overlayTrackHeightChanged)
    Q_PROPERTY(int mainRowHeight READ mainRowHeight NOTIFY overlayTrackHeightChanged)
    Q_PROPERTY(int cardSize READ cardSize NOTIFY overlayTrackHeightChanged)
    Q_PROPERTY(int cardPitch READ cardPitch NOTIFY overlayTrackHeightChanged)
    Q_PROPERTY(bool pipPersistentFullRows READ pipPersistentFullRows NOTIFY overlayTrackHeightChanged)
    Q_PROPERTY(bool subTrackExtensionEnabled READ subTrackExtensionEnabled WRITE setSubTrackExtensionEnabled NOTIFY
            subTrackExtensionEnabledChanged)
    Q_PROPERTY(bool mainTrackPro READ mainTrackPro WRITE setMainTrackPro NOTIFY mainTrackProChanged)
    Q_PROPERTY(qint64 trailingFreeMs READ trailingFreeMs WRITE setTrailingFreeMs NOTIFY trailingFreeMsChanged)
    Q_PROPERTY(bool autoRippleEnabled READ autoRippleEnabled WRITE setAutoRippleEnabled NOTIFY autoRippleEnabledChanged)
    Q_PROPERTY(bool hoverPreviewEnabled READ hoverPreviewEnabled WRITE setHoverPreviewEnabled NOTIFY
            hoverPreviewEnabledChanged)
    Q_PROPERTY(QStringList liveTrimDoomedIds READ liveTrimDoomedIds NOTIFY liveTrimDoomedIdsChanged)
    Q_PROPERTY(double activeLeftTrimVisualOffsetPx READ activeLeftTrimVisualOffsetPx NOTIFY
            activeLeftTrimVisualOffsetPxChanged)
    Q_PROPERTY(bool trimHandleDragging READ trimHandleDragging NOTIFY trimHandleDraggingChanged)

public:
    enum class ScrollPolicy { PinPlayhead = 0, PinTracks = 1 };
    Q_ENUM(ScrollPolicy)
    enum AiSliceState { AiSliceNone = 0, AiSliceGenerating = 1, AiSliceRetryable = 2 };
    Q_ENUM(AiSliceState)

    // One track's items as the lane packing sees them, with their packed layout.
    struct LaneLayoutEntry {
        std::vector<LaneItem> items;
        LaneLayout layout;
    };

    TimelineViewModel(EditorSession* session, QObject* parent = nullptr);
    ~TimelineViewModel() override;

    // Binds the AI task service (null unbinds). The service is a QObject offering the signal
    // taskChanged() and the invokables taskForSlice(projectDir, sliceUuid) -> QVariantMap
    // {"id", "kind", "state", "retryAllowed"} (empty: none), retry(taskId) and
    // generatingClipIdsFor(projectDir) -> QStringList.
    void setAiTaskService(QObject* service);

    // ---- Geometry and zoom ----
    double pxPerMs() const { return m_pxPerMs; }
    bool zooming() const { return m_zooming; }
    double viewportStartMs() const { return m_viewportStartMs; }
    void setViewportStartMs(double ms);
    double viewportWidthPx() const { return m_viewportWidthPx; }
    void setViewportWidthPx(double px);
    double viewportContentX() const { return m_viewportContentX; }
    void setViewportContentX(double x);
    double cullingStartPx() const { return m_culling.startPx; }
    double cullingEndPx() const { return m_culling.endPx; }
    ScrollPolicy scrollPolicy() const { return m_scrollPolicy; }
    void setScrollPolicy(ScrollPolicy policy);
    qint64 mainTrackLeadingOffsetMs() const;

    Q_INVOKABLE double desiredContentXForPlayhead(
        double playheadMs, double viewportW, double contentW = -1.0, double leftPadPx = 0.0) const;
    Q_INVOKABLE double msToPx(double ms) const;
    Q_INVOKABLE qint64 pxToMs(double px) const;
    Q_INVOKABLE double contentSnapDx(double contentX, double dpr) const;
    Q_INVOKABLE void setPxPerMs(double v);
    Q_INVOKABLE bool isScaleSettling() const { return m_scaleSettling; }
    Q_INVOKABLE void animateToPxPerMs(double target, int durationMs = 300);
    Q_INVOKABLE void zoom(double anchorPx, double factor);
    Q_INVOKABLE QVariantList rulerTicks() const;
    Q_INVOKABLE double rulerPaddingFraction() const { return 0.5; }

    // ---- Tracks and per-track list models ----
    int videoTrackCount() const;
    int photoTrackCount() const;
    int audioTrackCount() const;
    int subtitleTrackCount() const;
    Q_INVOKABLE QString videoTrackUuidAt(int index) const;
    Q_INVOKABLE QString photoTrackUuidAt(int index) const;
    Q_INVOKABLE QString audioTrackUuidAt(int index) const;
    Q_INVOKABLE QString subtitleTrackUuidAt(int index) const;
    Q_INVOKABLE QObject* clipModelForVideoTrack(int index);
    Q_INVOKABLE QObject* photoModelForPhotoTrack(int index);
    Q_INVOKABLE QObject* musicModelForAudioTrack(int index);
    Q_INVOKABLE QObject* subtitleModelForTrack(int index);
    Q_INVOKABLE int subtitleTrackIndexForClip(const QString& uuid) const;
    Q_INVOKABLE QString addVideoTrack();
    Q_INVOKABLE QString insertVideoTrackAdjacent(const QString& refTrackUuid, bool insertAbove);
    Q_INVOKABLE QString addPhotoTrack();
    Q_INVOKABLE QString addAudioTrack();
    Q_INVOKABLE QString addSubtitleTrack();
    Q_INVOKABLE bool removeVideoTrack(const QString& trackUuid);
    Q_INVOKABLE bool removePhotoTrack(const QString& trackUuid);
    Q_INVOKABLE bool removeAudioTrack(const QString& trackUuid);
    Q_INVOKABLE bool removeSubtitleTrack(const QString& trackUuid);
    ClipListModel* clipModelForUuid(const QString& trackUuid);
    PhotoListModel* photoModelForUuid(const QString& trackUuid);
    MusicListModel* musicModelForUuid(const QString& trackUuid);
    SubtitleListModel* subtitleModelForUuid(const QString& trackUuid);

    // ---- Lanes, cards and the expanded track ----
    const LaneLayoutEntry* laneLayoutFor(const QString& trackUuid);
    std::vector<LaneItem> collectLaneItems(const QString& trackUuid) const;
    Q_INVOKABLE int laneCountFor(const QString& trackUuid) const;
    Q_INVOKABLE int concurrentCountAt(const QString& trackUuid, const QString& draggedSliceUuid, double startMs,
        double durationMs, int cursorLane = -1);
    Q_INVOKABLE int mainLaneCardIndex(const QString& sliceId) const;
    Q_INVOKABLE int mainLaneClipCount() const;
    int pipRowHeight() const;
    int mainRowHeight() const;
    int cardSize() const;
    int cardPitch() const;
    bool pipPersistentFullRows() const;
    Q_INVOKABLE int photoStripFullCount(double widthPx, double pitchPx, double seamPx, double dpr) const;
    Q_INVOKABLE double photoStripTailDev(double widthPx, double pitchPx, double seamPx, double dpr) const;
    Q_INVOKABLE QRectF trailingSourceRect(double natW, double natH, double cellW, double cellH, double tailW) const;
    QString expandedTrackUuid() const { return m_expandedTrackUuid; }
    QString expandedGroup() const;
    Q_INVOKABLE bool isTrackExpanded(const QString& trackUuid) const;
    Q_INVOKABLE void toggleTrackExpanded(const QString& trackUuid);
    Q_INVOKABLE void setExpandedTrack(const QString& trackUuid);
    Q_INVOKABLE QString foldableTrackUuidForClip(const QString& clipId) const;
    Q_INVOKABLE void expandTrackForInsertedClip(const QString& clipId);
    Q_INVOKABLE void toggleAllTextAndPipExpanded();
    Q_INVOKABLE bool anyTextOrPipExpanded() const;
    QStringList foldableTrackUuids() const;

    // ---- Height and sections ----
    bool timelineCollapsed() const { return m_timelineCollapsed; }
    bool timelineHeightDragging() const { return m_timelineHeightDragging; }
    void setTimelineHeightDragging(bool dragging);
    double timelineHeightRatio() const;
    Q_INVOKABLE double maxTimelineHeight(double available, double minH) const;
    Q_INVOKABLE double snapTimelineHeight(double h, double minH, double maxH) const;
    Q_INVOKABLE double alignTimelineHeight(double h, double minH, double maxH, double dpr) const;
    Q_INVOKABLE double userTimelineHeight(
        double ratio, double available, double minH, double maxH, double demandH) const;
    Q_INVOKABLE QVariantList allocateSections(
        double budget, const QVariantList& sections, double dpr = 0.0, const QVariantList& remainderOrder = {}) const;
    Q_INVOKABLE void previewTimelineHeight(double h, double minH);
    Q_INVOKABLE void restoreTimelineCollapsed(bool collapsed);
    Q_INVOKABLE void commitTimelineHeight(double h, double available, double minH);
    Q_INVOKABLE double toggleTimelineExpanded(double available, double minH, double maxH);

    // ---- Persisted view settings ----
    bool mainTrackOnTop() const;
    void setMainTrackOnTop(bool top);
    bool mainTrackPro() const;
    void setMainTrackPro(bool pro);
    bool autoRippleEnabled() const;
    void setAutoRippleEnabled(bool enabled);
    bool hoverPreviewEnabled() const;
    void setHoverPreviewEnabled(bool enabled);
    QString overlayTrackHeight() const;
    void setOverlayTrackHeight(const QString& id);
    bool subTrackExtensionEnabled() const;
    void setSubTrackExtensionEnabled(bool enabled);
    qint64 trailingFreeMs() const;
    void setTrailingFreeMs(qint64 ms);

    // ---- Scrubbing, click seeks and occupancy ----
    QStringList playheadOccupyingVideoClipIds() const { return m_playheadOccupyingVideoClipIds; }
    bool playheadOnMainLaneClip() const { return m_playheadOnMainLaneClip; }
    Q_INVOKABLE bool isVideoClipUnderPlayhead(const QString& uuid) const;
    Q_INVOKABLE void beginScrub();
    Q_INVOKABLE void scrubTo(qint64 ms);
    Q_INVOKABLE void endScrub();
    Q_INVOKABLE void seekToClickMs(qint64 ms);
    Q_INVOKABLE void seekToClickPx(double px);
    Q_INVOKABLE void requestRevealClip(const QString& id);
    Q_INVOKABLE void requestRevealTime(double ms);
    bool isScrubbing() const { return m_scrubbing; }
    bool scrubSeekInFlight() const { return m_scrubSeekInFlight; }

    // ---- Gestures ----
    QString draggingSliceId() const;
    QString draggingKind() const;
    QString draggingTrackUuid() const;
    double draggingDxPx() const;
    double draggingDyPx() const;
    double draggingStartMs() const;
    double draggingDurationMs() const;
    int draggingSourceRow() const;
    int draggingOrigLane() const;
    double absorbGuideMs() const;
    QStringList liveTrimDoomedIds() const;
    double activeLeftTrimVisualOffsetPx() const;
    bool trimHandleDragging() const { return m_trimHandleDragging; }
    Q_INVOKABLE void beginMoveSlice(const QString& id, int subLaneHint = -1);
    Q_INVOKABLE void updateMoveSlice(double dxPx, double dyPx);
    Q_INVOKABLE void endMoveSlice(bool commit, int targetRowHint = -1, int targetLaneIndex = -1,
        const QString& dropMode = QStringLiteral("insert"));
    Q_INVOKABLE void setDragViewport(double cursorViewportX, double viewportWidthPx);
    Q_INVOKABLE void beginTrim(const QString& id);
    Q_INVOKABLE void trimSliceLeft(qint64 dxMs);
    Q_INVOKABLE void trimSliceRight(qint64 dxMs);
    Q_INVOKABLE void endTrim(bool snapPlayheadIntoClip, bool wasLeftHandle);
    Q_INVOKABLE void setTrimHandleDragging(bool active);
    Q_INVOKABLE int resolveDragTargetLane(const QString& trackUuid, const QString& draggedSliceUuid, int currentSubLane,
        double durationMs, int itemCount, int laneCount, double pxPerLane) const;
    Q_INVOKABLE QString resolveDragDropMode(const QString& trackUuid, const QString& draggedSliceUuid,
        int currentSubLane, double durationMs, int itemCount, int laneCount, double pxPerLane) const;
    Q_INVOKABLE QVariantMap previewDropFit(const QString& trackUuid, const QString& draggedSliceUuid,
        double naturalStartMs, double durationMs, int targetLane);
    Q_INVOKABLE bool wouldOverlapAt(
        const QString& trackUuid, const QString& draggedSliceUuid, double startMs, double durationMs, int laneIndex);
    Q_INVOKABLE bool sliceCenterOnSibling(
        const QString& trackUuid, const QString& draggedSliceUuid, double startMs, double durationMs, int laneIndex);
    Q_INVOKABLE qint64 trackInsertionMsForX(const QString& trackUuid, double rowX) const;
    Q_INVOKABLE qint64 mainLaneInsertionMsForX(double rowX) const;
    Q_INVOKABLE bool isInsertionAtMainTrimEdge(qint64 insertionMs) const;
    Q_INVOKABLE bool videoTrackRowMatchesActiveDrag(const QString& rowTrackUuid) const;

    // ---- Selection, split, transitions and AI tasks ----
    Q_INVOKABLE void selectClip(const QString& id);
    Q_INVOKABLE void selectClipAt(const QString& id, double clickMs);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE QVariantMap clipTimeRangeMs(const QString& clipId) const;
    Q_INVOKABLE void splitClip();
    Q_INVOKABLE bool setSubtitleContent(const QString& uuid, const QString& content);
    Q_INVOKABLE bool hasLeftNeighborMain(const QString& uuid) const;
    Q_INVOKABLE bool hasRightNeighborMain(const QString& uuid) const;
    Q_INVOKABLE bool isFirstMainTrackSlice(const QString& clipId) const;
    Q_INVOKABLE bool isLastMainTrackSlice(const QString& clipId) const;
    Q_INVOKABLE bool isFixedGap(const QString& clipId) const;
    Q_INVOKABLE bool isGapEdgeHandle(const QString& clipId, bool isLeft) const;
    Q_INVOKABLE QString junctionRightSliceUuid(const QString& clipId, bool clickedLeftHandle) const;
    Q_INVOKABLE QString mainTrackHandleIconBasename(const QString& clipId, bool isLeft) const;
    Q_INVOKABLE void requestTransitionAt(const QString& rightSliceUuid);
    Q_INVOKABLE void requestHeadTransition();
    Q_INVOKABLE void requestTailTransition();
    Q_INVOKABLE void requestAddSliceAt(qint64 insertionMs);
    Q_INVOKABLE void requestAddSliceOnTrack(qint64 insertionMs, const QString& trackUuid);
    Q_INVOKABLE int aiTaskStateForSlice(const QString& sliceUuid) const;
    Q_INVOKABLE void retryAiTaskForSlice(const QString& sliceUuid);
    QStringList generatingClipIds() const;

    int mainLaneOrderRevision() const { return m_mainLaneOrderRevision; }
    quint64 clipRangeRevision() const { return m_clipRangeRevision; }
    int aiTaskRevision() const { return m_aiTaskRevision; }

signals:
    void timelineCollapsedChanged();
    void timelineHeightDraggingChanged();
    void timelineHeightRatioChanged();
    void ensureClipVisible(const QString& clipId);
    void mainTrackOnTopChanged();
    void mainTrackProChanged();
    void trailingFreeMsChanged();
    void autoRippleEnabledChanged();
    void hoverPreviewEnabledChanged();
    void overlayTrackHeightChanged();
    void subTrackExtensionEnabledChanged();
    void liveTrimDoomedIdsChanged();
    void trackExpandedChanged(const QString& trackUuid);
    void expandedTrackUuidChanged();
    void scaleChanged();
    void zoomingChanged();
    void viewportChanged();
    void scrollPolicyChanged();
    void autoScrollPulsed(double deltaPx);
    void addSliceRequested(qint64 insertionMs, const QString& trackUuid);
    void transitionRequested(const QString& rightSliceUuid);
    void headTransitionRequested();
    void tailTransitionRequested();
    void videoTracksChanged();
    void photoTracksChanged();
    void audioTracksChanged();
    void subtitleTracksChanged();
    void playheadOccupancyChanged();
    void dragStateChanged();
    void absorbGuideChanged();
    void mainLaneOrderChanged();
    void clipRangeRevisionChanged();
    void aiTaskRevisionChanged();
    void mainTrackLeadingOffsetMsChanged();
    void activeLeftTrimVisualOffsetPxChanged();
    void trimHandleDraggingChanged();
    void clickSeekArmed();
    void revealTimelineRangeRequested(double startMs, double endMs);
    // Additions for long timelines: the drag offsets alone, and the coarse culling window.
    void dragOffsetChanged();
    void cullingWindowChanged();

private slots:
    void requestPlayheadOccupancyRefresh();
    void requestPlayheadOccupancyRefreshForced();
    void runPlayheadOccupancyRefresh();
    void onSessionSeekCompleted(qlonglong ms);
    void onSessionVideoTracksChanged() { emit videoTracksChanged(); }
    void onSessionPhotoTracksChanged() { emit photoTracksChanged(); }
    void onSessionAudioTracksChanged() { emit audioTracksChanged(); }
    void onSessionSubtitleTracksChanged() { emit subtitleTracksChanged(); }
    // Increments aiTaskRevision: project changes and the AI task service's taskChanged().
    void bumpAiTaskRevision();
    // The stored collapsed flag into the view state (after every forwarded preference change).
    void syncCollapsedFromPreferences();

private:
    void connectSession();
    // The user preferences object (the session's), reached through its properties and signals by
    // name so that this library needs none of the application library's code; null without one.
    QObject* preferences() const;
    QVariant preference(const char* name) const;
    void setPreference(const char* name, const QVariant& value);
    void bumpMainLaneOrder();
    void bumpClipRange();
    void onAutoCaptionsCommitted(const QString& trackUuid);
    void onPreviewClipSelected(const QString& uuid);
    void onMoveSliceStateChanged();
    void emitScaleChanged(bool settling);
    void onZoomSettle();
    void onAutoScrollTick();
    void updateCullingWindow();
    void issuePendingScrubSeek();
    void onScrubSettle();
    void clickSeek(qint64 ms);
    void setTimelineCollapsed(bool collapsed);
    void setActiveLeftTrimVisualFollow(bool active);
    bool isMainVisualSlice(const QString& uuid) const;
    int mainTrackIndexOf(const QString& uuid) const;
    const std::vector<VideoSlice>* mainSlices() const;
    QVariantMap aiTaskForSlice(const QString& sliceUuid) const;
    void forgetModel(QHash<QString, QObject*>& cache, const QString& trackUuid);
    void foldIfExpanded(const QString& trackUuid);

    EditorSession* m_session = nullptr;
    double m_pxPerMs = kTimelineDefaultPxPerMs;
    double m_viewportStartMs = 0.0;
    double m_viewportWidthPx = 1000.0;
    double m_viewportContentX = 0.0;
    CullingWindow m_culling;
    ScrollPolicy m_scrollPolicy = ScrollPolicy::PinPlayhead;
    std::int32_t m_mainLaneOrderRevision = 0;
    std::uint64_t m_clipRangeRevision = 0;
    QPointer<QObject> m_aiTaskService;
    std::int32_t m_aiTaskRevision = 0;
    bool m_activeLeftTrimVisualFollow = false;
    bool m_scaleSettling = false;
    std::int64_t m_leftTrimBaselineOriginMs = 0;

    std::int64_t m_lastIssuedScrubMs = -1;
    std::int64_t m_pendingScrubMs = -1;
    bool m_scrubSeekInFlight = false;
    bool m_scrubbing = false;
    QTimer m_scrubSettleTimer;

    QHash<QString, QObject*> m_clipModels;
    QHash<QString, QObject*> m_photoModels;
    QHash<QString, QObject*> m_musicModels;
    QHash<QString, QObject*> m_subtitleModels;
    QString m_expandedTrackUuid;
    bool m_timelineCollapsed = false;
    bool m_timelineHeightDragging = false;
    bool m_trimHandleDragging = false;

    QStringList m_playheadOccupyingVideoClipIds;
    QSet<QString> m_playheadOccupyingVideoClipSet;
    bool m_playheadOnMainLaneClip = false;
    std::int64_t m_firstOccupantStartMs = 0;
    std::int64_t m_firstOccupantEndMs = -1;
    bool m_singleOccupant = false;
    bool m_occupancyRefreshQueued = false;
    bool m_occupancyRefreshRunning = false;

    QHash<QByteArray, LaneLayoutEntry> m_laneLayoutCache;
    bool m_laneLayoutCacheStale = true;

    QTimer m_autoScrollTimer;
    double m_dragCursorViewportX = 0.0;
    double m_dragViewportWidthPx = 0.0;
    bool m_autoScrollArmed = false;
    // Set while a move step runs, so that the controller's state signal becomes dragOffsetChanged.
    bool m_inMoveStep = false;
    QVariantAnimation m_zoomAnimation;
    bool m_zooming = false;
    QTimer m_zoomSettleTimer;
};

} // namespace kx
