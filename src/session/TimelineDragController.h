#pragma once

// Drags on the timeline: the move gesture of a slice or item (reorder on the main track, free
// placement with lane bumps elsewhere), the snap candidates and the absorb guide, and the lane
// compaction of non-main tracks. Owned by the editing session (a QObject child); GUI thread only.
// Live steps write nothing to the project; each finished gesture becomes one undo step.

#include "project/model/Speed.h"
#include "project/model/Transition.h"
#include "project/model/VideoSlice.h"
#include "session/LaneLayout.h"
#include "session/TimelineSnapping.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kx {

class EditorSession;
struct PageState;

class TimelineDragController : public QObject {
    Q_OBJECT

public:
    enum MoveKind : std::int32_t { Video = 0, Photo = 1, Music = 2, Subtitle = 3 };

    // The open move gesture.
    struct MoveDragState {
        std::string id;
        std::string trackUuid;
        MoveKind kind = Video;
        std::int32_t sourceRow = -1;
        std::int64_t startUs = 0;
        std::int64_t durationUs = 0;
        std::int64_t musicBeginUs = 0;
        std::int32_t lane = 0;
        bool lanePinned = false;
        double dxPx = 0.0; // after snapping
        double dyPx = 0.0;
        double pxPerMs = 0.0; // 0 until the first live update
        double rawDxPx = 0.0;
        std::vector<std::int64_t> snapCandidatesUs;
        bool wasTrimClip = false;
    };

    // Where a non-main item lands: its track as it was, the lane layout, the final lane and times.
    struct NonMainMovePlacement {
        std::vector<LaneItem> items;
        std::vector<std::int32_t> lanes;
        std::int32_t laneCount = 1;
        std::vector<std::int32_t> laneDepths;
        std::int32_t finalLane = 0;
        std::int64_t beginUs = 0;
        std::int64_t durationUs = 0;
    };

    // One item that follows a main-track trim (kind 0 overlay slice, 1 music item, 2 subtitle item).
    struct LinkedShift {
        std::string uuid;
        std::int32_t kind = 0;
        std::int64_t origStartUs = 0;
        std::int64_t beginUs = 0;
        std::int64_t endUs = 0;
        std::int64_t displayDurationUs = 0;
        std::int64_t musicBeginUs = 0;
        std::int64_t musicSliceDurationUs = 0;
        std::int64_t subtitleEndUs = 0;
    };

    enum TrimKind : std::int32_t { TrimVideo = 0, TrimPhoto = 1, TrimMusic = 2, TrimSubtitle = 3 };

    // The open trim gesture: the item as it was when the gesture began.
    struct TrimDragState {
        std::string id;
        TrimKind kind = TrimVideo;
        std::int32_t lane = 0;
        std::int64_t startUs = 0;
        std::string trackUuid;
        std::int64_t beginUs = 0;
        std::int64_t endUs = 0;
        std::int64_t displayDurationUs = 0;
        double speed = 1.0;
        std::vector<SpeedPoint> speedPoints; // empty for a constant speed
        bool reversed = false;
        std::int64_t sourceDurationUs = 0;
        bool unboundedSource = false;
        std::int64_t leftRoomUs = INT64_MAX;
        std::int64_t mainLeftRoomUs = 0;
        std::int64_t mainRightRoomUs = INT64_MAX;
        std::vector<LinkedShift> linkedShifts;
        std::vector<std::string> previousMainUuids;
        std::vector<VideoSlice> mainItemsAtBegin; // main-track slices at the begin (main-track trims)
        std::int64_t musicStartUs = 0;
        std::int64_t musicBeginUs = 0;
        std::int64_t musicSliceDurationUs = 0;
        std::int64_t musicSourceDurationUs = 0;
        std::int64_t subtitleStartUs = 0;
        std::int64_t subtitleEndUs = 0;
        std::int32_t subtitleLane = 0;
        bool subtitleLanePinned = false;
        std::map<std::string, std::int32_t> subtitleLanes;
        std::vector<std::int64_t> snapCandidatesUs;
        bool directionalSnap = false;
        std::int64_t lastDxUs = 0;
    };

    // Shortest item a trim leaves, and the longest photo or endless source.
    static constexpr std::int64_t kMinTrimLengthUs = 50000;
    static constexpr std::int64_t kMaxStillLengthUs = 86400000000LL;

    // One slice's transition on the main track, kept around a reorder.
    struct MainTransitionRecord {
        std::string uuid;
        TransitionModel transition;
    };
    using MainTransitionSnapshot = std::vector<MainTransitionRecord>;

