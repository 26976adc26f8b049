// Noise removal throughput on a 60 s 48 kHz stereo source.
//
// DenoiseJob60s: a whole background job with the stand-in network library (decode, network, cache
//   write) against reading the same PCM through the reader alone in 9600-frame chunks; counters job_ms,
//   reader_ms and ratio (job / reader).
// SidecarEncode60s: the .m4a sidecar of a 60 s cache file against the AAC encoder alone on the same
//   PCM (packets dropped); counters sidecar_ms, encoder_ms and ratio.
#include "av/AVAudioEncoder.h"
#include "core/audio/denoise/AudioDenoiseCache.h"
#include "core/audio/denoise/AudioDenoiseJob.h"
#include "core/audio/denoise/DeepFilterDenoiser.h"
#include "core/audio/denoise/DenoiseSidecar.h"
#include "core/audio/denoise/DfLibrary.h"
#include "core/media/MediaSourceReader.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QThreadPool>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
namespace dn = kx::core::audio::denoise;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// 0: 16-bit WAV (decoding is a copy), 1: AAC in M4A.
std::string source60s(int kind)
{
    kx::test::ClipSpec spec;
    spec.video = false;
    spec.audioCodec = kind == 0 ? "pcm_s16le" : "aac";
    spec.container = kind == 0 ? "wav" : "m4a";
    spec.durationSec = 60.0;
    spec.extraArgs = { "-af", "aeval=val(0)*0.5+0.05*(2*random(0)-1):c=same" };
    return kx::test::makeClip(spec).string();
}

void BM_DenoiseJob60s(benchmark::State& state)
{
#ifndef KX_FAKE_DF_PATH
    state.SkipWithError("built without the stand-in library (tests off)");
    return;
#else
    spdlog::set_level(spdlog::level::warn);
    kx::test::TempDir tmp("kx-bench-denoise");
    kx::test::writeFile(tmp / "model.tar.gz", "stand-in");
    qputenv("KX_DFN3_MODEL_PATH", QByteArray((tmp / "model.tar.gz").string().c_str()));
    if (dn::findDfn3ModelTarball().empty() || !dn::useDfLibraryFrom(KX_FAKE_DF_PATH)) {
        state.SkipWithError("no stand-in model or library");
        return;
    }
    const std::string source = source60s(static_cast<int>(state.range(0)));
    state.SetLabel(state.range(0) == 0 ? "wav" : "aac");
    dn::AudioDenoiseCache cache(tmp.path() / "cache");
    double jobMs = 0.0, readerMs = 0.0;
    for (auto _ : state) {
        fs::remove(cache.pathFor(source, 1));
        auto t0 = std::chrono::steady_clock::now();
        {
            dn::AudioDenoiseJob job(source, 1, &cache, {});
            job.start();
            QThreadPool::globalInstance()->waitForDone();
        }
        jobMs += msSince(t0);
        if (!cache.has(source, 1))
            state.SkipWithError("the job did not produce a cache file");

        t0 = std::chrono::steady_clock::now();
        kx::MediaSourceReader reader;
        reader.setAudioOnly(true);
        reader.setAudioOutputFormat(48000, 2);
        reader.open(source);
        kx::AudioPcmS16 chunk;
        for (std::int64_t us = 0;; us += 200000) {
            std::int32_t status = 0;
            if (reader.readAudioPcmAt(us, 9600, chunk, &status) < 0 || status != 0)
                break;
            benchmark::DoNotOptimize(chunk.samples.data());
        }
        readerMs += msSince(t0);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["job_ms"] = jobMs / n;
    state.counters["reader_ms"] = readerMs / n;
    state.counters["ratio"] = jobMs / readerMs;
#endif
}
BENCHMARK(BM_DenoiseJob60s)->ArgName("source")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_SidecarEncode60s(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    kx::test::TempDir tmp("kx-bench-sidecar");
    const int frames = 60 * 48000;
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * 2);
    unsigned seed = 3;
    for (auto& s : pcm) {
        seed = seed * 1103515245u + 12345u;
        s = static_cast<std::int16_t>(static_cast<int>((seed >> 16) % 8001) - 4000);
    }
    kx::test::writeFile(
        tmp / "cache.pcm", std::string(reinterpret_cast<const char*>(pcm.data()), pcm.size() * sizeof(std::int16_t)));
    double sidecarMs = 0.0, encoderMs = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (!dn::writeDenoiseSidecarM4a(tmp / "cache.pcm", tmp / "Denoise" / "a_1_highPassOff_denoised.m4a"))
            state.SkipWithError("sidecar encode failed");
        sidecarMs += msSince(t0);

        t0 = std::chrono::steady_clock::now();
        kx::AVAudioEncoder encoder;
        encoder.open();
        const kx::PacketCallback drop = [](AVPacket*) {};
        for (int f = 0; f < frames; f += 4096)
            encoder.encodePcm(f, pcm.data() + static_cast<std::size_t>(f) * 2, std::min(4096, frames - f), drop);
        encoder.flush(drop);
        encoder.close();
        encoderMs += msSince(t0);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["sidecar_ms"] = sidecarMs / n;
    state.counters["encoder_ms"] = encoderMs / n;
    state.counters["ratio"] = sidecarMs / encoderMs;
}
BENCHMARK(BM_SidecarEncode60s)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
