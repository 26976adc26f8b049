#include "core/audio/AudioFilePlayer.h"

#include "core/audio/AudioMixer.h"
#include "core/audio/AudioSessionPort.h"
#include "core/audio/TimelineCompositionSource.h"
#include "core/media/MediaSourceReader.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace kx {
namespace {

double usableSpeed(double speed)
{
    return std::isfinite(speed) && speed > 0.0 ? speed : 1.0;
}

std::int64_t scaledDurationUs(std::int64_t durationUs, double speed)
{
    const double d = static_cast<double>(durationUs) / speed;
    if (!std::isfinite(d))
        return 0;
    return static_cast<std::int64_t>(std::clamp(d, -9.0e18, 9.0e18));
}

std::string toUtf8Path(const QString& path)
{
    const std::filesystem::path fs(path.toStdU16String());
    const std::u8string u8 = fs.u8string();
    return std::string(u8.begin(), u8.end());
}

} // namespace

AudioPreviewSource::AudioPreviewSource(std::string path, std::int64_t durationUs, double speed)
    : m_path(std::move(path))
    , m_durationUs(durationUs)
    , m_speed(usableSpeed(speed))
{
}

CompositionFrame AudioPreviewSource::operator()(std::int64_t timeUs) const
{
    CompositionFrame frame;
    frame.timeUs = timeUs;
    const std::int64_t length = scaledDurationUs(m_durationUs, m_speed);
    if (timeUs >= 0 && timeUs < length) {
        CompositionLayer layer;
        layer.kind = layer_kind::Audio;
        layer.sourcePath = m_path;
        layer.sourceInUs = 0;
        layer.sourceOutUs = m_durationUs;
        layer.startUs = 0;
        layer.endUs = length;
        layer.mSpeed = m_speed;
        layer.volume = 1.0f;
        frame.layers.push_back(std::move(layer));
    }
    return frame;
}

AudioFilePlayer::AudioFilePlayer(AudioSessionPort* session, QObject* parent, AudioMixer* mixer)
    : QObject(parent)
    , m_session(session)
    , m_mixer(mixer)
{
    m_tickTimer.setInterval(50);
    m_tickTimer.setSingleShot(false);
    connect(&m_tickTimer, &QTimer::timeout, this, &AudioFilePlayer::onTick);
    if (m_session != nullptr) {
        connect(m_session, &AudioSessionPort::playingChanged, this, &AudioFilePlayer::onEditorPlayingChanged);
        connect(m_session, &AudioSessionPort::seekCompleted, this, &AudioFilePlayer::onEditorSeekCompleted);
    }
}

AudioFilePlayer::~AudioFilePlayer()
{
    if (m_playing)
        stop();
}

AudioMixer& AudioFilePlayer::mixer() const
{
    return m_mixer != nullptr ? *m_mixer : AudioMixer::instance();
}

void AudioFilePlayer::installTimelineSource()
{
    mixer().setCompositionSource(makeTimelineCompositionSource(m_session));
}

bool AudioFilePlayer::load(const QString& path, double speed)
{
    if (m_playing)
        stop();
    const std::string utf8 = toUtf8Path(path);
    m_path = path;
    m_positionUs = 0;
    MediaSourceReader reader;
    if (reader.open(utf8) != 0) {
        spdlog::error("AudioFilePlayer: failed to open '{}'", utf8);
    } else {
        m_sourceDurationUs = reader.info().durationUs;
        m_speed = usableSpeed(speed);
        m_durationUs = scaledDurationUs(m_sourceDurationUs, m_speed);
        if (m_durationUs > 0) {
            emit loadedChanged();
            reader.close();
            return true;
        }
        spdlog::error("AudioFilePlayer: source '{}' has no usable duration", utf8);
    }
    m_durationUs = 0;
    emit loadedChanged();
    reader.close();
    return false;
}

void AudioFilePlayer::play()
{
    if (m_durationUs <= 0)
        return;
    if (m_session != nullptr && m_session->isPlaying())
        m_session->pauseTimelinePlayback();
    AudioMixer& mx = mixer();
    mx.setCompositionSource(AudioPreviewSource(toUtf8Path(m_path), m_sourceDurationUs, m_speed));
    m_sourceInstalled = true;
    mx.resetClock(m_positionUs);
    mx.clearClipCaches();
    mx.setPaused(false);
    m_playing = true;
    m_tickTimer.start();
    emit playingChanged();
}

void AudioFilePlayer::pause()
{
    if (!m_playing)
        return;
    mixer().setPaused(true);
    m_tickTimer.stop();
    m_playing = false;
    emit playingChanged();
}

void AudioFilePlayer::togglePlayPause()
{
    if (m_playing)
        pause();
    else
        play();
}

void AudioFilePlayer::seekMs(std::int64_t ms)
{
    const std::int64_t us = ms > INT64_MAX / 1000 ? INT64_MAX : (ms < INT64_MIN / 1000 ? INT64_MIN : ms * 1000);
    m_positionUs = std::clamp<std::int64_t>(us, 0, std::max<std::int64_t>(0, m_durationUs));
    if (m_playing) {
        mixer().resetClock(m_positionUs);
        mixer().clearClipCaches();
    }
    emit positionChanged();
}

void AudioFilePlayer::stop()
{
    const bool wasPlaying = m_playing;
    if (wasPlaying) {
        mixer().setPaused(true);
        m_tickTimer.stop();
        m_playing = false;
    }
    installTimelineSource();
    m_sourceInstalled = false;
    m_positionUs = 0;
    if (wasPlaying)
        emit playingChanged();
    emit positionChanged();
}

void AudioFilePlayer::onTick()
{
    m_positionUs = mixer().clockUs();
    if (m_positionUs < m_durationUs) {
        emit positionChanged();
        return;
    }
    stop();
    emit finished();
}

void AudioFilePlayer::onEditorPlayingChanged()
{
    if (!m_sourceInstalled || m_session == nullptr || !m_session->isPlaying())
        return;
    const bool wasPlaying = m_playing;
    m_tickTimer.stop();
    m_playing = false;
    installTimelineSource();
    m_sourceInstalled = false;
    if (wasPlaying)
        emit playingChanged();
}

void AudioFilePlayer::onEditorSeekCompleted()
{
    pause();
}

} // namespace kx
