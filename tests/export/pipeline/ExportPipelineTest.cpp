// Export pipeline runs on the GUI thread: a page exported with its cover (ffprobe and the decoded
// first frames), the set-up failures as a table of result codes with their log lines, audio-only,
// render-only and cancelled runs.

#include "export/ExportPipeline.h"
#include "export/ExportSegmentBuilder.h"
#include "project/model/Model.h"
#include "project/project/Project.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/ProjectBuilder.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace kx {
namespace {

using test::kSecond;

std::string clipPath()
{
    test::ClipSpec spec;
    spec.durationSec = 1.0;
    return test::makeClip(spec).string();
}

// One main-track clip of a real fixture, exported at 320x180 / 30 fps.
ExportConfig pageConfig(const test::TempDir& dir, const std::string& name)
{
    Project project;
    test::ProjectBuilder b(project, 0);
    VideoSlice s = test::makeVideoSlice("m0", 0, kSecond);
    s.mediaInfo.imagePath = clipPath();
    s.mediaInfo.durationUs = kSecond;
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

std::string coverPng(const test::TempDir& dir, QColor colour)
{
    QImage img(320, 180, QImage::Format_RGBA8888);
    img.fill(colour);
    const std::string path = (dir.path() / "cover.png").string();
    img.save(QString::fromStdString(path));
    return path;
}

// Mean Y, U, V of decoded frame n (averaged down to 2 x 2 in YUV, no colour conversion).
std::array<int, 3> frameYuv(const std::string& file, int n)
{
    const std::string raw = test::runProgram({ KX_FFMPEG, "-v", "error", "-i", file, "-map", "0:v:0", "-vf",
        "select=eq(n\\," + std::to_string(n) + "),scale=2:2:flags=area", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
        "yuv420p", "-" });
    if (raw.size() < 6)
        return { -1, -1, -1 };
    return { std::uint8_t(raw[0]), std::uint8_t(raw[4]), std::uint8_t(raw[5]) };
}

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs Xvfb with the xcb platform";
        test::pinSoftwareRendererThreads();
    }
    test::TempDir m_dir;
};

TEST_F(Pipeline, PageExportsWithCoverInFirstFramesAndCoverArt)
{
    ExportConfig c = pageConfig(m_dir, "page.mp4");
    c.coverPath = coverPng(m_dir, QColor(250, 20, 20));
    int lastFrame = -1;
    int total = 0;
    test::LogCapture log;
    ExportPipeline pipeline;
    const int r = pipeline.run(c, [&](int frame, int frames, double) {
        lastFrame = frame;
        total = frames;
        return true;
    });
    ASSERT_EQ(r, 0);
    EXPECT_EQ(lastFrame, 29);
    EXPECT_EQ(total, 30);
    EXPECT_EQ(pipeline.videoEncoderName(), "libopenh264") << "an empty chain means the software encoder";
    EXPECT_TRUE(log.contains("ExportPipeline: 1 segment(s), totalSpan=1000000us (30 frames @ 30fps)"));
    EXPECT_TRUE(log.contains("ExportPipeline: media reader soft limit = 4"));
    EXPECT_TRUE(log.contains("ExportPipeline: decoder mode = hwaccel try-list ("));
    EXPECT_TRUE(log.contains("ExportPipeline: video encoder = libopenh264 (320x180@30fps, 4000000 bps)"));

    EXPECT_EQ(test::ffprobe(c.outputPath, "v:0", "stream=codec_name,width,height,nb_frames"),
        "codec_name=h264\nwidth=320\nheight=180\nnb_frames=30\n");
    EXPECT_EQ(test::ffprobe(c.outputPath, "a:0", "stream=codec_name,sample_rate,channels"),
        "codec_name=aac\nsample_rate=48000\nchannels=2\n");
    EXPECT_EQ(test::ffprobe(c.outputPath, "v:1", "stream=codec_name:stream_disposition=attached_pic"),
        "codec_name=mjpeg\nDISPOSITION:attached_pic=1\n");
    EXPECT_EQ(
        test::ffprobe(c.outputPath, "v:0", "stream=color_space,color_range"), "color_range=tv\ncolor_space=bt709\n");
    // Frames 0 and 1 show the cover (250, 20, 20 in limited-range BT.709: Y 75, U 105, V 229);
    // later frames show the clip.
    for (const int n : { 0, 1 }) {
        const auto yuv = frameYuv(c.outputPath, n);
        EXPECT_NEAR(yuv[0], 75, 3) << "frame " << n;
        EXPECT_NEAR(yuv[1], 105, 3) << "frame " << n;
        EXPECT_NEAR(yuv[2], 229, 3) << "frame " << n;
    }
    const auto later = frameYuv(c.outputPath, 5);
    EXPECT_GT(std::abs(later[0] - 75) + std::abs(later[2] - 229), 40) << "the clip, not the cover";
}

