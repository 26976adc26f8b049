#include "core/audio/voicefx/VoiceFxEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kx {
namespace {

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

float dbToGain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

std::uint64_t chainKey(std::int32_t sampleRate, std::int32_t channels)
{
    const std::uint64_t rate = static_cast<std::uint32_t>(sampleRate > 0 ? sampleRate : 44100);
    return (rate << 32) | static_cast<std::uint32_t>(channels);
}

// A stage fed with extreme values may produce inf or NaN: those leave as silence rather than
// undefined conversions.
std::int16_t toS16(float v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<std::int16_t>(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
}

// Truncation toward zero that stays defined for junk values (NaN counts as 0, huge values saturate).
std::int64_t truncate(float v)
{
    if (!std::isfinite(v))
        return v > 0.0f ? INT32_MAX : (v < 0.0f ? INT32_MIN : 0);
    return static_cast<std::int64_t>(std::clamp(v, -2147483648.0f, 2147483520.0f));
}

template <class T> T& ensure(std::unique_ptr<T>& slot)
{
    if (!slot)
        slot = std::make_unique<T>();
    return *slot;
}

// Pitch values above 2 are semitones, values in (0, 2] frequency ratios.
float pitchToSemitones(float pitch)
{
    if (pitch > 2.0f)
        return std::min(pitch, 24.0f);
    if (pitch > 0.0f)
        return std::clamp(12.0f * std::log2(pitch), -24.0f, 24.0f);
    return 0.0f;
}

} // namespace

// ---- VoiceFxUnit -----------------------------------------------------------------------------------

VoiceFxUnit::VoiceFxUnit(std::int32_t kind)
    : m_kind(kind)
{
}

VoiceFxUnit::~VoiceFxUnit() = default;

float VoiceFxUnit::value(std::int32_t index, float fallback) const
{
    for (const auto& v : m_values)
        if (v.index == index)
            return std::isfinite(v.value) ? v.value : fallback; // junk never reaches a stage
    return fallback;
}

void VoiceFxUnit::configure(float sr)
{
    m_sampleRate = sr;
    m_mix = 1.0f;
    m_gain = 1.0f;
    switch (static_cast<VoiceFxKind>(m_kind)) {
    case VoiceFxKind::LowPass:
    case VoiceFxKind::HighPass: {
        const float cutoff = value(0, 5000.0f);
        const float res = clamp01(value(1, 1.0f) / 10.0f);
        for (auto& svf : m_svf) {
            svf.Init(sr);
            svf.SetFreq(cutoff);
            svf.SetRes(res);
        }
        break;
    }
    case VoiceFxKind::Echo:
    case VoiceFxKind::EchoAlt:
    case VoiceFxKind::EchoShort: {
        const bool shortEcho = m_kind == static_cast<std::int32_t>(VoiceFxKind::EchoShort);
        const float delayMs = value(0, shortEcho ? 80.0f : 500.0f);
        const float feedback = value(1, shortEcho ? 40.0f : 50.0f);
        const float dryDb = value(2, shortEcho ? -3.0f : 0.0f);
        const float wetDb = value(3, shortEcho ? -6.0f : 0.0f);
        for (auto& slot : m_echo) {
            auto& echo = ensure(slot);
            echo.clear();
            echo.sampleRate = sr;
            echo.delaySamples = std::clamp(delayMs * 0.001f * sr, 1.0f, 95999.0f);
            echo.line.SetDelay(echo.delaySamples);
            echo.feedback = std::min(0.95f, clamp01(feedback / 100.0f));
            echo.dry = clamp01(dbToGain(dryDb));
            echo.wet = clamp01(dbToGain(wetDb));
        }
        break;
    }
    case VoiceFxKind::Gain:
        m_gain = dbToGain(value(0, 0.0f));
        break;
    case VoiceFxKind::Flanger: {
        m_mix = clamp01(value(0, 50.0f) / 100.0f);
        const float depth = clamp01(value(1, 1.0f));
        const float rate = value(2, 0.1f);
        for (auto& flanger : m_flanger) {
            flanger.Init(sr);
            flanger.SetLfoDepth(depth);
            flanger.SetLfoFreq(rate);
        }
        break;
    }
    case VoiceFxKind::Distortion: {
        const float drive = clamp01(value(0, 0.5f));
        for (auto& overdrive : m_overdrive) {
            overdrive.Init();
            overdrive.SetDrive(drive);
        }
        break;
    }
    case VoiceFxKind::PitchShift: {
        const float semitones = pitchToSemitones(value(0, 1.0f));
        const auto window = static_cast<std::size_t>(std::clamp(value(1, 1024.0f), 256.0f, 8192.0f));
        for (auto& slot : m_pitch) {
            auto& shifter = ensure(slot);
            shifter.Init(sr);
            shifter.SetDelSize(window);
            shifter.SetFun(0.0f);
            shifter.SetTransposition(semitones);
        }
        break;
    }
    case VoiceFxKind::Chorus: {
        m_mix = clamp01(value(0, 50.0f) / 100.0f);
        const float rate = std::clamp(value(1, 0.8f), 0.1f, 20.0f);
        const float depthMs = clamp01(value(2, 3.0f) / 100.0f) * 20.0f + 10.0f;
        auto& left = ensure(m_chorus[0]);
        auto& right = ensure(m_chorus[1]);
        left.clear();
        right.clear();
        left.setup(sr, 100.0f, depthMs, rate, 0.0f, 0.0f);
        right.setup(sr, 102.0f, depthMs, rate * 1.03f, 0.0f, 0.5f);
        break;
    }
    case VoiceFxKind::Reverb: {
        VoiceFxReverbSettings s;
        s.decayMs = value(0, s.decayMs);
        s.earlyMs = value(1, s.earlyMs);
        s.lateMs = value(2, s.lateMs);
        s.referenceHz = value(3, s.referenceHz);
        s.hfRatio = value(4, s.hfRatio * 100.0f) / 100.0f;
        s.diffusion = value(5, s.diffusion);
        s.density = value(6, s.density);
        s.shelfHz = value(7, s.shelfHz);
        s.shelfDb = value(8, s.shelfDb);
        s.highCutHz = value(9, s.highCutHz);
        s.mix = value(10, s.mix);
        s.wetDb = value(11, s.wetDb);
        for (auto& slot : m_reverb) {
            auto& reverb = ensure(slot);
            reverb.clear();
            reverb.setup(sr, s);
        }
        break;
    }
    case VoiceFxKind::OnePoleLowPass:
    case VoiceFxKind::OnePoleHighPass: {
        const float cutoff = value(0, 5000.0f);
        const int mode = m_kind == static_cast<std::int32_t>(VoiceFxKind::OnePoleLowPass) ? 0 : 1;
        for (auto& pole : m_onePole) {
            pole.setCutoff(cutoff, sr);
            pole.state = 0.0f;
            pole.mode = mode;
        }
        break;
    }
    case VoiceFxKind::Tremolo: {
        const float rate = value(0, 5.0f);
        const float depth = clamp01(value(1, 1.0f));
        for (auto& tremolo : m_tremolo) {
            tremolo.Init(sr);
            tremolo.SetFreq(rate);
            tremolo.SetDepth(depth);
        }
        break;
    }
    default:
        break;
    }
}

float VoiceFxUnit::processChannel(int channel, float x)
{
    const auto c = static_cast<std::size_t>(channel);
    switch (static_cast<VoiceFxKind>(m_kind)) {
    case VoiceFxKind::LowPass:
        m_svf[c].Process(x);
        return m_svf[c].Low();
    case VoiceFxKind::HighPass:
        m_svf[c].Process(x);
        return m_svf[c].High();
    case VoiceFxKind::Echo:
    case VoiceFxKind::EchoAlt:
    case VoiceFxKind::EchoShort:
        return m_echo[c] ? m_echo[c]->process(x) : x;
    case VoiceFxKind::Gain:
        return x * m_gain;
    case VoiceFxKind::Flanger: {
        const float f = m_flanger[c].Process(x);
        return (2.0f * f - x) * m_mix + x * (1.0f - m_mix);
    }
    case VoiceFxKind::Distortion:
        return m_overdrive[c].Process(x);
    case VoiceFxKind::PitchShift:
        return m_pitch[c] ? m_pitch[c]->Process(x) : x;
    case VoiceFxKind::Chorus:
        return m_chorus[c] ? x + m_chorus[c]->process(x) * m_mix : x;
    case VoiceFxKind::Reverb:
        return m_reverb[c] ? m_reverb[c]->process(x) : x;
    case VoiceFxKind::OnePoleLowPass:
    case VoiceFxKind::OnePoleHighPass:
        return m_onePole[c].process(x);
    case VoiceFxKind::Tremolo:
        return m_tremolo[c].Process(x);
    default:
        return x;
    }
}

void VoiceFxUnit::process(float& left, float& right)
{
    left = processChannel(0, left);
    right = processChannel(1, right);
}

// ---- VoiceFxChain ----------------------------------------------------------------------------------

void VoiceFxChain::build(const float* params, std::int32_t count)
{
    units.clear();
    if (!params || count <= 0)
        return;
    const std::int64_t declared = truncate(params[0]);
    if (declared <= 0 || declared > kVoiceFxMaxStages)
        return;
    std::int32_t pos = 1;
    for (std::int64_t stage = 0; stage < declared && pos + 1 < count; ++stage) {
        const auto kind = static_cast<std::int32_t>(truncate(params[pos]));
        const std::int64_t pairs = truncate(params[pos + 1]);
        pos += 2;
        if (pairs < 0 || pos + 2 * pairs > count)
            break;
        auto unit = std::make_unique<VoiceFxUnit>(kind);
        unit->values().reserve(static_cast<std::size_t>(pairs));
        for (std::int64_t i = 0; i < pairs; ++i, pos += 2)
            unit->values().push_back({ static_cast<std::int32_t>(truncate(params[pos])), params[pos + 1] });
        unit->configure(static_cast<float>(sampleRate));
        units.push_back(std::move(unit));
    }
}

// ---- VoiceFxEngine ---------------------------------------------------------------------------------

std::uint64_t VoiceFxEngine::hashParams(const float* params, std::int32_t count)
{
    if (!params || count <= 0)
        return 0;
    std::uint64_t hash = 14695981039346656037ull;
    for (std::int32_t i = 0; i < count; ++i) {
        hash ^= std::bit_cast<std::uint32_t>(params[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

int VoiceFxEngine::process(const std::int16_t* input, std::int16_t* output, std::int32_t frames,
    std::int32_t sampleRate, std::int32_t channels, const float* params, std::int32_t count)
{
    if (!input || !output || frames <= 0 || channels <= 0)
        return -1;
    const std::uint64_t hash = hashParams(params, count);
    const std::size_t total = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);

    std::lock_guard lock(m_mutex);
    auto& chain = m_chains[chainKey(sampleRate, channels)];
    if (chain.sampleRate != sampleRate || chain.channels != channels) {
        chain.sampleRate = sampleRate;
        chain.channels = channels;
        chain.paramsHash = 0;
        chain.units.clear();
    }
    if (chain.paramsHash != hash) {
        chain.paramsHash = hash;
        chain.build(params, count);
    }
    if (chain.units.empty()) {
        if (input != output)
            std::memmove(output, input, total * sizeof(std::int16_t));
        return static_cast<int>(total * 2);
    }
    for (std::int32_t f = 0; f < frames; ++f) {
        const std::size_t base = static_cast<std::size_t>(f) * static_cast<std::size_t>(channels);
        float left = static_cast<float>(input[base]) / 32768.0f;
        float right = channels >= 2 ? static_cast<float>(input[base + 1]) / 32768.0f : left;
        for (auto& unit : chain.units)
            unit->process(left, right);
        output[base] = toS16(left);
        if (channels >= 2)
            output[base + 1] = toS16(right);
        // Channels past the first two are not processed: they pass through.
        if (input != output)
            for (std::int32_t c = 2; c < channels; ++c)
                output[base + static_cast<std::size_t>(c)] = input[base + static_cast<std::size_t>(c)];
    }
    return static_cast<int>(total * 2);
}

void VoiceFxEngine::reset()
{
    std::lock_guard lock(m_mutex);
    for (auto& [key, chain] : m_chains)
        for (auto& unit : chain.units)
            unit->configure(unit->sampleRate());
}

} // namespace kx
