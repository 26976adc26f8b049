#pragma once

// Media import onto the timeline.
//
// A dropped or chosen file becomes a slice at once (a placeholder for a video, a photo slice for a
// picture); one background job per file then hashes and copies it into the project's Asset
// folder, probes it and (for photos) writes its thumbnail. At most three jobs run at a time on
// Qt's global pool; they share the current cancel token and never touch the project: every
// message they produce is posted back to this object (GUI thread) in posting order, through a
// guarded pointer, and is dropped when the controller is gone or the project it was meant for has
// been closed.
//
// Owned by the editing session (a QObject child); every method runs on the GUI thread.

#include "project/model/PageState.h"
#include "project/model/VideoSlice.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kx {

class EditorSession;
class Project;

// Why a video import failed; reasonText gives the logged wording.
enum class ImportFailure : int {
    None = 0,
    ProbeOpenFailed = 1,
    NoVideoStream = 2,
    CopyFailed = 3,
    ProjectClosed = 4,
    Cancelled = 5,
};
const char* importFailureReason(int failure);

// "<utf8 path>|<size>|<last-write count>" of a file; machine-local. An unreadable size prints as
// 18446744073709551615; an unreadable time prints size 0 and INT64_MIN.
std::string provisionalMediaKey(const std::filesystem::path& path);
// The same shape, but empty when the size or the time cannot be read (atlas deduplication).
std::string provisionalSourceKey(const std::filesystem::path& path);

// Overlay start clamp: keeps `startUs` unless overlays may not pass the main-track end, the main
// track ends after 0 and the slice would run past it; then end-aligned at the main end (>= 0).
std::int64_t clampOverlayStartToMainEnd(
    bool subTrackExtensionEnabled, const PageState& page, std::int64_t startUs, std::int64_t lengthUs);

// Page state of a main-track batch import, for its single undo entry.
struct BatchSnapshot {
    bool valid = false;
    TrackSnapshot tracks;
};

class ImportController : public QObject {
    Q_OBJECT

public:
    struct ImportResult {
        QString placeholderUuid;
        QString trackUuid;
        QString assetPath;
        QString mediaKey;
        QString sourcePath;
        QString fileName;
        int width = 0;
        int height = 0;
        std::int64_t durationUs = 0;
        double fps = 0.0;
        bool hasAudio = false;
        std::int64_t gopUs = 0;
        std::string videoCodecName;
        int rotationDeg = 0;
        bool isHdr = false;
        bool ok = false;
        int failure = 0;
    };
    struct PhotoImportResult {
        QString placeholderUuid;
        QString trackUuid;
        QString assetPath;
        int width = 0;
        int height = 0;
        QString thumbnailPath;
        bool suppressUndo = false;
        bool ok = false;
    };
    struct ImportProbe {
        QString placeholderUuid;
        QString trackUuid;
        int width = 0;
        int height = 0;
        std::int64_t durationUs = 0;
        double fps = 0.0;
        bool hasAudio = false;
    };
    struct PhotoThumbBakeJob {
        std::string sliceUuid;
        std::string imagePath;
        bool recolour = false;
    };

    using ImportJob = std::function<void()>;
    // Test and benchmark hook: called on the GUI thread with the number of running jobs each time
    // a job starts.
    using JobStartHook = std::function<void(int running)>;

    static constexpr int kMaxConcurrentJobs = 3;
    static constexpr std::int64_t kPlaceholderLengthUs = 2000000;
    static constexpr std::int64_t kFallbackVideoLengthUs = 5000000;
    static constexpr int kThumbnailSize = 256;

    explicit ImportController(EditorSession* session, QObject* parent = nullptr);
    ~ImportController() override;

    EditorSession* session() const { return m_session; }

    // ---- Adding slices (QML) ----
    Q_INVOKABLE QString addVideoSlice(const QString& assetPath, qint64 insertionMs = -1);
    Q_INVOKABLE QString addVideoSliceToTrack(
        const QString& assetPath, const QString& trackUuid, qint64 insertionMs = -1, int pinnedLane = -1);
    Q_INVOKABLE QString addPhotoSlice(const QString& assetPath);
    Q_INVOKABLE QString addPhotoSliceToTrack(const QString& assetPath, const QString& trackUuid,
        qint64 insertionMs = -1, int pinnedLane = -1, bool suppressUndo = false, bool isAnimated = false,
        bool useFitThumbnail = false);
    Q_INVOKABLE void setSuppressHdrMismatchDialog(bool suppress) { m_suppressHdrMismatchDialog = suppress; }
    Q_INVOKABLE bool regeneratePhotoThumbnailFit(const QString& sliceUuid);
    Q_INVOKABLE QString activePhotoAssetPathAt(qint64 timeMs) const;
    Q_INVOKABLE QString placeholderHeroContentHash(const QString& placeholderUuid) const;

