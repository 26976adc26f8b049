// One thumbnail of a 1080p H.264 clip: the extractor's paths (each followed by a PNG encode, as
// a thumbnailer writes a file) against ffmpegthumbnailer at 256 pixels on the same file, run as a
// process the way a user would run it. Compare the wall times (ratio = extractor / thumbnailer).
#include "core/thumbnails/ThumbnailExtractor.h"

#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QImage>
#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

const std::filesystem::path& clip1080p()
{
    static const std::filesystem::path clip = [] {
        kx::test::ClipSpec spec;
        spec.width = 1920;
        spec.height = 1080;
        spec.durationSec = 10.0;
        spec.fpsNum = 25;
        return kx::test::makeClip(spec);
    }();
    return clip;
}

void encodePng(const QImage& image)
{
    if (image.isNull()) {
        throw std::runtime_error("no thumbnail");
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    benchmark::DoNotOptimize(bytes.data());
}

void BM_ExtractorCell256(benchmark::State& state)
{
    const QString path = QString::fromStdString(clip1080p().string());
    for (auto _ : state) {
        encodePng(kx::ThumbnailExtractor::extractImage(path, 256, 256));
    }
}
BENCHMARK(BM_ExtractorCell256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractorFirstFrameFit256(benchmark::State& state)
{
    const QString path = QString::fromStdString(clip1080p().string());
    for (auto _ : state) {
        encodePng(kx::ThumbnailExtractor::extractVideoFirstFrameImageFit(path, 256, 256));
    }
}
BENCHMARK(BM_ExtractorFirstFrameFit256)->Unit(benchmark::kMillisecond)->UseRealTime();

// One first-frame thumbnail at 320 pixels and nothing else, for timing the whole process against
// `ffmpegthumbnailer -i <clip> -o out.png -s 320 -t 0` (run with --benchmark_filter=Once): the
// process pays every one-time cost (decoder set-up, adapter routing) a thumbnailer would.
void BM_ExtractorFirstFrameFit320Once(benchmark::State& state)
{
    const QString path = QString::fromStdString(clip1080p().string());
    for (auto _ : state) {
        encodePng(kx::ThumbnailExtractor::extractVideoFirstFrameImageFit(path, 320, 320));
    }
}
BENCHMARK(BM_ExtractorFirstFrameFit320Once)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void runThumbnailer(benchmark::State& state, const std::vector<std::string>& extra)
{
    kx::test::TempDir dir("kx-bench-thumb");
    const std::string out = (dir / "thumb.png").string();
    std::vector<std::string> argv { "ffmpegthumbnailer", "-i", clip1080p().string(), "-o", out, "-s", "256" };
    argv.insert(argv.end(), extra.begin(), extra.end());
    for (auto _ : state) {
        int rc = 0;
        kx::test::runProgram(argv, &rc);
        if (rc != 0) {
            state.SkipWithError("ffmpegthumbnailer failed");
            break;
        }
    }
}

// Default seek (10 % into the clip).
void BM_Ffmpegthumbnailer256(benchmark::State& state)
{
    runThumbnailer(state, {});
}
BENCHMARK(BM_Ffmpegthumbnailer256)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first frame, like the extractor.
void BM_Ffmpegthumbnailer256FirstFrame(benchmark::State& state)
{
    runThumbnailer(state, { "-t", "0" });
}
BENCHMARK(BM_Ffmpegthumbnailer256FirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
