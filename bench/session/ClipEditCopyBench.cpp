// Gap collapse and cross-project paste, each next to its anchor in the same run:
// - closing the gaps of 3,000 cut windows (3,001 music pieces) on the large page, next to
//   building every layer of that page;
// - pasting a slice whose 100 MB asset must be migrated into another project, next to a plain
//   copy of that file.
//
// Page: 1,000 main-track slices of 2 s, 300 overlays, 600 music items, 3,000 captions, plus the
// 3,001 pieces on a second audio track.

#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "editor/CommandStack.h"
#include "project/composition/LayerBuilder.h"
#include "project/project/Project.h"
#include "project/storage/ProjectFolders.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/PinManager.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

using namespace kx;
using kx::test::kSecond;
namespace fs = std::filesystem;

constexpr int kMainSlices = 1000;
constexpr int kOverlays = 300;
constexpr int kMusic = 600;
constexpr int kCaptions = 3000;
constexpr int kWindows = 3000;
constexpr std::int64_t kSliceUs = 2 * kSecond;
constexpr std::int64_t kPieceUs = 500000;
constexpr std::int64_t kWindowUs = 200000;

struct QtApp {
    QtApp()
    {
        spdlog::set_level(spdlog::level::warn);
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
    }
    int argc = 1;
    char arg0[8] = "bench";
    char* argv[2] = { arg0, nullptr };
    std::unique_ptr<QCoreApplication> app;
};

struct CollapseSetup {
    CollapseSetup()
    {
        session = std::make_unique<EditorSession>(nullptr);
        Project& project = *session->project();
        if (!test::createOpenProject(project, dir.path()))
            throw std::runtime_error("cannot create the benchmark project");
        test::ProjectBuilder b(project, 3);
        b.main(std::vector<std::int64_t>(kMainSlices, kSliceUs));
        const std::int64_t total = kMainSlices * kSliceUs;
        for (int i = 0; i < kOverlays; ++i)
            b.page().videoTracks[static_cast<std::size_t>(1 + i % 3)].items.push_back(
                test::makePhotoSlice("ov" + std::to_string(i), i * (total / kOverlays) + 300000, 3 * kSecond));
        for (int i = 0; i < kMusic; ++i)
            b.music("mu" + std::to_string(i), i * (total / kMusic) + 100000, kSecond);
        for (int i = 0; i < kCaptions; ++i) {
            const std::int64_t start = i * (total / kCaptions);
            b.text("c" + std::to_string(i), start, start + 600000);
        }
        // The survivors of 3,000 windows cut out of one long item.
        AudioTrack cut;
        cut.uuid = "cut";
        for (int i = 0; i <= kWindows; ++i) {
            const std::string uuid = "piece" + std::to_string(i);
            cut.items.push_back(test::makeMusicItem(uuid, i * (kPieceUs + kWindowUs), kPieceUs));
            pieces.push_back(uuid);
        }
        b.page().audioTracks.push_back(cut);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        PinManager::rebuildAllPins(project.currentState());
    }

    QtApp qt;
    test::TempDir dir { "kx-bench-collapse" };
    std::unique_ptr<EditorSession> session;
    std::vector<std::string> pieces;
};

CollapseSetup& collapseSetup()
{
    static CollapseSetup s;
    return s;
}

void BM_Collapse_BuildAllLayers(benchmark::State& state)
{
    CollapseSetup& s = collapseSetup();
    const PageState& page = s.session->project()->currentState();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildAllLayers(page, s.session->project()->directory()));
}
BENCHMARK(BM_Collapse_BuildAllLayers)->Unit(benchmark::kMillisecond);

// The undo between iterations is not timed.
void BM_Collapse_3000Windows(benchmark::State& state)
{
    CollapseSetup& s = collapseSetup();
    ClipEditController& edit = *s.session->clipEditController();
    for (auto _ : state) {
        if (!edit.collapsePieces(s.pieces, true))
            state.SkipWithError("collapse refused");
        state.PauseTiming();
        s.session->commandStack()->undo();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Collapse_3000Windows)->Unit(benchmark::kMillisecond);

constexpr std::size_t kAssetBytes = 100u * 1024u * 1024u;

struct PasteSetup {
    PasteSetup()
    {
        session = std::make_unique<EditorSession>(nullptr);
        Project& project = *session->project();
        if (!test::createOpenProject(project, dirA.path()))
            throw std::runtime_error("cannot create project A");
        // 100 MB of random bytes in A's Asset folder, named as an imported asset would be.
        const fs::path raw = dirA.path() / "asset.bin";
        {
            std::ofstream out(raw, std::ios::binary);
            std::mt19937_64 rng(7);
            std::vector<std::uint64_t> block(1 << 16);
            for (std::size_t written = 0; written < kAssetBytes; written += block.size() * 8) {
                for (auto& v : block)
                    v = rng();
                out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
            }
        }
        asset = importAssetIntoProject(project.directory(), raw);
        fs::remove(raw);
        test::ProjectBuilder a(project);
        a.main({ 4 * kSecond });
        VideoSlice s = test::makeVideoSlice("big", 0, kSecond);
        s.mediaInfo.imagePath = asset;
        a.page().videoTracks[1].items.push_back(s);
        a.apply();
        session->rebuildUuidIndex();
        if (!session->clipEditController()->copyClip("big"))
            throw std::runtime_error("copy refused");

        session->closeProject();
        if (!test::createOpenProject(project, dirB.path()))
            throw std::runtime_error("cannot create project B");
        test::ProjectBuilder b(project);
        b.main({ 4 * kSecond });
        b.apply();
        session->rebuildUuidIndex();
        session->setPlayheadUs(kSecond);
        destAsset = projectAssetDir(project.directory()) / fs::path(asset).filename();
    }

    QtApp qt;
    test::TempDir dirA { "kx-bench-paste-a" };
    test::TempDir dirB { "kx-bench-paste-b" };
    std::unique_ptr<EditorSession> session;
    std::string asset;
    fs::path destAsset;
};

PasteSetup& pasteSetup()
{
    static PasteSetup s;
    return s;
}

void BM_Paste_PlainCopy100MB(benchmark::State& state)
{
    PasteSetup& s = pasteSetup();
    const fs::path dest = s.dirB.path() / "plain-copy.bin";
    for (auto _ : state) {
        fs::copy_file(s.asset, dest, fs::copy_options::overwrite_existing);
        state.PauseTiming();
        fs::remove(dest);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Paste_PlainCopy100MB)->Unit(benchmark::kMillisecond);

// Each paste migrates the asset anew: its copy in B and the paste are removed between iterations.
void BM_Paste_SliceWith100MBAssetIntoOtherProject(benchmark::State& state)
{
    PasteSetup& s = pasteSetup();
    ClipEditController& edit = *s.session->clipEditController();
    for (auto _ : state) {
        if (!edit.pasteClipAtPlayhead())
            state.SkipWithError("paste refused");
        state.PauseTiming();
        if (!fs::exists(s.destAsset))
            state.SkipWithError("asset not migrated");
        s.session->commandStack()->undo();
        fs::remove(s.destAsset);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Paste_SliceWith100MBAssetIntoOtherProject)->Unit(benchmark::kMillisecond);

} // namespace