    void insertVideoSliceAndNotify(const VideoSlice& slice, const std::string& trackUuid, bool applyFillStyle);
    VideoSlice makePhotoSlice(const std::string& utf8Path, const QString& path, const QString& fileName, int width,
        int height, const std::string& trackUuid, bool isAnimated) const;

    // ---- Placement ----
    void placeSliceAt(VideoSlice& slice, std::int64_t atUs, const std::string& trackUuid);
    void placeImportSliceAt(VideoSlice& slice, std::int64_t atUs, const std::string& trackUuid);
    std::int64_t resolveInsertionUs(const std::string& trackUuid, std::int64_t atUs) const;
    bool canFillMainTrackGap(const std::string& trackUuid, std::int64_t atUs) const;
    bool canSplitMainTrackGap(const std::string& trackUuid, std::int64_t atUs) const;
    bool isPastMainTrackEnd(const std::string& trackUuid, std::int64_t atUs) const;
    bool usesExactInsertionPoint(const std::string& trackUuid, std::int64_t atUs) const;
    bool isAtMainTrackGapHead(std::int64_t atUs) const;
    void capInsertedSliceDuration(const QString& sliceUuid, std::int64_t capUs);
    std::int64_t pipSplitInsertSettle(VideoTrack& track, const std::string& newUuid, std::int64_t insertionUs,
        std::int64_t effectiveDurUs, std::int64_t gapCapUs, std::int64_t prevRippledUs);
    void resolvePipSliceLane(VideoTrack* track, VideoSlice& slice);
    void setPendingGapCap(const QString& uuid, std::int64_t capUs);
    void setPendingRightAlignAnchor(const QString& uuid, std::int64_t anchorUs);
    void markPipSplitInsert(const QString& uuid);
    void markSplitInsertMacro(const QString& uuid);
    void setSliceStartUs(const QString& uuid, std::int64_t startUs);
    void registerSplitInsertUndo(const QString& uuid, std::int64_t startUs, std::int64_t durUs, std::int64_t gapCapUs);

    bool multiFileBatchActive = false;
    bool batchStartsAtGapHead = false;
    bool replaceFromCursorActive = false;
    bool insertAtCursorSplitActive = false;

    // ---- Job queue ----
    void enqueueImportJob(ImportJob job);
    void onImportJobFinished();
    void renewCancelToken();
    void cancelCurrentBatch();
    int runningImportJobs() const { return m_runningImportJobs; }
    int queuedImportJobs() const { return static_cast<int>(m_queuedImportJobs.size()); }
    void setJobStartHook(JobStartHook hook) { m_jobStartHook = std::move(hook); }

    // ---- Receivers of the jobs' messages (GUI thread) ----
    void applyImportProbe(const QString& placeholderUuid, const QString& trackUuid, int width, int height,
        std::int64_t durationUs, double fps, bool hasAudio);
    void applyImportResult(const ImportResult& r);
    void applyPhotoImportResult(const PhotoImportResult& r);
    void applyImportThumbnailKickoff(const QString& sliceUuid, const QString& sourcePath, std::int64_t durationUs,
        std::int64_t timelineStartUs, int rotationSteps);

    // ---- Result helpers ----
    std::int64_t resizeGapPlaceholder(VideoTrack& track, int index, std::int64_t oldUs, std::int64_t newUs);
    void removeFailedGapPlaceholder(VideoTrack& track, int index);
    void rekeyWhenAtlasReady(const ImportResult& r, const QString& mediaKey);
    void rekeyProvisionalBuild(const QString& oldKey, const QString& newKey);
    QString forgetPendingSlice(const QString& sliceUuid);
    QString pendingBuildKeyOf(const QString& sliceUuid) const;
    bool hasContentOutsideBatch(const QString& sliceUuid) const;

