#include "core/audio/AudioTimeStretcher.h"

#include "core/media/AudioPcmS16.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kx {

struct AudioTimeStretcher::Engine {
    std::unique_ptr<RubberBand::RubberBandStretcher> rb;
    std::size_t dropRemaining = 0; // start delay still to be discarded
    std::vector<std::vector<float>> scratch; // per channel, for discarding and zero input
    std::vector<float*> scratchPtrs;
};

AudioTimeStretcher::AudioTimeStretcher() = default;
AudioTimeStretcher::~AudioTimeStretcher() = default;

bool AudioTimeStretcher::isConfigured() const
{
    return m_engine != nullptr;
}

bool AudioTimeStretcher::isConfiguredFor(std::int32_t channels, std::int32_t sampleRate) const
{
    return m_engine != nullptr && m_channels == channels && m_sampleRate == sampleRate;
}

void AudioTimeStretcher::configure(std::int32_t channels, std::int32_t sampleRate)
{
    using RB = RubberBand::RubberBandStretcher;
    m_engine.reset();
    if (channels < 1 || sampleRate < 1)
        return;
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_blockSamples = static_cast<std::int32_t>(sampleRate * 0.12);
    m_intervalSamples = static_cast<std::int32_t>(sampleRate * 0.03);

    auto engine = std::make_unique<Engine>();
    const RB::Options options = RB::OptionProcessRealTime | RB::OptionEngineFiner | RB::OptionWindowShort
        | RB::OptionThreadingNever | RB::OptionChannelsTogether;
    engine->rb = std::make_unique<RB>(
        static_cast<std::size_t>(sampleRate), static_cast<std::size_t>(channels), options, 1.0, 1.0);
    engine->scratch.assign(static_cast<std::size_t>(channels), {});
    engine->scratchPtrs.assign(static_cast<std::size_t>(channels), nullptr);

    // Prime with the preferred start pad so the first real input is not faded in, and discard the
    // start delay from the output.
    const std::size_t pad = engine->rb->getPreferredStartPad();
    if (pad > 0) {
        for (std::size_t c = 0; c < engine->scratch.size(); ++c) {
            engine->scratch[c].assign(pad, 0.0f);
            engine->scratchPtrs[c] = engine->scratch[c].data();
        }
        engine->rb->process(engine->scratchPtrs.data(), pad, false);
    }
    engine->dropRemaining = engine->rb->getStartDelay();
    m_engine = std::move(engine);
}

void AudioTimeStretcher::process(
    const float* const* input, std::int32_t inFrames, float* const* output, std::int32_t outFrames)
{
    if (!m_engine || input == nullptr || output == nullptr || inFrames < 1 || outFrames < 1)
        return;
    Engine& e = *m_engine;
    e.rb->setTimeRatio(static_cast<double>(outFrames) / static_cast<double>(inFrames));
    e.rb->process(input, static_cast<std::size_t>(inFrames), false);

    // Discard what is left of the start delay.
    while (e.dropRemaining > 0) {
        const int avail = e.rb->available();
        if (avail <= 0)
            break;
        const std::size_t n = std::min<std::size_t>(e.dropRemaining, static_cast<std::size_t>(avail));
        for (std::size_t c = 0; c < e.scratch.size(); ++c) {
            if (e.scratch[c].size() < n)
                e.scratch[c].resize(n);
            e.scratchPtrs[c] = e.scratch[c].data();
        }
        e.rb->retrieve(e.scratchPtrs.data(), n);
        e.dropRemaining -= n;
    }

    const int avail = std::max(0, e.rb->available());
    const std::size_t got = e.rb->retrieve(
        output, std::min<std::size_t>(static_cast<std::size_t>(avail), static_cast<std::size_t>(outFrames)));
    if (got < static_cast<std::size_t>(outFrames)) {
        for (std::int32_t c = 0; c < m_channels; ++c)
            std::fill(output[c] + got, output[c] + outFrames, 0.0f);
        m_shortFrames += static_cast<std::int64_t>(outFrames) - static_cast<std::int64_t>(got);
    }
}

void AudioPcmS16::timeStretch(std::int32_t target, AudioTimeStretcher& stretcher)
{
    if (channels < 1)
        return;
    const std::int32_t g = frames();
    if (g < 1 || target < 1 || target == g)
        return;
    if (!stretcher.isConfiguredFor(channels, sampleRate))
        stretcher.configure(channels, sampleRate);
    if (!stretcher.isConfigured())
        return;

    const auto ch = static_cast<std::size_t>(channels);
    thread_local std::vector<float> planarIn;
    thread_local std::vector<float> planarOut;
    thread_local std::vector<const float*> inPtrs;
    thread_local std::vector<float*> outPtrs;
    planarIn.resize(ch * static_cast<std::size_t>(g));
    planarOut.resize(ch * static_cast<std::size_t>(target));
    inPtrs.resize(ch);
    outPtrs.resize(ch);
    constexpr float kToFloat = 1.0f / 32768.0f;
    for (std::size_t c = 0; c < ch; ++c) {
        float* dst = planarIn.data() + c * static_cast<std::size_t>(g);
        for (std::int32_t f = 0; f < g; ++f)
            dst[f] = static_cast<float>(samples[static_cast<std::size_t>(f) * ch + c]) * kToFloat;
        inPtrs[c] = dst;
        outPtrs[c] = planarOut.data() + c * static_cast<std::size_t>(target);
    }
    stretcher.process(inPtrs.data(), g, outPtrs.data(), target);

    samples.resize(ch * static_cast<std::size_t>(target));
    for (std::size_t c = 0; c < ch; ++c) {
        const float* src = outPtrs[c];
        for (std::int32_t f = 0; f < target; ++f) {
            const float v = std::clamp(src[f], -1.0f, 1.0f) * 32768.0f;
            samples[static_cast<std::size_t>(f) * ch + c]
                = static_cast<std::int16_t>(std::clamp<long>(std::lround(v), -32768, 32767));
        }
    }
}

} // namespace kx
