// Frame writers of an export run: RGBA -> BT.709 YUV conversion, H.264 encode and MP4 mux checked
// with ffprobe, the latched mux error, the NV12 readback fallback and the abort guard.

#include "export/ExportFrameWriter.h"
#include "export/ExportConfig.h"
#include "export/ExportPipelineState.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kx {
namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

// A moving gradient with a bright bar, frame by frame.
std::vector<std::uint8_t> syntheticFrame(int index, int w = kW, int h = kH)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = rgba.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const bool bar = ((x + index * 16) % w) < 64;
            row[x * 4 + 0] = bar ? 255 : static_cast<std::uint8_t>(x * 255 / w);
            row[x * 4 + 1] = bar ? 255 : static_cast<std::uint8_t>(y * 255 / h);
            row[x * 4 + 2] = static_cast<std::uint8_t>((index * 4) & 0xFF);
            row[x * 4 + 3] = 255;
        }
    }
    return rgba;
}

// Opens encoder (OpenH264), optional AAC and the muxer on `path`; false when any step failed.
bool openOutput(ExportPipelineState& st, const std::string& path, int w, int h, bool audio, bool openMuxer = true)
{
    if (st.muxer.init(path, "") != 0)
        return false;
    st.videoEncoder.config.width = w;
    st.videoEncoder.config.height = h;
    st.videoEncoder.config.fps = 30;
    st.videoEncoder.config.bitRate = 4000000;
    st.videoEncoder.config.constrainPeak = true;
    if (st.videoEncoder.open({ "libopenh264" }) != 0)
        return false;
    st.videoStream = st.muxer.addStream(st.videoEncoder.codecContext());
    if (audio) {
        if (st.audioEncoder.open() != 0)
            return false;
        st.audioStream = st.muxer.addStream(st.audioEncoder.codecContext());
    }
    return st.videoStream >= 0 && (!openMuxer || st.muxer.open() == 0);
}

TEST(ExportFrameWriter, SixtyFramesBecomeAnMp4ThatFfprobeAccepts)
{
    test::TempDir dir;
    const std::string out = (dir.path() / "writers.mp4").string();
    ExportPipelineState st;
    ASSERT_TRUE(openOutput(st, out, kW, kH, true));
    ExportFrameWriter writer(st, kW, kH);
    const std::vector<std::int16_t> silence(1600 * 2, 0);
    for (int i = 0; i < 60; ++i) {
        const auto rgba = syntheticFrame(i);
        ASSERT_EQ(writer.encodeRgba(i, rgba.data(), kW * 4), 0) << "frame " << i;
        ASSERT_GE(st.audioEncoder.encodePcm(i * 1600LL, silence.data(), 1600, writer.audioSink()), 0);
    }
    ASSERT_GE(st.videoEncoder.flush(writer.videoSink()), 0);
    ASSERT_GE(st.audioEncoder.flush(writer.audioSink()), 0);
    ASSERT_EQ(writer.muxError, 0);
    ASSERT_EQ(st.muxer.close(), 0);
    writer.finished = true;
    EXPECT_EQ(writer.framesEncoded, 60);
    EXPECT_GT(writer.yuvConvertNs, 0);

    EXPECT_EQ(
        test::ffprobe(out, "v:0", "stream=codec_name,width,height"), "codec_name=h264\nwidth=1920\nheight=1080\n");
    EXPECT_EQ(test::ffprobe(out, "a:0", "stream=codec_name"), "codec_name=aac\n");
    EXPECT_EQ(test::runProgram({ KX_FFPROBE, "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                  "stream=nb_read_frames", "-of", "csv=p=0", out }),
        "60\n");
    // Presentation times step evenly by one frame.
    std::istringstream pts(test::runProgram({ KX_FFPROBE, "-v", "error", "-select_streams", "v:0", "-show_entries",
        "frame=pts_time", "-of", "csv=p=0", out }));
    std::vector<double> times;
    for (double t; pts >> t;)
        times.push_back(t);
    ASSERT_EQ(times.size(), 60u);
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[0], static_cast<double>(i) / 30.0, 1e-3) << i;
}

TEST(ExportFrameWriter, ConversionIsLimitedRangeBt709)
{
    ExportPipelineState st;
    ExportFrameWriter writer(st, 16, 16);
    struct Case {
        std::uint8_t r, g, b;
        int y, u, v;
    };
    // Limited-range BT.709 references.
    for (const Case c : { Case { 0, 0, 0, 16, 128, 128 }, Case { 255, 255, 255, 235, 128, 128 },
             Case { 0, 255, 0, 173, 42, 26 }, Case { 255, 0, 0, 63, 102, 240 } }) {
        std::vector<std::uint8_t> rgba(16 * 16 * 4);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = c.r;
            rgba[i + 1] = c.g;
            rgba[i + 2] = c.b;
            rgba[i + 3] = 255;
        }
        ASSERT_EQ(writer.convertRgba(0, rgba.data(), 16 * 4), 0);
        EXPECT_NEAR(st.planeY[8 * 16 + 8], c.y, 2) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_NEAR(st.planeU[4 * 8 + 4], c.u, 2);
        EXPECT_NEAR(st.planeV[4 * 8 + 4], c.v, 2);
    }
}