    // Gesture offsets beyond this many milliseconds either way are clamped.
    static constexpr double kMaxOffsetMs = 86400001.0;
    // Lane hints above this are implausible.
    static constexpr std::int32_t kMaxSubLaneHint = 100;
    // Vertical travel below which a subtitle keeps its lane.
    static constexpr double kSubtitleLaneChangeMinDyPx = 11.0;
    // Shortest length a gap fit may shorten an item to.
    static constexpr std::int64_t kMinGapFitUs = 50000;

    explicit TimelineDragController(EditorSession* session, QObject* parent = nullptr);
    ~TimelineDragController() override;

    EditorSession* session() const { return m_session; }

    // --- move gesture -------------------------------------------------------------------------
    void beginMoveSlice(const QString& clipId, std::int32_t subLaneHint = -1);
    void updateMoveSlice(double dxPx, double dyPx, double pxPerMs);
    void endMoveSlice(bool commit, int targetRowHint = -1, int targetLaneIndex = -1,
        const QString& dropMode = QStringLiteral("insert"));
    void cancelMoveSlice();

    // Read-outs of the open move (empty values without one).
    bool isMovingSlice() const { return m_move.has_value(); }
    const std::optional<MoveDragState>& moveState() const { return m_move; }
    QString draggingSliceId() const;
    QString draggingTrackUuid() const;
    QString draggingKind() const;
    std::int64_t draggingStartUs() const { return m_move ? m_move->startUs : 0; }
    std::int64_t draggingDurationUs() const { return m_move ? m_move->durationUs : 0; }
    double draggingDxPx() const { return m_move ? m_move->dxPx : 0.0; }
    double draggingDyPx() const { return m_move ? m_move->dyPx : 0.0; }

    // Names the session's properties read.
    QString movingSliceId() const { return draggingSliceId(); }
    int movingSliceKind() const { return m_move ? static_cast<int>(m_move->kind) : -1; }
    double movingSliceDxPx() const { return draggingDxPx(); }
    int movingSliceSourceRow() const { return m_move ? m_move->sourceRow : -1; }
    QString movingSliceTrackUuid() const { return draggingTrackUuid(); }

    // Absorb guide time in microseconds; negative when none.
    qint64 absorbGuideUs() const { return m_absorbGuideUs == kNoSnapUs ? -1 : m_absorbGuideUs; }

    // --- trim gesture --------------------------------------------------------------------------
    void beginTrim(const QString& clipId);
    // One live step of an edge; dxMs is the edge's total offset since the begin.
    void trimSliceLeft(std::int64_t dxMs, double pxPerMs);
    void trimSliceRight(std::int64_t dxMs, double pxPerMs);
    void endTrim(bool snap, bool wasLeftHandle);

    // The item of the open trim gesture (empty without one); read by the voice-over and effects
    // controllers.
    QString activeTrimSliceId() const { return m_trim ? QString::fromStdString(m_trim->id) : QString(); }
    // How far the live left trim pulled past the slice's room (the timeline view keeps the edge
    // under the pointer with it).
    std::int64_t trimOvershootUs() const { return m_trimOvershootUs; }
    QString activeTrimClipId() const { return activeTrimSliceId(); }
    bool isTrimActive() const { return m_trim.has_value(); }
    const std::optional<TrimDragState>& trimState() const { return m_trim; }
    const std::map<std::string, std::int32_t>& frozenSubtitleLanes() const;
    QStringList liveTrimDoomedIds() const { return m_liveTrimDoomedIds; }
    // The audition end is stored only while on (-1 otherwise).
    void setTrimAuditioning(bool on, qint64 endUs);
    // The trim panel's live preview: applies the values without an undo entry; false when
    // nothing changes or the slice is unknown.
    bool previewSliceTrim(
        const QString& uuid, std::int64_t beginUs, std::int64_t endUs, std::int64_t displayDurationUs);

    // A panel trim of a main-track slice with its linked layers and cascade deletes.
    struct PanelTrimGeometry {
        std::int64_t beginUs = 0;
        std::int64_t endUs = 0;
        std::int64_t displayDurationUs = 0;
        std::int64_t startUs = 0;
    };
    void pushLinkedPanelTrim(
        const std::string& uuid, const PanelTrimGeometry& oldGeometry, const PanelTrimGeometry& newGeometry);

    // Applies a trim snap: the guide follows the result and its delta is added to valueUs.
    std::int64_t applySnapToGuide(std::int64_t valueUs, const SnapResult& snap);
    void clearAbsorbGuide();

