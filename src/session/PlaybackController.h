#pragma once

// Transport of the timeline: play, pause, stop, seek, frame steps and edit jumps, the 16 ms
// playback tick that turns the audio mixer's clock into the playhead, the streaming pipeline of
// the main-track slice under the playhead with its next-slice preroll and audio ramps, the
// cold-start gate, preview overrides, solo, segment play, foreign previews and cover frames.
// Owned by the editing session (a QObject child); GUI thread only. The pipelines' own threads,
// the preroll open and the cover worker hand their results back through queued calls.

#include "session/playback/PlaybackState.h"

#include "project/model/Model.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kx {

class AudioMixer;
class EditorSession;
class MediaAssetPreviewPlayer;
class PreviewFrameProvider;
struct CompositionLayer;

class PlaybackController : public QObject {
    Q_OBJECT

public:
    // Hang ceiling of the cold-start gate and the other gate periods (milliseconds).
    static constexpr std::int64_t kGateCeilingMs = 10000;
    static constexpr std::int64_t kGateOverlayWaitMs = 300;
    static constexpr std::int64_t kGateHoldCapMs = 500;
    static constexpr std::int64_t kGateSoftwareFallbackMs = 3000;
    static constexpr std::int32_t kGateEofTicks = 10;
    static constexpr std::int64_t kFailedOpenCooldownUs = 5000000;
    static constexpr std::int64_t kColdStartWarnMs = 150;

    explicit PlaybackController(EditorSession* session, QObject* parent = nullptr);
    ~PlaybackController() override;

    EditorSession* session() const { return m_session; }

    // ---- Transport ----
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void seek(qint64 ms) { seekImpl(ms, true); }
    Q_INVOKABLE void setDisplayPositionMs(qint64 ms);
    Q_INVOKABLE void nudgePlayheadFrames(int frames);
    Q_INVOKABLE void jumpToPrevEdit();
    Q_INVOKABLE void jumpToNextEdit();
    Q_INVOKABLE void jumpToProjectEnd();
    Q_INVOKABLE void refreshPreview();
    Q_INVOKABLE void nudgePreviewOnNextFrame(const QString& path);

    void seekQuiet(qint64 ms) { seekImpl(ms, false); }
    void seekImpl(qint64 ms, bool forceNotify);
    // The seek the session and its controllers use after undo and selection moves.
    void seekMs(qint64 ms) { seekImpl(ms, true); }
    // Shows `ms` again after the media under it changed (re-decodes the preview there).
    void reseekPreviewAt(qint64 ms);
    // One slice's media changed: drops its cached frames and redraws at `ms`.
    void refreshSlicePreview(const QString& uuid, qint64 ms);
    // Asks for one preview repaint once the frame at `ms` has been decoded (after seeks and after
    // edits of what the preview shows); the request is counted even without a frame provider.
    void notifyRepaintOnNextDecode(qint64 ms);
    qint64 pendingRepaintMs() const { return m_pendingRepaintMs; }
    quint64 repaintRequestCount() const { return m_repaintRequests; }
    void registerCutoutMatteWakeupFor(const QString& uuid, qint64 timelineMs);

    // ---- Preview overrides, solo, segment, foreign previews ----
    Q_INVOKABLE void setPreviewOverrideMs(qint64 ms);
    Q_INVOKABLE void clearPreviewOverride();
    Q_INVOKABLE void setPreviewSoloUuid(const QString& uuid, qint64 frozenMs);
    Q_INVOKABLE void clearPreviewSoloUuid();
    Q_INVOKABLE void playSegmentMs(qint64 startMs, qint64 endMs);
    Q_INVOKABLE void stopSegmentPlay();
    Q_INVOKABLE bool isSegmentPlaying() const { return m_state.segmentPlaying; }
    Q_INVOKABLE bool startForeignPreview(const QString& path, int assetType, qint64 durationMs);
    Q_INVOKABLE void stopForeignPreview();
    MediaAssetPreviewPlayer* foreignPreviewPlayer() const { return m_foreignPlayer.get(); }

