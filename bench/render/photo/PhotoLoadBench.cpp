// Photo loading against the decoders it wraps, on the same files in the same run: a 4000x3000 JPEG
// to premultiplied RGBA plus YUV 4:2:0 against the image reader's own decode, and a HEIC file
// against the HEIF decoder alone.

#include "core/heif/HeifPhotoDecoder.h"
#include "core/media/VideoFrameYuv420.h"
#include "render/photo/PhotoYuvLoader.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <stdexcept>

namespace {

void ensureApp()
{
    static int argc = 1;
    static char name[] = "kx_bench_render_photo";
    static char* argv[] = { name, nullptr };
    if (QCoreApplication::instance() == nullptr) {
        static QCoreApplication app(argc, argv);
    }
    spdlog::set_level(spdlog::level::warn);
}

const std::string& jpegPath()
{
    static const std::string path = kx::test::makeImage(4000, 3000, "jpg").string();
    return path;
}

const std::string& heicPath()
{
    static kx::test::TempDir dir("kx-bench-heic");
    static const std::string path = [] {
        const auto png = dir / "src.png";
        const auto heic = dir / "photo.heic";
        int rc = 0;
        kx::test::runProgram({ KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1280", "-frames:v",
                                 "1", png.string() },
            &rc);
        kx::test::runProgram({ "heif-enc", "-q", "90", png.string(), "-o", heic.string() }, &rc);
        if (rc != 0) {
            throw std::runtime_error("heif-enc failed");
        }
        return heic.string();
    }();
    return path;
}

void BM_ImageReaderJpeg(benchmark::State& state)
{
    ensureApp();
    const QString path = QString::fromStdString(jpegPath());
    for (auto _ : state) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        QImage image = reader.read();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ImageReaderJpeg)->Unit(benchmark::kMillisecond);

void BM_LoadJpegToRgbaPremulAndYuv(benchmark::State& state)
{
    ensureApp();
    for (auto _ : state) {
        kx::RgbaPremulImage image;
        kx::VideoFrameYuv420 frame;
        if (!kx::loadPhotoToRgbaPremul(jpegPath(), &image, 0) || !kx::convertRgbaPremulToYuv420(image, &frame)) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(frame.y.data());
    }
}
BENCHMARK(BM_LoadJpegToRgbaPremulAndYuv)->Unit(benchmark::kMillisecond);

void BM_HeifDecoderAlone(benchmark::State& state)
{
    ensureApp();
    for (auto _ : state) {
        kx::DecodedPhoto photo;
        if (!kx::decodeHeifImage(heicPath(), &photo)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(photo.pixels.data());
    }
}
BENCHMARK(BM_HeifDecoderAlone)->Unit(benchmark::kMillisecond);

void BM_LoadHeicToRgbaPremul(benchmark::State& state)
{
    ensureApp();
    for (auto _ : state) {
        kx::RgbaPremulImage image;
        if (!kx::loadPhotoToRgbaPremul(heicPath(), &image, 0)) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_LoadHeicToRgbaPremul)->Unit(benchmark::kMillisecond);

} // namespace