TEST_F(Pipeline, SetUpFailuresReturnTheirCodes)
{
    const std::string damaged = (m_dir.path() / "damaged.mp4").string();
    std::ofstream(damaged) << "this is no media file";
    struct Case {
        const char* name;
        std::function<void(ExportConfig&)> change;
        int code;
        const char* logLine;
    };
    const Case cases[] = {
        { "odd canvas", [](ExportConfig& c) { c.height = 181; }, -101, "canvas must be even, got 320x181" },
        { "zero canvas", [](ExportConfig& c) { c.width = 0; }, -101, "bad canvas size 0x180" },
        { "no segments", [](ExportConfig& c) { c.segments.clear(); }, -101, "ExportPipeline: empty segments" },
        { "unwritable folder", [&](ExportConfig& c) { c.outputPath = (m_dir.path() / "no/such/dir/x.mp4").string(); },
            -140, "ExportPipeline: muxer.open failed" },
        { "unknown container", [&](ExportConfig& c) { c.outputPath = (m_dir.path() / "x.unknownext").string(); }, -140,
            "ExportPipeline: muxer.init(" },
        { "audio encoder", [](ExportConfig& c) { c.audioSampleRate = 12345; }, -131,
            "ExportPipeline: aenc.open failed" },
        { "only failing encoders",
            [](ExportConfig& c) {
                c.width = 8192;
                c.height = 4608;
                c.codecPreference = { "h264_nvenc", "h264_amf", "h264_qsv", "h264_mf" };
            },
            -130, "ExportPipeline: venc.open failed" },
        { "missing source proceeds",
            [&](ExportConfig& c) { c.segments[0].sourcePath = (m_dir.path() / "gone.mp4").string(); }, 0,
            "ExportPipeline: video encoder = libopenh264" },
        { "damaged source proceeds", [&](ExportConfig& c) { c.segments[0].sourcePath = damaged; }, 0,
            "ExportPipeline: video encoder = libopenh264" },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ExportConfig c = pageConfig(m_dir, std::string(k.name) + ".mp4");
        k.change(c);
        test::LogCapture log;
        ExportPipeline pipeline;
        EXPECT_EQ(pipeline.run(c, {}), k.code);
        EXPECT_TRUE(log.contains(k.logLine));
    }
}

TEST_F(Pipeline, ZeroCopyDecisionFallsBackToSoftware)
{
    struct Case {
        const char* env; // KX_EXPORT_ZERO_COPY, nullptr: unset
        const char* logLine;
    };
    const Case cases[] = {
        { "OFF", "ExportPipeline: zero-copy CUDA NVENC disabled via env KX_EXPORT_ZERO_COPY=OFF" },
        { nullptr, "ExportPipeline: zero-copy CUDA NVENC unavailable (cuda_input=false cuda_dev=false)" },
        { "1", "ExportPipeline: zero-copy CUDA NVENC unavailable (cuda_input=false cuda_dev=false)" },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.env ? k.env : "unset");
        if (k.env)
            setenv("KX_EXPORT_ZERO_COPY", k.env, 1);
        else
            unsetenv("KX_EXPORT_ZERO_COPY");
        ExportConfig c = pageConfig(m_dir, "zero-copy.mp4");
        c.codecPreference = { "h264_nvenc" };
        test::LogCapture log;
        ExportPipeline pipeline;
        EXPECT_EQ(pipeline.run(c, {}), 0);
        EXPECT_TRUE(log.contains(k.logLine));
        EXPECT_EQ(pipeline.videoEncoderName(), "libopenh264");
        EXPECT_FALSE(log.contains("GPU RGBA->NV12 readback enabled")) << "the software encoder takes YUV420P";
    }
    unsetenv("KX_EXPORT_ZERO_COPY");
}

