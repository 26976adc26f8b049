// Parallel export of a 4 s page against the sequential export of the same page: stream layout,
// decoded pictures (PSNR), the audio around the chunk join; cancel at an early frame; the switch
// values that keep the single-threaded path.

#include "export/ExportRunner.h"
#include "export/ExportSegmentBuilder.h"
#include "project/model/Model.h"
#include "project/project/Project.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/ProjectBuilder.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <thread>

namespace kx {
namespace {

using test::kSecond;
namespace fs = std::filesystem;

constexpr int kSeconds = 4;

ExportConfig pageConfig(const test::TempDir& dir, const std::string& name)
{
    test::ClipSpec spec;
    spec.durationSec = kSeconds;
    spec.fpsNum = 30;
    Project project;
    test::ProjectBuilder b(project, 0);
    VideoSlice s = test::makeVideoSlice("m0", 0, kSeconds * kSecond);
    s.mediaInfo.imagePath = test::makeClip(spec).string();
    s.mediaInfo.durationUs = kSeconds * kSecond;
    b.mainSlice(s);
    ExportConfig c;
    c.segments = buildExportSegments(b.page(), {});
    trimSegmentsFront(c.segments, mainTrackLeadOffsetUs(b.page()));
    c.outputPath = (dir.path() / name).string();
    c.width = 320;
    c.height = 180;
    c.fps = 30;
    c.shaderDir = test::shaderSourceDir();
    return c;
}

struct Outcome {
    int finished = 0;
    int code = 1;
    int lastProgress = -1;
};

// Runs the export through a runner (off the GUI thread, whose event loop keeps turning).
Outcome runExport(const ExportConfig& config, const char* parallel, int cancelAtFrame = -1)
{
    if (parallel)
        qputenv("KX_EXPORT_PARALLEL", parallel);
    else
        qunsetenv("KX_EXPORT_PARALLEL");
    Outcome out;
    {
        ExportRunner runner(config);
        QObject context;
        QObject::connect(&runner, &ExportRunner::progress, &context, [&](int frame, int, double) {
            out.lastProgress = frame;
            if (cancelAtFrame >= 0 && frame >= cancelAtFrame)
                runner.requestCancel();
        });
        QObject::connect(&runner, &ExportRunner::finished, &context, [&](bool, int rc, const QString&) {
            ++out.finished;
            out.code = rc;
        });
        runner.start();
        QElapsedTimer timer;
        timer.start();
        while (out.finished == 0 && timer.elapsed() < 200000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    qunsetenv("KX_EXPORT_PARALLEL");
    return out;
}

// "min" PSNR over all frames of the two files' first video streams (inf when identical).
double minPsnr(const std::string& a, const std::string& b)
{
    std::string err;
    test::runProgram({ KX_FFMPEG, "-hide_banner", "-i", a, "-i", b, "-lavfi", "[0:v:0][1:v:0]psnr", "-f", "null", "-" },
        nullptr, &err);
    std::smatch m;
    if (!std::regex_search(err, m, std::regex("min:([0-9.]+|inf)")))
        return -1.0;
    return m[1] == "inf" ? INFINITY : std::stod(m[1]);
}

// RMS level in dB of the first audio stream over [fromSec, toSec).
double rmsDb(const std::string& file, double fromSec, double toSec)
{
    const std::string raw = test::runProgram({ KX_FFMPEG, "-v", "error", "-i", file, "-map", "0:a:0", "-ss",
        std::to_string(fromSec), "-t", std::to_string(toSec - fromSec), "-f", "s16le", "-ac", "1", "-" });
    const auto* s = reinterpret_cast<const std::int16_t*>(raw.data());
    const std::size_t n = raw.size() / 2;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    return n == 0 ? -1000.0 : 10.0 * std::log10(sum / double(n) + 1e-9);
}

class ParallelExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs Xvfb with the xcb platform";
        if (std::thread::hardware_concurrency() < 4)
            GTEST_SKIP() << "needs at least 4 hardware threads for two workers";
        test::pinSoftwareRendererThreads();
    }
    test::TempDir m_dir;
};

TEST_F(ParallelExport, MatchesSequentialExport)
{
    const ExportConfig seq = pageConfig(m_dir, "sequential.mp4");
    const ExportConfig par = pageConfig(m_dir, "parallel.mp4");
    test::LogCapture log;
    const Outcome s = runExport(seq, nullptr);
    ASSERT_EQ(s.code, 0);
    const Outcome p = runExport(par, "On");
    ASSERT_EQ(p.code, 0);
    EXPECT_EQ(p.finished, 1);
    EXPECT_TRUE(log.contains("ParallelExportCoordinator: N=2 workers, 120 frames"));
    EXPECT_TRUE(log.contains("ParallelExportCoordinator: rc=0 frames=120"));
    EXPECT_EQ(p.lastProgress, 120) << "progress counts frames encoded";

    for (const char* entries : { "stream=codec_name,width,height,nb_frames", "stream=color_space,color_range" })
        EXPECT_EQ(test::ffprobe(par.outputPath, "v:0", entries), test::ffprobe(seq.outputPath, "v:0", entries));
    EXPECT_EQ(test::ffprobe(par.outputPath, "v:0", "stream=nb_frames"), "nb_frames=120\n");
    EXPECT_EQ(test::ffprobe(par.outputPath, "a:0", "stream=codec_name,sample_rate,channels"),
        test::ffprobe(seq.outputPath, "a:0", "stream=codec_name,sample_rate,channels"));

    const double psnr = minPsnr(par.outputPath, seq.outputPath);
    EXPECT_GE(psnr, 45.0) << "the worst frame differs from the sequential export";

    // The chunk join sits at 2 s; the audio around it sounds as in the sequential mix.
    for (const auto& [from, to] : { std::pair { 1.9, 2.1 }, std::pair { 1.95, 2.05 }, std::pair { 0.5, 3.5 } })
        EXPECT_NEAR(rmsDb(par.outputPath, from, to), rmsDb(seq.outputPath, from, to), 1.0) << from << ".." << to;
}

TEST_F(ParallelExport, CancelAtFrameTenEndsWithoutOutput)
{
    const ExportConfig c = pageConfig(m_dir, "cancelled.mp4");
    QElapsedTimer timer;
    timer.start();
    const Outcome o = runExport(c, "1", 10);
    EXPECT_EQ(o.code, -100);
    EXPECT_LT(timer.elapsed(), 60000) << "no worker waits out the join time-out";
    EXPECT_FALSE(fs::exists(c.outputPath));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 0);
}

TEST_F(ParallelExport, OtherSwitchValuesKeepSingleThreadedPath)
{
    const ExportConfig c = pageConfig(m_dir, "single.mp4");
    for (const char* value : { "2", "enabled", " 1" }) {
        SCOPED_TRACE(value);
        test::LogCapture log;
        const Outcome o = runExport(c, value, 5);
        EXPECT_EQ(o.code, -100);
        EXPECT_TRUE(log.contains("ParallelExportCoordinator: N=1, single-threaded path"));
    }
}

// A source whose data ends early fails the worker whose chunk reaches past the cut: the run ends
// with that worker's code (not the cancel code), the other worker is stopped, and nothing is left
// at the output path.
TEST_F(ParallelExport, FailingWorkerEndsRunWithItsCode)
{
    test::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.fpsNum = 30;
    spec.durationSec = kSeconds;
    spec.gop = 10;
    spec.extraArgs = { "-movflags", "+faststart" };
    const fs::path whole = test::makeClip(spec);
    struct Case {
        const char* name;
        double keep; // share of the file kept
        const char* failedRange;
    };
    for (const Case& tc : { Case { "second chunk", 0.75, "[60..120)" }, Case { "first chunk", 0.3, "[0..60)" } }) {
        SCOPED_TRACE(tc.name);
        const fs::path cut = m_dir.path() / (std::string("cut-") + tc.failedRange[1] + ".mp4");
        fs::copy_file(whole, cut, fs::copy_options::overwrite_existing);
        fs::resize_file(cut, static_cast<std::uintmax_t>(double(fs::file_size(whole)) * tc.keep));
        ExportConfig c = pageConfig(m_dir, "failing.mp4");
        for (ExportSegment& seg : c.segments)
            if (!seg.sourcePath.empty())
                seg.sourcePath = cut.string();
        test::LogCapture log;
        QElapsedTimer timer;
        timer.start();
        const Outcome o = runExport(c, "yes");
        EXPECT_EQ(o.code, export_result::kRendererFail);
        EXPECT_LT(timer.elapsed(), 60000) << "no worker waits out the join time-out";
        EXPECT_TRUE(log.contains(std::string("ParallelExportCoordinator: worker ") + tc.failedRange + " rc=-120"));
        EXPECT_FALSE(fs::exists(c.outputPath));
    }
}

} // namespace
} // namespace kx
