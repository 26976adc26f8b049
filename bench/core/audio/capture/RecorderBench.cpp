// Voice-over recording at full speed from SDL's disk driver: CPU time the recorder's worker spends
// per encoded second of audio (ring reads, AAC encoding, MP4 muxing), against AVAudioEncoder fed
// the same signal directly on the benchmark thread. Aim: the worker at most 1.2 times the direct
// encoder.
//
// The input is 60 s of a stationary signal (tone plus noise), so every slice costs the same to
// encode. At full speed the capture outruns the worker; the ring keeps the last 3 s, which the
// worker encodes in its tail, and the counters report what was dropped.
#include "core/audio/capture/VoiceRecorder.h"

#include "av/AVAudioEncoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kx::core::audio::VoiceRecorder;
using kx::core::audio::VoiceRecordResult;

constexpr int kSeconds = 60;

std::vector<std::int16_t> stationarySignal(int seconds)
{
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds) * 48000 * 2);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-1500, 1500);
    for (std::size_t i = 0; i < pcm.size() / 2; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        const int v = static_cast<int>(6000.0 * std::sin(2.0 * 3.14159265358979 * 220.0 * t)) + noise(rng);
        pcm[2 * i] = static_cast<std::int16_t>(v);
        pcm[2 * i + 1] = static_cast<std::int16_t>(-v);
    }
    return pcm;
}

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Reads the worker thread's CPU clock at every packet it writes; the last reading (during the
// final flush) is the worker's total.
class MeasuredRecorder : public VoiceRecorder {
public:
    std::atomic<double> workerCpu { 0.0 };

protected:
    int writePacket(AVPacket* packet) override
    {
        workerCpu.store(threadCpuSeconds());
        return VoiceRecorder::writePacket(packet);
    }
};

struct Fixture {
    fs::path dir;
    std::vector<std::int16_t> pcm;
    Fixture()
    {
        dir = fs::temp_directory_path() / "kx-bench-recorder";
        fs::create_directories(dir);
        pcm = stationarySignal(kSeconds);
        std::ofstream(dir / "in.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILEIN", (dir / "in.raw").c_str(), 1);
        ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_RecorderWorkerEncode(benchmark::State& state)
{
    Fixture& f = fixture();
    double cpu = 0.0;
    double audioSeconds = 0.0;
    double droppedSeconds = 0.0;
    for (auto _ : state) {
        MeasuredRecorder recorder;
        if (recorder.prepare(f.dir / "voice_bench.m4a") != 0) {
            state.SkipWithError("prepare failed");
            return;
        }
        recorder.start();
        while (recorder.capturedSamples() < f.pcm.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::optional<VoiceRecordResult> result;
        recorder.stop([&result](const VoiceRecordResult& r) { result = r; });
        while (!result)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!result->ok) {
            state.SkipWithError(result->error.c_str());
            return;
        }
        // The worker's clock starts near 0 with the thread; its reading is its whole CPU time.
        cpu += recorder.workerCpu.load();
        audioSeconds += static_cast<double>(result->durationUs) / 1e6;
        droppedSeconds += static_cast<double>(recorder.lastDroppedSamples()) / 96000.0;
    }
    state.counters["audio_s"] = audioSeconds / static_cast<double>(state.iterations());
    state.counters["dropped_s"] = droppedSeconds / static_cast<double>(state.iterations());
    state.counters["cpu_us_per_audio_s"] = cpu / audioSeconds * 1e6;
}
BENCHMARK(BM_RecorderWorkerEncode)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DirectEncoder(benchmark::State& state)
{
    Fixture& f = fixture();
    double cpu = 0.0;
    double audioSeconds = 0.0;
    for (auto _ : state) {
        kx::AVAudioEncoder encoder;
        if (encoder.open() != 0) {
            state.SkipWithError("encoder open failed");
            return;
        }
        std::size_t packets = 0;
        const kx::PacketCallback sink = [&packets](AVPacket*) { ++packets; };
        const double before = threadCpuSeconds();
        constexpr int kChunkFrames = 4800; // the worker's 100 ms chunks
        const std::int64_t frames = state.range(0) * 48000;
        for (std::int64_t at = 0; at < frames; at += kChunkFrames) {
            const int n = static_cast<int>(std::min<std::int64_t>(kChunkFrames, frames - at));
            encoder.encodePcm(at, f.pcm.data() + at * 2, n, sink);
        }
        encoder.flush(sink);
        cpu += threadCpuSeconds() - before;
        audioSeconds += static_cast<double>(frames) / 48000.0;
        benchmark::DoNotOptimize(packets);
    }
    state.counters["audio_s"] = audioSeconds / static_cast<double>(state.iterations());
    state.counters["cpu_us_per_audio_s"] = cpu / audioSeconds * 1e6;
}
// The whole signal, and about as much as one take encodes.
BENCHMARK(BM_DirectEncoder)->Arg(kSeconds)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