TEST(ExportFrameWriter, FirstFailedWriteIsLatchedAndLaterPacketsDropped)
{
    test::TempDir dir;
    ExportPipelineState st;
    // Streams added but the header never written: every packet write fails.
    ASSERT_TRUE(openOutput(st, (dir.path() / "never.mp4").string(), 64, 64, false, false));
    ExportFrameWriter writer(st, 64, 64);
    test::LogCapture log;
    const auto a = syntheticFrame(0, 64, 64);
    const int first = writer.encodeRgba(0, a.data(), 64 * 4);
    const int second = writer.encodeRgba(1, a.data(), 64 * 4);
    EXPECT_EQ(first, export_result::kMuxWriteFail);
    EXPECT_EQ(second, export_result::kMuxWriteFail) << "the encode succeeded but the latched error stays";
    EXPECT_LT(writer.muxError, 0);
    EXPECT_EQ(log.count("ExportPipeline: mux write (video) failed"), 1);
    EXPECT_EQ(writer.framesEncoded, 0);
}

TEST(ExportFrameWriter, Nv12ReadbackFailureSwitchesToRgbaOnce)
{
    ExportPipelineState st; // renderer never initialised: every NV12 readback fails
    ASSERT_EQ(st.videoEncoder.open({ "libopenh264" }), 0);
    ExportFrameWriter writer(st, 64, 64);
    writer.gpuNv12Readback = true;
    test::LogCapture log;
    EXPECT_EQ(writer.writeNv12Frame(5, false), 1);
    EXPECT_FALSE(writer.gpuNv12Readback);
    EXPECT_EQ(writer.readbackNs, 0);
    EXPECT_EQ(log.count("ExportPipeline: readNv12 failed at frame 5"), 1);
    // The RGBA path then fails its own readback with the renderer code, not as NV12.
    EXPECT_EQ(writer.writeRgbaFrame(5), export_result::kRendererFail);
    // A pre-filled picture skips the readback; OpenH264 takes no NV12, so the encode fails as -130.
    writer.prefilledNv12.assign(64 * 64 * 3 / 2, 128);
    EXPECT_EQ(writer.writeNv12Frame(0, true), export_result::kEncoderFail);
    EXPECT_EQ(writer.readbackNs, 0);
}

TEST(ExportFrameWriter, AbortCleanupClosesTheFileAndReleasesEverything)
{
    test::TempDir dir;
    const std::string out = (dir.path() / "aborted.mp4").string();
    ExportPipelineState st;
    ASSERT_TRUE(openOutput(st, out, 64, 64, true));
    {
        ExportFrameWriter writer(st, 64, 64);
        ExportAbortGuard guard(writer);
        for (int i = 0; i < 10; ++i) {
            const auto rgba = syntheticFrame(i, 64, 64);
            ASSERT_EQ(writer.encodeRgba(i, rgba.data(), 64 * 4), 0);
        }
        // Leaves the scope without finishing: the guard cleans up.
    }
    EXPECT_FALSE(st.muxer.isOpen());
    EXPECT_EQ(st.mediaCache.statistics().entries, 0);
    EXPECT_EQ(st.videoSlots.size(), 0u);
    EXPECT_EQ(st.renderer.outputWidth(), 0);
    // The trailer was written: the partial file is a readable MP4 (its removal is the runner's job).
    EXPECT_EQ(test::ffprobe(out, "v:0", "stream=codec_name"), "codec_name=h264\n");

    // After an orderly finish the guard touches nothing.
    ExportPipelineState open;
    ASSERT_TRUE(openOutput(open, (dir.path() / "finished.mp4").string(), 64, 64, false));
    {
        ExportFrameWriter writer(open, 64, 64);
        writer.finished = true;
        ExportAbortGuard guard(writer);
    }
    EXPECT_TRUE(open.muxer.isOpen());
    EXPECT_TRUE(open.videoEncoder.isOpen());
}

} // namespace
} // namespace kx
