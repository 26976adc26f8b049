#pragma once

// Plays one media file that is not on the timeline (a file previewed before import) in the
// editor's preview: its own streaming pipeline, the audio mixer as clock, and slot 0 of the
// preview frame provider as output. A QObject for QML and view models; GUI thread only.

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

namespace kx {

class AudioMixer;
class PlaybackPipeline;
class PreviewFrameProvider;

class MediaAssetPreviewPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionMsChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY durationMsChanged)

public:
    static constexpr int kTickMs = 33;
    static constexpr int kFirstFramePollMs = 10;
    static constexpr int kFirstFrameRetries = 15;

    // `mixer` null: the process-wide mixer.
    explicit MediaAssetPreviewPlayer(QObject* parent = nullptr, AudioMixer* mixer = nullptr);
    ~MediaAssetPreviewPlayer() override;

    Q_INVOKABLE bool load(const QString& path);
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void seek(qint64 ms);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void setKnownDurationUs(qint64 durationUs);

    bool playing() const { return m_playing; }
    qint64 positionMs() const;
    qint64 durationMs() const { return m_durationUs / 1000; }
    int rotationDegrees() const { return m_rotationDegrees; }
    const std::string& path() const { return m_path; }
    // The provider that receives frames (not owned); frames are pushed only while it is set.
    void setFrameSink(PreviewFrameProvider* sink) { m_frameSink = sink; }
    PreviewFrameProvider* frameSink() const { return m_frameSink; }
    // Frames pushed to the sink so far (diagnostics and tests).
    std::int64_t framesPresented() const { return m_framesPresented; }

    // One tick while playing (the tick timer's slot; tests drive it directly).
    void onTick();
    bool presentFrame();

signals:
    void playingChanged();
    void positionMsChanged();
    void durationMsChanged();

private:
    void pollFirstFrame();

    AudioMixer* m_mixer = nullptr;
    std::unique_ptr<PlaybackPipeline> m_pipeline;
    std::string m_path;
    std::int64_t m_durationUs = 0;
    int m_rotationDegrees = 0;
    PreviewFrameProvider* m_frameSink = nullptr;
    bool m_playing = false;
    qint64 m_lastPositionMs = -1;
    QTimer m_tickTimer;
    QTimer m_firstFrameTimer;
    int m_firstFrameRetries = 0;
    std::int64_t m_framesPresented = 0;
    bool m_everLoaded = false;
};

} // namespace kx
