// Text imports next to their anchors in the same run: an asynchronous import of a 3,000-cue SRT
// file (with the largest event-loop stall seen by a 5 ms probe timer) next to parsing the same
// file alone; a commit of 3,000 on-machine caption segments next to building the layers of the
// resulting page.

#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "editor/CommandStack.h"
#include "project/composition/LayerBuilder.h"
#include "project/project/Project.h"
#include "project/srt/SrtImporter.h"
#include "session/EditorSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

namespace {

using namespace kx;
using kx::test::kSecond;

constexpr int kCues = 3000;

struct TextImportSetup {
    TextImportSetup()
    {
        spdlog::set_level(spdlog::level::warn);
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
        session = std::make_unique<EditorSession>(nullptr);
        Project& project = *session->project();
        if (!test::createOpenProject(project, dir.path()))
            throw std::runtime_error("cannot create the benchmark project");
        test::ProjectBuilder b(project);
        b.main({ static_cast<std::int64_t>(kCues + 10) * kSecond });
        b.apply();
        session->rebuildUuidIndex();
        srtPath = dir.path() / "big.srt";
        std::ofstream out(srtPath, std::ios::binary);
        for (int i = 0; i < kCues; ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "%d\n%02d:%02d:%02d,000 --> %02d:%02d:%02d,500\n", i + 1, (i + 1) / 3600,
                (i + 1) / 60 % 60, (i + 1) % 60, (i + 1) / 3600, (i + 1) / 60 % 60, (i + 1) % 60);
            out << line << "caption line number " << i << "\n\n";
        }
    }

    int argc = 1;
    char arg0[8] = "bench";
    char* argv[2] = { arg0, nullptr };
    std::unique_ptr<QCoreApplication> app;
    test::TempDir dir { "kx-bench-textimport" };
    std::unique_ptr<EditorSession> session;
    std::filesystem::path srtPath;
};

TextImportSetup& setup()
{
    static TextImportSetup s;
    return s;
}

void BM_TextImport_ParseSrtOnly(benchmark::State& state)
{
    TextImportSetup& s = setup();
    for (auto _ : state) {
        std::vector<std::string> warnings;
        benchmark::DoNotOptimize(loadSrtFromFile(s.srtPath.string(), &warnings));
    }
}
BENCHMARK(BM_TextImport_ParseSrtOnly)->Unit(benchmark::kMillisecond);

// Until srtImportJobFinished; the undo between iterations is not timed.
void BM_TextImport_AsyncSrtImport(benchmark::State& state)
{
    TextImportSetup& s = setup();
    double worstStallMs = 0.0;
    for (auto _ : state) {
        bool finished = false;
        auto connection = QObject::connect(s.session.get(), &EditorSession::srtImportJobFinished, s.session.get(),
            [&](const QString&, bool) { finished = true; });
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            worstStallMs = std::max(worstStallMs, sinceTick.nsecsElapsed() / 1e6 - 5.0);
            sinceTick.restart();
        });
        probe.start();
        if (s.session->importSrtFileToTrackAsync(QString::fromStdString(s.srtPath.string()), {}).isEmpty())
            state.SkipWithError("import refused");
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        probe.stop();
        QObject::disconnect(connection);
        state.PauseTiming();
        s.session->undo();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["maxStallMs"] = worstStallMs;
}
BENCHMARK(BM_TextImport_AsyncSrtImport)->Unit(benchmark::kMillisecond);

void BM_TextImport_CaptionCommit(benchmark::State& state)
{
    TextImportSetup& s = setup();
    QList<CaptionSegment> segments;
    for (int i = 0; i < kCues; ++i)
        segments.push_back({ i * kSecond, i * kSecond + 800000, QStringLiteral("caption %1").arg(i), {} });
    for (auto _ : state) {
        if (!s.session->commitAutoCaptionSegments(segments, "m0", "", false, "default"))
            state.SkipWithError("commit refused");
        state.PauseTiming();
        s.session->undo();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextImport_CaptionCommit)->Unit(benchmark::kMillisecond);

void BM_TextImport_BuildLayersWithCaptions(benchmark::State& state)
{
    TextImportSetup& s = setup();
    QList<CaptionSegment> segments;
    for (int i = 0; i < kCues; ++i)
        segments.push_back({ i * kSecond, i * kSecond + 800000, QStringLiteral("caption %1").arg(i), {} });
    s.session->commitAutoCaptionSegments(segments, "m0", "", false, "default");
    const PageState& page = s.session->project()->currentState();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildAllLayers(page, s.session->project()->directory()));
    s.session->undo();
}
BENCHMARK(BM_TextImport_BuildLayersWithCaptions)->Unit(benchmark::kMillisecond);

} // namespace
