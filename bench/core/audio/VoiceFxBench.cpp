// Voice effects as real-time factors: every effect of the shipped catalogue processes 10 s of one
// 48 kHz stereo stream in 1024-frame blocks (the mixer's buffer); counter rtf = audio time / wall time.
#include "core/audio/voicefx/VoiceEffectCatalog.h"
#include "core/audio/voicefx/VoiceFxProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 1024;
constexpr int kSeconds = 10;

const kx::VoiceEffectCatalog& catalog()
{
    static const kx::VoiceEffectCatalog c = [] {
        kx::VoiceEffectCatalog loaded;
        loaded.load(std::string(KX_SOURCE_DIR) + "/resources/voice_effects");
        return loaded;
    }();
    return c;
}

void BM_VoiceEffect(benchmark::State& state)
{
    const auto* entry = catalog().findById(static_cast<std::int32_t>(state.range(0)));
    if (!entry) {
        state.SkipWithError("effect not in the catalogue");
        return;
    }
    state.SetLabel(entry->name);
    std::vector<std::int16_t> input(static_cast<std::size_t>(kRate * kSeconds * 2));
    unsigned seed = 7;
    for (auto& s : input) {
        seed = seed * 1103515245u + 12345u;
        s = static_cast<std::int16_t>(static_cast<int>((seed >> 16) % 16001) - 8000);
    }
    std::vector<std::int16_t> block(kBlock * 2);
    double wall = 0.0;
    for (auto _ : state) {
        kx::VoiceFxProcessor processor(entry->itemId, kx::VoiceEffectCatalog::paramsFor(*entry), kRate, 2);
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t off = 0; off + block.size() <= input.size(); off += block.size()) {
            std::copy(input.begin() + static_cast<std::ptrdiff_t>(off),
                input.begin() + static_cast<std::ptrdiff_t>(off + block.size()), block.begin());
            processor.process(block.data(), kBlock, kRate, 2);
            benchmark::DoNotOptimize(block.data());
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["rtf"] = static_cast<double>(kSeconds) * static_cast<double>(state.iterations()) / wall;
}

BENCHMARK(BM_VoiceEffect)
    ->ArgName("item")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(5)
    ->Arg(4)
    ->Arg(6)
    ->Arg(10)
    ->Arg(11)
    ->Arg(14)
    ->Arg(7)
    ->Arg(8)
    ->Arg(9)
    ->Arg(12)
    ->Arg(13)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
