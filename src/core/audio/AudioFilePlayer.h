#pragma once

// Plays one audio file on its own, outside the timeline (the audio library's mini player, beat
// editing, speech and voice previews), through the process-wide mixer: it installs a preview
// composition source holding the file as a single audio layer and reads its position from the
// mixer's clock. Stopping hands the mixer back a timeline source. It yields to the editor:
// playing pauses the editor's playback, and the editor starting to play ends the preview.
// GUI thread only.

#include "core/audio/AudioMixTypes.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <string>

namespace kx {

class AudioMixer;
class AudioSessionPort;

// The preview's composition source: the file as one audio layer from timeline time 0.
class AudioPreviewSource {
public:
    AudioPreviewSource(std::string path, std::int64_t durationUs, double speed);
    CompositionFrame operator()(std::int64_t timeUs) const;

    const std::string& path() const { return m_path; }
    std::int64_t durationUs() const { return m_durationUs; }
    double speed() const { return m_speed; }

private:
    std::string m_path;
    std::int64_t m_durationUs = 0;
    double m_speed = 1.0;
};

class AudioFilePlayer : public QObject {
    Q_OBJECT
public:
    // The player drives `mixer` (the process-wide one when null).
    explicit AudioFilePlayer(AudioSessionPort* session, QObject* parent = nullptr, AudioMixer* mixer = nullptr);
    ~AudioFilePlayer() override;

    // Prepares a file at a speed (not finite or not positive: 1); true when it is playable.
    bool load(const QString& path, double speed);
    void play();
    void pause();
    void togglePlayPause();
    void seekMs(std::int64_t ms);
    void stop();

    const QString& path() const { return m_path; }
    std::int64_t durationUs() const { return m_durationUs; }
    std::int64_t sourceDurationUs() const { return m_sourceDurationUs; }
    double speed() const { return m_speed; }
    std::int64_t positionUs() const { return m_positionUs; }
    bool playing() const { return m_playing; }
    bool isLoaded() const { return m_durationUs > 0; }
    bool sourceInstalled() const { return m_sourceInstalled; }

signals:
    void loadedChanged();
    void playingChanged();
    void positionChanged();
    void finished();

public slots:
    void onTick();
    void onEditorPlayingChanged();
    void onEditorSeekCompleted();

private:
    AudioMixer& mixer() const;
    void installTimelineSource();

    AudioSessionPort* m_session = nullptr;
    AudioMixer* m_mixer = nullptr;
    QString m_path;
    std::int64_t m_durationUs = 0;
    std::int64_t m_sourceDurationUs = 0;
    double m_speed = 1.0;
    std::int64_t m_positionUs = 0;
    bool m_playing = false;
    bool m_sourceInstalled = false;
    QTimer m_tickTimer;
};

} // namespace kx
