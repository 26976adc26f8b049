// CPU cost of composing one 20-layer frame through a backend that draws nothing, against building
// the same page's frame with the project's frame builder; and the cost of decoding and caching a
// matte frame against the image reader alone.

#include "core/media/VideoFrameYuv420.h"
#include "project/catalog/MatteCatalog.h"
#include "project/composition/FrameBuilder.h"
#include "project/model/PageState.h"
#include "render/compositor/Compositor.h"
#include "render/compositor/MatteFrameCache.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <fstream>

namespace {

using namespace kx;

constexpr std::int64_t kLengthUs = 10000000;

// A backend that only counts its calls: the cost measured is the compositor's own.
struct CountingBackend {
    std::uint64_t calls = 0;
    int canvasWidth() const { return 1920; }
    int canvasHeight() const { return 1080; }
    int hit()
    {
        ++calls;
        return 0;
    }
    void setCanvasBackground(const CanvasBackground&) { ++calls; }
    void setOpacity(float) { ++calls; }
    void setSrcRect(float, float, float, float) { ++calls; }
    void setCropAngle(float) { ++calls; }
    void setQuadRect(double, double, double, double) { ++calls; }
    int renderClear() { return hit(); }
    int renderPlateToCanvas(const PlateSlot&, int) { return hit(); }
    int renderDualClipFromPlates(const PlateSlot&, const PlateSlot&, const DualClipPlateParams&) { return hit(); }
    int renderFrameBlurred(const VideoFrameYuv420&, int, OverlayPlacement, int, double, double, double)
    {
        return hit();
    }
    int renderFrameMasked(const VideoFrameYuv420&, int, OverlayPlacement, const MaskModel&, bool) { return hit(); }
    int renderFrameMaskedFiltered(const VideoFrameYuv420&, int, OverlayPlacement, const MaskModel&, std::int64_t, float,
        const FilterAdjustBlock&, const FilterHslBlock&, const std::string&, bool)
    {
        return hit();
    }
    int renderFrameFilteredBlurred(const VideoFrameYuv420&, int, OverlayPlacement, std::int64_t, float,
        const FilterAdjustBlock&, const FilterHslBlock&, int, double, double, double, const std::string&)
    {
        return hit();
    }
    int renderFrameOverlayBlurred(
        const VideoFrameYuv420&, int, int, int, int, int, OverlayPlacement, int, double, double, double)
    {
        return hit();
    }
    int renderFrameOverlayChromaKey(
        const VideoFrameYuv420&, int, int, int, int, int, OverlayPlacement, const ChromaKeyParams&)
    {
        return hit();
    }
    int renderFrameOverlayFilteredBlurred(const VideoFrameYuv420&, int, int, int, int, int, OverlayPlacement,
        std::int64_t, float, const FilterAdjustBlock&, const FilterHslBlock&, int, double, double, double,
        const std::string&)
    {
        return hit();
    }
    int renderFrameOverlayMasked(
        const VideoFrameYuv420&, int, int, int, int, int, OverlayPlacement, const MaskModel&, bool)
    {
        return hit();
    }
    int renderFrameOverlayMaskedChromaKey(
        const VideoFrameYuv420&, int, int, int, int, int, OverlayPlacement, const MaskModel&, const ChromaKeyParams&)
    {
        return hit();
    }
    int renderFrameOverlayMaskedFiltered(const VideoFrameYuv420&, int, int, int, int, int, OverlayPlacement,
        const MaskModel&, std::int64_t, float, const FilterAdjustBlock&, const FilterHslBlock&, const std::string&,
        bool)
    {
        return hit();
    }
    int renderImageOverlay(const std::uint8_t*, int, int, int, int, int, int, OverlayPlacement) { return hit(); }
    int renderImageOverlayBlurred(
        const std::uint8_t*, int, int, int, int, int, int, OverlayPlacement, int, double, double, double)
    {
        return hit();
    }
    int renderImageOverlayChromaKey(
        const std::uint8_t*, int, int, int, int, int, int, OverlayPlacement, const ChromaKeyParams&)
    {
        return hit();
    }
    int renderImageOverlayFilteredBlurred(const std::uint8_t*, int, int, int, int, int, int, OverlayPlacement,
        std::int64_t, float, const FilterAdjustBlock&, const FilterHslBlock&, int, double, double, double,
        const std::string&)
    {
        return hit();
    }
    int renderImageOverlayMasked(
        const std::uint8_t*, int, int, int, int, int, int, OverlayPlacement, const MaskModel&, const MaskModel&, bool)
    {
        return hit();
    }
    int renderImageOverlayMaskedChromaKey(
        const std::uint8_t*, int, int, int, int, int, int, OverlayPlacement, const MaskModel&, const ChromaKeyParams&)
    {
        return hit();
    }
    int renderImageOverlayMaskedFiltered(const std::uint8_t*, int, int, int, int, int, int, OverlayPlacement,
        const MaskModel&, std::int64_t, float, const FilterAdjustBlock&, const FilterHslBlock&, const std::string&,
        bool)
    {
        return hit();
    }
    int renderDualClip(const VideoFrameYuv420&, const VideoFrameYuv420&, int, OverlayPlacement, OverlayPlacement, float,
        float, float, float, int)
    {
        return hit();
    }
    int renderDualClipSlide(const VideoFrameYuv420&, const VideoFrameYuv420&, int, OverlayPlacement, OverlayPlacement,
        float, float, float, bool)
    {
        return hit();
    }
    int renderDualClipDissolve(
        const VideoFrameYuv420&, const VideoFrameYuv420&, int, OverlayPlacement, OverlayPlacement, int, float)
    {
        return hit();
    }
    int renderDualClipCircle(
        const VideoFrameYuv420&, const VideoFrameYuv420&, int, OverlayPlacement, OverlayPlacement, int, float)
    {
        return hit();
    }
    int renderDualClipZoom(
        const VideoFrameYuv420&, const VideoFrameYuv420&, int, OverlayPlacement, OverlayPlacement, int, float)
    {
        return hit();
    }
    int renderDualClipRotate(
        const VideoFrameYuv420&, const VideoFrameYuv420&, int, OverlayPlacement, OverlayPlacement, int, float)
    {
        return hit();
    }
    int renderDualClipShake(
        const VideoFrameYuv420&, const VideoFrameYuv420&, int, OverlayPlacement, OverlayPlacement, int, float)
    {
        return hit();
    }
    int renderDualClipBlur(
        const VideoFrameYuv420&, const VideoFrameYuv420&, int, OverlayPlacement, OverlayPlacement, float)
    {
        return hit();
    }
    int renderDualClipPixelate(
        const VideoFrameYuv420&, const VideoFrameYuv420&, int, OverlayPlacement, OverlayPlacement, float)
    {
        return hit();
    }
    int renderDualClipOverlay(const VideoFrameYuv420&, int, OverlayPlacement, int, float) { return hit(); }
    int compositeMosaic(int, int, int, int, int, double, float, const std::string&) { return hit(); }
    int compositeMagnifier(int, int, int, int, const MagnifierModel&, float, OverlayPlacement) { return hit(); }
};

// One main-track slice, 15 overlay slices on tracks of their own and 4 texts, all covering the
// composed time: 20 layers.
PageState twentyLayerPage()
{
    PageState page;
    page.ensureDefaultTracks();
    page.videoTracks.resize(16);
    for (int i = 0; i < 16; ++i) {
        VideoSlice s;
        s.uuid = "slice-" + std::to_string(i);
        s.startTimeUs = 0;
        s.displayDurationUs = kLengthUs;
        s.beginUs = 0;
        s.endUs = kLengthUs;
        s.mediaInfo.type = i % 3 == 2 ? media_type::Photo : media_type::Video;
        s.mediaInfo.imagePath = "/media/clip-" + std::to_string(i) + ".mp4";
        s.mediaInfo.durationUs = 600000000;
        page.videoTracks[static_cast<std::size_t>(i)].items.push_back(std::move(s));
    }
    for (int i = 0; i < 4; ++i) {
        SubtitleItem t;
        t.uuid = "text-" + std::to_string(i);
        t.startTimeUs = 0;
        t.endTimeUs = kLengthUs;
        t.content = "caption";
        page.subtitleTracks[0].items.push_back(std::move(t));
    }
    return page;
}

VideoFrameYuv420 smallFrame()
{
    VideoFrameYuv420 f;
    f.width = 16;
    f.height = 16;
    f.strideY = 16;
    f.strideU = f.strideV = 8;
    f.y.assign(256, 100);
    f.u.assign(64, 128);
    f.v.assign(64, 128);
    return f;
}

void BM_BuildFrameAtTwentyLayers(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    const PageState page = twentyLayerPage();
    std::size_t layers = 0;
    for (auto _ : state) {
        CompositionFrame frame = buildFrameAt(page, kLengthUs / 2);
        layers = frame.layers.size();
        benchmark::DoNotOptimize(frame.layers.data());
    }
    state.counters["layers"] = static_cast<double>(layers);
}
BENCHMARK(BM_BuildFrameAtTwentyLayers)->Unit(benchmark::kMicrosecond);

// Base video in a plate transition, 10 picture-in-picture videos, 5 photos and 4 texts with a mix
// of plates, masks, filters, keys and borders.
void BM_ComposeTwentyLayers(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    registerTransitionShaders();
    const VideoFrameYuv420 frame = smallFrame();
    const std::vector<std::uint8_t> pixels(16 * 16 * 4, 200);
    PlateSlot plateA { 1, 1, 1920, 1080, true, 0 };
    PlateSlot plateB { 2, 2, 1920, 1080, true, 0 };
    PlateSlot plate { 3, 3, 1920, 1080, true, 0 };
    LayerStack stack;
    RenderLayerItem base;
    base.frame = &frame;
    stack.videos.push_back(base);
    for (int i = 0; i < 10; ++i) {
        RenderLayerItem v;
        v.frame = &frame;
        v.x = 10 * i;
        v.y = 20;
        v.w = 320;
        v.h = 180;
        v.zIndex = 10 - i;
        v.mask.type = i % 4 == 0 ? 2 : 0;
        v.filterEnabled = i % 3 == 0;
        v.chromaKeyEnabled = i % 5 == 1;
        v.borderWidth = i % 4 == 3 ? 10 : 0;
        v.borderColor = 0xFFFFFFFFu;
        v.plate = i % 4 == 2 ? &plate : nullptr;
        v.quadRect = { 10.0 * i, 20.0, 320.0, 180.0 };
        stack.videos.push_back(v);
    }
    for (int i = 0; i < 5; ++i) {
        PhotoLayerItem p;
        p.pixels = pixels.data();
        p.imageWidth = p.imageHeight = 16;
        p.x = 30 * i;
        p.w = p.h = 200;
        p.zIndex = i;
        p.borderWidth = i == 1 ? 20 : 0;
        p.mosaicEnabled = i == 4;
        stack.photos.push_back(p);
    }
    for (int i = 0; i < 4; ++i) {
        TextLayerItem t;
        t.pixels = pixels.data();
        t.imageWidth = t.imageHeight = 16;
        t.w = 300;
        t.h = 60;
        stack.texts.push_back(t);
    }
    stack.overlayColor = { 0, 0, 0, 128 };
    stack.transition.active = true;
    stack.transition.type = 31; // zoom: parameters with motion curves
    stack.transition.progress = 0.4f;
    stack.transition.frameA = &frame;
    stack.transition.frameB = &frame;
    stack.transition.plateA = &plateA;
    stack.transition.plateB = &plateB;

    CountingBackend backend;
    Compositor compositor;
    compositor.setBackend(&backend);
    for (auto _ : state) {
        const int rc = compositor.compose(stack);
        benchmark::DoNotOptimize(rc);
    }
    state.counters["calls/frame"] = static_cast<double>(backend.calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ComposeTwentyLayers)->Unit(benchmark::kMicrosecond);

struct MattePack {
    MattePack()
    {
        static int argc = 1;
        static char arg0[] = "kx_bench_render";
        static char* argv[] = { arg0, nullptr };
        if (QCoreApplication::instance() == nullptr)
            static QCoreApplication app(argc, argv);
        const auto folder = dir.path() / "pack";
        std::filesystem::create_directories(folder / "frames");
        std::ofstream(folder / "config.json") << R"({"uuid":"bench-pack"})";
        QImage img(1280, 720, QImage::Format_Grayscale8);
        for (int y = 0; y < 720; ++y) {
            uchar* row = img.scanLine(y);
            for (int x = 0; x < 1280; ++x)
                row[x] = static_cast<uchar>((x * 7 + y * 3 + (x * y) % 31) & 0xFF);
        }
        img.save(QString::fromStdString((folder / "frames" / "001.jpg").string()), "JPG", 90);
        catalog = transition_matte::Catalog::loadFrom(dir.path());
        entry = catalog.find("bench-pack");
        path = QString::fromStdString((folder / "frames" / "001.jpg").string());
    }
    test::TempDir dir { "kx-bench-matte" };
    transition_matte::Catalog catalog;
    const transition_matte::Entry* entry = nullptr;
    QString path;
};

MattePack& mattePack()
{
    static MattePack pack;
    return pack;
}

void BM_ImageReaderAlone(benchmark::State& state)
{
    const MattePack& pack = mattePack();
    for (auto _ : state) {
        QImageReader reader(pack.path);
        reader.setAutoTransform(false);
        QImage img = reader.read();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_ImageReaderAlone)->Unit(benchmark::kMillisecond);

void BM_MatteDecodeAndInsert(benchmark::State& state)
{
    const MattePack& pack = mattePack();
    MatteFrameCache cache;
    for (auto _ : state) {
        cache.clear();
        auto frame = cache.getBlocking(pack.entry, 0);
        benchmark::DoNotOptimize(frame.get());
    }
}
BENCHMARK(BM_MatteDecodeAndInsert)->Unit(benchmark::kMillisecond);

} // namespace