TEST_F(Pipeline, SecondRunIsRefusedAndLeavesTheFirstOutput)
{
    ExportConfig c = pageConfig(m_dir, "once.mp4");
    ExportPipeline pipeline;
    ASSERT_EQ(pipeline.run(c, {}), 0);
    const auto size = std::filesystem::file_size(c.outputPath);
    test::LogCapture log;
    EXPECT_EQ(pipeline.run(c, {}), -101);
    EXPECT_TRUE(log.contains("ExportPipeline::run called twice on the same instance"));
    EXPECT_EQ(std::filesystem::file_size(c.outputPath), size);
}

TEST_F(Pipeline, AudioOnlyWritesOneMp3Stream)
{
    ExportConfig c = pageConfig(m_dir, "sound.mp3");
    c.audioOnly = true;
    c.coverPath = coverPng(m_dir, Qt::green);
    ExportPipeline pipeline;
    ASSERT_EQ(pipeline.run(c, {}), 0);
    EXPECT_EQ(test::ffprobe(c.outputPath, "", "stream=codec_name,codec_type"), "codec_name=mp3\ncodec_type=audio\n");
}

TEST_F(Pipeline, RenderOnlyHandsFramesToTheSinkWithoutAFile)
{
    ExportConfig c = pageConfig(m_dir, "never-written.mp4");
    c.renderOnly = true;
    c.startFrame = 10;
    std::vector<std::int64_t> frames;
    std::size_t audioSamples = 0;
    c.frameSink = [&](ExportRenderedFrame&& f) {
        frames.push_back(f.frameIndex);
        EXPECT_EQ(f.y.size(), 320u * 180u);
        EXPECT_EQ(f.u.size(), 160u * 90u);
        audioSamples += f.audio.size();
        return true;
    };
    ExportPipeline pipeline;
    ASSERT_EQ(pipeline.run(c, {}), 0);
    ASSERT_EQ(frames.size(), 20u) << "[startFrame, totalFrames) with endFrame -1";
    EXPECT_EQ(frames.front(), 10);
    EXPECT_EQ(frames.back(), 29);
    EXPECT_EQ(audioSamples, 2u * 48000 * 20 / 30);
    EXPECT_FALSE(std::filesystem::exists(c.outputPath));

    // NV12 frames when asked for, up to endFrame.
    ExportConfig nv12 = pageConfig(m_dir, "never-written-nv12.mp4");
    nv12.renderOnly = true;
    nv12.renderOnlyNv12 = true;
    nv12.endFrame = 3;
    int count = 0;
    nv12.frameSink = [&](ExportRenderedFrame&& f) {
        EXPECT_TRUE(f.nv12);
        EXPECT_EQ(f.y.size(), 320u * 180u);
        EXPECT_EQ(f.u.size(), 320u * 90u);
        ++count;
        return true;
    };
    ExportPipeline second;
    ASSERT_EQ(second.run(nv12, {}), 0);
    EXPECT_EQ(count, 3);
}

TEST_F(Pipeline, CancelClosesTheFileProperly)
{
    ExportConfig c = pageConfig(m_dir, "cancelled.mp4");
    c.coverJpeg = { 0xFF, 0xD8 }; // given bytes go to cover art; no cover frames without a path
    std::vector<std::uint8_t> jpeg;
    {
        QImage img(32, 32, QImage::Format_RGB888);
        img.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "JPEG");
        c.coverJpeg.assign(bytes.begin(), bytes.end());
    }
    ExportPipeline pipeline;
    EXPECT_EQ(pipeline.run(c, [](int frame, int, double) { return frame < 9; }), -100);
    EXPECT_EQ(test::ffprobe(c.outputPath, "v:0", "stream=nb_frames"), "nb_frames=10\n");
    EXPECT_EQ(test::ffprobe(c.outputPath, "v:1", "stream=codec_name"), "codec_name=mjpeg\n");
    // Ready JPEG bytes only become cover art: frame 0 is the clip, not the blue cover.
    const auto first = frameYuv(c.outputPath, 0);
    EXPECT_GT(std::abs(first[1] - 240) + std::abs(first[2] - 118), 40);
}

} // namespace
} // namespace kx