    // ---- Thumbnails ----
    // Write the 256 x 256 (w x h) PNG of `sourcePath` into the project's Thumb folder under the
    // record's uuid and record it in the record's media info. `thumbDir` empty: the open project's.
    bool saveSliceThumbnail(VideoSlice& slice, const QString& sourcePath, int width, int height,
        const std::filesystem::path& thumbDir = {}) const;
    bool saveSliceThumbnailFit(VideoSlice& slice, const QString& sourcePath, int width, int height,
        const std::filesystem::path& thumbDir = {}) const;
    // The writer behind both: safe on any thread (it touches only the record and the folder).
    static bool writeSliceThumbnail(VideoSlice& slice, const QString& sourcePath, int width, int height,
        const std::filesystem::path& thumbDir, bool fit);
    QString bakePhotoThumbnailFor(const QString& sliceUuid, const QString& imagePath);
    void schedulePhotoThumbnailBakeOnOpen(std::vector<PhotoThumbBakeJob> entries);
    void applyBakedPhotoThumbnail(
        std::uint64_t generation, const QString& sliceUuid, const QString& savedPath, bool recolour);
    void flushThumbnailRefresh();
    // The photo slices of the open page whose preview thumbnail is missing.
    std::vector<PhotoThumbBakeJob> photosWithoutPreview() const;

    // ---- Back-fills and lookups ----
    void ensureSliceAudioProbed(const QString& sliceUuid);
    void scheduleMediaIdentifier(const QString& sliceUuid, const QString& path);
    void backfillMediaIdentifiers();
    // The placeholder's content hash while its atlas builds under a provisional key; empty when
    // none.
    QString pendingAssetHash(const QString& sliceUuid) const;
    void setPlaceholderHeroContentHash(const QString& placeholderUuid, const QString& hash);

    // ---- Batch hand-over (the batch imports build on these) ----
    BatchSnapshot captureBatchSnapshot() const;
    void clearBatchVideoSets();
    // Insert batches of the clip editor: the page's tracks are captured, the files are added with
    // their uuids recorded here, and when the last of them has settled one undo entry named
    // `undoLabel` swaps the captured and the final tracks. With closeMacro the entry goes into the
    // session's open macro and closes it.
    void beginInsertBatch(const QString& undoLabel, int pendingVideos, int pendingPhotos, bool closeMacro = false);
    void addInsertBatchVideo(const QString& uuid);
    void addInsertBatchPhoto(const QString& uuid);
    // Forgets the batch without an undo entry (the edit that opened it was refused).
    void abandonInsertBatch();
    bool insertBatchOpen() const { return m_insertBatchOpen; }
    // Pushes the batch's undo entry now when nothing of it is pending any more.
    void finaliseBatchImport();
    // Counts a settled job of the open insert batch down (connected while a batch is open).
    void onInsertBatchJobSettled(const QString& placeholderUuid, bool ok);
    // Drops every per-project pending value (a project was opened or closed).
    void resetForProject();
    // Whether an import left a one-shot callback with the proxy controller for `sourcePath`'s proxy.
    bool hasProxyReadyCallback(const QString& sourcePath) const;

    // Pending-value lookups (clip editor and tests).
    bool isGapPlaced(const std::string& uuid) const { return m_gapPlacedUuids.count(uuid) != 0; }
    std::int64_t gapCapOf(const std::string& uuid) const;
    std::int64_t gapChunkOf(const std::string& uuid) const;
    const std::vector<std::string>& batchGapFillUuids() const { return m_batchGapFillUuids; }
    std::uint64_t projectGeneration() const { return m_projectGeneration; }

signals:
    // A video result or a photo result was applied or dropped (tests and benchmarks).
    void importJobSettled(const QString& placeholderUuid, bool ok);
    // HDR notices, each at most once per controller: an HDR source in a project without other
    // content (with whether the display shows HDR), and an HDR source mixed with other content.
    void hdrImportDetected(bool displayIsHdr);
    void hdrColorSpaceMismatch();

private:
    struct JobContext;
    struct PostRelay;
    std::shared_ptr<JobContext> newJobContext(const QString& sliceUuid, const QString& sourcePath,
        const QString& trackUuid, std::int64_t timelineStartUs) const;
    void startJob(ImportJob job);
    static void runVideoJob(const std::shared_ptr<JobContext>& ctx);
    static void runPhotoJob(const std::shared_ptr<JobContext>& ctx);
    bool messageIsCurrent(std::uint64_t generation) const;
    void handBackVideoResult(std::uint64_t generation, const ImportResult& r);
    void handBackPhotoResult(std::uint64_t generation, const PhotoImportResult& r);

