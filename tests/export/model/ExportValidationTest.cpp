// Export configuration validation: the rejection table, the two soft caps and the reader limit.

#include "export/ExportInternal.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace kx {
namespace {

ExportSegment videoSeg(std::int64_t start, std::int64_t end, const std::string& path = "/a.mp4")
{
    ExportSegment s;
    s.kind = segment_kind::Video;
    s.sourcePath = path;
    s.timelineStartUs = start;
    s.timelineEndUs = end;
    return s;
}

ExportConfig goodConfig()
{
    ExportConfig c;
    c.outputPath = "/tmp/out.mp4";
    c.width = 1920;
    c.height = 1080;
    c.shaderDir = "/shaders";
    c.segments.push_back(videoSeg(0, 1000000));
    return c;
}

TEST(ExportValidation, RejectionTable)
{
    struct Case {
        const char* name;
        std::function<void(ExportConfig&)> change;
        const char* message; // nullptr: accepted
    };
    const Case cases[] = {
        { "good", [](ExportConfig&) {}, nullptr },
        { "no output", [](ExportConfig& c) { c.outputPath.clear(); }, "ExportPipeline: empty outputPath" },
        { "zero width", [](ExportConfig& c) { c.width = 0; }, "ExportPipeline: bad canvas size 0x1080" },
        { "size before parity", [](ExportConfig& c) { c.width = 0, c.height = 1081; },
            "ExportPipeline: bad canvas size 0x1081" },
        { "odd height", [](ExportConfig& c) { c.height = 1081; },
            "ExportPipeline: canvas must be even, got 1920x1081" },
        { "odd width", [](ExportConfig& c) { c.width = 1919; }, "ExportPipeline: canvas must be even, got 1919x1080" },
        { "fps", [](ExportConfig& c) { c.fps = 0; }, "ExportPipeline: bad fps 0" },
        { "shaders", [](ExportConfig& c) { c.shaderDir.clear(); }, "ExportPipeline: empty shaderDir" },
        { "no segments", [](ExportConfig& c) { c.segments.clear(); }, "ExportPipeline: empty segments" },
        { "text without path",
            [](ExportConfig& c) {
                c.segments[0].kind = segment_kind::Text;
                c.segments[0].sourcePath.clear();
            },
            nullptr },
        { "photo without path",
            [](ExportConfig& c) {
                c.segments.push_back(videoSeg(0, 10, ""));
                c.segments[1].kind = segment_kind::Photo;
            },
            "ExportPipeline: segments[1] empty sourcePath" },
        { "empty span", [](ExportConfig& c) { c.segments[0].timelineEndUs = 0; },
            "ExportPipeline: segments[0] bad timeline range [0us, 0us)" },
        { "open source end",
            [](ExportConfig& c) {
                c.segments[0].sourceStartUs = 5000000;
                c.segments[0].sourceEndUs = 0;
            },
            nullptr },
        { "inverted source",
            [](ExportConfig& c) {
                c.segments[0].sourceStartUs = 5000000;
                c.segments[0].sourceEndUs = 4000000;
            },
            "ExportPipeline: segments[0] bad source range [5000000us, 4000000us)" },
        { "photo ignores source range",
            [](ExportConfig& c) {
                c.segments[0].kind = segment_kind::Photo;
                c.segments[0].sourceStartUs = 5000000;
                c.segments[0].sourceEndUs = 4000000;
            },
            nullptr },
        { "first failing segment wins",
            [](ExportConfig& c) {
                c.segments.push_back(videoSeg(5, 5));
                c.segments.push_back(videoSeg(0, 10, ""));
            },
            "ExportPipeline: segments[1] bad timeline range [5us, 5us)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportConfig config = goodConfig();
        c.change(config);
        test::LogCapture log;
        const bool ok = detail::validateExportConfig(config, {});
        EXPECT_EQ(ok, c.message == nullptr);
        const int errors = log.count(spdlog::level::err, "ExportPipeline:");
        if (c.message) {
            EXPECT_TRUE(log.contains(c.message));
            EXPECT_EQ(errors, 1) << "exactly one error line";
        } else {
            EXPECT_EQ(errors, 0);
        }
    }
}

TEST(ExportValidation, LayerSoftCapWarnsAboveFour)
{
    for (const int n : { 4, 5 }) {
        ExportConfig c = goodConfig();
        c.segments.clear();
        for (int i = 0; i < n; ++i)
            c.segments.push_back(videoSeg(100 * i, 10000, "/v" + std::to_string(i) + ".mp4"));
        test::LogCapture log;
        EXPECT_TRUE(detail::validateExportConfig(c, [](const std::string&) { return std::pair { 16, 16 }; }));
        const auto [count, at] = detail::peakConcurrentVideoLayers(c);
        EXPECT_EQ(count, n);
        EXPECT_EQ(at, 100 * (n - 1)) << "first instant of the peak";
        const std::string warning = "timeline peaks at " + std::to_string(n)
            + " concurrent video layers at t=" + std::to_string(100 * (n - 1)) + "us (soft cap = 4)";
        EXPECT_EQ(log.contains(warning), n > 4);
    }
}

TEST(ExportValidation, PixelSoftCapCountsSourceSizes)
{
    const auto uhd = [](const std::string&) { return std::pair { 3840, 2160 }; };
    for (const int n : { 2, 3 }) {
        ExportConfig c = goodConfig();
        c.segments.clear();
        for (int i = 0; i < n; ++i)
            c.segments.push_back(videoSeg(0, 1000, "/uhd" + std::to_string(i) + ".mp4"));
        test::LogCapture log;
        EXPECT_TRUE(detail::validateExportConfig(c, uhd));
        EXPECT_EQ(detail::maxConcurrentVideoPixels(c, uhd, 1920, 1080).first, 8294400LL * n);
        EXPECT_EQ(log.contains("total source pixels"), n > 2);
    }
}

TEST(ExportValidation, PixelProbeFallsBackToCanvasOncePerPath)
{
    ExportConfig c = goodConfig();
    c.segments = { videoSeg(0, 100, "/x.mp4"), videoSeg(50, 200, "/x.mp4"), videoSeg(150, 300, "/y.mp4") };
    int calls = 0;
    const auto lookup = [&](const std::string& p) {
        ++calls;
        return p == "/y.mp4" ? std::pair { 100, 10 } : std::pair { 0, 0 };
    };
    const auto [pixels, at] = detail::maxConcurrentVideoPixels(c, lookup, 1920, 1080);
    EXPECT_EQ(calls, 2) << "one lookup per path per call";
    EXPECT_EQ(pixels, 2LL * 1920 * 1080);
    EXPECT_EQ(at, 50);
    EXPECT_EQ(detail::maxConcurrentVideoPixels(c, {}, 0, 1080).first, 0) << "no canvas, no lookup";
    EXPECT_EQ(detail::maxConcurrentVideoPixels(ExportConfig {}, lookup, 1920, 1080),
        (std::pair<std::int64_t, std::int64_t> { 0, 0 }));
}

TEST(ExportValidation, FrameCountRoundsUp)
{
    EXPECT_EQ(exportFrameCount(1000001, 30), 31);
    EXPECT_EQ(exportFrameCount(1000000, 30), 30);
    EXPECT_EQ(exportFrameCount(0, 30), 0);
    EXPECT_EQ(exportFrameCount(4LL * 3600 * 1000000, 60), 864000) << "64-bit products";
}

TEST(ExportValidation, ReaderSoftLimit)
{
    ExportConfig one = goodConfig();
    EXPECT_EQ(detail::mediaReaderSoftLimit(one), 4) << "1 video + 1 source + 2";

    ExportConfig shared = goodConfig();
    shared.segments = { videoSeg(0, 100, "/same.mp4"), videoSeg(0, 100, "/same.mp4") };
    shared.segments[1].cutoutMattePath = "/matte.mp4";
    EXPECT_EQ(detail::mediaReaderSoftLimit(shared), 6) << "2 videos + 1 source + 1 matte + 2";

    ExportConfig withAudio = shared;
    ExportSegment music = videoSeg(0, 100, "/music.mp3");
    music.kind = segment_kind::Audio;
    withAudio.segments.push_back(music);
    EXPECT_EQ(detail::mediaReaderSoftLimit(withAudio), 7);

    ExportConfig many = goodConfig();
    many.segments.clear();
    for (int i = 0; i < 30; ++i)
        many.segments.push_back(videoSeg(0, 100, "/s" + std::to_string(i) + ".mp4"));
    EXPECT_EQ(detail::mediaReaderSoftLimit(many), 24);

    ExportConfig empty = goodConfig();
    empty.segments = { videoSeg(10, 10) };
    EXPECT_EQ(detail::mediaReaderSoftLimit(empty), 4) << "an empty span contributes no instants";
}

} // namespace
} // namespace kx
