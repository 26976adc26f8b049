// Playback throughput of the preview frame provider over a real media source cache, for 1, 2 and 4
// simultaneous 1080p30 H.264 slots (slot 0 the main track, the others overlay layers), each slot
// playing a file of its own.
//
// A simulated renderer plays as fast as the provider delivers: every round it posts one Play
// request per slot for that slot's playhead, peeks each slot's ring (copying the frame out, as
// the renderer does) and moves a playhead on by one frame when its frame has arrived. Counters:
// fps_per_slot (frames each slot received per wall second), total_fps and realtime_x
// (fps_per_slot / 30: how many times real time every slot sustains).
#include "core/cache/MediaSourceCache.h"
#include "core/preview/PreviewFrameProvider.h"
#include "support/MediaFixtures.h"

#include <benchmark/benchmark.h>

#include <spdlog/spdlog.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFps = 30;
constexpr double kSeconds = 12.0;
constexpr int kFramesPerSlot = 240;

// Four different 1080p30 H.264 files (different test patterns), made once and cached.
const std::vector<std::string>& clips1080p()
{
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> out;
        for (const char* source : { "testsrc2", "testsrc", "smptehdbars", "rgbtestsrc" }) {
            kx::test::ClipSpec spec;
            spec.width = 1920;
            spec.height = 1080;
            spec.fpsNum = kFps;
            spec.durationSec = kSeconds;
            spec.gop = 60;
            spec.audio = false;
            spec.videoSource = source;
            spec.extraArgs = { "-preset", "veryfast", "-sc_threshold", "0" };
            out.push_back(kx::test::makeClip(spec).string());
        }
        return out;
    }();
    return paths;
}

// Presentation time of frame k, rounded up to whole microseconds.
std::int64_t frameTimeUs(int k)
{
    return (static_cast<std::int64_t>(k) * 1000000 + kFps - 1) / kFps;
}

void BM_ProviderPlay1080p(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    const int slots = static_cast<int>(state.range(0));
    const std::vector<std::string>& paths = clips1080p();
    for (auto _ : state) {
        kx::MediaSourceCache cache;
        kx::PreviewFrameProvider provider(&cache, nullptr, 0, 0, 60);
        std::vector<int> frames(slots, 0);
        kx::VideoFrameYuv420 out;
        const auto start = std::chrono::steady_clock::now();
        bool running = true;
        while (running) {
            std::vector<kx::VideoFrameRequest> batch;
            for (int s = 0; s < slots; ++s) {
                kx::VideoFrameRequest r;
                r.slotIdx = static_cast<std::uint64_t>(s);
                r.path = paths[static_cast<std::size_t>(s)];
                r.sourceUs = frameTimeUs(frames[s]);
                r.intent = static_cast<std::int32_t>(kx::PreviewIntent::Play);
                r.priority = s == 0 ? 0 : 1;
                batch.push_back(std::move(r));
            }
            provider.requestFrames(batch);
            bool advanced = false;
            running = false;
            for (int s = 0; s < slots; ++s) {
                if (frames[s] >= kFramesPerSlot)
                    continue;
                const std::int64_t want = frameTimeUs(frames[s]);
                std::int64_t pts = -1;
                if (provider.peekRingFrameFor(
                        static_cast<std::uint64_t>(s), want, &out, nullptr, &pts, paths[static_cast<std::size_t>(s)])
                    && pts >= want - 20000) {
                    ++frames[s];
                    advanced = true;
                }
                running = running || frames[s] < kFramesPerSlot;
            }
            if (!advanced && running)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        provider.shutdown();
        const double perSlot = kFramesPerSlot / seconds;
        state.counters["fps_per_slot"] = perSlot;
        state.counters["total_fps"] = perSlot * slots;
        state.counters["realtime_x"] = perSlot / kFps;
        benchmark::DoNotOptimize(out.y.data());
    }
}

} // namespace

BENCHMARK(BM_ProviderPlay1080p)
    ->ArgName("slots")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
