// Writing and reading a step document of 1,000 video slices and 1,000 text items, next to the JSON
// library's own dump and parse of the same document.
#include "project/storage/PageStateJson.h"
#include "project/storage/ProjectFileManager.h"
#include "project/storage/ProjectSaveJob.h"
#include "utils/json/ProjectPaths.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <chrono>

namespace {

using Json = nlohmann::json;

const std::string kBase = "/home/user/KX/Projects/1700000000000";

kx::PageState makePage(int slices, int texts)
{
    kx::PageState page;
    page.renderRatioWidth = 1920;
    page.renderRatioHeight = 1080;
    kx::VideoTrack main;
    main.uuid = "main";
    for (int i = 0; i < slices; ++i) {
        kx::VideoSlice s;
        s.uuid = "slice-" + std::to_string(i);
        s.startTimeUs = 2000000LL * i;
        s.displayDurationUs = 2000000;
        s.endUs = 2000000;
        s.durationUsWithSpeed = 2000000;
        s.mediaInfo.type = 1000;
        s.mediaInfo.imagePath = kBase + "/Asset/" + std::to_string(i) + ".mp4";
        s.mediaInfo.imageWidth = 1920;
        s.mediaInfo.imageHeight = 1080;
        s.mediaInfo.durationUs = 10000000;
        s.mediaInfo.fps = 30.0;
        s.mediaInfo.hasAudio = true;
        s.transition.type = static_cast<kx::TransitionType>(5);
        s.transition.intervalUs = 500000;
        s.transform.scale = 1.2;
        kx::Keyframe k;
        k.timeOffsetUs = 1000000;
        k.scale = 1.5;
        s.keyframeContext.keyframeArray = { kx::Keyframe {}, k };
        main.items.push_back(std::move(s));
    }
    page.videoTracks = { main };
    kx::SubtitleTrack text;
    text.uuid = "text";
    for (int i = 0; i < texts; ++i) {
        kx::SubtitleItem t;
        t.uuid = "text-" + std::to_string(i);
        t.startTimeUs = 2000000LL * i;
        t.endTimeUs = t.startTimeUs + 1500000;
        t.content = "Caption number " + std::to_string(i) + " with some words";
        t.fontFamily = "Noto Sans";
        t.autoCaptionGenerated = true;
        t.wordTimings = { { "Caption", t.startTimeUs, t.startTimeUs + 400000, 0 },
            { "number", t.startTimeUs + 400000, t.startTimeUs + 800000, 0 } };
        text.items.push_back(std::move(t));
    }
    page.subtitleTracks = { text };
    page.ensureDefaultTracks();
    return page;
}

struct Fixture {
    kx::PageState page = makePage(1000, 1000);
    Json doc;
    std::string text;
    Fixture()
    {
        spdlog::set_level(spdlog::level::warn);
        kx::ScopedPathBaseDir base(kBase);
        kx::to_json(doc, page);
        text = doc.dump(2, ' ', false);
    }
};

const Fixture& fixture()
{
    static const Fixture f;
    return f;
}

// Page -> step text (what a save writes), with project-relative paths.
void BM_WriteStep(benchmark::State& state)
{
    const Fixture& f = fixture();
    kx::ScopedPathBaseDir base(kBase);
    for (auto _ : state) {
        std::string text = kx::serializeStepText(f.page);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

// Step text -> page (what an open reads).
void BM_ReadStep(benchmark::State& state)
{
    const Fixture& f = fixture();
    kx::ScopedPathBaseDir base(kBase);
    for (auto _ : state) {
        kx::PageState page;
        kx::from_json(Json::parse(f.text), page);
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

// The JSON library alone on the same document.
void BM_NlohmannDump(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        std::string text = f.doc.dump(2, ' ', false);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

void BM_NlohmannParse(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        Json doc = Json::parse(f.text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A save and an open of the step text (what the project does) against the JSON library's own
// dump and parse of the same document, in turn in each iteration so that the ratio holds while the
// machine's speed drifts. The save works on the page copy a save job owns (made by the snapshot,
// timed apart below), as the save path does.
void BM_SaveOpenVsDumpParse(benchmark::State& state)
{
    const Fixture& f = fixture();
    kx::ScopedPathBaseDir base(kBase);
    double ours = 0.0;
    double library = 0.0;
    for (auto _ : state) {
        kx::PageState snapshot = f.page;
        auto start = std::chrono::steady_clock::now();
        std::string text = kx::serializeStepText(std::move(snapshot));
        kx::PageState page;
        kx::from_json(Json::parse(text), page);
        ours += secondsSince(start);
        benchmark::DoNotOptimize(page);

        start = std::chrono::steady_clock::now();
        std::string dumped = f.doc.dump(2, ' ', false);
        Json parsed = Json::parse(dumped);
        library += secondsSince(start);
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["save_open_ms"] = ours * 1000.0 / static_cast<double>(state.iterations());
    state.counters["dump_parse_ms"] = library * 1000.0 / static_cast<double>(state.iterations());
    state.counters["ratio"] = library > 0 ? ours / library : 0.0;
}

// The auto-save's part on the thread that owns the project: the save job snapshot (one page copy
// and the document records).
void BM_AutoSaveSnapshot(benchmark::State& state)
{
    const Fixture& f = fixture();
    kx::ProjectFileManager files;
    files.projectDir = kBase;
    files.pageId = "page";
    for (auto _ : state) {
        kx::ProjectSaveJob job = files.buildSaveJob(f.page, false);
        benchmark::DoNotOptimize(job);
    }
}

BENCHMARK(BM_SaveOpenVsDumpParse)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoSaveSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

} // namespace
