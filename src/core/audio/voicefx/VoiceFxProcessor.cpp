#include "core/audio/voicefx/VoiceFxProcessor.h"

#include "core/audio/voicefx/VoiceFxEngine.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace kx {
namespace {

constexpr int kPitchShiftKind = static_cast<int>(VoiceFxKind::PitchShift);

// Walks the stage headers of the flat vector looking for a pitch stage.
bool hasPitchStage(const std::vector<float>& params)
{
    if (params.size() < 3)
        return false;
    std::size_t pos = 1;
    while (pos + 1 < params.size()) {
        if (params[pos] == static_cast<float>(kPitchShiftKind))
            return true;
        const float pairsValue = params[pos + 1];
        const double pairs
            = std::isfinite(pairsValue) ? std::max(0.0, std::trunc(static_cast<double>(pairsValue))) : 0.0;
        const double next = static_cast<double>(pos) + 2.0 + 2.0 * pairs;
        if (next >= static_cast<double>(params.size()))
            break;
        pos = static_cast<std::size_t>(next);
    }
    return false;
}

std::int16_t roundClampS16(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double r = std::round(v); // halves away from zero
    return static_cast<std::int16_t>(std::clamp(r, -32768.0, 32767.0));
}

double rms(const std::int16_t* samples, std::size_t count)
{
    if (count == 0)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * static_cast<double>(samples[i]);
    return std::sqrt(sum / static_cast<double>(count));
}

} // namespace

VoiceFxProcessor::VoiceFxProcessor(
    std::int32_t itemId, std::vector<float> params, std::int32_t sampleRate, std::int32_t channels)
    : m_itemId(itemId)
    , m_params(std::move(params))
{
    const std::int64_t fadeMs = hasPitchStage(m_params) ? 350 : 5;
    m_crossfadeFrames
        = static_cast<std::int32_t>(std::max<std::int64_t>(1, static_cast<std::int64_t>(sampleRate) * fadeMs / 1000));
    m_crossfadeRemaining = m_crossfadeFrames;

    try {
        m_engine = std::make_unique<VoiceFxEngine>();
    } catch (const std::bad_alloc&) {
        SPDLOG_ERROR("VoiceFxProcessor: cannot create the effect engine for item {}; audio passes through", itemId);
    }

    // Build the chain (and allocate every stage's memory) now, not in the first audio callback.
    if (m_engine && !m_params.empty() && sampleRate > 0 && channels > 0) {
        const std::int32_t frames = std::max(1, sampleRate / 100);
        std::vector<std::int16_t> silence(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels), 0);
        std::vector<std::int16_t> sink(silence.size());
        m_engine->process(silence.data(), sink.data(), frames, sampleRate, channels, m_params.data(),
            static_cast<std::int32_t>(m_params.size()));
    }
}

VoiceFxProcessor::~VoiceFxProcessor() = default;

void VoiceFxProcessor::process(
    std::int16_t* samples, std::int32_t frames, std::int32_t sampleRate, std::int32_t channels)
{
    if (!m_engine || !samples || frames <= 0 || channels <= 0 || m_params.empty())
        return;
    const std::size_t total = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    const auto ch = static_cast<std::size_t>(channels);

    if (m_crossfadeRemaining > 0)
        m_dry.assign(samples, samples + total);
    m_wet.resize(total);
    if (m_engine->process(samples, m_wet.data(), frames, sampleRate, channels, m_params.data(),
            static_cast<std::int32_t>(m_params.size()))
        < 0)
        return;

    // Loudness match: raise a wet signal that came out quieter than the input, by at most 4x, ramping
    // from the previous block's gain across this block.
    const double dryRms = rms(samples, total);
    const double wetRms = rms(m_wet.data(), total);
    double target = 1.0;
    if (dryRms >= 32.0 && wetRms >= 32.0 && dryRms > wetRms)
        target = std::min(4.0, dryRms / wetRms);
    const double prev = m_gain;
    m_gain = static_cast<float>(target);
    if (!(prev == 1.0 && target == 1.0)) {
        for (std::int32_t i = 0; i < frames; ++i) {
            const double g = prev + static_cast<double>(i + 1) * (target - prev) / static_cast<double>(frames);
            std::int16_t* frame = m_wet.data() + static_cast<std::size_t>(i) * ch;
            for (std::size_t c = 0; c < ch; ++c)
                frame[c] = roundClampS16(static_cast<double>(frame[c]) * g);
        }
    }

    // Dry-to-wet fade after creation or a reset.
    if (m_crossfadeRemaining > 0) {
        const std::int32_t n = std::min(frames, m_crossfadeRemaining);
        const double length = static_cast<double>(m_crossfadeFrames);
        for (std::int32_t j = 0; j < n; ++j) {
            const double a = static_cast<double>(m_crossfadeFrames - m_crossfadeRemaining + 1 + j) / length;
            const std::size_t base = static_cast<std::size_t>(j) * ch;
            for (std::size_t c = 0; c < ch; ++c) {
                const double dry = m_dry[base + c];
                const double wet = m_wet[base + c];
                m_wet[base + c] = roundClampS16(dry * (1.0 - a) + wet * a);
            }
        }
        m_crossfadeRemaining -= n;
    }

    std::copy(m_wet.begin(), m_wet.end(), samples);
}

void VoiceFxProcessor::reset()
{
    if (m_engine)
        m_engine->reset();
    m_crossfadeRemaining = m_crossfadeFrames;
    m_gain = 1.0f;
}

} // namespace kx