    // --- shared operations --------------------------------------------------------------------
    // True when linked layers are on and the slice's timeline start did not change.
    bool shouldShiftLinkedLayers(std::int64_t startDeltaUs) const;
    // Change signals of every non-main track of the page.
    void notifyNonMainTracksChanged(const QString& pageId);
    // Compacts the lanes of every non-main track holding a pinned item above lane 0; the change
    // joins the newest undo entry.
    void compactPinnedTracks();

    // Linked layers of a main-track trim.
    void collectLinkedShifts(
        const std::string& trackUuid, std::int64_t thresholdUs, std::vector<LinkedShift>& out) const;
    void applyLinkedShifts(const std::vector<LinkedShift>& shifts, std::int64_t deltaUs);
    void notifyLinkedKindsChanged(const std::vector<LinkedShift>& shifts, const QString& pageId);
    // Replaces the list of items the running trim would delete (overlays, then subtitles).
    void updateLiveTrimDoomedIds(const std::vector<std::string>& overlays, const std::vector<std::string>& subtitles);
    // Deletes of pinned items that a main-track trim shrank to nothing, each its own command.
    void pushCascadeDeleteVideoSlice(const std::string& uuid, const QString& pageId);
    void pushCascadeDeleteSubtitleItem(const std::string& uuid, const QString& pageId);

    // Pure helpers, public for their tests.
    static std::optional<NonMainMovePlacement> resolveNonMainMovePlacement(MoveKind kind, const std::string& uuid,
        std::int64_t origBeginUs, std::int64_t origDurationUs, std::int64_t deltaUs, std::int32_t origLane,
        std::int32_t targetLaneIndex, bool gapFit, const std::vector<LaneItem>& items);
    static std::int64_t timelineEndExcluding(const PageState& page, const std::string& uuid);
    static bool hasLaneGaps(const std::vector<std::int32_t>& lanes);
    static std::vector<std::int32_t> compactLaneNumbers(const std::vector<std::int32_t>& lanes);
    static std::vector<LaneItem> collectLaneItems(
        const PageState& page, MoveKind kind, const std::string& trackUuid, bool* found);
    static std::int32_t subtitleLaneOf(
        const PageState& page, const std::string& trackUuid, const std::string& itemUuid, std::int32_t fallback);
    static MainTransitionSnapshot snapshotMainTransitions(const PageState& page);
    static void restoreMainTransitions(PageState& page, const MainTransitionSnapshot& snapshot);

signals:
    void liveTrimDoomedIdsChanged();

private:
    void cancelMoveRecord();
    void endMoveWithoutCommit(bool restoreTrimClip);
    void commitVideoSliceMove(const std::string& uuid, const std::string& trackUuid, std::int32_t sourceRow,
        std::int64_t startUs, std::int64_t durationUs, std::int64_t deltaUs, std::int32_t targetRowHint,
        const QString& pageId, const QString& trackUuidText);
    void commitNonMainSliceMove(MoveKind kind, const std::string& uuid, const QString& pageId,
        const QString& trackUuidText, std::int64_t origStartUs, std::int64_t origDurationUs,
        std::int64_t origMusicBeginUs, std::int32_t origLane, bool origLanePinned, bool gapFit,
        const NonMainMovePlacement& placement);
    bool reorderStep(const std::string& trackUuid, const std::vector<int>& rows, bool resetFirstTransition,
        const MainTransitionSnapshot* restore, const QString& pageId, const QString& trackUuidText);
    bool rowMoveStep(
        const std::string& trackUuid, int from, int to, const QString& pageId, const QString& trackUuidText);
    void compactTrackLanes(const QString& trackUuid);
    void emitLaneChange(MoveKind kind, const QString& pageId, const QString& trackUuidText);
    void trimVideoOrPhotoLeftStep(std::int64_t dxUs);
    void trimVideoOrPhotoRightStep(std::int64_t dxUs);
    void trimMusicLeftStep(std::int64_t dxUs);
    void trimMusicRightStep(std::int64_t dxUs);
    void trimSubtitleStep(std::int64_t dxUs, bool left);
    void commitVideoTrim(const std::string& uuid, const QString& pageId, bool snap, bool wasLeftHandle);
    bool commitMusicTrim(const std::string& uuid, const QString& pageId);
    bool commitSubtitleTrim(const std::string& uuid, const QString& pageId);
    bool onMainTrack() const;
    void reportBlockedMainTrack();

    EditorSession* m_session = nullptr;
    QStringList m_liveTrimDoomedIds;
    std::int64_t m_absorbGuideUs = kNoSnapUs;
    std::optional<MoveDragState> m_move;
    std::optional<TrimDragState> m_trim;
    bool m_trimClampLatched = false;
    std::int64_t m_trimOvershootUs = 0;
};

} // namespace kx
