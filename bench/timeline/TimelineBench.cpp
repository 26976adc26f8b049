// The timeline's list models and their packing:
//   - packSubLanes next to std::sort of the same N random spans (N = 100, 1,000, 10,000);
//   - a full read of every role of a 1,000-row clip model (an overlay track, so lanes are packed)
//     next to one row diff of the same model (one slice appended and announced, then removed and
//     announced: two diffs per iteration);
//   - the same for a 3,000-row subtitle model.
// Ratios are taken between benchmarks of one run.

#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/SubLanePacking.h"
#include "ui/timeline/models/ClipListModel.h"
#include "ui/timeline/models/SubtitleListModel.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

using namespace kx;
using kx::test::kSecond;

std::vector<SubLaneItem> randomSpans(int n)
{
    std::mt19937_64 rng(45);
    std::vector<SubLaneItem> items;
    items.reserve(static_cast<std::size_t>(n));
    const std::int64_t total = static_cast<std::int64_t>(n) * kSecond;
    for (int i = 0; i < n; ++i) {
        const auto start = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(total));
        const auto length = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(3 * kSecond)) + 1;
        items.push_back({ start, start + length, false, 0, "i" + std::to_string(i), i });
    }
    return items;
}

void BM_PackSubLanes(benchmark::State& state)
{
    const auto items = randomSpans(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(packSubLanes(items));
}
BENCHMARK(BM_PackSubLanes)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SortSpans(benchmark::State& state)
{
    const auto items = randomSpans(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto copy = items;
        std::sort(copy.begin(), copy.end(), [](const SubLaneItem& a, const SubLaneItem& b) {
            return a.start != b.start ? a.start < b.start : a.order < b.order;
        });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_SortSpans)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

struct Setup {
    static constexpr int kClips = 1000;
    static constexpr int kCaptions = 3000;

    Setup()
    {
        spdlog::set_level(spdlog::level::warn);
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
        session = std::make_unique<EditorSession>(nullptr);
        Project& project = *session->project();
        if (!test::createOpenProject(project, dir.path()))
            throw std::runtime_error("cannot create the benchmark project");
        test::ProjectBuilder b(project, 1);
        b.main({ 10 * kSecond });
        for (int i = 0; i < kClips; ++i)
            b.overlay("o" + std::to_string(i), i * kSecond, 2 * kSecond); // pairs overlap: 2 lanes
        for (int i = 0; i < kCaptions; ++i)
            b.text("c" + std::to_string(i), i * 500000, i * 500000 + 800000);
        b.apply();
        session->rebuildUuidIndex();
        clips = std::make_unique<ClipListModel>(session.get(), "ov1");
        captions = std::make_unique<SubtitleListModel>(session.get(), "s1");
    }

    int argc = 1;
    char arg0[8] = "bench";
    char* argv[2] = { arg0, nullptr };
    std::unique_ptr<QCoreApplication> app;
    test::TempDir dir { "kx-bench-timeline" };
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<ClipListModel> clips;
    std::unique_ptr<SubtitleListModel> captions;
};

Setup& setup()
{
    static Setup s;
    return s;
}

void readAll(const QAbstractItemModel& model)
{
    const QList<int> roles = model.roleNames().keys();
    const int rows = model.rowCount();
    for (int r = 0; r < rows; ++r) {
        const QModelIndex i = model.index(r, 0);
        for (int role : roles)
            benchmark::DoNotOptimize(model.data(i, role));
    }
}

void BM_ClipModelFullRead(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state)
        readAll(*s.clips);
    state.counters["rows"] = s.clips->rowCount();
    state.counters["roles"] = static_cast<double>(s.clips->roleNames().size());
}
BENCHMARK(BM_ClipModelFullRead)->Unit(benchmark::kMicrosecond);

void BM_ClipModelTwoRowDiffs(benchmark::State& state)
{
    Setup& s = setup();
    auto& items = s.session->project()->currentState().videoTracks[1].items;
    const QString page = s.session->currentPageId();
    for (auto _ : state) {
        items.push_back(test::makeVideoSlice("extra", 500 * kSecond, kSecond));
        emit s.session->clipInserted(page, static_cast<int>(items.size()) - 1, "ov1");
        items.pop_back();
        emit s.session->clipRemoved(page, static_cast<int>(items.size()), "ov1");
    }
}
BENCHMARK(BM_ClipModelTwoRowDiffs)->Unit(benchmark::kMicrosecond);

void BM_SubtitleModelFullRead(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state)
        readAll(*s.captions);
    state.counters["rows"] = s.captions->rowCount();
}
BENCHMARK(BM_SubtitleModelFullRead)->Unit(benchmark::kMicrosecond);

void BM_SubtitleModelTwoRowDiffs(benchmark::State& state)
{
    Setup& s = setup();
    auto& items = s.session->project()->currentState().subtitleTracks[0].items;
    const QString page = s.session->currentPageId();
    for (auto _ : state) {
        items.push_back(test::makeTextItem("extra", 5000 * kSecond, 5001 * kSecond));
        emit s.session->subtitleInserted(page, static_cast<int>(items.size()) - 1, "s1");
        items.pop_back();
        emit s.session->subtitleRemoved(page, static_cast<int>(items.size()), "s1");
    }
}
BENCHMARK(BM_SubtitleModelTwoRowDiffs)->Unit(benchmark::kMicrosecond);

} // namespace
