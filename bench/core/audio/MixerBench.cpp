// Audio mixing cost per 1024-frame stereo buffer at 48 kHz (a 21 333 us device period).
//
// PlainQ12/<layers>: the anchor, a bare Q12 add-and-saturate loop over the same in-memory blocks.
// SampleAudio/<layers>: AudioMixer::sampleAudio over that many full-window layers served from an
//   in-memory reader (composition source, decode lanes, reuse map, gains, Q12 mix, saturation).
// SampleAudioStretch/<layers>: the same at speed 1.5 with time stretch on (one stretcher per path).
// SampleAudioVoiceFx/<layers>: SampleAudio with a catalogue voice effect on every layer (pitch shifts,
//   echoes, flanger, chorus, reverb...), the processors prepared in the mixer's cache beforehand.
// Stretcher: AudioPcmS16::timeStretch alone, 1536 -> 1024 stereo frames; counter rt_factor is the
//   buffer duration divided by the time per call.
#include "core/audio/AudioMixPrimitives.h"
#include "core/audio/AudioMixer.h"
#include "core/audio/AudioTimeStretcher.h"
#include "core/audio/voicefx/VoiceEffectCatalog.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 1024;
constexpr int kRate = 48000;
constexpr int kChannels = 2;

kx::AudioPcmS16 toneBlock(int frames, double hz, std::int64_t firstFrame)
{
    kx::AudioPcmS16 b;
    b.sampleRate = kRate;
    b.channels = kChannels;
    b.samples.resize(static_cast<std::size_t>(frames) * kChannels);
    for (int f = 0; f < frames; ++f) {
        const auto v = static_cast<std::int16_t>(
            std::lround(6000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(firstFrame + f) / kRate)));
        b.samples[static_cast<std::size_t>(f) * 2] = v;
        b.samples[static_cast<std::size_t>(f) * 2 + 1] = v;
    }
    return b;
}

void PlainQ12(benchmark::State& state)
{
    const int layers = static_cast<int>(state.range(0));
    std::vector<kx::AudioPcmS16> blocks;
    for (int i = 0; i < layers; ++i)
        blocks.push_back(toneBlock(kFrames, 220.0 + 30 * i, 0));
    std::vector<std::int32_t> acc(kFrames * kChannels);
    std::vector<std::int16_t> out(kFrames * kChannels);
    const std::int32_t q = 4096 * 3 / 4;
    for (auto _ : state) {
        std::fill(acc.begin(), acc.end(), 0);
        for (const auto& b : blocks)
            for (std::size_t i = 0; i < acc.size(); ++i)
                acc[i] += (q * b.samples[i]) >> 12;
        for (std::size_t i = 0; i < acc.size(); ++i)
            out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(acc[i], -32768, 32767));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(PlainQ12)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);

// Layers of distinct paths over the whole timeline; the reader serves a precomputed tone per path.
// The effects given to the layers of SampleAudioVoiceFx, in layer order (repeated past eight).
constexpr std::int32_t kVoiceEffectIds[] = { 1, 2, 3, 5, 4, 6, 10, 11 };

const kx::VoiceEffectCatalog& voiceEffectCatalog()
{
    static const kx::VoiceEffectCatalog catalog = [] {
        kx::VoiceEffectCatalog loaded;
        loaded.load(std::string(KX_SOURCE_DIR) + "/resources/voice_effects");
        return loaded;
    }();
    return catalog;
}

void runSampleAudio(benchmark::State& state, double speed, bool stretch, bool voiceFx = false)
{
    spdlog::set_level(spdlog::level::warn);
    const int layers = static_cast<int>(state.range(0));
    std::vector<kx::CompositionLayer> timeline;
    std::vector<kx::AudioPcmS16> tones;
    for (int i = 0; i < layers; ++i) {
        kx::CompositionLayer l;
        l.kind = kx::layer_kind::Audio;
        l.uuid = "layer-" + std::to_string(i);
        l.sourcePath = "/mem/" + std::to_string(i) + ".wav";
        l.startUs = 0;
        l.endUs = 3'600'000'000LL;
        l.sourceInUs = 0;
        l.sourceOutUs = static_cast<std::int64_t>(static_cast<double>(l.endUs) * speed);
        l.mSpeed = speed;
        l.volume = 0.5f;
        if (voiceFx)
            l.voiceEffect = kVoiceEffectIds[static_cast<std::size_t>(i) % std::size(kVoiceEffectIds)];
        timeline.push_back(l);
        tones.push_back(toneBlock(4096, 220.0 + 30 * i, 0));
    }
    kx::AudioMixer mixer;
    mixer.setTimeStretchEnabled(stretch);
    for (const auto& l : timeline) {
        if (l.voiceEffect <= 0)
            continue;
        const auto* entry = voiceEffectCatalog().findById(l.voiceEffect);
        if (entry == nullptr) {
            state.SkipWithError("voice effect not in the catalogue");
            return;
        }
        mixer.prepareVoiceFx(l.uuid, l.voiceEffect, kx::VoiceEffectCatalog::paramsFor(*entry), kRate, kChannels, "");
    }
    mixer.setCompositionSource([&timeline](std::int64_t t) {
        kx::CompositionFrame f;
        f.timeUs = t;
        f.layers = timeline;
        return f;
    });
    mixer.setAudioReader([&tones](const std::string& path, std::int64_t, std::int32_t frames, std::int32_t rate,
                             std::int32_t channels, std::int32_t, kx::AudioPcmS16* out) {
        const auto& src = tones[static_cast<std::size_t>(std::stoi(path.substr(5)))];
        out->sampleRate = rate;
        out->channels = channels;
        const std::size_t n = std::min<std::size_t>(src.samples.size(), static_cast<std::size_t>(frames) * channels);
        out->samples.assign(src.samples.begin(), src.samples.begin() + static_cast<std::ptrdiff_t>(n));
        return 0;
    });
    std::vector<std::int16_t> out;
    mixer.sampleAudio(kFrames, &out); // first-use allocations and stretcher set-up
    for (auto _ : state) {
        mixer.sampleAudio(kFrames, &out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["budget_us"] = 21333;
}

void SampleAudio(benchmark::State& state)
{
    runSampleAudio(state, 1.0, false);
}
BENCHMARK(SampleAudio)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);

void SampleAudioStretch(benchmark::State& state)
{
    runSampleAudio(state, 1.5, true);
}
BENCHMARK(SampleAudioStretch)->Arg(8)->Unit(benchmark::kMicrosecond);

void SampleAudioVoiceFx(benchmark::State& state)
{
    runSampleAudio(state, 1.0, false, true);
}
BENCHMARK(SampleAudioVoiceFx)->Arg(8)->Unit(benchmark::kMicrosecond);

void Stretcher(benchmark::State& state)
{
    kx::AudioTimeStretcher stretcher;
    std::int64_t position = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kx::AudioPcmS16 block = toneBlock(1536, 440.0, position);
        position += 1536;
        state.ResumeTiming();
        block.timeStretch(kFrames, stretcher);
        benchmark::DoNotOptimize(block.samples.data());
    }
    state.counters["rt_factor"]
        = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(Stretcher)->Unit(benchmark::kMicrosecond);

} // namespace
