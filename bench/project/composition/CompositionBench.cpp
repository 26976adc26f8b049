// Cost of turning a page into render layers and of composing one preview frame from them.

#include "project/catalog/SpeedCurves.h"
#include "project/composition/FrameBuilder.h"
#include "project/composition/LayerBuilder.h"
#include "project/composition/TransitionWindows.h"
#include "project/model/PageState.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

namespace {

using namespace kx;

constexpr int kSlices = 500;
constexpr std::int64_t kSliceUs = 2000000;

Keyframe keyAt(std::int64_t timeUs, double alpha, double x, double scale, std::int32_t easing)
{
    Keyframe k;
    k.timeOffsetUs = timeUs;
    k.alpha = alpha;
    k.positionX = x;
    k.scale = scale;
    k.interpolateType = easing;
    k.normalizeInterpolation();
    return k;
}

VideoSlice slice(int i, std::int64_t startUs, std::int64_t lengthUs)
{
    VideoSlice s;
    s.uuid = "slice-" + std::to_string(i);
    s.startTimeUs = startUs;
    s.displayDurationUs = lengthUs;
    s.beginUs = 1000000;
    s.endUs = s.beginUs + lengthUs;
    s.mediaInfo.type = i % 5 == 0 ? media_type::Photo : media_type::Video;
    s.mediaInfo.imagePath = "/media/clip-" + std::to_string(i % 40) + ".mp4";
    s.mediaInfo.durationUs = 600000000;
    s.keyframeContext.keyframeArray = { keyAt(0, 0.0, 0.3, 1.0, 0), keyAt(lengthUs / 3, 1.0, 0.5, 1.2, 101),
        keyAt(2 * lengthUs / 3, 1.0, 0.6, 1.1, 3), keyAt(lengthUs, 0.5, 0.4, 1.0, 10026) };
    if (i % 7 == 0 && s.mediaInfo.type == media_type::Video)
        s.speedPoints = speedCurvePresetPoints(speed_preset::HeroTime);
    if (i % 3 == 0)
        s.mZoomType = 1002;
    return s;
}

// 300 main-track slices with a dissolve at every junction and 200 overlay slices on two tracks,
// every slice with four keyframes; plus 100 text items and 10 music items.
PageState benchPage()
{
    PageState page;
    page.ensureDefaultTracks();
    page.videoTracks.resize(3);
    int n = 0;
    for (int i = 0; i < 300; ++i, ++n) {
        VideoSlice s = slice(n, i * kSliceUs, kSliceUs);
        if (i > 0) {
            s.transition.type = static_cast<TransitionType>(3);
            s.transition.intervalUs = 500000;
        }
        page.videoTracks[0].items.push_back(std::move(s));
    }
    for (int i = 0; n < kSlices; ++i, ++n)
        page.videoTracks[1 + i % 2].items.push_back(slice(n, i * 3 * kSliceUs / 2, kSliceUs));
    for (int i = 0; i < 100; ++i) {
        SubtitleItem t;
        t.uuid = "text-" + std::to_string(i);
        t.startTimeUs = i * 6 * kSliceUs;
        t.endTimeUs = t.startTimeUs + 3 * kSliceUs;
        t.content = "caption";
        page.subtitleTracks[0].items.push_back(std::move(t));
    }
    for (int i = 0; i < 10; ++i) {
        MusicItem m;
        m.uuid = "music-" + std::to_string(i);
        m.startTimeUs = i * 60000000;
        m.sliceDurationUs = 60000000;
        m.path = "/media/song.m4a";
        page.audioTracks[0].items.push_back(std::move(m));
    }
    return page;
}

void BM_BuildAllLayers(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    const PageState page = benchPage();
    for (auto _ : state) {
        auto layers = buildAllLayers(page, {});
        benchmark::DoNotOptimize(layers.data());
    }
}
BENCHMARK(BM_BuildAllLayers)->Unit(benchmark::kMillisecond);

void BM_BuildTransitionWindows(benchmark::State& state)
{
    const PageState page = benchPage();
    for (auto _ : state) {
        auto windows = buildTransitionWindows(page);
        benchmark::DoNotOptimize(windows.data());
    }
}
BENCHMARK(BM_BuildTransitionWindows)->Unit(benchmark::kMicrosecond);

// One preview frame: select the layers under the time, sort them, find the transition and its two
// layers, evaluate keyframes, presets, text animation and zoom.
void BM_ComposeFrame(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    const PageState page = benchPage();
    const auto layers = buildAllLayers(page, {});
    const auto windows = buildTransitionWindows(page);
    std::int64_t t = 0;
    std::size_t composed = 0;
    for (auto _ : state) {
        CompositionFrame frame = composeFrame(layers, windows, t);
        composed += frame.layers.size();
        benchmark::DoNotOptimize(frame.layers.data());
        t = (t + 33333 * 37) % (300 * kSliceUs); // spread over the timeline, through transitions too
    }
    state.counters["layers/frame"] = benchmark::Counter(static_cast<double>(composed) / state.iterations());
}
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMicrosecond);

// Keyframe evaluation of one layer alone.
void BM_EvaluateLayer(benchmark::State& state)
{
    const PageState page = benchPage();
    const auto layers = buildAllLayers(page, {});
    const CompositionLayer& source = layers[10];
    std::int64_t t = source.startUs;
    for (auto _ : state) {
        CompositionLayer l = source;
        evaluateLayerAt(l, t);
        benchmark::DoNotOptimize(l.opacity);
        t = source.startUs + (t - source.startUs + 7919) % (source.endUs - source.startUs);
    }
}
BENCHMARK(BM_EvaluateLayer)->Unit(benchmark::kMicrosecond);

} // namespace