    // ---- Cover preview frames ----
    Q_INVOKABLE QUrl decodeCoverPreviewFrame(qint64 timelineMs);
    Q_INVOKABLE void requestCoverPreview(qint64 timelineMs);
    Q_INVOKABLE void requestCoverPreviewForUuid(const QString& uuid, qint64 timelineMs);
    QUrl saveCoverPreviewImage(const QImage& image);
    const CoverPreviewState& coverPreviewState() const { return m_cover; }

    // ---- Pipelines ----
    // The proxy of `mediaPath` became ready: re-mount the running pipeline on it.
    bool switchActivePipelineToReadyProxy(const std::string& mediaPath, const std::string& proxyPath);
    // Detaches, shuts down (bounded) and forgets the active pipeline.
    void releaseActivePipeline();
    // Waits for a pending preroll open, then shuts down and forgets every preroll.
    void teardownPreroll();
    // Trim audition state (written by the drag controller); switching it on or off drops the preroll.
    void setTrimAuditioning(bool on, std::int64_t endUs);

    // ---- Observation and test hooks ----
    const PlaybackState& state() const { return m_state; }
    PlaybackPipeline* activePipeline() const { return m_state.activePipeline.get(); }
    // The mixer whose clock drives playback (the process-wide one unless replaced).
    AudioMixer& mixer() const { return *m_mixer; }
    void setAudioMixer(AudioMixer* mixer);
    // Replaces the steady clock (microseconds) of the tick and the gate; null restores it.
    void setSteadyClock(std::function<std::int64_t()> nowUs);

public slots:
    void onPlaybackTick();

private:
    friend class PlaybackControllerTestAccess;
    std::int64_t steadyUs() const;
    std::int64_t steadyMs() const { return steadyUs() / 1000; }
    PageState* page() const;
    PreviewFrameProvider* frameProvider() const;
    QString resolveProxy(const QString& path) const;

    // Transport helpers.
    void advancePlayheadAndCheckProjectEnd(std::int64_t mixerUs);
    void storePlayhead(std::int64_t us);
    void seedLastFrameToRingCache(bool log);
    void ensureAudioDevice();
    void armHeadInRamp();
    void registerCutoutMatteWakeup(const CompositionLayer& layer, std::int64_t sourceUs);

    // Pipelines.
    void serviceActivePlaybackSlice(std::int64_t mixerUs);
    void driveActiveVideoPipeline(const VideoSlice& slice, std::int64_t mixerUs);
    void ensurePipelineOpenAt(const VideoSlice& slice, std::int64_t localUs);
    bool tryAdoptPrerolledPipeline(const VideoSlice& slice, std::int64_t localUs);
    void setActivePipelineSlice(const VideoSlice& slice);
    void attachToMixer(PlaybackPipeline& pipeline, const QString& path, bool crossSlice, std::int64_t inRampUs);
    bool mixerFormatUsable() const;
    bool onMainTrack(const VideoSlice& slice) const;

    // Preroll and ramps.
    void prerollNextPipelineIfNeeded(const VideoSlice& slice, std::int64_t mixerUs);
    void armTransitionOutRamp(std::int64_t mixerUs);
    void armTailOutRamp(std::int64_t mixerUs);
    const VideoSlice* selectPrerollNextSlice(std::int64_t mixerUs, std::int64_t cutUs, bool& seekAtCut);
    void startNextPipelinePreroll(
        const VideoSlice& active, const VideoSlice& next, std::int64_t cutUs, std::int64_t timeToCutUs, bool seekAtCut);
    void completePendingNextPipeline(bool block);

    // Cold-start gate.
    void armVideoColdStartGate(const char* reason, std::int64_t mixerUs, bool deferAudioUnpause, bool keepAudioRunning);
    bool updateVideoColdStartGate(bool& released);

    // Cover frames.
    void kickOffCoverPreview();
    void onCoverPreviewDecoded(const QImage& image, std::int64_t targetMs);

    EditorSession* m_session = nullptr;
    qint64 m_pendingRepaintMs = -1;
    quint64 m_repaintRequests = 0;
    AudioMixer* m_mixer = nullptr;
    std::function<std::int64_t()> m_steadyClock;
    VideoSlice m_scratchSlice;
    VideoSlice m_activeScratch;
    PlaybackState m_state;
    CoverPreviewState m_cover;
    std::unique_ptr<MediaAssetPreviewPlayer> m_foreignPlayer;
};

} // namespace kx
