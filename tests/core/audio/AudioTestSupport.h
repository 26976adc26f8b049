#pragma once
// Helpers of the audio engine tests: PCM blocks, layers, a scripted reader and a fake session.

#include "core/audio/AudioMixTypes.h"
#include "core/audio/AudioSessionPort.h"
#include "core/media/MediaSourceReader.h"
#include "support/MediaFixtures.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace kx::test {

inline AudioPcmS16 makeBlock(std::int32_t frames, std::int32_t channels,
    const std::function<std::int16_t(int, int)>& fn, std::int32_t rate = 48000)
{
    AudioPcmS16 b;
    b.sampleRate = rate;
    b.channels = channels;
    b.samples.resize(static_cast<std::size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            b.samples[static_cast<std::size_t>(f) * channels + c] = fn(f, c);
    return b;
}

inline CompositionLayer audioLayer(const std::string& path, std::int64_t startUs, std::int64_t endUs,
    std::int64_t sourceInUs = 0, const std::string& uuid = "")
{
    CompositionLayer l;
    l.kind = layer_kind::Audio;
    l.sourcePath = path;
    l.uuid = uuid;
    l.startUs = startUs;
    l.endUs = endUs;
    l.sourceInUs = sourceInUs;
    l.sourceOutUs = sourceInUs + (endUs - startUs);
    l.declickIn = false;
    l.declickOut = false;
    return l;
}

// Source sample of a scripted path: a value that depends on the path, the source frame and the
// channel, so tests can tell which frame of which source landed where.
inline std::int16_t scriptedSample(int pathSalt, std::int64_t sourceFrame, int channel)
{
    return static_cast<std::int16_t>(((sourceFrame * 7 + pathSalt * 1000 + channel * 3) % 2000) - 1000);
}

// A reader serving scripted samples at the asked rate and channel count; counts reads per path.
struct ScriptedReader {
    std::map<std::string, int> salts; // path -> salt; unknown paths fail with -1
    std::map<std::string, int> reads;
    std::int16_t constant = 0; // when set, every sample has this value
    bool useConstant = false;

    AudioReaderFn fn()
    {
        return [this](const std::string& path, std::int64_t sourceUs, std::int32_t frames, std::int32_t rate,
                   std::int32_t channels, std::int32_t, AudioPcmS16* out) {
            ++reads[path];
            const auto it = salts.find(path);
            if (it == salts.end())
                return -1;
            const std::int64_t first = sourceUs * rate / 1000000;
            *out = makeBlock(
                frames, channels,
                [&](int f, int c) { return useConstant ? constant : scriptedSample(it->second, first + f, c); }, rate);
            out->startUs = sourceUs;
            return 0;
        };
    }
};

// A session whose snapshot, playing state and alternate composition the test sets.
class FakeSession : public AudioSessionPort {
public:
    std::shared_ptr<const std::vector<CompositionLayer>> snapshot;
    bool alternate = false;
    CompositionFrame alternateFrame;
    bool playing = false;
    int pauseCalls = 0;
    mutable std::atomic<int> snapshotCalls { 0 };

    CompositionFrame composeFrameAtUs(std::int64_t timeUs) override
    {
        CompositionFrame f = alternateFrame;
        f.timeUs = timeUs;
        return f;
    }
    std::shared_ptr<const std::vector<CompositionLayer>> compositionSnapshot() const override
    {
        ++snapshotCalls;
        return snapshot;
    }
    bool hasAlternatePlayback() const override { return alternate; }
    bool isPlaying() const override { return playing; }
    void pauseTimelinePlayback() override
    {
        ++pauseCalls;
        playing = false;
    }
    void setPlaying(bool p)
    {
        playing = p;
        emit playingChanged();
    }
};

// A 48 kHz stereo 16-bit WAV tone (exact PCM, so decoded samples are reproducible).
inline std::string wavTone(double toneHz, double seconds)
{
    ClipSpec s;
    s.video = false;
    s.audioCodec = "pcm_s16le";
    s.container = "wav";
    s.toneHz = toneHz;
    s.durationSec = seconds;
    return makeClip(s).string();
}

// Reads the file through its own reader the way the mixer's private readers do.
inline std::unique_ptr<MediaSourceReader> openAudioReader(const std::string& path)
{
    auto r = std::make_unique<MediaSourceReader>();
    r->setAudioOnly(true);
    r->setAudioOutputFormat(48000, 2);
    if (r->open(path) != 0)
        return nullptr;
    return r;
}

// Steady clock under the test's control.
inline std::atomic<std::int64_t>& fakeSteadyNow()
{
    static std::atomic<std::int64_t> now { 1'000'000'000 };
    return now;
}
inline std::int64_t fakeSteadyClock()
{
    return fakeSteadyNow().load();
}

} // namespace kx::test
