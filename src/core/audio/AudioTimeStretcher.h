#pragma once

#include <cstdint>
#include <memory>

namespace kx {

// Pitch-preserving time stretcher of one audio source, continuous across calls: each call turns
// the frames it is given into exactly the frames asked for, and the stretcher's internal state
// carries over to the next call so consecutive buffers join without seams.
//
// Built on Rubber Band in real-time mode. The nominal analysis block is 0.12 s and the nominal
// interval 0.03 s of the rate; Rubber Band has no settable block or interval, so it runs its finer
// engine with the short window (about 2560 samples of look-ahead at 48 kHz): the standard window is
// nearer 0.12 s but costs three times as much per buffer, too much for several layers in one
// callback, and the faster engine drifts in pitch by a few percent.
// When configured the stretcher is primed with its preferred start pad of silence and its start
// delay is dropped, so output lines up with input. Should it ever hold fewer frames than asked
// for, the rest is silence and the shortfall is counted.
class AudioTimeStretcher {
public:
    AudioTimeStretcher();
    ~AudioTimeStretcher();
    AudioTimeStretcher(const AudioTimeStretcher&) = delete;
    AudioTimeStretcher& operator=(const AudioTimeStretcher&) = delete;

    bool isConfigured() const;
    bool isConfiguredFor(std::int32_t channels, std::int32_t sampleRate) const;
    // (Re)starts the stretcher for this format; previous state is dropped.
    void configure(std::int32_t channels, std::int32_t sampleRate);

    std::int32_t channels() const { return m_channels; }
    std::int32_t sampleRate() const { return m_sampleRate; }
    std::int32_t blockSamples() const { return m_blockSamples; }
    std::int32_t intervalSamples() const { return m_intervalSamples; }

    // Planar float input (inFrames per channel) to exactly outFrames planar output frames.
    // Does nothing until configured.
    void process(const float* const* input, std::int32_t inFrames, float* const* output, std::int32_t outFrames);

    // Output frames filled with silence because the stretcher had not produced them yet.
    std::int64_t shortFrames() const { return m_shortFrames; }

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
    std::int32_t m_channels = 0;
    std::int32_t m_sampleRate = 0;
    std::int32_t m_blockSamples = 0;
    std::int32_t m_intervalSamples = 0;
    std::int64_t m_shortFrames = 0;
};

} // namespace kx