    Project* openProject() const;
    PageState* page() const;
    bool backupUsedMaterials() const;
    QObject* preferencesObject() const;
    std::filesystem::path assetDir() const;
    std::filesystem::path thumbDir() const;
    std::filesystem::path atlasDir() const;
    bool isMainTrack(const std::string& trackUuid) const;
    void rippleTrackSlices(const std::string& trackUuid, std::int64_t atUs, std::int64_t deltaUs);
    void rippleLinkedLayers(std::int64_t atUs, std::int64_t deltaUs);
    void linkLayerRipple(bool trackIsMain, std::int64_t atUs, std::int64_t deltaUs);
    void refresh(const std::string& trackUuid, int index, bool tracksChanged);
    void removeFailedPlaceholder(
        const QString& uuid, const QString& trackUuid, const QString& fileName, const QString& reason);
    void patchStaleSourcePaths(const ImportResult& r);
    // Undo entry of a slice placed into a main-track gap: the slice becomes gap again and what it
    // pushed moves back (the plain insert undo would close the gap instead).
    void registerGapPlacedUndo(const std::string& uuid, std::int64_t shiftUs);
    void rememberGapFollower(const std::string& uuid, const PageState& page, std::int64_t fromUs);
    void queueProxyIfNeeded(const ImportResult& r, const QString& sliceUuid);
    void setPendingAssetHash(const QString& sliceUuid, const QString& key);
    void clearPendingAssetHash(const QString& sliceUuid);

    EditorSession* m_session = nullptr;

    std::unordered_set<std::string> m_pipSplitInsertUuids;
    std::unordered_set<std::string> m_splitInsertMacroUuids;
    std::unordered_map<std::string, std::int64_t> m_pipSplitRippledByUuid;
    std::unordered_map<std::string, std::int64_t> m_gapCapByUuid;
    std::unordered_map<std::string, std::int64_t> m_gapChunkByUuid;
    std::unordered_set<std::string> m_gapPlacedUuids;
    // For gap-placed slices: the first real main-track slice behind the gap and its start then.
    std::unordered_map<std::string, std::pair<std::string, std::int64_t>> m_gapFollowerByUuid;
    std::vector<std::string> m_batchGapFillUuids;
    std::unordered_map<std::string, std::int64_t> m_rightAlignAnchorByUuid;
    int m_pendingBatchVideos = 0;
    int m_pendingBatchPhotos = 0;
    std::string m_batchUndoText;
    std::unordered_set<std::string> m_batchVideoUuids;
    std::unordered_set<std::string> m_batchPhotoUuids;
    BatchSnapshot m_batchBefore;
    bool m_insertBatchOpen = false;
    bool m_insertBatchClosesMacro = false;
    QHash<QString, QString> m_provisionalBuildKeys;
    QHash<QString, QStringList> m_provisionalBuildMembers;
    std::uint64_t m_photoBakeGeneration = 0;
    int m_photoBakePending = 0;
    int m_photoBakeApplied = 0;
    std::unordered_set<std::string> m_pendingThumbRefreshTracks;
    bool m_thumbRefreshScheduled = false;
    std::shared_ptr<std::atomic<bool>> m_cancelToken;
    bool m_hdrImportNoticeShown = false;
    bool m_hdrMismatchNoticeShown = false;
    bool m_suppressHdrMismatchDialog = false;
    std::unordered_set<std::string> m_batchFinishedVideoUuids;
    int m_runningImportJobs = 0;
    std::deque<ImportJob> m_queuedImportJobs;
    JobStartHook m_jobStartHook;

    // Posting target of the jobs: cleared under its lock by the destructor, so a job never posts
    // to a controller that is being destroyed.
    std::shared_ptr<PostRelay> m_relay;
    // Incremented whenever a project is opened or closed; jobs carry the value they were built
    // under, and a message of an older value never reaches the model.
    std::uint64_t m_projectGeneration = 0;
    QHash<QString, QString> m_pendingAssetHashes; // slice uuid -> provisional atlas key
    QHash<QString, QString> m_placeholderHeroHashes; // slice uuid -> first-frame content hash
};

} // namespace kx
